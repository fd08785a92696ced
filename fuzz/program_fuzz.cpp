// Fuzzes the whole dialogue in-process. The input is split into a puzzle file
// and standard input; the run must end, with status 0, 1 (a rejected puzzle)
// or a number of the failure table, and leave output and files in their
// proper shape: a rejected puzzle creates or changes no file, the puzzle file
// is never changed, no temporary file is left, and no control character of
// the puzzle's tip reaches standard output or the solution file.
//
// Input layout: byte 0, bit 0 set: the harness types the reply "p.txt" at the
// file-name prompt itself; clear: the first line of standard input is the
// reply, with any "/" or "\" in it turned into "_" so that every file stays
// in the private work directory. Then the puzzle file's bytes, the separator
// "@@@@", and standard input. Without a separator all is puzzle file.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/dialogue.h"
#include "show_bytes.h"
#include "support/screen.h"
#include "textio/text_stream.h"

namespace {

using voredira::testing::kFilePrompt;
using voredira::testing::kPressEnter;
using voredira::testing::kWritten;

constexpr std::string_view kSeparator = "@@@@";
constexpr std::string_view kPuzzleName = "p.txt";

[[noreturn]] void Fail(const std::string& What, std::string_view Output) {
  std::fprintf(stderr, "property broken: %s\noutput (%zu bytes), tail: %s\n", What.c_str(),
               Output.size(),
               Show(Output.substr(Output.size() > 400 ? Output.size() - 400 : 0)).c_str());
  std::abort();
}

// Every run starts in an empty directory of its own.
void EmptyWorkDir() {
  DIR* Dir = opendir(".");
  if (Dir == nullptr) std::abort();
  while (dirent* Entry = readdir(Dir)) {
    if (std::strcmp(Entry->d_name, ".") != 0 && std::strcmp(Entry->d_name, "..") != 0)
      unlink(Entry->d_name);
  }
  closedir(Dir);
}

bool WriteFile(const char* Name, std::string_view Bytes) {
  const int Fd = open(Name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) return false;
  size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t N = write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (N <= 0) break;
    Done += static_cast<size_t>(N);
  }
  close(Fd);
  return Done == Bytes.size();
}

bool ReadFile(const std::string& Name, std::string& Bytes) {
  const int Fd = open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return false;
  char Buf[65536];
  ssize_t N;
  while ((N = read(Fd, Buf, sizeof Buf)) > 0) Bytes.append(Buf, static_cast<size_t>(N));
  close(Fd);
  return N == 0;
}

bool InFailureTable(int Status) {
  for (int N : {2, 3, 5, 101, 203})
    if (Status == N) return true;
  return false;
}

// The fatal report closes the output: its first line, trace lines, an empty line.
void CheckFatalReport(std::string_view Output, int Status) {
  const std::string Head = "Runtime error " + std::to_string(Status) + " at $";
  const size_t At = Output.rfind(Head);
  if (At == std::string_view::npos)
    Fail("status " + std::to_string(Status) + " without its report", Output);
  std::string_view Report = Output.substr(At + Head.size());
  auto Hex8 = [](std::string_view T) {
    if (T.size() < 8) return false;
    for (char C : T.substr(0, 8))
      if (!((C >= '0' && C <= '9') || (C >= 'A' && C <= 'F'))) return false;
    return true;
  };
  if (!Hex8(Report) || Report.substr(8, 2) != "\r\n") Fail("bad first report line", Output);
  Report.remove_prefix(10);
  int Traces = 0;
  while (Report.substr(0, 3) == "  $" && Hex8(Report.substr(3)) && Report.substr(11, 2) == "\r\n") {
    Report.remove_prefix(13);
    ++Traces;
  }
  if (Traces == 0 || Report != "\r\n") Fail("bad trace lines or report end", Output);
}

// The solution file: the plaintext line, an empty line, eight rows of the
// square (each cell and a blank): exactly ten line ends, and no control
// character but those of the line ends.
void CheckSolutionFile(const std::string& Name, const std::string& File, std::string_view Output) {
  const size_t PlainEnd = File.find("\r\n");
  if (PlainEnd == std::string::npos || File.size() != PlainEnd + 4 + 8 * 18)
    Fail("solution file " + Show(Name) + " of the wrong size: " + Show(File), Output);
  voredira::testing::Grid Square{};
  for (int R = 0; R < 8; ++R)
    for (int C = 0; C < 8; ++C) Square[R * 8 + C] = File[PlainEnd + 4 + R * 18 + 2 * C];
  if (File != voredira::testing::SolutionFileBytes(File.substr(0, PlainEnd), Square))
    Fail("solution file " + Show(Name) + " out of shape: " + Show(File), Output);
  for (unsigned char C : File)
    if ((C < 32 && C != '\r' && C != '\n') || C == 127)
      Fail("a control character in the solution file " + Show(File), Output);
}

// A control character that is no line end and no bell.
bool IsControl(unsigned char C) {
  return (C < 32 && C != '\r' && C != '\n' && C != '\a') || C == 127;
}

// Every file of the work directory with its bytes.
std::vector<std::pair<std::string, std::string>> Files() {
  std::vector<std::pair<std::string, std::string>> Found;
  DIR* Dir = opendir(".");
  if (Dir == nullptr) std::abort();
  while (dirent* Entry = readdir(Dir)) {
    if (std::strcmp(Entry->d_name, ".") == 0 || std::strcmp(Entry->d_name, "..") == 0) continue;
    std::string Bytes;
    ReadFile(Entry->d_name, Bytes);
    Found.emplace_back(Entry->d_name, Bytes);
  }
  closedir(Dir);
  return Found;
}

}  // namespace

