// Every way a session can go wrong, tried on the built program: missing and
// unreadable files, a solution file that cannot be written, broken standard
// streams, huge lines and odd bytes. Each case checks standard output, the
// exit status and what is left in the work directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"
#include "support/process.h"

namespace {

using namespace std::string_literals;
using voredira::testing::EndsWithFatalReport;
using voredira::testing::Escaped;
using voredira::testing::FileExists;
using voredira::testing::MakeTempDir;
using voredira::testing::ReadFileBytes;
using voredira::testing::RunOptions;
using voredira::testing::RunProgramBinary;
using voredira::testing::RunResult;
using voredira::testing::SameBytes;
using voredira::testing::WriteFileBytes;
namespace fs = std::filesystem;

const std::string kCrLf = "\r\n";
const std::string kNamePrompt = "ENTER THE FILE NAME (\"-1\" to QUIT): ";
const std::string kTipPrompt = " ENTER THE TIP POSITION DIGRAM # (\"-1\" to quit): ";
const std::string kDigramPrompt = "ENTER THE CIPHER DIGRAM (TWO NUMBERS) (\"-1\" to QUIT, \"0\" to UNDO): ";
const std::string kLetterPrompt = "ENTER THE PLAINTEXT LETTER (\"-1\" to quit): ";
const std::string kErrorOpening = " Error opening file ";
const std::string kTitle = "      VOREDIRA  ";
const std::string kWritten = " Solution written to text file: ";
const std::string kPressEnter = " Press <Enter>: ";
const char kBell = '\a';

// ---------------------------------------------------------------- printing

std::string Describe(const RunResult& Run) {
  return "status " + std::to_string(Run.Status) + ", signal " + std::to_string(Run.Signal) +
         (Run.TimedOut ? ", timed out" : "") + ", output: " + Escaped(Run.Output.substr(0, 300));
}

// ---------------------------------------------------------------- expected output

std::string Pad(std::string_view Text, size_t Width) {
  return Text.size() >= Width ? std::string(Text) : std::string(Width - Text.size(), ' ') + std::string(Text);
}
std::string Num(long long Value, size_t Width = 0) { return Pad(std::to_string(Value), Width); }

std::string Upper(std::string Text) {
  for (char& C : Text)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return Text;
}
char Lower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

int Cell(char Row, char Column) { return (Row - '1') * 8 + (Column - '1'); }

// What the console and the solution file should show, built step by step as
// the dialogue goes on: the solver state as far as the views need it.
class Session {
 public:
  Session(std::string FileName, std::string Cipher, std::string Tip)
      : FileName_(std::move(FileName)), Cipher_(std::move(Cipher)), Tip_(std::move(Tip)) {
    Square_.fill('\0');
  }

  std::string Out = kNamePrompt;

  void OpenFailed() { Out += kErrorOpening + FileName_ + kCrLf; }
  void BadLength() { Out += kTitle + "Bad input file length" + kCrLf; }
  void BadCharacter(size_t Position) {
    Out += kTitle + "Bad input file character at position " + std::to_string(Position) + kCrLf;
  }

  // The size line, both views and the tip search (which finds no window).
  void Loaded(std::string_view TipPatternWord) {
    const size_t Count = Cipher_.size() / 2;
    Out += kTitle + "Input string length = " + Num(static_cast<long long>(Cipher_.size()), 4) +
           "  Solution length = " + Num(static_cast<long long>(Count), 3) + kCrLf;
    Square_.fill('.');
    Tally_.fill(0);
    for (size_t K = 0; K < Count; ++K) ++Tally_[Cell(Cipher_[2 * K], Cipher_[2 * K + 1])];
    Plain_.assign(Count, '.');
    Views();
    Out += "       Tip pattern word = " + std::string(TipPatternWord) + kCrLf + kCrLf;
  }

  void TipPrompt() { Out += kTipPrompt; }
  void DigramPrompt() { Out += kDigramPrompt; }
  void LetterPrompt() { Out += kLetterPrompt; }
  void Bell() { Out += kBell; }

  void PlaceTip(size_t Position) {
    for (size_t I = 0; I < Tip_.size(); ++I) {
      const size_t K = Position - 1 + I;
      Square_[Cell(Cipher_[2 * K], Cipher_[2 * K + 1])] = Lower(Tip_[I]);
    }
    Decipher();
    Views();
  }

  void Store(std::string_view Digram, char Letter) {
    Square_[Cell(Digram[0], Digram[1])] = Lower(Letter);
    Out += SquareView();
    Decipher();
    Out += TextView();
  }

  void Quit(std::string_view SolutionName) { Out += kWritten + std::string(SolutionName) + kCrLf + kPressEnter; }

  std::string SolutionFile() const {
    std::string File = Plain_ + kCrLf + kCrLf;
    for (int R = 0; R < 8; ++R) {
      for (int C = 0; C < 8; ++C) File += std::string(1, Square_[R * 8 + C]) + " ";
      File += kCrLf;
    }
    return File;
  }

  std::string SquareView() const {
    std::string V = "   Tip length = " + Num(static_cast<long long>(Tip_.size()), 2) + ", Tip = " + Tip_ + kCrLf;
    V += "  ";
    for (int C = 1; C <= 8; ++C) V += Num(C, 3);
    V += "      ";
    for (int C = 1; C <= 8; ++C) V += Num(C, 4);
    V += kCrLf;
    for (int R = 1; R <= 8; ++R) {
      V += std::to_string(R) + "  ";
      for (int C = 1; C <= 8; ++C) V += Pad(std::string(1, Square_[(R - 1) * 8 + C - 1]), 2) + " ";
      V += "  " + std::to_string(R) + "    ";
      for (int C = 1; C <= 8; ++C) V += Num(Tally_[(R - 1) * 8 + C - 1], 2) + "  ";
      if (R == 4) V += " " + Upper(FileName_);
      V += kCrLf;
    }
    return V + kCrLf;
  }

