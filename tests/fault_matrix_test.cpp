// Every way a session can go wrong, tried on the built program: rejected
// puzzles, a solution file that cannot be written or that must be replaced
// with care, signals at every kind of wait, broken standard streams, huge
// lines and odd bytes. Each case checks standard output, the exit status and
// what is left in the work directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/bytes.h"
#include "support/process.h"
#include "support/screen.h"

namespace {

using namespace std::string_literals;
using namespace voredira::testing;
namespace fs = std::filesystem;

std::string Describe(const RunResult& Run) {
  return "status " + std::to_string(Run.Status) + ", signal " + std::to_string(Run.Signal) +
         (Run.TimedOut ? ", timed out" : "") + ", steps taken " + std::to_string(Run.StepsTaken) +
         ", output: " + Escaped(Run.Output.substr(0, 300));
}

// The puzzle most cases open: 30 digrams (a full row of the text view and a
// short one), some of them recurring, and a tip of four different letters,
// so that the tip search lists no window.
const std::string kCipher = "112345678123115872364415236788123456782143658711234567182736";
const std::string kTip = "word";
const std::string kPuzzle = Line(kCipher) + Line(kTip);
// What an earlier run left as the solution file.
const std::string kOldSolution = Line("an earlier solution");

// The dialogue up to the tip position prompt of a puzzle of kCipher and kTip.
Screen AtTipPrompt(const std::string& Name) {
  Screen S(Name, kCipher, kTip);
  S.FilePrompt().Loaded().TipPrompt();
  return S;
}

// ---------------------------------------------------------------- the work directory

fs::perms Mode(const std::string& Path) { return fs::symlink_status(Path).permissions(); }

// ---------------------------------------------------------------- wrappers

// Runs the program as the unprivileged user, so that file modes bind it.
const std::vector<std::string> kAsNobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};

// Empty when the program can be run as an unprivileged user, else why not.
std::string WhyNoUnprivilegedUser() {
  if (::geteuid() != 0) return "";
  if (!FileExists("/usr/bin/setpriv") && !FileExists("/bin/setpriv"))
    return "setpriv is not installed";
  if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true >/dev/null 2>&1") != 0)
    return "setpriv cannot drop to uid 65534 here";
  if (::access(BinaryPath().c_str(), F_OK) != 0) return "the program is not built";
  return "";
}

