// The dialogue at a real terminal: the built program runs on the slave side
// of a pseudo-terminal, and the test types each reply only after the prompt
// has arrived on the master side, as a person would. A prompt that the
// program held back until its read would never arrive, and the test would
// time out instead of typing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "support/bytes.h"
#include "support/process.h"
#include "support/screen.h"

namespace {

using namespace voredira::testing;
using Clock = std::chrono::steady_clock;

constexpr int kStepSeconds = 20;  // generous: the program may run under sanitizers
constexpr int kQuietMilliseconds = 250;

// What the terminal shows for the program's bytes: its output processing
// turns every LF into CR LF, so the program's CR LF arrives as CR CR LF.
std::string OnScreen(std::string_view Written) {
  std::string Shown;
  for (char C : Written) {
    if (C == '\n') Shown += '\r';
    Shown += C;
  }
  return Shown;
}

// A key typed with Enter is echoed, the Enter as CR LF.
std::string Echo(std::string_view Typed) { return std::string(Typed) + "\r\n"; }

// The program on the slave side of a pseudo-terminal.
class TerminalRun {
 public:
  // Returns an empty text on success, or why no terminal could be had.
  std::string Start(const std::string& WorkDir) {
    Master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Master_ < 0) return std::string("posix_openpt: ") + std::strerror(errno);
    if (::grantpt(Master_) != 0) return std::string("grantpt: ") + std::strerror(errno);
    if (::unlockpt(Master_) != 0) return std::string("unlockpt: ") + std::strerror(errno);
    const char* SlaveName = ::ptsname(Master_);
    if (SlaveName == nullptr) return std::string("ptsname: ") + std::strerror(errno);
    const std::string Slave = SlaveName;
    const std::string Binary = BinaryPath();