  std::string TextView() const {
    std::string V;
    const size_t Count = Plain_.size();
    for (size_t First = 0; First < Count; First += 25) {
      const size_t Last = std::min(First + 25, Count);
      for (size_t K = First; K < Last; ++K) V += Cipher_.substr(2 * K, 2) + " ";
      V += "  " + (Last - First == 25 ? Num(static_cast<long long>(Last), 3) : Num(static_cast<long long>(Last)));
      V += kCrLf;
      for (size_t K = First; K < Last; ++K) V += std::string(1, Plain_[K]) + "  ";
      V += kCrLf + kCrLf;
    }
    return V;
  }

 private:
  void Views() { Out += SquareView() + TextView(); }
  void Decipher() {
    for (size_t K = 0; K < Plain_.size(); ++K) Plain_[K] = Lower(Square_[Cell(Cipher_[2 * K], Cipher_[2 * K + 1])]);
  }

  std::string FileName_;
  std::string Cipher_;
  std::string Tip_;
  std::string Plain_;
  std::array<char, 64> Square_{};
  std::array<long long, 64> Tally_{};
};

// The solution file of a load that failed: nothing deciphered, and every
// cell still the character of code 0.
std::string FailedLoadSolution() {
  std::string File = kCrLf + kCrLf;
  for (int R = 0; R < 8; ++R) {
    for (int C = 0; C < 8; ++C) File += "\0 "s;
    File += kCrLf;
  }
  return File;
}

// The puzzle most cases open: 30 digrams (a full row of the text view and a
// short one), some of them recurring, and a tip of four different letters,
// so that the tip search lists no window.
const std::string kCipher = "112345678123115872364415236788123456782143658711234567182736";
const std::string kTip = "word";
const std::string kTipPattern = "000";
const std::string kPuzzle = kCipher + kCrLf + kTip + kCrLf;

// ---------------------------------------------------------------- the work directory

// Everything below Dir: regular files with their bytes, directories and links.
std::map<std::string, std::string> Tree(const std::string& Dir) {
  std::map<std::string, std::string> Entries;
  for (auto It = fs::recursive_directory_iterator(Dir); It != fs::recursive_directory_iterator(); ++It) {
    const std::string Rel = It->path().lexically_relative(Dir).string();
    if (It->is_symlink()) {
      Entries[Rel] = "<link to " + fs::read_symlink(It->path()).string() + ">";
    } else if (It->is_directory()) {
      Entries[Rel] = "<directory>";
    } else {
      Entries[Rel] = ReadFileBytes(It->path().string());
    }
  }
  return Entries;
}

::testing::AssertionResult TreeIs(const std::string& Dir, const std::map<std::string, std::string>& Expected) {
  const auto Actual = Tree(Dir);
  std::string Problems;
  for (const auto& [Name, Bytes] : Expected) {
    auto Found = Actual.find(Name);
    if (Found == Actual.end()) {
      Problems += "\n  missing: " + Escaped(Name);
    } else if (auto Same = SameBytes(Found->second, Bytes); !Same) {
      Problems += "\n  " + Escaped(Name) + ": " + Same.message();
    }
  }
  for (const auto& [Name, Bytes] : Actual)
    if (!Expected.count(Name)) Problems += "\n  unexpected: " + Escaped(Name);
  if (Problems.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "work directory " << Dir << ":" << Problems;
}

// ---------------------------------------------------------------- wrappers

// Runs the program as the unprivileged user, so that file modes bind it.
const std::vector<std::string> kAsNobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

// Empty when the program can be run as an unprivileged user, else why not.
std::string WhyNoUnprivilegedUser() {
  if (::geteuid() != 0) return "";
  if (!FileExists("/usr/bin/setpriv") && !FileExists("/bin/setpriv")) return "setpriv is not installed";
  if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true >/dev/null 2>&1") != 0)
    return "setpriv cannot drop to uid 65534 here";
  if (::access(voredira::testing::BinaryPath().c_str(), F_OK) != 0) return "the program is not built";
  return "";
}

// The unprivileged user may not reach the built program (a checkout inside a
// private directory); it then runs a copy in a directory open to all.
std::string ProgramForNobody() {
  static const std::string Path = [] {
    const std::string Built = voredira::testing::BinaryPath();
    const std::string Probe = "setpriv --reuid=65534 --regid=65534 --clear-groups test -x '" + Built + "'";
    if (std::system(Probe.c_str()) == 0) return Built;
    const std::string Dir = MakeTempDir();
    constexpr auto kOpen = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(Dir, kOpen);
    fs::copy_file(Built, Dir + "/voredira");
    fs::permissions(Dir + "/voredira", kOpen);
    return Dir + "/voredira";
  }();
  return Path;
}

// The wrapper that runs as the unprivileged user (nothing when the tests
// themselves are not root), with Dir opened up to that user. The built
// program's path, which the harness puts after the wrapper, becomes the
// ignored $1 of the shell that starts the program the user can reach.
std::vector<std::string> Unprivileged(const std::string& Dir) {
  fs::permissions(Dir, fs::perms::all);
  if (::geteuid() != 0) return {};
  std::vector<std::string> Wrapper = kAsNobody;
  Wrapper.insert(Wrapper.end(), {"sh", "-c", "exec \"$0\"", ProgramForNobody()});
  return Wrapper;
}

std::string Quote(const std::string& Text) {
  std::string Out = "'";
  for (char C : Text) Out += C == '\'' ? "'\\''"s : std::string(1, C);
  return Out + "'";
}

// Feeds Input through a FIFO that the program itself also holds open for
// writing, so standard input never reaches its end: a program that waits for
// Enter where it must not, waits until the run's timeout.
std::vector<std::string> WithStdinKeptOpen(const std::string& Input, std::vector<std::string> Inner = {}) {
  const std::string Helper = MakeTempDir();
  WriteFileBytes(Helper + "/input", Input);
  const std::string Script = "mkfifo " + Quote(Helper + "/fifo") + " || exit 120\n" +  //
                             "exec 3<>" + Quote(Helper + "/fifo") + "\n" +             //
                             "cat " + Quote(Helper + "/input") + " >&3 || exit 121\n" + //
                             "exec \"$@\" 0<&3 3>&-\n";
  std::vector<std::string> Wrapper = {"sh", "-c", Script, "sh"};
  Wrapper.insert(Wrapper.end(), Inner.begin(), Inner.end());
  return Wrapper;
}

// Runs under GNU time, which writes the child's peak resident set (kB) to a file.
struct MemoryProbe {
  std::string ReportPath = MakeTempDir() + "/rss";
  std::vector<std::string> Wrapper() const { return {"/usr/bin/time", "-f", "%M", "-o", ReportPath}; }
  // The last line of the report; a line about a non-zero status may come first.
  long PeakKb() const {
    std::string Report = ReadFileBytes(ReportPath);
    while (!Report.empty() && Report.back() == '\n') Report.pop_back();
    return std::atol(Report.substr(Report.rfind('\n') + 1).c_str());
  }
};

// Bytes for a long line: none of them ends a line or the input, and none is
// a separator, a NUL or a full stop, so any 255 of them make a plain file name.
std::string Junk(size_t Length) {
  std::string Alphabet;
  for (int C = 1; C < 256; ++C)
    if (C != '\n' && C != '\r' && C != 26 && C != '/' && C != '\\' && C != '.') Alphabet += static_cast<char>(C);
  std::string Out;
  Out.reserve(Length);
  while (Out.size() < Length) Out += Alphabet.substr(0, std::min(Alphabet.size(), Length - Out.size()));
  return Out;
}

constexpr size_t kHundredMb = 100u << 20;

// ================================================================ the puzzle file cannot be opened

TEST(FaultMatrix, PuzzleFileCannotBeOpened) {
  const std::string WhyNot = WhyNoUnprivilegedUser();
  struct Case {
    const char* Fault;
    std::function<void(const std::string&)> Prepare;
    std::string Reply;
    bool AsNobody;
    std::map<std::string, std::string> Before;  // what Prepare leaves, besides the solution file
    std::string SolutionName;
  };
  const Case Cases[] = {
      {"puzzle file missing", [](const std::string&) {}, "missing.txt", false, {}, "missingsol.txt"},
      {"puzzle name is a directory",
       [](const std::string& Dir) { fs::create_directory(Dir + "/folder.txt"); },
       "folder.txt",
       false,
       {{"folder.txt", "<directory>"}},
       "foldersol.txt"},
      {"puzzle name is a directory, no .txt",
       [](const std::string& Dir) { fs::create_directory(Dir + "/puzzles"); },
       "puzzles",
       false,
       {{"puzzles", "<directory>"}},
       "solpuzzles"},
      {"puzzle file without read permission",
       [](const std::string& Dir) {
         WriteFileBytes(Dir + "/locked.txt", kPuzzle);
         fs::permissions(Dir + "/locked.txt", fs::perms::none);
       },
       "locked.txt",
       true,
       {{"locked.txt", kPuzzle}},
       "lockedsol.txt"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Fault);
    if (C.AsNobody && !WhyNot.empty()) {
      std::printf("row left out: %s: %s\n", C.Fault, WhyNot.c_str());
      continue;
    }
    const std::string Dir = MakeTempDir();
    C.Prepare(Dir);
    RunOptions Options;
    Options.WorkDir = Dir;
    Options.Input = C.Reply + kCrLf + kCrLf;
    Options.TimeoutSeconds = 20;
    if (C.AsNobody) Options.Wrapper = Unprivileged(Dir);
    const RunResult Run = RunProgramBinary(Options);

    Session Expected(C.Reply, "", "");
    Expected.OpenFailed();
    Expected.Quit(C.SolutionName);
    EXPECT_EQ(Run.Status, 0) << Describe(Run);
    EXPECT_TRUE(SameBytes(Run.Output, Expected.Out));
    auto Files = C.Before;
    Files[C.SolutionName] = FailedLoadSolution();
    EXPECT_TRUE(TreeIs(Dir, Files));
  }
  if (!WhyNot.empty()) GTEST_SKIP() << "the unreadable-file case needs an unprivileged user: " << WhyNot;
}

// A missing directory in the puzzle name: the open fails, and the solution
// file, which goes into the same missing directory, cannot be created either.
// Standard input stays open, so a wait for Enter would show as a timeout.
TEST(FaultMatrix, DirectoryOfPuzzleNameMissing) {
  struct Case {
    const char* Fault;
    std::string Reply;
  };
  const Case Cases[] = {
      {"missing directory", "nowhere/puzzle.txt"},
      {"missing directory, backslash", "nowhere\\puzzle.txt"},
      {"missing directory below an existing one", "sub/nowhere/puzzle.txt"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Fault);
    const std::string Dir = MakeTempDir();
    fs::create_directory(Dir + "/sub");
    RunOptions Options;
    Options.WorkDir = Dir;
    Options.Wrapper = WithStdinKeptOpen(C.Reply + kCrLf);
    Options.TimeoutSeconds = 10;
    const RunResult Run = RunProgramBinary(Options);

    Session Expected(C.Reply, "", "");
    Expected.OpenFailed();
    EXPECT_FALSE(Run.TimedOut) << "the program waited instead of stopping: " << Describe(Run);
    EXPECT_EQ(Run.Status, 3) << Describe(Run);
    EXPECT_TRUE(EndsWithFatalReport(Run.Output, Expected.Out, 3));
    EXPECT_TRUE(TreeIs(Dir, {{"sub", "<directory>"}}));
  }
}

// "\" separates directories just as "/" does, in the puzzle name and in the
// solution name derived from it.
TEST(FaultMatrix, BackslashSeparatesDirectories) {
  const char* Names[] = {"sub/inner/puzzle.txt", "sub\\inner\\puzzle.txt", "sub\\inner/puzzle.txt",
                         "sub/inner\\puzzle.txt"};
  for (const std::string Name : Names) {
    SCOPED_TRACE(Name);
    const std::string Dir = MakeTempDir();
    fs::create_directories(Dir + "/sub/inner");
    WriteFileBytes(Dir + "/sub/inner/puzzle.txt", kPuzzle);
    RunOptions Options;
    Options.WorkDir = Dir;
    Options.Input = Name + kCrLf + "-1" + kCrLf + kCrLf;
    Options.TimeoutSeconds = 20;
    const RunResult Run = RunProgramBinary(Options);

    Session Expected(Name, kCipher, kTip);
    Expected.Loaded(kTipPattern);
    Expected.TipPrompt();
    const std::string SolutionName = Name.substr(0, Name.size() - 4) + "sol.txt";
    Expected.Quit(SolutionName);
    EXPECT_EQ(Run.Status, 0) << Describe(Run);
    EXPECT_TRUE(SameBytes(Run.Output, Expected.Out));
    EXPECT_TRUE(TreeIs(Dir, {{"sub", "<directory>"},
                             {"sub/inner", "<directory>"},
                             {"sub/inner/puzzle.txt", kPuzzle},
                             {"sub/inner/puzzlesol.txt", Expected.SolutionFile()}}));
  }
}

// ================================================================ the solution file cannot be written

// The puzzle loads, the user quits at the tip position prompt, and creating
// or writing the solution file fails: the fatal report follows what was
// shown, the closing lines never appear and there is no wait for Enter.
TEST(FaultMatrix, SolutionFileCannotBeWritten) {
  const std::string WhyNot = WhyNoUnprivilegedUser();
  Session Loaded("d/p.txt", kCipher, kTip);
  Loaded.Loaded(kTipPattern);
  Loaded.TipPrompt();
  const std::string Shown = Loaded.Out;

  struct Case {
    const char* Fault;
    std::function<void(const std::string&)> Prepare;
    bool AsNobody;
    int Number;
    std::map<std::string, std::string> After;
  };
  const std::string OldSolution = "an earlier solution" + kCrLf;
  const Case Cases[] = {
      {"solution file is read-only",
       [&](const std::string& Dir) {
         fs::permissions(Dir + "/d", fs::perms::all);
         WriteFileBytes(Dir + "/d/psol.txt", OldSolution);
         fs::permissions(Dir + "/d/psol.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       true,
       5,
       {{"d", "<directory>"}, {"d/p.txt", kPuzzle}, {"d/psol.txt", OldSolution}}},
      {"solution directory not writable",
       [](const std::string& Dir) {
         fs::permissions(Dir + "/d", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
       },
       true,
       5,
       {{"d", "<directory>"}, {"d/p.txt", kPuzzle}}},
      {"disk full: solution name is a link to /dev/full",
       [](const std::string& Dir) { fs::create_symlink("/dev/full", Dir + "/d/psol.txt"); },
       false,
       101,
       {{"d", "<directory>"}, {"d/p.txt", kPuzzle}, {"d/psol.txt", "<link to /dev/full>"}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Fault);
    if (C.AsNobody && !WhyNot.empty()) {
      std::printf("row left out: %s: %s\n", C.Fault, WhyNot.c_str());
      continue;
    }
    const std::string Dir = MakeTempDir();
    fs::create_directory(Dir + "/d");
    WriteFileBytes(Dir + "/d/p.txt", kPuzzle);
    C.Prepare(Dir);
    RunOptions Options;
    Options.WorkDir = Dir;
    Options.Wrapper = WithStdinKeptOpen("d/p.txt" + kCrLf + "-1" + kCrLf, C.AsNobody ? Unprivileged(Dir) : std::vector<std::string>{});
    Options.TimeoutSeconds = 10;
    const RunResult Run = RunProgramBinary(Options);

    EXPECT_FALSE(Run.TimedOut) << "the program waited instead of stopping: " << Describe(Run);
    EXPECT_EQ(Run.Status, C.Number) << Describe(Run);
    EXPECT_TRUE(EndsWithFatalReport(Run.Output, Shown, C.Number));
    EXPECT_EQ(Run.Output.find(kWritten), std::string::npos) << "claims a solution file that was not written";
    EXPECT_TRUE(TreeIs(Dir, C.After));
  }
  if (!WhyNot.empty()) GTEST_SKIP() << "the permission cases need an unprivileged user: " << WhyNot;
}

// The puzzle's directory disappears while the user works: the solution file
// cannot be created in it. A shell drives the dialogue and removes the
// directory once the program holds the puzzle file open.
TEST(FaultMatrix, SolutionDirectoryMissing) {
  const std::string Dir = MakeTempDir();
  const std::string Helper = MakeTempDir();
  fs::create_directory(Dir + "/d");
  WriteFileBytes(Dir + "/d/p.txt", kPuzzle);
  const std::string Fifo = Quote(Helper + "/fifo");
  const std::string Script =
      "mkfifo " + Fifo + " || exit 120\n"
      "exec 3<>" + Fifo + "\n"
      "printf 'd/p.txt\\r\\n' >&3\n"
      "\"$@\" 0<&3 &\n"
      "pid=$!\n"
      "n=0\n"
      "until readlink /proc/$pid/fd/* 2>/dev/null | grep -q '/d/p\\.txt$'; do\n"
      "  kill -0 $pid 2>/dev/null || exit 122\n"
      "  n=$((n+1)); [ $n -gt 3000 ] && exit 123\n"
      "  sleep 0.005\n"
      "done\n"
      "rm -rf d || exit 124\n"
      "printf -- '-1\\r\\n' >&3\n"
      "wait $pid\n";
  RunOptions Options;
  Options.WorkDir = Dir;
  Options.Wrapper = {"sh", "-c", Script, "sh"};
  Options.TimeoutSeconds = 20;
  const RunResult Run = RunProgramBinary(Options);

  Session Expected("d/p.txt", kCipher, kTip);
  Expected.Loaded(kTipPattern);
  Expected.TipPrompt();
  EXPECT_FALSE(Run.TimedOut) << "the program waited instead of stopping: " << Describe(Run);
  EXPECT_EQ(Run.Status, 3) << Describe(Run);
  EXPECT_TRUE(EndsWithFatalReport(Run.Output, Expected.Out, 3));
  EXPECT_EQ(Run.Output.find(kWritten), std::string::npos);
  EXPECT_TRUE(TreeIs(Dir, {}));
}

// ================================================================ broken standard streams

// Standard output that cannot take the first prompt: the program stops with
// 101 at once, is not killed by a signal and touches no file.
TEST(FaultMatrix, StandardOutputFails) {
  const bool HavePerl = FileExists("/usr/bin/perl");
  struct Case {
    const char* Fault;
    bool CloseStdout;
    std::string StdoutPath;
    std::vector<std::string> Wrapper;
  };
  const Case Cases[] = {
      {"standard output closed", true, "", {}},
      {"standard output is /dev/full", false, "/dev/full", {}},
      // Perl puts the write end of a pipe on fd 1 after closing the only read end.
      {"standard output a pipe whose reader has gone",
       false,
       "",
       {"/usr/bin/perl", "-e",
        "pipe(my $r, my $w) or die; close $r; open(STDOUT, '>&', $w) or die; close $w; exec @ARGV or die"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Fault);
    if (!C.Wrapper.empty() && !HavePerl) {
      std::printf("row left out: %s: /usr/bin/perl is not installed\n", C.Fault);
      continue;
    }
    const std::string Dir = MakeTempDir();
    WriteFileBytes(Dir + "/p.txt", kPuzzle);
    RunOptions Options;
    Options.WorkDir = Dir;
    Options.Input = "p.txt" + kCrLf + "-1" + kCrLf + kCrLf;
    Options.CloseStdout = C.CloseStdout;
    Options.StdoutPath = C.StdoutPath;
    Options.Wrapper = C.Wrapper;
    Options.TimeoutSeconds = 10;
    const RunResult Run = RunProgramBinary(Options);
    EXPECT_FALSE(Run.TimedOut) << Describe(Run);
    EXPECT_EQ(Run.Signal, 0) << Describe(Run);
    EXPECT_EQ(Run.Status, 101) << Describe(Run);
    EXPECT_TRUE(TreeIs(Dir, {{"p.txt", kPuzzle}}));
  }
  if (!HavePerl) GTEST_SKIP() << "the broken-pipe case needs /usr/bin/perl";
}

// Standard input that cannot be read: the platform's own error number.
TEST(FaultMatrix, StandardInputFails) {
  struct Case {
    const char* Fault;
    bool CloseStdin;
    bool Directory;
    int Number;
  };
  const Case Cases[] = {
      {"standard input is a directory", false, true, EISDIR},
      {"standard input closed", true, false, EBADF},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Fault);
    const std::string Dir = MakeTempDir();
    fs::create_directory(Dir + "/in");
    RunOptions Options;
    Options.WorkDir = Dir;
    Options.CloseStdin = C.CloseStdin;
    if (C.Directory) Options.StdinPath = "in";
    Options.TimeoutSeconds = 10;
    const RunResult Run = RunProgramBinary(Options);
    EXPECT_FALSE(Run.TimedOut) << Describe(Run);
    EXPECT_EQ(Run.Signal, 0) << Describe(Run);
    EXPECT_EQ(Run.Status, C.Number) << Describe(Run);
    EXPECT_TRUE(EndsWithFatalReport(Run.Output, kNamePrompt, C.Number));
    EXPECT_TRUE(TreeIs(Dir, {{"in", "<directory>"}}));
  }
}

// ================================================================ huge input

// Peak memory of a small run of the same kind, for comparison.
long SmallRunPeakKb() {
  static const long Peak = [] {
    const std::string Dir = MakeTempDir();
    WriteFileBytes(Dir + "/p.txt", kPuzzle);
    MemoryProbe Probe;
    RunOptions Options;
    Options.WorkDir = Dir;
    Options.Input = "p.txt" + kCrLf + "7" + kCrLf + "12" + kCrLf + "q" + kCrLf + "-1" + kCrLf + kCrLf;
    Options.Wrapper = Probe.Wrapper();
    const RunResult Run = RunProgramBinary(Options);
    EXPECT_EQ(Run.Status, 0) << Describe(Run);
    return Probe.PeakKb();
  }();
  return Peak;
}

// A 100 MB line at a prompt: only what the prompt's bound takes is kept and
// the rest of the line is skipped, so memory stays flat.
struct HugeCase {
  const char* Fault;
  std::string PuzzleName;               // in the work directory
  std::function<std::string()> Input;   // made when the case runs: 100 MB each
  Session Expected;                     // the output of an ordinary end, or what precedes the report
  int FatalNumber;                      // 0 for an ordinary end
  std::map<std::string, std::string> Files;
};

void RunHugeCases(const std::vector<HugeCase>& Cases) {
  const long SmallPeakKb = SmallRunPeakKb();
  ASSERT_GT(SmallPeakKb, 0);
  for (const HugeCase& C : Cases) {
    SCOPED_TRACE(C.Fault);
    const std::string Dir = MakeTempDir();
    WriteFileBytes(Dir + "/" + C.PuzzleName, kPuzzle);
    MemoryProbe Probe;
    RunOptions Options;
    Options.WorkDir = Dir;
    Options.Input = C.Input();
    Options.Wrapper = Probe.Wrapper();
    Options.TimeoutSeconds = 30;
    const auto Start = std::chrono::steady_clock::now();
    const RunResult Run = RunProgramBinary(Options);
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    const long PeakKb = Probe.PeakKb();
    std::printf("%s: %.2f s, peak %ld kB (small run %ld kB)\n", C.Fault, Seconds, PeakKb, SmallPeakKb);

    EXPECT_FALSE(Run.TimedOut) << Describe(Run);
    EXPECT_EQ(Run.Status, C.FatalNumber) << Describe(Run);
    if (C.FatalNumber == 0) {
      EXPECT_TRUE(SameBytes(Run.Output, C.Expected.Out));
    } else {
      EXPECT_TRUE(EndsWithFatalReport(Run.Output, C.Expected.Out, C.FatalNumber));
    }
    EXPECT_TRUE(TreeIs(Dir, C.Files));
    // Keeping the line would cost 100 MB; a flat run stays near the small one.
    EXPECT_LT(PeakKb, SmallPeakKb + 32 * 1024) << "memory grew with the line";
    EXPECT_LT(Seconds, 10.0);
  }
}

Session LoadedAtTipPrompt(const std::string& Name) {
  Session S(Name, kCipher, kTip);
  S.Loaded(kTipPattern);
  S.TipPrompt();
  return S;
}

TEST(FaultMatrix, HundredMegabyteLineAtFileNamePrompt) {
  const std::string Big = Junk(kHundredMb);
  // Garbage: the name is its first 255 bytes, the solution "sol" and 252 of them.
  const std::string GarbageName = Big.substr(0, 255);
  const std::string GarbageSolution = "sol" + Big.substr(0, 252);
  Session Garbage(GarbageName, "", "");
  Garbage.OpenFailed();
  Garbage.Quit(GarbageSolution);
  // A puzzle whose name is 255 characters long, typed and followed by 100 MB.
  const std::string LongName = std::string(251, 'p') + ".txt";
  const std::string LongSolution = std::string(251, 'p') + "sol.";  // "sol.txt" cut to 255
  Session Long = LoadedAtTipPrompt(LongName);
  Long.Quit(LongSolution);
  RunHugeCases({
      {"garbage at the file-name prompt", "p.txt", [&] { return Big + kCrLf + kCrLf; }, Garbage, 0,
       {{"p.txt", kPuzzle}, {GarbageSolution, FailedLoadSolution()}}},
      {"a 255-character file name, then 100 MB", LongName,
       [&] { return LongName + Big + kCrLf + "-1" + kCrLf + kCrLf; }, Long, 0,
       {{LongName, kPuzzle}, {LongSolution, Long.SolutionFile()}}},
  });
}

TEST(FaultMatrix, HundredMegabyteLineAtDialoguePrompts) {
  const std::string Big = Junk(kHundredMb);
  Session Placed = LoadedAtTipPrompt("p.txt");
  Placed.PlaceTip(7);
  Placed.DigramPrompt();
  Session PlacedQuit = Placed;
  PlacedQuit.Quit("psol.txt");
  Session Stored = Placed;
  Stored.LetterPrompt();
  Stored.Store("12", 'q');
  Stored.DigramPrompt();
  Stored.Quit("psol.txt");
  Session QuitAtTip = LoadedAtTipPrompt("p.txt");
  QuitAtTip.Quit("psol.txt");
  const std::string Head = "p.txt" + kCrLf;
  const std::string Quit = "-1" + kCrLf + kCrLf;
  RunHugeCases({
      {"tip position, then 100 MB", "p.txt", [&] { return Head + "7 " + Big + kCrLf + Quit; }, PlacedQuit, 0,
       {{"p.txt", kPuzzle}, {"psol.txt", PlacedQuit.SolutionFile()}}},
      // The number read passes over blanks and tabs, however many.
      {"100 MB of blanks and tabs, then the tip position", "p.txt",
       [&] {
         std::string Blanks(kHundredMb, ' ');
         for (size_t I = 0; I < Blanks.size(); I += 7) Blanks[I] = '\t';
         return Head + Blanks + "7" + kCrLf + Quit;
       },
       PlacedQuit, 0, {{"p.txt", kPuzzle}, {"psol.txt", PlacedQuit.SolutionFile()}}},
      // The token is cut at 255 digits, far out of range: 106 without reading on.
      {"100 MB of digits at the tip position prompt", "p.txt",
       [&] { return Head + "1" + std::string(kHundredMb, '0') + kCrLf + Quit; }, LoadedAtTipPrompt("p.txt"), 106,
       {{"p.txt", kPuzzle}}},
      {"digram, then 100 MB", "p.txt",
       [&] { return Head + "7" + kCrLf + "12" + Big + kCrLf + "q" + kCrLf + Quit; }, Stored, 0,
       {{"p.txt", kPuzzle}, {"psol.txt", Stored.SolutionFile()}}},
      {"letter, then 100 MB", "p.txt",
       [&] { return Head + "7" + kCrLf + "12" + kCrLf + "Q" + Big + kCrLf + Quit; }, Stored, 0,
       {{"p.txt", kPuzzle}, {"psol.txt", Stored.SolutionFile()}}},
      {"100 MB at the wait for Enter", "p.txt", [&] { return Head + "-1" + kCrLf + Big + kCrLf; }, QuitAtTip, 0,
       {{"p.txt", kPuzzle}, {"psol.txt", QuitAtTip.SolutionFile()}}},
  });
}

// A ciphertext of 20 million digits loads (no length limit, nothing wraps)
// and the run quits cleanly with the whole solution written.
TEST(FaultMatrix, TwentyMegabyteCiphertext) {
  const long SmallPeakKb = SmallRunPeakKb();
  ASSERT_GT(SmallPeakKb, 0);
  // All 64 digrams in turn: each occurs 156250 times, and no digram recurs
  // within a window of the tip, so the search lists nothing.
  std::string Cycle;
  for (char R = '1'; R <= '8'; ++R)
    for (char C = '1'; C <= '8'; ++C) Cycle += std::string{R, C};
  std::string Cipher;
  Cipher.reserve(20'000'000);
  while (Cipher.size() < 20'000'000) Cipher += Cycle;
  ASSERT_EQ(Cipher.size(), 20'000'000u);

  const std::string Dir = MakeTempDir();
  WriteFileBytes(Dir + "/big.txt", Cipher + kCrLf + kTip + kCrLf);
  MemoryProbe Probe;
  RunOptions Options;
  Options.WorkDir = Dir;
  Options.Input = "big.txt" + kCrLf + "-1" + kCrLf + kCrLf;
  Options.Wrapper = Probe.Wrapper();
  Options.TimeoutSeconds = 60;
  const auto Start = std::chrono::steady_clock::now();
  const RunResult Run = RunProgramBinary(Options);
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  const long PeakKb = Probe.PeakKb();
  std::printf("20 MB ciphertext: %.2f s, %zu bytes of output, peak %ld kB (small run %ld kB)\n", Seconds,
              Run.Output.size(), PeakKb, SmallPeakKb);

  Session Expected("big.txt", Cipher, kTip);
  Expected.Loaded(kTipPattern);
  Expected.TipPrompt();
  Expected.Quit("bigsol.txt");
  EXPECT_FALSE(Run.TimedOut) << Describe(Run);
  EXPECT_EQ(Run.Status, 0) << Describe(Run);
  EXPECT_TRUE(SameBytes(Run.Output, Expected.Out));
  const std::string Solution = FileExists(Dir + "/bigsol.txt") ? ReadFileBytes(Dir + "/bigsol.txt") : "<none>";
  EXPECT_TRUE(SameBytes(Solution, Expected.SolutionFile()));
  // The run holds the texts it needs, about 5.2 bytes a digit: the
  // ciphertext (20 MB), the plaintext (10 MB), the text view laid out once
  // and refreshed in place (about 64 MB) and the search's one byte a digram
  // (10 MB); 120 MB leaves room for the ciphertext's growth while it is read.
  // A sanitizer build also keeps freed blocks and shadow memory. The 64 MB of
  // console output, written as it is made, is never held.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kAllowedKb = 300 * 1024;
#else
  constexpr long kAllowedKb = 120 * 1024;
#endif
  EXPECT_LT(PeakKb, SmallPeakKb + kAllowedKb) << "memory beyond the texts the run needs";
  EXPECT_LT(Seconds, 30.0);
}

// ================================================================ odd bytes

// NUL bytes, code 26, lone CRs and bytes above 127, in the puzzle file and in
// the replies, read by the line rules: only LF, CR and CR LF end a line, code
// 26 ends the input, and every other byte is a character like any other.
TEST(FaultMatrix, SpecialBytes) {
  struct Case {
    const char* What;
    std::string PuzzleName;
    std::string PuzzleBytes;
    std::string Input;
    std::function<Session()> Expected;
    std::string SolutionName;  // empty: no solution file
  };
  const std::string Cipher5 = "1122334455";
  const std::vector<Case> Cases = {
      {"code 26 inside the ciphertext line ends the file", "p.txt", "112233\x1a" "4455\r\nword\r\n",
       "p.txt\r\n-1\r\n\r\n",
       [] {
         Session S("p.txt", "112233", "");
         S.Loaded("");
         S.TipPrompt();
         S.Quit("psol.txt");
         return S;
       },
       "psol.txt"},
      {"lone CRs end the puzzle lines and the replies", "p.txt", Cipher5 + "\rword\rignored\r",
       "p.txt\r" "3\r" "2\r" "12\r" "x\r" "-1\r" "\r",
       [&] {
         Session S("p.txt", Cipher5, "word");
         S.Loaded("000");
         S.TipPrompt();
         S.Bell();  // 3 > 5 - 4 + 1
         S.TipPrompt();
         S.PlaceTip(2);
         S.DigramPrompt();
         S.LetterPrompt();
         S.Store("12", 'x');
         S.DigramPrompt();
         S.Quit("psol.txt");
         return S;
       },
       "psol.txt"},
      {"LF, CR and CR LF mixed; CR LF is one line end", "p.txt", Cipher5 + "\r\nword\n",
       "p.txt\r\n\r\n1\r\r\n-1\n",
       [&] {
         // The empty line after the name is passed over by the number read;
         // after "1" a CR ends the line, and the CR LF that follows is one
         // empty reply: one bell at the digram prompt, not two.
         Session S("p.txt", Cipher5, "word");
         S.Loaded("000");
         S.TipPrompt();
         S.PlaceTip(1);
         S.DigramPrompt();
         S.Bell();
         S.DigramPrompt();
         S.Quit("psol.txt");
         return S;
       },
       "psol.txt"},
      {"NUL bytes in the tip are characters", "p.txt", Cipher5 + "\r\nw\0rd\r\n"s, "p.txt\r\n1\r\n-1\r\n\r\n",
       [&] {
         Session S("p.txt", Cipher5, "w\0rd"s);
         S.Loaded("000");
         S.TipPrompt();
         S.PlaceTip(1);
         S.DigramPrompt();
         S.Quit("psol.txt");
         return S;
       },
       "psol.txt"},
      {"NUL bytes in the ciphertext are stray characters", "p.txt", "1122\0\0"s "\r\nword\r\n", "p.txt\r\n\r\n",
       [] {
         Session S("p.txt", "", "");
         S.BadCharacter(5);
         S.Quit("psol.txt");
         return S;
       },
       "psol.txt"},
      {"a byte above 127 in the ciphertext is a stray character", "p.txt", "11\xC3\xA9" "22\r\nword\r\n",
       "p.txt\r\n\r\n",
       [] {
         Session S("p.txt", "", "");
         S.BadCharacter(3);
         S.Quit("psol.txt");
         return S;
       },
       "psol.txt"},
      {"bytes above 127 in the tip keep their case", "p.txt", "112233445566\r\nR\xC9SUM\xC9\r\n",
       "p.txt\r\n1\r\n-1\r\n\r\n",
       [] {
         // Only A to Z are lowered, so the two \xC9 stay and share a cell.
         Session S("p.txt", "112233445566", "R\xC9SUM\xC9");
         S.Loaded("04000");
         S.TipPrompt();
         S.PlaceTip(1);
         S.DigramPrompt();
         S.Quit("psol.txt");
         return S;
       },
       "psol.txt"},
      {"NUL bytes and control characters around the tip position are passed over", "p.txt", kPuzzle,
       "p.txt\r\n\0\x01\t 7\0x\r\n-1\r\n\r\n"s,
       [] {
         Session S("p.txt", kCipher, kTip);
         S.Loaded(kTipPattern);
         S.TipPrompt();
         S.PlaceTip(7);
         S.DigramPrompt();
         S.Quit("psol.txt");
         return S;
       },
       "psol.txt"},
      {"NUL bytes and bytes above 127 in digram and letter replies", "p.txt", kPuzzle,
       "p.txt\r\n7\r\n" "1\0\r\n"s "\xB1\xB2\r\n" "12\r\n" "\0q\r\n"s "\xE9\r\n" "\xC9t\r\n" "Q\0\r\n"s "-1\r\n\r\n",
       [] {
         Session S("p.txt", kCipher, kTip);
         S.Loaded(kTipPattern);
         S.TipPrompt();
         S.PlaceTip(7);
         for (int I = 0; I < 2; ++I) {
           S.DigramPrompt();
           S.Bell();
         }
         S.DigramPrompt();
         for (int I = 0; I < 3; ++I) {
           S.LetterPrompt();
           S.Bell();
         }
         S.LetterPrompt();
         S.Store("12", 'q');
         S.DigramPrompt();
         S.Quit("psol.txt");
         return S;
       },
       "psol.txt"},
      {"a file name with bytes above 127", "caf\xE9.txt", kPuzzle, "caf\xE9.txt\r\n-1\r\n\r\n",
       [] {
         Session S("caf\xE9.txt", kCipher, kTip);
         S.Loaded(kTipPattern);
         S.TipPrompt();
         S.Quit("caf\xE9sol.txt");
         return S;
       },
       "caf\xE9sol.txt"},
      {"code 26 before any character of the file name ends the run at once", "p.txt", kPuzzle,
       "\x1ap.txt\r\n-1\r\n", [] { return Session("", "", ""); }, ""},
      {"code 26 ends the file name reply and the input", "p.txt", kPuzzle, "p.txt\x1a\r\n-1\r\n",
       [] {
         // What follows the code is never read: the tip position prompt
         // finds the end and the run quits as on "-1".
         Session S("p.txt", kCipher, kTip);
         S.Loaded(kTipPattern);
         S.TipPrompt();
         S.Quit("psol.txt");
         return S;
       },
       "psol.txt"},
      {"code 26 after a digram: the letter prompt finds the end", "p.txt", kPuzzle,
       "p.txt\r\n7\r\n12\x1aq\r\n-1\r\n",
       [] {
         Session S("p.txt", kCipher, kTip);
         S.Loaded(kTipPattern);
         S.TipPrompt();
         S.PlaceTip(7);
         S.DigramPrompt();
         S.LetterPrompt();
         S.Quit("psol.txt");
         return S;
       },
       "psol.txt"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Dir = MakeTempDir();
    WriteFileBytes(Dir + "/" + C.PuzzleName, C.PuzzleBytes);
    RunOptions Options;
    Options.WorkDir = Dir;
    Options.Input = C.Input;
    Options.TimeoutSeconds = 20;
    const RunResult Run = RunProgramBinary(Options);
    const Session Expected = C.Expected();
    EXPECT_EQ(Run.Status, 0) << Describe(Run);
    EXPECT_TRUE(SameBytes(Run.Output, Expected.Out));
    std::map<std::string, std::string> Files = {{C.PuzzleName, C.PuzzleBytes}};
    if (!C.SolutionName.empty()) Files[C.SolutionName] = Expected.SolutionFile();
    EXPECT_TRUE(TreeIs(Dir, Files));
  }
}

// A NUL byte in the file-name reply belongs to the name, and no file can have
// such a name: the file "p" that the bytes before the NUL would name must not
// be opened. The solution name has the NUL too, so creating it fails with
// the platform's error number (which one is the platform's affair).
TEST(FaultMatrix, NulInFileNameReply) {
  const std::string Dir = MakeTempDir();
  WriteFileBytes(Dir + "/p", kPuzzle);
  const std::string Name = "p\0.txt"s;
  RunOptions Options;
  Options.WorkDir = Dir;
  Options.Input = Name + kCrLf + "-1" + kCrLf + kCrLf;
  Options.TimeoutSeconds = 20;
  const RunResult Run = RunProgramBinary(Options);
  Session Expected(Name, "", "");
  Expected.OpenFailed();
  EXPECT_NE(Run.Status, 0) << Describe(Run);
  EXPECT_NE(Run.Status, 106) << Describe(Run);
  EXPECT_TRUE(EndsWithFatalReport(Run.Output, Expected.Out, Run.Status));
  EXPECT_TRUE(TreeIs(Dir, {{"p", kPuzzle}}));
}

}  // namespace
