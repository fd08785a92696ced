#include "dialogue/command_line.h"

#include <getopt.h>

#include <charconv>
#include <limits>
#include <string_view>

#include "dialogue/dialogue.h"
#include "dialogue/solve_command.h"
#include "textio/bounded_text.h"
#include "textio/text_stream.h"

namespace voredira {

namespace {

enum LongOnly : int { kSolve = 256, kWords, kTop, kWrite, kThreads };

constexpr char kUsage[] =
    "usage: voredira [PUZZLE]\n"
    "       voredira --solve [--words FILE] [--top N] [--write] [--threads N] PUZZLE\n"
    "       voredira --help | --version\n"
    "\n"
    "Without options, the dialogue: it asks for the puzzle file name (unless\n"
    "PUZZLE is given), shows the square and the text, lists where the tip fits,\n"
    "and helps to rebuild the square cell by cell. \"-1\" quits at every prompt.\n"
    "\n"
    "  --solve        solve PUZZLE automatically and print the best solutions\n"
    "  --words FILE   the word list for --solve (default /usr/share/dict/words)\n"
    "  --top N        print the N best solutions (default 1)\n"
    "  --write        also write the solution file of the best one\n"
    "  --threads N    use N threads (default: every core)\n"
    "  -h, --help     show this help\n"
    "  -V, --version  show the version\n";

// A count too large to hold stands for as many as there can be: "1 or more"
// is what the messages promise.
bool ParseCount(const char* Text, std::int32_t Min, std::int32_t& Value) {
  const std::string_view S(Text);
  const auto Result = std::from_chars(S.data(), S.data() + S.size(), Value);
  if (Result.ptr != S.data() + S.size()) return false;
  if (Result.ec == std::errc::result_out_of_range && S.front() != '-') {
    Value = std::numeric_limits<std::int32_t>::max();
    return true;
  }
  return Result.ec == std::errc{} && Value >= Min;
}

CommandLine UsageError(std::string Problem) {
  CommandLine Command;
  Command.What = CommandLine::Action::UsageError;
  Command.Problem = std::move(Problem);
  return Command;
}

}  // namespace

const char* UsageText() { return kUsage; }

CommandLine ParseCommandLine(int Argc, char** Argv) {
  static const option kOptions[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {"solve", no_argument, nullptr, kSolve},
      {"words", required_argument, nullptr, kWords},
      {"top", required_argument, nullptr, kTop},
      {"write", no_argument, nullptr, kWrite},
      {"threads", required_argument, nullptr, kThreads},
      {nullptr, 0, nullptr, 0},
  };
  CommandLine Command;
  bool Solve = false;
  bool SolveOptionSeen = false;
  // getopt_long's own messages would bypass the text layer; ours say the same.
  opterr = 0;
  optind = 0;  // a fresh scan, also when parsed again in one process
  for (;;) {
    const int Option = getopt_long(Argc, Argv, ":hV", kOptions, nullptr);
    if (Option == -1) break;
    // The argument that held the option just read.
    const std::string Given = Argv[optind > 1 ? optind - 1 : 1];
    switch (Option) {
      case 'h':
        Command.What = CommandLine::Action::Help;
        return Command;
      case 'V':
        Command.What = CommandLine::Action::Version;
        return Command;
      case kSolve:
        Solve = true;
        break;
      case kWords:
        Command.Words = optarg;
        SolveOptionSeen = true;
        break;
      case kTop:
        if (!ParseCount(optarg, 1, Command.Top)) {
          return UsageError("--top needs a number of 1 or more, not '" + std::string(optarg) + "'");
        }
        SolveOptionSeen = true;
        break;
      case kThreads:
        if (!ParseCount(optarg, 1, Command.Threads)) {
          return UsageError("--threads needs a number of 1 or more, not '" + std::string(optarg) +
                            "'");
        }
        SolveOptionSeen = true;
        break;
      case kWrite:
        Command.Write = true;
        SolveOptionSeen = true;
        break;
      case ':':
        return UsageError("option '" + Given + "' needs a value");
      default:
        return UsageError("unknown option '" + Given + "'");
    }
  }
  if (optind < Argc) {
    Command.HasPuzzle = true;
    Command.Puzzle = Argv[optind++];
  }
  if (optind < Argc) return UsageError("one puzzle at a time: '" + std::string(Argv[optind]) + "'");
  if (Command.Puzzle.size() > kTextBound) {
    return UsageError("the puzzle name is longer than 255 characters");
  }
  if (SolveOptionSeen && !Solve)
    return UsageError("--words, --top, --threads and --write go with --solve");
  if (Solve) {
    if (!Command.HasPuzzle) return UsageError("--solve needs a puzzle file");
    Command.What = CommandLine::Action::Solve;
  }
  return Command;
}

int RunCommandLine(const CommandLine& Command) {
  try {
    switch (Command.What) {
      case CommandLine::Action::Help:
        WriteText(StdOut(), kUsage);
        WriteOut(StdOut());
        EndProgram(0);
      case CommandLine::Action::Version:
        WriteText(StdOut(), "voredira " VOREDIRA_VERSION "\n");
        WriteOut(StdOut());
        EndProgram(0);
      case CommandLine::Action::UsageError:
        WriteText(StdErr(), "voredira: " + Command.Problem + "\n");
        WriteText(StdErr(), kUsage);
        EndProgram(2);
      case CommandLine::Action::Solve:
        break;
      case CommandLine::Action::Dialogue:
        // The dialogue acts on a signal itself, to save the work; --solve
        // keeps the usual ones, so that Ctrl-C stops a long search at once.
        InstallSignalHandlers();
        return RunProgram(Command.HasPuzzle ? &Command.Puzzle : nullptr);
    }
  } catch (const ProgramEnd& End) {
    return End.Status;
  }
  return RunSolveCommand(Command.Puzzle, Command.Words, Command.Top, Command.Threads,
                         Command.Write);
}

}  // namespace voredira
