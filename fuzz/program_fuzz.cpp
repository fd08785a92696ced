// Fuzzes the whole dialogue in-process. The input is split into a puzzle file
// and standard input; the run must end, with status 0 or a number of the
// failure table, and leave output and solution file in their proper shape.
//
// Input layout: byte 0, bit 0 set: the harness types the reply "p.txt" at the
// file-name prompt itself; clear: the first line of standard input is the
// reply, with any "/" or "\" in it turned into "_" so that every file stays
// in the private work directory. Then the puzzle file's bytes, the separator
// "@@@@", and standard input. Without a separator all is puzzle file.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/dialogue.h"
#include "model/solver_state.h"
#include "show_bytes.h"
#include "textio/text_stream.h"

namespace {

constexpr std::string_view kSeparator = "@@@@";
constexpr std::string_view kPuzzleName = "p.txt";
constexpr std::string_view kNamePrompt = "ENTER THE FILE NAME (\"-1\" to QUIT): ";
constexpr std::string_view kPressEnter = " Press <Enter>: ";
constexpr std::string_view kWritten = " Solution written to text file: ";

[[noreturn]] void Fail(const std::string& What, std::string_view Output) {
  std::fprintf(stderr, "property broken: %s\noutput (%zu bytes), tail: %s\n", What.c_str(), Output.size(),
               Show(Output.substr(Output.size() > 400 ? Output.size() - 400 : 0)).c_str());
  std::abort();
}

// Every run starts in an empty directory of its own.
void EmptyWorkDir() {
  DIR* Dir = opendir(".");
  if (Dir == nullptr) std::abort();
  while (dirent* Entry = readdir(Dir)) {
    if (std::strcmp(Entry->d_name, ".") != 0 && std::strcmp(Entry->d_name, "..") != 0) unlink(Entry->d_name);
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
  for (int N : {2, 3, 5, 101, 106, 203})
    if (Status == N) return true;
  return false;
}

// The fatal report closes the output: its first line, trace lines, an empty line.
void CheckFatalReport(std::string_view Output, int Status) {
  const std::string Head = "Runtime error " + std::to_string(Status) + " at $";
  const size_t At = Output.rfind(Head);
  if (At == std::string_view::npos) Fail("status " + std::to_string(Status) + " without its report", Output);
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
// square (each cell and a blank): exactly ten line ends, from the state.
void CheckSolutionFile(std::string_view Output) {
  using voredira::State;
  const std::string Closing = std::string(kWritten) + State.SolutionFileName + "\r\n" + std::string(kPressEnter);
  if (Output.size() < Closing.size() || Output.substr(Output.size() - Closing.size()) != Closing)
    Fail("the closing lines do not name the solution file " + Show(State.SolutionFileName), Output);

  std::string File;
  if (!ReadFile(State.SolutionFileName, File)) Fail("solution file missing: " + Show(State.SolutionFileName), Output);
  size_t Ends = 0;
  for (size_t I = 0; I < File.size(); ++I) {
    if (File[I] == '\n' || File[I] == '\r') {
      if (File[I] != '\r' || I + 1 >= File.size() || File[I + 1] != '\n') Fail("a line end other than CR LF", Output);
      ++Ends;
      ++I;
    }
  }
  if (Ends != 10) Fail("solution file with " + std::to_string(Ends) + " line ends", Output);
  const std::string Rows = File.substr(File.find("\r\n") + 4);
  if (File.substr(0, File.find("\r\n")) != State.PlainText || File.substr(State.PlainText.size(), 4) != "\r\n\r\n")
    Fail("solution plaintext line differs from the state", Output);
  if (Rows.size() != 8 * 18) Fail("solution rows are not 16 characters each", Output);
  for (int R = 0; R < 8; ++R) {
    for (int C = 0; C < 8; ++C) {
      if (Rows[R * 18 + 2 * C] != State.Square[R * 8 + C] || Rows[R * 18 + 2 * C + 1] != ' ')
        Fail("solution row " + std::to_string(R + 1) + " differs from the square", Output);
    }
    if (Rows.substr(R * 18 + 16, 2) != "\r\n") Fail("solution row end", Output);
  }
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
    static const std::string_view PathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                                 "-merge_control_file=", "-features_dir="};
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

  char Template[] = "/tmp/voredira-fuzz-XXXXXX";
  if (mkdtemp(Template) == nullptr || chdir(Template) != 0) {
    std::perror("voredira fuzz work directory");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const bool HarnessTypesName = (Data[0] & 1) != 0;
  const std::string_view Rest(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  const size_t Split = Rest.find(kSeparator);
  const std::string_view Puzzle = Rest.substr(0, Split);
  std::string Input =
      Split == std::string_view::npos ? std::string() : std::string(Rest.substr(Split + kSeparator.size()));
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

  std::string Output;
  voredira::BindStandardStreamsToMemory(Input, &Output);
  const int Status = voredira::RunProgram();

  // A NUL byte makes a name that no file can have: the platform's "invalid
  // argument" is then the open's and the create's error number.
  const bool RefusedName = voredira::State.FileName.find('\0') != std::string::npos;
  if (Status != 0 && !InFailureTable(Status) && !(RefusedName && Status == EINVAL))
    Fail("exit status " + std::to_string(Status), Output);
  if (Status != 0) {
    CheckFatalReport(Output, Status);
  } else if (Output != kNamePrompt) {
    if (Output.size() < kPressEnter.size() || Output.substr(Output.size() - kPressEnter.size()) != kPressEnter)
      Fail("an ordinary end without the wait for Enter", Output);
    CheckSolutionFile(Output);
  }
  if (Output.substr(0, kNamePrompt.size()) != kNamePrompt) Fail("no file-name prompt first", Output);
  return 0;
}
