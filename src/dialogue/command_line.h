// The command line: no arguments for the dialogue, a puzzle name to skip its
// first prompt, --solve for the automatic solver, --help and --version.
#pragma once

#include <cstdint>
#include <string>

namespace voredira {

struct CommandLine {
  enum class Action : std::uint8_t {
    Dialogue,
    Solve,
    Help,
    Version,
    UsageError
  } What = Action::Dialogue;
  bool HasPuzzle = false;
  std::string Puzzle;
  std::string Words = "/usr/share/dict/words";
  std::int32_t Top = 1;
  std::int32_t Threads = 0;  // 0: every core
  bool Write = false;
  std::string Problem;  // for a usage error: what is wrong, in one line
};

CommandLine ParseCommandLine(int Argc, char** Argv);
// The usage text, every line ended by LF.
const char* UsageText();
// Runs what the command line asks for on the bound standard streams and
// returns the exit status.
int RunCommandLine(const CommandLine& Command);

}  // namespace voredira