    // A fixed line discipline: canonical lines, echo, CR typed as LF, LF
    // written as CR LF; and an 80 by 24 screen.
    const int SlaveFd = ::open(Slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (SlaveFd < 0) return "open " + Slave + ": " + std::strerror(errno);
    termios Mode{};
    if (::tcgetattr(SlaveFd, &Mode) != 0) {
      ::close(SlaveFd);
      return std::string("tcgetattr: ") + std::strerror(errno);
    }
    Mode.c_iflag |= ICRNL;
    Mode.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
    Mode.c_oflag |= OPOST | ONLCR;
    Mode.c_oflag &= ~static_cast<tcflag_t>(OCRNL | ONOCR | ONLRET);
    Mode.c_lflag |= ICANON | ECHO | ECHOE | ISIG;
    Mode.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    ::tcsetattr(SlaveFd, TCSANOW, &Mode);
    winsize Size{};
    Size.ws_row = 24;
    Size.ws_col = 80;
    ::ioctl(SlaveFd, TIOCSWINSZ, &Size);
    // Held open for the whole run, so that the terminal does not hang up
    // before the program has opened its side; the end of the program is
    // seen through waitpid instead.
    Slave_ = SlaveFd;

    ::fflush(nullptr);
    Pid_ = ::fork();
    if (Pid_ < 0) return std::string("fork: ") + std::strerror(errno);
    if (Pid_ == 0) {
      // A session of its own with the terminal as its controlling terminal.
      ::setsid();
      const int Fd = ::open(Slave.c_str(), O_RDWR);
      if (Fd < 0) ::_exit(126);
      ::ioctl(Fd, TIOCSCTTY, 0);
      ::dup2(Fd, 0);
      ::dup2(Fd, 1);
      if (Fd > 2) ::close(Fd);
      struct sigaction Default {};
      Default.sa_handler = SIG_DFL;
      ::sigemptyset(&Default.sa_mask);
      for (int Sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP})
        ::sigaction(Sig, &Default, nullptr);
      if (::chdir(WorkDir.c_str()) != 0) ::_exit(125);
      ::execl(Binary.c_str(), Binary.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const int Flags = ::fcntl(Master_, F_GETFL);
    ::fcntl(Master_, F_SETFL, Flags | O_NONBLOCK);
    return "";
  }

  ~TerminalRun() {
    if (Pid_ > 0 && !Reaped_) {
      ::kill(Pid_, SIGKILL);
      ::waitpid(Pid_, nullptr, 0);
    }
    if (Slave_ >= 0) ::close(Slave_);
    if (Master_ >= 0) ::close(Master_);
  }

  // Reads until Marker has arrived and hands back everything not handed back
  // before, up to the end of Marker. False on a timeout or when the program
  // ended without writing it; Chunk then holds what did arrive.
  bool ReadThrough(std::string_view Marker, std::string& Chunk) {
    const auto Deadline = Clock::now() + std::chrono::seconds(kStepSeconds);
    while (true) {
      const std::size_t Found = Pending_.find(Marker);
      if (Found != std::string::npos) {
        Chunk = Pending_.substr(0, Found + Marker.size());
        Pending_.erase(0, Found + Marker.size());
        return true;
      }
      const auto Left =
          std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
      if (Left <= 0) break;
      if (!Running()) {
        // Whatever the program wrote before it ended is still to be read.
        while (ReadSome(0)) {
        }
        if (Pending_.find(Marker) != std::string::npos) continue;
        break;
      }
      ReadSome(static_cast<int>(std::min<long long>(Left, 50)));
    }
    Chunk = Pending_;
    return false;
  }

  // True when nothing more arrives for a while: the program waits for a line.
  bool StaysQuiet() {
    const auto Deadline = Clock::now() + std::chrono::milliseconds(kQuietMilliseconds);
    while (Pending_.empty()) {
      const auto Left =
          std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
      if (Left <= 0) return true;
      ReadSome(static_cast<int>(Left));
    }
    return false;
  }

  const std::string& Pending() const { return Pending_; }

  void Type(std::string_view Keys) {
    std::size_t Done = 0;
    const auto Deadline = Clock::now() + std::chrono::seconds(kStepSeconds);
    while (Done < Keys.size() && Clock::now() < Deadline) {
      const ssize_t Put = ::write(Master_, Keys.data() + Done, Keys.size() - Done);
      if (Put > 0) {
        Done += static_cast<std::size_t>(Put);
      } else if (Put < 0 && errno != EAGAIN && errno != EINTR) {
        break;
      } else {
        pollfd Fd{Master_, POLLOUT, 0};
        ::poll(&Fd, 1, 50);
      }
    }
  }

  // Sends Signal to the program, as another process would.
  void Send(int Signal) { ::kill(Pid_, Signal); }

  // Closes the master side, as a terminal window that goes away: the kernel
  // hangs the terminal up and the program gets SIGHUP.
  void HangUp() {
    ::close(Master_);
    Master_ = -1;
  }

  bool Running() {
    if (Reaped_) return false;
    int WaitStatus = 0;
    const pid_t Done = ::waitpid(Pid_, &WaitStatus, WNOHANG);
    if (Done == Pid_) {
      Reaped_ = true;
      Status_ = WaitStatus;
      return false;
    }
    return true;
  }

  // Waits for the end of the program; false on a timeout. Keeps draining the
  // master so that a program writing at the end cannot block on it.
  bool Finish(int& WaitStatus) {
    const auto Deadline = Clock::now() + std::chrono::seconds(kStepSeconds);
    while (Running()) {
      if (Clock::now() >= Deadline) return false;
      ReadSome(20);
    }
    while (ReadSome(0)) {
    }
    WaitStatus = Status_;
    return true;
  }

 private:
  // Waits up to Milliseconds for output; true when some arrived.
  bool ReadSome(int Milliseconds) {
    if (Master_ < 0) {
      ::poll(nullptr, 0, Milliseconds);
      return false;
    }
    pollfd Fd{Master_, POLLIN, 0};
    if (::poll(&Fd, 1, Milliseconds) <= 0) return false;
    char Buffer[8192];
    const ssize_t Got = ::read(Master_, Buffer, sizeof Buffer);
    if (Got <= 0) return false;
    Pending_.append(Buffer, static_cast<std::size_t>(Got));
    return true;
  }

  int Master_ = -1;
  int Slave_ = -1;
  pid_t Pid_ = -1;
  bool Reaped_ = false;
  int Status_ = 0;
  std::string Pending_;
};

// The Rome puzzle: 12 digrams, tip Rome, no window listed.
Screen Rome() { return Screen("rome.txt", "111221344556122334122188", "Rome"); }

std::string StartInDirWithRome(TerminalRun& Run, std::string& Dir) {
  Dir = MakeTempDir();
  WriteFileBytes(Dir + "/rome.txt", ReadFileBytes(SourceDir() + "/tests/fixtures/rome.txt"));
  return Run.Start(Dir);
}

TEST(TerminalSession, PromptsArriveBeforeEachReadAndTheSessionSaves) {
  TerminalRun Run;
  std::string Dir;
  const std::string Why = StartInDirWithRome(Run, Dir);
  if (!Why.empty()) GTEST_SKIP() << "no pseudo-terminal: " << Why;

  struct Step {
    std::string Name;
    std::string Typed;  // keys typed once the previous step's prompt is on the screen
    std::function<void(Screen&)> Written;  // what the program writes in answer
    std::string_view Prompt;               // the text that ends it
  };
  const Step Steps[] = {
      {"the file-name prompt", "", [](Screen& S) { S.FilePrompt(); }, kFilePrompt},
      {"the loaded puzzle", "rome.txt", [](Screen& S) { S.Loaded().TipPrompt(); }, kTipPrompt},
      {"the tip placed", "3", [](Screen& S) { S.TipAt(3).DigramPrompt(); }, kDigramPrompt},
      {"a rejected digram", "9", [](Screen& S) { S.Bell().DigramPrompt(); }, kDigramPrompt},
      {"a digram", "88", [](Screen& S) { S.LetterPrompt(); }, kLetterPrompt},
      {"a letter", "X", [](Screen& S) { S.Letter("88", 'X').DigramPrompt(); }, kDigramPrompt},
      {"an undo", "0", [](Screen& S) { S.Undo().DigramPrompt(); }, kDigramPrompt},
      {"quit", "-1", [](Screen& S) { S.Closing("romesol.txt"); }, kPressEnter},
  };

  Screen S = Rome();
  for (const Step& Current : Steps) {
    SCOPED_TRACE(Current.Name);
    std::string Expected;
    if (Current.Name != "the file-name prompt") {
      Run.Type(Current.Typed + "\r");
      Expected = Echo(Current.Typed);
    }
    const std::size_t From = S.Out.size();
    Current.Written(S);
    Expected += OnScreen(std::string_view(S.Out).substr(From));
    std::string Chunk;
    ASSERT_TRUE(Run.ReadThrough(OnScreen(Current.Prompt), Chunk))
        << "the prompt did not arrive; the screen holds \"" << Escaped(Chunk) << "\"";
    EXPECT_TRUE(SameBytes(Chunk, Expected));
    // The program now waits for the line: nothing more comes, and it runs on.
    EXPECT_TRUE(Run.StaysQuiet()) << "more output: \"" << Escaped(Run.Pending()) << "\"";
    ASSERT_TRUE(Run.Running()) << "the program ended at the prompt";

    if (Current.Name == "the loaded puzzle") {
      // An empty line does not answer the tip position prompt, and the prompt
      // is not written again: only the echo appears.
      Run.Type("\r");
      std::string Echoed;
      ASSERT_TRUE(Run.ReadThrough("\r\n", Echoed));
      EXPECT_EQ(Echoed, "\r\n");
      EXPECT_TRUE(Run.StaysQuiet()) << "more output: \"" << Escaped(Run.Pending()) << "\"";
    }
  }

  // The solution file is complete before the wait for Enter.
  const std::string SolutionPath = Dir + "/romesol.txt";
  ASSERT_TRUE(FileExists(SolutionPath));
  EXPECT_TRUE(SameBytes(ReadFileBytes(SolutionPath), S.SolutionBytes()));

  Run.Type("\r");
  int WaitStatus = 0;
  ASSERT_TRUE(Run.Finish(WaitStatus)) << "the program did not end after Enter";
  ASSERT_TRUE(WIFEXITED(WaitStatus))
      << "ended by signal " << (WIFSIGNALED(WaitStatus) ? WTERMSIG(WaitStatus) : 0);
  EXPECT_EQ(WEXITSTATUS(WaitStatus), 0);
  EXPECT_EQ(Run.Pending(), "\r\n") << "only the echo of Enter may follow";
}

// At a terminal the end-of-input key at the file-name prompt ends the run at
// once, with no solution file.
TEST(TerminalSession, EndOfInputKeyAtTheFileNamePrompt) {
  const std::string Dir = MakeTempDir();
  TerminalRun Run;
  const std::string Why = Run.Start(Dir);
  if (!Why.empty()) GTEST_SKIP() << "no pseudo-terminal: " << Why;

  std::string Chunk;
  ASSERT_TRUE(Run.ReadThrough(kFilePrompt, Chunk)) << Escaped(Chunk);
  EXPECT_EQ(Chunk, kFilePrompt);
  ASSERT_TRUE(Run.StaysQuiet());
  Run.Type("\x04");  // VEOF, the end-of-input key
  int WaitStatus = 0;
  ASSERT_TRUE(Run.Finish(WaitStatus)) << "the program did not end";
  ASSERT_TRUE(WIFEXITED(WaitStatus));
  EXPECT_EQ(WEXITSTATUS(WaitStatus), 0);
  EXPECT_EQ(Run.Pending(), "");
  EXPECT_TRUE(Tree(Dir).empty());
}

// Ctrl-C typed at the terminal, SIGTERM from another process and the
// terminal going away: before the tip is placed the run just ends; at a
// digram prompt the work is saved and named on the terminal (if it is still
// there), with no wait for Enter. The status is 128 + the signal.
TEST(TerminalSession, InterruptedSession) {
  enum class How { CtrlC, Terminate, HangUp };
  struct Case {
    const char* What;
    How Interrupt;
    bool TipPlaced;
    int Status;
  };
  const Case Cases[] = {
      {"Ctrl-C at the tip position prompt", How::CtrlC, false, 128 + SIGINT},
      {"Ctrl-C at a digram prompt", How::CtrlC, true, 128 + SIGINT},
      {"SIGTERM at the tip position prompt", How::Terminate, false, 128 + SIGTERM},
      {"SIGTERM at a digram prompt", How::Terminate, true, 128 + SIGTERM},
      {"the terminal gone at the tip position prompt", How::HangUp, false, 128 + SIGHUP},
      {"the terminal gone at a digram prompt", How::HangUp, true, 128 + SIGHUP},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TerminalRun Run;
    std::string Dir;
    const std::string Why = StartInDirWithRome(Run, Dir);
    if (!Why.empty()) GTEST_SKIP() << "no pseudo-terminal: " << Why;

    Screen S = Rome();
    S.FilePrompt();
    std::string Chunk;
    ASSERT_TRUE(Run.ReadThrough(kFilePrompt, Chunk)) << Escaped(Chunk);
    Run.Type("rome.txt\r");
    S.Loaded().TipPrompt();
    if (C.TipPlaced) {
      ASSERT_TRUE(Run.ReadThrough(OnScreen(kTipPrompt), Chunk)) << Escaped(Chunk);
      Run.Type("3\r");
      S.TipAt(3).DigramPrompt();
    }
    ASSERT_TRUE(Run.ReadThrough(OnScreen(S.Out.substr(S.Out.rfind(kCrLf) + 2)), Chunk))
        << Escaped(Chunk);
    ASSERT_TRUE(Run.StaysQuiet()) << "more output: \"" << Escaped(Run.Pending()) << "\"";
    const Screen AtInterrupt = S;
    if (C.TipPlaced) S.Add(Line(Str(kWritten) + "romesol.txt"));

    switch (C.Interrupt) {
      case How::CtrlC:
        Run.Type("\x03");  // VINTR
        break;
      case How::Terminate:
        Run.Send(SIGTERM);
        break;
      case How::HangUp:
        Run.HangUp();
        break;
    }
    int WaitStatus = 0;
    ASSERT_TRUE(Run.Finish(WaitStatus)) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(WaitStatus))
        << "ended by signal " << (WIFSIGNALED(WaitStatus) ? WTERMSIG(WaitStatus) : 0);
    EXPECT_EQ(WEXITSTATUS(WaitStatus), C.Status);
    if (C.Interrupt != How::HangUp) {
      // The terminal echoes the Ctrl-C key itself (ECHOCTL is off), possibly
      // after the program's line.
      std::string Shown = Run.Pending();
      if (C.Interrupt == How::CtrlC) {
        const std::size_t Key = Shown.find('\x03');
        ASSERT_NE(Key, std::string::npos) << Escaped(Shown);
        Shown.erase(Key, 1);
      }
      EXPECT_TRUE(
          SameBytes(Shown, OnScreen(std::string_view(S.Out).substr(AtInterrupt.Out.size()))));
    }
    std::map<std::string, std::string> Files = {
        {"rome.txt", ReadFileBytes(SourceDir() + "/tests/fixtures/rome.txt")}};
    if (C.TipPlaced) Files["romesol.txt"] = AtInterrupt.SolutionBytes();
    EXPECT_EQ(Tree(Dir), Files);
  }
}

}  // namespace