// The run works in a directory of its own, so relative corpus directories
// and artifact paths on the command line are made absolute first (libFuzzer
// reads its arguments after this call).
extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
  static std::vector<std::string> Absolute;
  static std::vector<char*> Args;
  char Here[4096];
  if (getcwd(Here, sizeof Here) == nullptr) std::abort();
  Absolute.reserve(static_cast<size_t>(*Argc));
  for (int I = 0; I < *Argc; ++I) {
    std::string Arg = (*Argv)[I];
    static const std::string_view PathFlags[] = {
        "-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-merge_control_file=",
        "-features_dir="};
    // Argument 0 may not be changed, but fork and jobs modes start the
    // target again by it, from the work directory.
    if (I == 0 && Arg.find('/') != std::string::npos && Arg[0] != '/')
      std::fprintf(stderr, "note: -fork and -jobs need this target started by an absolute path\n");
    size_t ValueAt = I == 0 ? std::string::npos : 0;
    if (I > 0 && !Arg.empty() && Arg[0] == '-') {
      ValueAt = std::string::npos;
      for (std::string_view Flag : PathFlags)
        if (Arg.compare(0, Flag.size(), Flag) == 0) ValueAt = Flag.size();
    }
    if (ValueAt != std::string::npos && ValueAt < Arg.size() && Arg[ValueAt] != '/')
      Arg.insert(ValueAt, std::string(Here) + "/");
    Absolute.push_back(Arg);
  }
  for (std::string& Arg : Absolute) Args.push_back(Arg.data());
  Args.push_back(nullptr);
  *Argv = Args.data();

  static char WorkDir[] = "/tmp/voredira-fuzz-XXXXXX";
  if (mkdtemp(WorkDir) == nullptr || chdir(WorkDir) != 0) {
    std::perror("voredira fuzz work directory");
    std::abort();
  }
  // A run that ends normally leaves no directory behind; one that breaks a
  // property aborts, and its last files stay there to look at.
  std::atexit([] {
    EmptyWorkDir();
    if (chdir("/") == 0) rmdir(WorkDir);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const bool HarnessTypesName = (Data[0] & 1) != 0;
  const std::string_view Rest(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  const size_t Split = Rest.find(kSeparator);
  const std::string_view Puzzle = Rest.substr(0, Split);
  std::string Input = Split == std::string_view::npos
                          ? std::string()
                          : std::string(Rest.substr(Split + kSeparator.size()));
  if (HarnessTypesName) {
    Input = std::string(kPuzzleName) + "\r\n" + Input;
  } else {
    for (char& C : Input) {
      if (C == '\r' || C == '\n' || C == 26) break;
      if (C == '/' || C == '\\') C = '_';
    }
  }

  EmptyWorkDir();
  if (!WriteFile(kPuzzleName.data(), Puzzle)) std::abort();

  // The name the program reads (the first line of standard input, or the
  // harness's): the only text besides the tip that the output may echo.
  const std::string Name = Input.substr(0, Input.find_first_of(std::string("\r\n\x1a", 3)));

  std::string Output;
  voredira::BindStandardStreamsToMemory(Input, &Output);
  const int Status = voredira::RunProgram();

  // A NUL byte makes a name that no file can have: the platform's "invalid
  // argument" is then the open's error number.
  const bool RefusedName = Name.find('\0') != std::string::npos;
  if (Status > 1 && !InFailureTable(Status) && !(RefusedName && Status == EINVAL))
    Fail("exit status " + std::to_string(Status), Output);
  if (Output.substr(0, kFilePrompt.size()) != kFilePrompt)
    Fail("no file-name prompt first", Output);

  // The solution file, when the closing lines name one.
  std::string SolutionName;
  const std::string Closing = "\r\n" + std::string(kPressEnter);
  const size_t WrittenAt = Output.rfind(kWritten);
  if (Status > 1) {
    CheckFatalReport(Output, Status);
  } else if (Status == 1) {
    if (!Output.ends_with(kPressEnter))
      Fail("a rejected puzzle without the wait for Enter", Output);
    // The name the open error echoes may hold any text, that one too.
    const std::string OpenError =
        std::string(kFilePrompt) + std::string(voredira::testing::kErrorOpening);
    const std::size_t After = Output.starts_with(OpenError)
                                  ? OpenError.size() + std::min<std::size_t>(Name.size(), 255)
                                  : 0;
    if (Output.find(kWritten, After) != std::string::npos)
      Fail("a rejected puzzle names a solution file", Output);
  } else if (Output != kFilePrompt) {
    if (WrittenAt == std::string::npos || !Output.ends_with(Closing))
      Fail("an ordinary end without the closing lines", Output);
    SolutionName = Output.substr(WrittenAt + kWritten.size(),
                                 Output.size() - Closing.size() - WrittenAt - kWritten.size());
  }

  // The work directory: the puzzle file as it was, and the solution file
  // only if one was named.
  bool SawSolution = false;
  for (const auto& [File, Bytes] : Files()) {
    if (File == kPuzzleName) {
      if (Bytes != Puzzle) Fail("the puzzle file was changed", Output);
    } else if (!SolutionName.empty() && File == SolutionName) {
      SawSolution = true;
      CheckSolutionFile(File, Bytes, Output);
    } else {
      Fail("a file that should not be there: " + Show(File), Output);
    }
  }
  if (!SolutionName.empty() && !SawSolution)
    Fail("solution file missing: " + Show(SolutionName), Output);

  // Control characters on standard output come from the name alone: none
  // from the tip, its search lines or the views.
  for (unsigned char C : Output)
    if (IsControl(C) && Name.find(static_cast<char>(C)) == std::string::npos)
      Fail("a control character of the tip on standard output: " +
               Show(std::string(1, static_cast<char>(C))),
           Output);
  return 0;
}