// The unprivileged user may not reach the built program (a checkout inside a
// private directory); it then runs a copy in a directory open to all.
std::string ProgramForNobody() {
  static const std::string Path = [] {
    const std::string Built = BinaryPath();
    const std::string Probe =
        "setpriv --reuid=65534 --regid=65534 --clear-groups test -x '" + Built + "'";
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

// Runs the program with a file-size limit of 0: every write to a regular
// file goes past it.
const std::vector<std::string> kNoFileSize = {"/bin/sh", "-c", "ulimit -f 0 && exec \"$0\""};

// ---------------------------------------------------------------- interactive runs

// Each reply typed once its prompt has arrived (so that the program sleeps
// at each prompt with nothing more to read), then Signals at the last prompt.
std::vector<Step> Typed(const std::vector<std::pair<std::string_view, std::string>>& Replies,
                        std::string_view LastPrompt, std::vector<int> Signals = {}) {
  std::vector<Step> Steps;
  for (const auto& [Prompt, Reply] : Replies) Steps.push_back({Str(Prompt), {}, Reply, {}});
  Steps.push_back({Str(LastPrompt), {}, "", std::move(Signals)});
  return Steps;
}

// ================================================================ rejected puzzles

// A puzzle that cannot be opened or fails its checks changes no file: the
// reason, then the wait for Enter, and status 1. Half the rows answer the
// wait with Enter on an input that stays open (a run that waits on past it
// times out), the others end the input, which ends the wait at once.
TEST(FaultMatrix, RejectedPuzzleChangesNoFile) {
  const std::string WhyNot = WhyNoUnprivilegedUser();
  struct Case {
    const char* Fault;
    std::function<void(const std::string&)> Prepare;
    std::string Reply;
    std::function<void(Screen&)> Reason;
    bool TypeEnter;
    bool AsNobody = false;
  };
  const auto OpenError = [](Screen& S) { S.OpenError(); };
  const auto Write = [](std::string Name, std::string Bytes) {
    return [=](const std::string& Dir) { WriteFileBytes(Dir + "/" + Name, Bytes); };
  };
  const Case Cases[] = {
      {"puzzle file missing", [](const std::string&) {}, "missing.txt", OpenError, true},
      {"puzzle file missing, an earlier solution stays", Write("missingsol.txt", kOldSolution),
       "missing.txt", OpenError, false},
      {"puzzle name is a directory",
       [](const std::string& Dir) {
         fs::create_directory(Dir + "/folder.txt");
         WriteFileBytes(Dir + "/foldersol.txt", kOldSolution);
       },
       "folder.txt", OpenError, true},
      {"puzzle name is a directory, no .txt",
       [](const std::string& Dir) { fs::create_directory(Dir + "/puzzles"); }, "puzzles", OpenError,
       false},
      {"puzzle file without read permission",
       [](const std::string& Dir) {
         WriteFileBytes(Dir + "/locked.txt", kPuzzle);
         fs::permissions(Dir + "/locked.txt", fs::perms::none);
         WriteFileBytes(Dir + "/lockedsol.txt", kOldSolution);
         fs::permissions(Dir + "/lockedsol.txt", fs::perms::all);
       },
       "locked.txt", OpenError, true, true},
      {"missing directory", [](const std::string&) {}, "nowhere/puzzle.txt", OpenError, false},
      {"missing directory, backslash", [](const std::string&) {}, "nowhere\\puzzle.txt", OpenError,
       true},
      {"missing directory below an existing one",
       [](const std::string& Dir) { fs::create_directory(Dir + "/sub"); }, "sub/nowhere/puzzle.txt",
       OpenError, false},
      // No file can have a NUL in its name: the file "p" that the bytes before
      // the NUL would name must not be opened.
      {"a NUL inside the file-name reply", Write("p", kPuzzle), "p\0.txt"s, OpenError, true},
      {"first line of odd length, an earlier solution stays",
       [](const std::string& Dir) {
         WriteFileBytes(Dir + "/bad.txt", Line("123") + Line(kTip));
         WriteFileBytes(Dir + "/badsol.txt", kOldSolution);
       },
       "bad.txt", [](Screen& S) { S.BadLength(); }, false},
      {"NUL bytes in the ciphertext are stray characters", Write("p.txt", "1122\0\0\r\nword\r\n"s),
       "p.txt", [](Screen& S) { S.BadCharacter(5); }, true},
      {"a byte above 127 in the ciphertext is a stray character",
       Write("p.txt",
             "11\xC3\xA9"
             "22\r\nword\r\n"),
       "p.txt", [](Screen& S) { S.BadCharacter(3); }, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Fault);
    if (C.AsNobody && !WhyNot.empty()) {
      std::printf("row left out: %s: %s\n", C.Fault, WhyNot.c_str());
      continue;
    }
    const std::string Dir = MakeTempDir();
    C.Prepare(Dir);
    const auto Before = Tree(Dir);
    RunOptions Options;
    Options.WorkDir = Dir;
    Options.Input = C.Reply + "\n";
    if (C.TypeEnter) {
      Options.Steps = {{Str(kPressEnter), {}, "\n", {}}};
      Options.KeepStdinOpen = true;
    }
    if (C.AsNobody) Options.Wrapper = Unprivileged(Dir);
    const RunResult Run = RunProgramBinary(Options);

    Screen Expected(C.Reply, "", "");
    Expected.FilePrompt();
    C.Reason(Expected);
    Expected.PressEnter();
    EXPECT_FALSE(Run.TimedOut) << Describe(Run);
    EXPECT_EQ(Run.Status, 1) << Describe(Run);
    EXPECT_TRUE(SameBytes(Run.Output, Expected.Out));
    EXPECT_TRUE(TreeIs(Dir, Before));
  }
  if (!WhyNot.empty())
    GTEST_SKIP() << "the unreadable-file case needs an unprivileged user: " << WhyNot;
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
    Options.Input = Lines({Name, "-1", ""});
    const RunResult Run = RunProgramBinary(Options);

    Screen Expected = AtTipPrompt(Name);
    Expected.Closing(Name.substr(0, Name.size() - 4) + "sol.txt");
    EXPECT_EQ(Run.Status, 0) << Describe(Run);
    EXPECT_TRUE(SameBytes(Run.Output, Expected.Out));
    EXPECT_TRUE(TreeIs(Dir, {{"sub", "<directory>"},
                             {"sub/inner", "<directory>"},
                             {"sub/inner/puzzle.txt", kPuzzle},
                             {"sub/inner/puzzlesol.txt", Expected.SolutionBytes()}}));
  }
}

// ================================================================ the solution file cannot be
// written

// The puzzle loads, the user quits at the tip position prompt, and the
// solution file cannot be put in place: the fatal report follows what was
// shown, the closing lines never appear, there is no wait for Enter (the
// input stays open, so a wait would time out), the program is not killed by
// a signal, and every file is as it was: no temporary file is left.
TEST(FaultMatrix, SolutionFileCannotBeWritten) {
  const std::string WhyNot = WhyNoUnprivilegedUser();
  enum class Run { Plainly, AsNobody, WithoutFileSize };
  struct Case {
    const char* Fault;
    std::function<void(const std::string&)> Prepare;  // the puzzle d/p.txt is there
    Run How;
    int Number;
    std::string Puzzle = "d/p.txt";
  };
  // A name of 253 characters without ".txt": "sol" goes in front and the
  // cut to 255 characters gives back the puzzle's own name.
  const std::string SelfNamed = "d/" + [] {
    std::string S;
    while (S.size() < 253) S += "sol";
    return S.substr(0, 253);
  }();
  // The directory belongs to root and is closed to others.
  const auto CloseDirectory = [](const std::string& Dir) {
    fs::permissions(Dir + "/d", fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
  };
  const Case Cases[] = {
      {"solution file is read-only",
       [](const std::string& Dir) {
         fs::permissions(Dir + "/d", fs::perms::all);
         WriteFileBytes(Dir + "/d/psol.txt", kOldSolution);
         fs::permissions(Dir + "/d/psol.txt",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       Run::AsNobody, 5},
      {"solution directory not writable, an earlier solution stays",
       [&](const std::string& Dir) {
         WriteFileBytes(Dir + "/d/psol.txt", kOldSolution);
         fs::permissions(Dir + "/d/psol.txt", fs::perms::all);
         CloseDirectory(Dir);
       },
       Run::AsNobody, 5},
      {"solution directory not writable", CloseDirectory, Run::AsNobody, 5},
      {"disk full: solution name is a link to /dev/full",
       [](const std::string& Dir) { fs::create_symlink("/dev/full", Dir + "/d/psol.txt"); },
       Run::Plainly, 101},
      {"file-size limit: an earlier solution stays",
       [](const std::string& Dir) { WriteFileBytes(Dir + "/d/psol.txt", kOldSolution); },
       Run::WithoutFileSize, 101},
      // SIGXFSZ would end the program with status 153 in a shell.
      {"file-size limit: a failed write, not death by SIGXFSZ", [](const std::string&) {},
       Run::WithoutFileSize, 101},
      {"solution name is a link to the puzzle",
       [](const std::string& Dir) { fs::create_symlink("p.txt", Dir + "/d/psol.txt"); },
       Run::Plainly, 5},
      {"solution name is a hard link to the puzzle",
       [](const std::string& Dir) { fs::create_hard_link(Dir + "/d/p.txt", Dir + "/d/psol.txt"); },
       Run::Plainly, 5},
      {"solution name cut back to the puzzle's own name",
       [&](const std::string& Dir) { WriteFileBytes(Dir + "/" + SelfNamed, kPuzzle); },
       Run::Plainly, 5, SelfNamed},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Fault);
    if (C.How == Run::AsNobody && !WhyNot.empty()) {
      std::printf("row left out: %s: %s\n", C.Fault, WhyNot.c_str());
      continue;
    }
    const std::string Dir = MakeTempDir();
    fs::create_directory(Dir + "/d");
    WriteFileBytes(Dir + "/d/p.txt", kPuzzle);
    C.Prepare(Dir);
    const auto Before = Tree(Dir);
    RunOptions Options;
    Options.WorkDir = Dir;
    Options.Input = Lines({C.Puzzle, "-1"});
    Options.KeepStdinOpen = true;
    if (C.How == Run::AsNobody) Options.Wrapper = Unprivileged(Dir);
    if (C.How == Run::WithoutFileSize) Options.Wrapper = kNoFileSize;
    const RunResult Ran = RunProgramBinary(Options);

    EXPECT_FALSE(Ran.TimedOut) << "the program waited instead of stopping: " << Describe(Ran);
    EXPECT_EQ(Ran.Signal, 0) << Describe(Ran);
    EXPECT_EQ(Ran.Status, C.Number) << Describe(Ran);
    EXPECT_TRUE(EndsWithFatalReport(Ran.Output, AtTipPrompt(C.Puzzle).Out, C.Number));
    EXPECT_TRUE(TreeIs(Dir, Before));
  }
  if (!WhyNot.empty()) GTEST_SKIP() << "the permission cases need an unprivileged user: " << WhyNot;
}

// The puzzle's directory disappears while the user works: the solution file
// cannot be created in it.
TEST(FaultMatrix, SolutionDirectoryMissing) {
  const std::string Dir = MakeTempDir();
  fs::create_directory(Dir + "/d");
  WriteFileBytes(Dir + "/d/p.txt", kPuzzle);
  RunOptions Options;
  Options.WorkDir = Dir;
  Options.Input = Lines({"d/p.txt"});
  Options.Steps = {{Str(kTipPrompt), [&] { fs::remove_all(Dir + "/d"); }, Lines({"-1"}), {}}};
  Options.KeepStdinOpen = true;
  const RunResult Run = RunProgramBinary(Options);

  EXPECT_FALSE(Run.TimedOut) << "the program waited instead of stopping: " << Describe(Run);
  EXPECT_EQ(Run.Status, 3) << Describe(Run);
  EXPECT_TRUE(EndsWithFatalReport(Run.Output, AtTipPrompt("d/p.txt").Out, 3));
  EXPECT_TRUE(TreeIs(Dir, {}));
}

// ================================================================ the solution file replaces the
// old one

// The user quits at the tip position prompt and the solution is put in place
// of what the name leads to: a regular file is replaced whole and keeps its
// mode, a link stays a link and its target is replaced, a device or a FIFO is
// written as it is. No temporary file is left.
TEST(FaultMatrix, SolutionFileReplacesTheOld) {
  struct Case {
    const char* What;
    std::function<void(const std::string&)> Prepare;  // the puzzle d/p.txt is there
    // Checks what is left, Solution being the expected bytes of the file.
    std::function<void(const std::string& Dir, const std::string& Solution)> Check;
  };
  int FifoReader = -1;
  const mode_t Umask = ::umask(022);
  ::umask(Umask);
  const auto WithPuzzle = [](std::map<std::string, std::string> Files) {
    Files.insert({{"d", "<directory>"}, {"d/p.txt", kPuzzle}});
    return Files;
  };
  const Case Cases[] = {
      {"an earlier solution of mode 0640",
       [](const std::string& Dir) {
         WriteFileBytes(Dir + "/d/psol.txt", kOldSolution);
         fs::permissions(Dir + "/d/psol.txt", static_cast<fs::perms>(0640));
       },
       [&](const std::string& Dir, const std::string& Solution) {
         EXPECT_TRUE(TreeIs(Dir, WithPuzzle({{"d/psol.txt", Solution}})));
         EXPECT_EQ(Mode(Dir + "/d/psol.txt"), static_cast<fs::perms>(0640));
       }},
      {"a new solution file gets the mode the umask leaves", [](const std::string&) {},
       [&](const std::string& Dir, const std::string& Solution) {
         EXPECT_TRUE(TreeIs(Dir, WithPuzzle({{"d/psol.txt", Solution}})));
         EXPECT_EQ(Mode(Dir + "/d/psol.txt"), static_cast<fs::perms>(0666 & ~Umask));
       }},
      {"a link to an earlier solution in another directory",
       [](const std::string& Dir) {
         fs::create_directory(Dir + "/keep");
         WriteFileBytes(Dir + "/keep/target.txt", kOldSolution);
         fs::create_symlink("../keep/target.txt", Dir + "/d/psol.txt");
       },
       [&](const std::string& Dir, const std::string& Solution) {
         EXPECT_TRUE(TreeIs(Dir, WithPuzzle({{"d/psol.txt", "<link to ../keep/target.txt>"},
                                             {"keep", "<directory>"},
                                             {"keep/target.txt", Solution}})));
       }},
      {"a link to a file not there yet",
       [](const std::string& Dir) { fs::create_symlink("new.txt", Dir + "/d/psol.txt"); },
       [&](const std::string& Dir, const std::string& Solution) {
         EXPECT_TRUE(TreeIs(
             Dir, WithPuzzle({{"d/psol.txt", "<link to new.txt>"}, {"d/new.txt", Solution}})));
       }},
      {"a link to /dev/null",
       [](const std::string& Dir) { fs::create_symlink("/dev/null", Dir + "/d/psol.txt"); },
       [&](const std::string& Dir, const std::string&) {
         EXPECT_TRUE(TreeIs(Dir, WithPuzzle({{"d/psol.txt", "<link to /dev/null>"}})));
         EXPECT_TRUE(fs::is_character_file(fs::symlink_status("/dev/null")));
       }},
      {"a FIFO",
       [&](const std::string& Dir) {
         ASSERT_EQ(::mkfifo((Dir + "/d/psol.txt").c_str(), 0644), 0);
         // A reader is there, so the program's open does not wait for one.
         FifoReader = ::open((Dir + "/d/psol.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         ASSERT_GE(FifoReader, 0);
       },
       [&](const std::string& Dir, const std::string& Solution) {
         std::string Got;
         char Buffer[4096];
         for (ssize_t N; (N = ::read(FifoReader, Buffer, sizeof Buffer)) > 0;)
           Got.append(Buffer, N);
         ::close(FifoReader);
         EXPECT_TRUE(SameBytes(Got, Solution));
         EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Dir + "/d/psol.txt")));
         // Reading the tree would open the FIFO and wait for a writer.
         fs::remove(Dir + "/d/psol.txt");
         EXPECT_TRUE(TreeIs(Dir, WithPuzzle({})));
       }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Dir = MakeTempDir();
    fs::create_directory(Dir + "/d");
    WriteFileBytes(Dir + "/d/p.txt", kPuzzle);
    C.Prepare(Dir);
    RunOptions Options;
    Options.WorkDir = Dir;
    Options.Input = Lines({"d/p.txt", "-1", ""});
    const RunResult Run = RunProgramBinary(Options);

    Screen Expected = AtTipPrompt("d/p.txt");
    Expected.Closing("d/psol.txt");
    EXPECT_EQ(Run.Status, 0) << Describe(Run);
    EXPECT_TRUE(SameBytes(Run.Output, Expected.Out));
    C.Check(Dir, Expected.SolutionBytes());
  }
}

// ================================================================ signals

// SIGINT, SIGTERM and SIGHUP while the program waits for a reply. Before the
// tip is placed the run ends at once and no file changes; from the first
// digram prompt on, the work is saved as "-1" would save it and named, with
// no wait for Enter. The status is 128 + the signal. Two signals in a row
// end it as one.
TEST(FaultMatrix, SignalAtEachWait) {
  struct Where {
    const char* Name;
    std::vector<std::pair<std::string_view, std::string>> Replies;
    std::string_view Prompt;  // where the signal comes
    Screen Expected;          // the output up to there, and the state
    bool Saves;
  };
  std::vector<Where> Places;
  Places.push_back({"the file-name prompt", {}, kFilePrompt, Screen("", "", ""), false});
  Places.back().Expected.FilePrompt();
  Places.push_back({"the tip position prompt",
                    {{kFilePrompt, "p.txt\n"}},
                    kTipPrompt,
                    AtTipPrompt("p.txt"),
                    false});
  Places.push_back({"a digram prompt after two letters",
                    {{kFilePrompt, "p.txt\n"},
                     {kTipPrompt, "7\n"},
                     {kDigramPrompt, "12\n"},
                     {kLetterPrompt, "q\n"},
                     {kDigramPrompt, "21\n"},
                     {kLetterPrompt, "Z\n"}},
                    kDigramPrompt,
                    AtTipPrompt("p.txt"),
                    true});
  Places.back().Expected.TipAt(7).DigramPrompt().LetterPrompt().Letter("12", 'q');
  Places.back().Expected.DigramPrompt().LetterPrompt().Letter("21", 'z').DigramPrompt();
  Places.push_back({"a letter prompt",
                    {{kFilePrompt, "p.txt\n"}, {kTipPrompt, "7\n"}, {kDigramPrompt, "12\n"}},
                    kLetterPrompt,
                    AtTipPrompt("p.txt"),
                    true});
  Places.back().Expected.TipAt(7).DigramPrompt().LetterPrompt().PushOnly();
  Places.push_back({"the wait after a rejected puzzle",
                    {{kFilePrompt, "bad.txt\n"}},
                    kPressEnter,
                    Screen("bad.txt", "", ""),
                    false});
  Places.back().Expected.FilePrompt().BadLength().PressEnter();

  const std::vector<std::vector<int>> Sent = {{SIGINT}, {SIGTERM}, {SIGHUP}, {SIGTERM, SIGTERM}};
  for (const Where& W : Places) {
    for (const std::vector<int>& Signals : Sent) {
      SCOPED_TRACE(std::string(W.Name) + ", signal " + std::to_string(Signals[0]) + " sent " +
                   std::to_string(Signals.size()) + " times");
      const std::string Dir = MakeTempDir();
      WriteFileBytes(Dir + "/p.txt", kPuzzle);
      WriteFileBytes(Dir + "/psol.txt", kOldSolution);
      WriteFileBytes(Dir + "/bad.txt", Line("123") + Line(kTip));
      WriteFileBytes(Dir + "/badsol.txt", kOldSolution);
      auto After = Tree(Dir);
      RunOptions Options;
      Options.WorkDir = Dir;
      Options.Steps = Typed(W.Replies, W.Prompt, Signals);
      Options.KeepStdinOpen = true;
      const RunResult Run = RunProgramBinary(Options);

      Screen Expected = W.Expected;
      if (W.Saves) {
        Expected.Add(Line(Str(kWritten) + "psol.txt"));
        After["psol.txt"] = Expected.SolutionBytes();
      }
      EXPECT_EQ(Run.StepsTaken, Options.Steps.size()) << Describe(Run);
      EXPECT_FALSE(Run.TimedOut) << Describe(Run);
      EXPECT_EQ(Run.Signal, 0) << Describe(Run);
      EXPECT_EQ(Run.Status, 128 + Signals[0]) << Describe(Run);
      EXPECT_TRUE(SameBytes(Run.Output, Expected.Out));
      EXPECT_TRUE(TreeIs(Dir, After));
    }
  }
}

// A second signal while the save is under way does not cut it short: the
// solution name is a FIFO that the test reads only once the program waits
// in the middle of writing it, and the second signal comes then.
TEST(FaultMatrix, SecondSignalDuringTheSave) {
  // 100000 digrams: a plaintext line longer than a FIFO holds.
  std::string Cipher;
  for (int K = 0; K < 100000; ++K) Cipher += DigramOfCell(static_cast<std::size_t>(K % 64));
  const std::string Dir = MakeTempDir();
  WriteFileBytes(Dir + "/p.txt", Line(Cipher) + Line(kTip));
  ASSERT_EQ(::mkfifo((Dir + "/psol.txt").c_str(), 0644), 0);
  const int Reader = ::open((Dir + "/psol.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(Reader, 0);
  std::string Saved;
  const auto ReadToEnd = [&] {
    // The program writes on while this reads; the end comes when it closes.
    const int Flags = ::fcntl(Reader, F_GETFL);
    ::fcntl(Reader, F_SETFL, Flags & ~O_NONBLOCK);
    char Buffer[65536];
    for (ssize_t N; (N = ::read(Reader, Buffer, sizeof Buffer)) > 0;) Saved.append(Buffer, N);
  };
  RunOptions Options;
  Options.WorkDir = Dir;
  Options.Steps = Typed({{kFilePrompt, "p.txt\n"}, {kTipPrompt, "1\n"}}, kDigramPrompt, {SIGTERM});
  // Sent once the program sleeps again: in its write to the full FIFO.
  Options.Steps.push_back({"", {}, "", {SIGTERM}});
  Options.Steps.push_back({"", ReadToEnd, "", {}});
  Options.KeepStdinOpen = true;
  Options.TimeoutSeconds = 60;
  const RunResult Run = RunProgramBinary(Options);
  ::close(Reader);

  Screen Expected("p.txt", Cipher, kTip);
  Expected.FilePrompt().Loaded().TipPrompt().TipAt(1).DigramPrompt();
  Expected.Add(Line(Str(kWritten) + "psol.txt"));
  EXPECT_EQ(Run.StepsTaken, Options.Steps.size()) << Describe(Run);
  EXPECT_FALSE(Run.TimedOut) << Describe(Run);
  EXPECT_EQ(Run.Status, 128 + SIGTERM) << Describe(Run);
  EXPECT_TRUE(SameBytes(Run.Output, Expected.Out));
  EXPECT_TRUE(SameBytes(Saved, Expected.SolutionBytes()));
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
        "pipe(my $r, my $w) or die; close $r; open(STDOUT, '>&', $w) or die; close $w; exec @ARGV "
        "or die"}},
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
    Options.Input = Lines({"p.txt", "-1", ""});
    Options.CloseStdout = C.CloseStdout;
    Options.StdoutPath = C.StdoutPath;
    Options.Wrapper = C.Wrapper;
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
    const RunResult Run = RunProgramBinary(Options);
    EXPECT_FALSE(Run.TimedOut) << Describe(Run);
    EXPECT_EQ(Run.Signal, 0) << Describe(Run);
    EXPECT_EQ(Run.Status, C.Number) << Describe(Run);
    EXPECT_TRUE(EndsWithFatalReport(Run.Output, kFilePrompt, C.Number));
    EXPECT_TRUE(TreeIs(Dir, {{"in", "<directory>"}}));
  }
}

// ================================================================ huge input

// Huge inputs are made on the disk piece by piece and never held by the test
// process, whose resident size the child's peak counts (see RunResult).
struct Piece {
  std::string Text;
  std::size_t Times = 1;
};

std::string WritePieces(const std::vector<Piece>& Pieces) {
  const std::string Path = MakeTempDir() + "/input";
  std::ofstream Out(Path, std::ios::binary);
  for (const Piece& P : Pieces)
    for (std::size_t I = 0; I < P.Times; ++I)
      Out.write(P.Text.data(), static_cast<std::streamsize>(P.Text.size()));
  Out.close();
  if (!Out) throw std::runtime_error("cannot write " + Path);
  return Path;
}

// 249 bytes: none of them ends a line or the input, and none is a separator,
// a NUL or a full stop, so any 255 of them make a plain file name.
const std::string kJunk = [] {
  std::string Alphabet;
  for (int C = 1; C < 256; ++C)
    if (C != '\n' && C != '\r' && C != 26 && C != '/' && C != '\\' && C != '.')
      Alphabet += static_cast<char>(C);
  return Alphabet;
}();
constexpr std::size_t kHundredMb = 100u << 20;
const Piece kBigJunk{kJunk, kHundredMb / kJunk.size()};
// Keeping a 100 MB line would show far above this; the program needs a few MiB.
constexpr long kFlatPeakKiB = 64 * 1024;

// A 100 MB line at a prompt: only what the prompt's bound takes is kept and
// the rest of the line is skipped, so memory stays flat.
struct HugeCase {
  const char* Fault;
  std::string PuzzleName;    // in the work directory
  std::vector<Piece> Input;  // standard input
  Screen Expected;           // the whole output
  int Status;
  std::map<std::string, std::string> Files;
};

void RunHugeCases(const std::vector<HugeCase>& Cases) {
  for (const HugeCase& C : Cases) {
    SCOPED_TRACE(C.Fault);
    const std::string Dir = MakeTempDir();
    WriteFileBytes(Dir + "/" + C.PuzzleName, kPuzzle);
    RunOptions Options;
    Options.WorkDir = Dir;
    Options.StdinPath = WritePieces(C.Input);
    Options.TimeoutSeconds = 120;  // a guard against a hang, not a measure
    const RunResult Run = RunProgramBinary(Options);
    std::printf("figure: %s: %.2f s, peak %ld KiB\n", C.Fault, Run.Seconds, Run.PeakKiB);

    EXPECT_FALSE(Run.TimedOut) << Describe(Run);
    EXPECT_EQ(Run.Status, C.Status) << Describe(Run);
    EXPECT_TRUE(SameBytes(Run.Output, C.Expected.Out));
    EXPECT_TRUE(TreeIs(Dir, C.Files));
    EXPECT_GT(Run.PeakKiB, 0);
    EXPECT_LT(Run.PeakKiB, kFlatPeakKiB) << "memory grew with the line";
  }
}

TEST(FaultMatrix, HundredMegabyteLineAtFileNamePrompt) {
  // Garbage: the name is its first 255 bytes, and it opens nothing.
  const std::string GarbageName = (kJunk + kJunk).substr(0, 255);
  Screen Garbage(GarbageName, "", "");
  Garbage.FilePrompt().OpenError().PressEnter();
  // A puzzle whose name is 255 characters long, typed and followed by 100 MB.
  const std::string LongName = std::string(251, 'p') + ".txt";
  const std::string LongSolution = std::string(251, 'p') + "sol.";  // "sol.txt" cut to 255
  Screen Long = AtTipPrompt(LongName);
  Long.Closing(LongSolution);
  RunHugeCases({
      {"garbage at the file-name prompt",
       "p.txt",
       {kBigJunk, {"\n\n"}},
       Garbage,
       1,
       {{"p.txt", kPuzzle}}},
      {"a 255-character file name, then 100 MB",
       LongName,
       {{LongName}, kBigJunk, {"\n-1\n\n"}},
       Long,
       0,
       {{LongName, kPuzzle}, {LongSolution, Long.SolutionBytes()}}},
  });
}

TEST(FaultMatrix, HundredMegabyteLineAtDialoguePrompts) {
  Screen Placed = AtTipPrompt("p.txt");
  Placed.TipAt(7).DigramPrompt();
  Screen PlacedQuit = Placed;
  PlacedQuit.Closing("psol.txt");
  Screen Stored = Placed;
  Stored.LetterPrompt().Letter("12", 'q').DigramPrompt().Closing("psol.txt");
  Screen QuitAtTip = AtTipPrompt("p.txt");
  QuitAtTip.Closing("psol.txt");
  // The token is cut at 255 digits: no number, asked again.
  Screen Digits = AtTipPrompt("p.txt");
  Digits.Bell().TipPrompt().Closing("psol.txt");
  const Piece Head{"p.txt\n"};
  const Piece Quit{"-1\n\n"};
  const auto Saved = [](const Screen& S) {
    return std::map<std::string, std::string>{{"p.txt", kPuzzle}, {"psol.txt", S.SolutionBytes()}};
  };
  RunHugeCases({
      {"tip position, then 100 MB",
       "p.txt",
       {Head, {"7 "}, kBigJunk, {"\n"}, Quit},
       PlacedQuit,
       0,
       Saved(PlacedQuit)},
      // The number read passes over blanks and tabs, however many.
      {"100 MB of blanks and tabs, then the tip position",
       "p.txt",
       {Head, {"\t      ", kHundredMb / 7}, {"7\n"}, Quit},
       PlacedQuit,
       0,
       Saved(PlacedQuit)},
      {"100 MB of digits at the tip position prompt",
       "p.txt",
       {Head, {"1"}, {std::string(1024, '0'), kHundredMb / 1024}, {"\n"}, Quit},
       Digits,
       0,
       Saved(Digits)},
      {"digram, then 100 MB",
       "p.txt",
       {Head, {"7\n12"}, kBigJunk, {"\nq\n"}, Quit},
       Stored,
       0,
       Saved(Stored)},
      {"letter, then 100 MB",
       "p.txt",
       {Head, {"7\n12\nQ"}, kBigJunk, {"\n"}, Quit},
       Stored,
       0,
       Saved(Stored)},
      {"100 MB at the wait for Enter",
       "p.txt",
       {Head, {"-1\n"}, kBigJunk, {"\n"}},
       QuitAtTip,
       0,
       Saved(QuitAtTip)},
  });
}

// A ciphertext of 20 million digits loads (no length limit, nothing wraps)
// and the run quits cleanly with the whole solution written.
TEST(FaultMatrix, TwentyMegabyteCiphertext) {
  // All 64 digrams in turn: each occurs 156250 times, and no digram recurs
  // within a window of the tip, so the search lists nothing.
  std::string Cycle;
  for (std::size_t Cell = 0; Cell < 64; ++Cell) Cycle += DigramOfCell(Cell);
  constexpr std::size_t kDigits = 20'000'000;
  const std::string Dir = MakeTempDir();
  fs::rename(WritePieces({{Cycle, kDigits / Cycle.size()}, {Line("") + Line(kTip)}}),
             Dir + "/big.txt");
  RunOptions Options;
  Options.WorkDir = Dir;
  Options.Input = Lines({"big.txt", "-1", ""});
  Options.TimeoutSeconds = 120;  // a guard against a hang, not a measure
  const RunResult Run = RunProgramBinary(Options);
  std::printf("figure: 20 MB ciphertext: %.2f s, %zu bytes of output, peak %ld KiB\n", Run.Seconds,
              Run.Output.size(), Run.PeakKiB);

  std::string Cipher;
  Cipher.reserve(kDigits);
  while (Cipher.size() < kDigits) Cipher += Cycle;
  Screen Expected("big.txt", Cipher, kTip);
  Expected.FilePrompt().Loaded().TipPrompt().Closing("bigsol.txt");
  EXPECT_FALSE(Run.TimedOut) << Describe(Run);
  EXPECT_EQ(Run.Status, 0) << Describe(Run);
  EXPECT_TRUE(SameBytes(Run.Output, Expected.Out));
  const std::string Solution =
      FileExists(Dir + "/bigsol.txt") ? ReadFileBytes(Dir + "/bigsol.txt") : "<none>";
  EXPECT_TRUE(SameBytes(Solution, Expected.SolutionBytes()));
  // The run holds the texts it needs, about 5.2 bytes a digit: the
  // ciphertext (20 MB), the plaintext (10 MB), the text view laid out once
  // and refreshed in place (about 64 MB) and the search's one byte a digram
  // (10 MB); 128 MiB leaves room for the ciphertext's growth while it is
  // read, but not for the 64 MB of console output, written as it is made. A
  // sanitizer build also keeps freed blocks and shadow memory.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kAllowedKiB = 320 * 1024;
#else
  constexpr long kAllowedKiB = 128 * 1024;
#endif
  EXPECT_GT(Run.PeakKiB, 0);
  EXPECT_LT(Run.PeakKiB, kAllowedKiB) << "memory beyond the texts the run needs";
}

// ================================================================ odd bytes

// NUL bytes, code 26, lone CRs and bytes above 127, in the puzzle file and in
// the replies, read by the line rules: only LF, CR and CR LF end a line, code
// 26 ends the input, and every other byte is a character like any other. A
// control character of the tip is shown as '?' everywhere.
TEST(FaultMatrix, SpecialBytes) {
  struct Case {
    const char* What;
    std::string PuzzleName;
    std::string PuzzleBytes;
    std::string Input;
    std::function<Screen()> Expected;
    std::string SolutionName;  // empty: no solution file
  };
  const std::string Cipher5 = "1122334455";
  const std::vector<Case> Cases = {
      {"code 26 inside the ciphertext line ends the file", "p.txt",
       "112233\x1a"
       "4455\r\nword\r\n",
       "p.txt\r\n-1\r\n\r\n",
       [] {
         Screen S("p.txt", "112233", "");
         S.FilePrompt().Loaded().TipPrompt().Closing("psol.txt");
         return S;
       },
       "psol.txt"},
      {"lone CRs end the puzzle lines and the replies", "p.txt", Cipher5 + "\rword\rignored\r",
       "p.txt\r"
       "3\r"
       "2\r"
       "12\r"
       "x\r"
       "-1\r"
       "\r",
       [&] {
         Screen S("p.txt", Cipher5, "word");
         S.FilePrompt().Loaded().TipPrompt();
         S.Bell().TipPrompt();  // 3 > 5 - 4 + 1
         S.TipAt(2).DigramPrompt().LetterPrompt().Letter("12", 'x').DigramPrompt();
         S.Closing("psol.txt");
         return S;
       },
       "psol.txt"},
      {"LF, CR and CR LF mixed; CR LF is one line end", "p.txt", Cipher5 + "\r\nword\n",
       "p.txt\r\n\r\n1\r\r\n-1\n",
       [&] {
         // The empty line after the name is passed over by the number read;
         // after "1" a CR ends the line, and the CR LF that follows is one
         // empty reply: one bell at the digram prompt, not two.
         Screen S("p.txt", Cipher5, "word");
         S.FilePrompt().Loaded().TipPrompt().TipAt(1).DigramPrompt().Bell().DigramPrompt();
         S.Closing("psol.txt");
         return S;
       },
       "psol.txt"},
      {"a NUL byte in the tip is shown as '?'", "p.txt", Cipher5 + "\r\nw\0rd\r\n"s,
       "p.txt\r\n1\r\n-1\r\n\r\n",
       [&] {
         Screen S("p.txt", Cipher5, "w\0rd"s);
         S.FilePrompt().Loaded().TipPrompt().TipAt(1).DigramPrompt().Closing("psol.txt");
         return S;
       },
       "psol.txt"},
      {"an escape sequence in the tip does not reach the terminal", "p.txt",
       "112233445566\r\n\x1b[2Jab\r\n", "p.txt\r\n1\r\n-1\r\n\r\n",
       [] {
         Screen S("p.txt", "112233445566", "\x1b[2Jab");
         S.FilePrompt().Loaded().TipPrompt().TipAt(1).DigramPrompt().Closing("psol.txt");
         return S;
       },
       "psol.txt"},
      {"bytes above 127 in the tip keep their case", "p.txt", "112233445566\r\nR\xC9SUM\xC9\r\n",
       "p.txt\r\n1\r\n-1\r\n\r\n",
       [] {
         // Only A to Z are lowered, so the two \xC9 stay and share a cell.
         Screen S("p.txt", "112233445566", "R\xC9SUM\xC9");
         S.WithSearch(SearchBlock("04000"));
         S.FilePrompt().Loaded().TipPrompt().TipAt(1).DigramPrompt().Closing("psol.txt");
         return S;
       },
       "psol.txt"},
      {"NUL bytes and control characters around the tip position are passed over", "p.txt", kPuzzle,
       "p.txt\r\n\0\x01\t 7\0x\r\n-1\r\n\r\n"s,
       [] {
         Screen S = AtTipPrompt("p.txt");
         S.TipAt(7).DigramPrompt().Closing("psol.txt");
         return S;
       },
       "psol.txt"},
      {"NUL bytes and bytes above 127 in digram and letter replies", "p.txt", kPuzzle,
       "p.txt\r\n7\r\n"
       "1\0\r\n"s
       "\xB1\xB2\r\n"
       "12\r\n"
       "\0q\r\n"s
       "\xE9\r\n"
       "\xC9t\r\n"
       "Q\0\r\n"s
       "-1\r\n\r\n",
       [] {
         Screen S = AtTipPrompt("p.txt");
         S.TipAt(7);
         for (int I = 0; I < 2; ++I) S.DigramPrompt().Bell();
         S.DigramPrompt();
         for (int I = 0; I < 3; ++I) S.LetterPrompt().Bell();
         S.LetterPrompt().Letter("12", 'q').DigramPrompt().Closing("psol.txt");
         return S;
       },
       "psol.txt"},
      {"a file name with bytes above 127", "caf\xE9.txt", kPuzzle, "caf\xE9.txt\r\n-1\r\n\r\n",
       [] {
         Screen S = AtTipPrompt("caf\xE9.txt");
         S.Closing("caf\xE9sol.txt");
         return S;
       },
       "caf\xE9sol.txt"},
      {"code 26 before any character of the file name ends the run at once", "p.txt", kPuzzle,
       "\x1ap.txt\r\n-1\r\n",
       [] {
         Screen S("", "", "");
         S.FilePrompt();
         return S;
       },
       ""},
      {"code 26 ends the file name reply and the input", "p.txt", kPuzzle, "p.txt\x1a\r\n-1\r\n",
       [] {
         // What follows the code is never read: the tip position prompt
         // finds the end and the run quits as on "-1".
         Screen S = AtTipPrompt("p.txt");
         S.Closing("psol.txt");
         return S;
       },
       "psol.txt"},
      {"code 26 after a digram: the letter prompt finds the end", "p.txt", kPuzzle,
       "p.txt\r\n7\r\n12\x1aq\r\n-1\r\n",
       [] {
         Screen S = AtTipPrompt("p.txt");
         S.TipAt(7).DigramPrompt().LetterPrompt().PushOnly().Closing("psol.txt");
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
    const RunResult Run = RunProgramBinary(Options);
    const Screen Expected = C.Expected();
    EXPECT_EQ(Run.Status, 0) << Describe(Run);
    EXPECT_TRUE(SameBytes(Run.Output, Expected.Out));
    std::map<std::string, std::string> Files = {{C.PuzzleName, C.PuzzleBytes}};
    if (!C.SolutionName.empty()) Files[C.SolutionName] = Expected.SolutionBytes();
    EXPECT_TRUE(TreeIs(Dir, Files));
  }
}

}  // namespace
