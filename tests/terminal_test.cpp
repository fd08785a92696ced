// The dialogue at a real terminal: the built program runs on the slave side
// of a pseudo-terminal, and the test types each reply only after the prompt
// has arrived on the master side, as a person would. A prompt that the
// program held back until its read would never arrive, and the test would
// time out instead of typing.
#include <gtest/gtest.h>

#include <fcntl.h>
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
#include <string>
#include <string_view>

#include "support/bytes.h"
#include "support/process.h"

namespace {

using namespace voredira::testing;
using Clock = std::chrono::steady_clock;

constexpr int kStepSeconds = 20;  // generous: the program may run under sanitizers
constexpr int kQuietMilliseconds = 250;

constexpr std::string_view kFilePrompt = "ENTER THE FILE NAME (\"-1\" to QUIT): ";
constexpr std::string_view kTipPrompt = " ENTER THE TIP POSITION DIGRAM # (\"-1\" to quit): ";
constexpr std::string_view kDigramPrompt =
    "ENTER THE CIPHER DIGRAM (TWO NUMBERS) (\"-1\" to QUIT, \"0\" to UNDO): ";
constexpr std::string_view kLetterPrompt = "ENTER THE PLAINTEXT LETTER (\"-1\" to quit): ";
constexpr std::string_view kPressEnter = " Press <Enter>: ";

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
      for (int Sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) ::sigaction(Sig, &Default, nullptr);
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
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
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
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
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

// The Rome puzzle (12 digrams, tip Rome) as its views show it.
std::string RomeSquare(std::array<const char*, 8> Cells) {
  static const char* Counts[8] = {" 1   3   0   0   0   0   0   0  ", " 2   0   1   0   0   0   0   0  ",
                                  " 0   0   0   2   0   0   0   0  ", " 0   0   0   0   1   0   0   0  ",
                                  " 0   0   0   0   0   1   0   0  ", " 0   0   0   0   0   0   0   0  ",
                                  " 0   0   0   0   0   0   0   0  ", " 0   0   0   0   0   0   0   1  "};
  std::string S =
      "   Tip length =  4, Tip = Rome\r\n"
      "    1  2  3  4  5  6  7  8         1   2   3   4   5   6   7   8\r\n";
  for (int Row = 0; Row < 8; ++Row) {
    S += std::to_string(Row + 1) + "  " + Cells[Row] + "  " + std::to_string(Row + 1) + "    " + Counts[Row];
    if (Row == 3) S += " ROME.TXT";
    S += "\r\n";
  }
  return S + "\r\n";
}

std::string RomeText(std::string_view Plain) {
  std::string S = "11 12 21 34 45 56 12 23 34 12 21 88   12\r\n";
  for (char C : Plain) S += std::string(1, C) + "  ";
  return S + "\r\n\r\n";
}

const char* const kDots = " .  .  .  .  .  .  .  . ";

TEST(TerminalSession, PromptsArriveBeforeEachReadAndTheSessionSaves) {
  const std::string Dir = MakeTempDir();
  WriteFileBytes(Dir + "/rome.txt", ReadFileBytes(SourceDir() + "/tests/fixtures/rome.txt"));

  TerminalRun Run;
  const std::string Why = Run.Start(Dir);
  if (!Why.empty()) GTEST_SKIP() << "no pseudo-terminal: " << Why;

  const std::string Before = RomeSquare({kDots, kDots, kDots, kDots, kDots, kDots, kDots, kDots});
  const std::string Placed = RomeSquare({kDots, " r  .  .  .  .  .  .  . ", " .  .  .  o  .  .  .  . ",
                                         " .  .  .  .  m  .  .  . ", " .  .  .  .  .  e  .  . ", kDots, kDots, kDots});
  const std::string Lettered = RomeSquare({kDots, " r  .  .  .  .  .  .  . ", " .  .  .  o  .  .  .  . ",
                                           " .  .  .  .  m  .  .  . ", " .  .  .  .  .  e  .  . ", kDots, kDots,
                                           " .  .  .  .  .  .  .  x "});

  struct Step {
    std::string Name;
    std::string Typed;     // keys typed once the previous step's prompt is on the screen
    std::string Written;   // what the program writes in answer, up to its next prompt
    std::string Prompt;    // the text that ends it
  };
  const Step Steps[] = {
      {"the file-name prompt", "", std::string(kFilePrompt), std::string(kFilePrompt)},
      {"the loaded puzzle", "rome.txt",
       "      VOREDIRA  Input string length =   24  Solution length =  12\r\n" + Before +
           RomeText("............") + "       Tip pattern word = 000\r\n\r\n" + std::string(kTipPrompt),
       std::string(kTipPrompt)},
      {"the tip placed", "3", Placed + RomeText("..rome..o.r.") + std::string(kDigramPrompt),
       std::string(kDigramPrompt)},
      {"a rejected digram", "9", "\a" + std::string(kDigramPrompt), std::string(kDigramPrompt)},
      {"a digram", "88", std::string(kLetterPrompt), std::string(kLetterPrompt)},
      {"a letter", "X", Lettered + RomeText("..rome..o.rx") + std::string(kDigramPrompt), std::string(kDigramPrompt)},
      {"an undo", "0", "\r\n" + Placed + RomeText("..rome..o.r.") + std::string(kDigramPrompt),
       std::string(kDigramPrompt)},
      {"quit", "-1", " Solution written to text file: romesol.txt\r\n" + std::string(kPressEnter),
       std::string(kPressEnter)},
  };

  for (const Step& S : Steps) {
    SCOPED_TRACE(S.Name);
    std::string Expected;
    if (S.Name != "the file-name prompt") {
      Run.Type(S.Typed + "\r");
      Expected = Echo(S.Typed);
    }
    Expected += OnScreen(S.Written);
    std::string Chunk;
    ASSERT_TRUE(Run.ReadThrough(OnScreen(S.Prompt), Chunk))
        << "the prompt did not arrive; the screen holds \"" << Escaped(Chunk) << "\"";
    EXPECT_TRUE(SameBytes(Chunk, Expected));
    // The program now waits for the line: nothing more comes, and it runs on.
    EXPECT_TRUE(Run.StaysQuiet()) << "more output: \"" << Escaped(Run.Pending()) << "\"";
    ASSERT_TRUE(Run.Running()) << "the program ended at the prompt";

    if (S.Name == "the loaded puzzle") {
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
  EXPECT_TRUE(SameBytes(ReadFileBytes(SolutionPath),
                        "..rome..o.r.\r\n\r\n. . . . . . . . \r\nr . . . . . . . \r\n. . . o . . . . \r\n"
                        ". . . . m . . . \r\n. . . . . e . . \r\n. . . . . . . . \r\n. . . . . . . . \r\n"
                        ". . . . . . . . \r\n"));

  Run.Type("\r");
  int WaitStatus = 0;
  ASSERT_TRUE(Run.Finish(WaitStatus)) << "the program did not end after Enter";
  ASSERT_TRUE(WIFEXITED(WaitStatus)) << "ended by signal " << (WIFSIGNALED(WaitStatus) ? WTERMSIG(WaitStatus) : 0);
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
  EXPECT_FALSE(FileExists(Dir + "/sol"));
}

}  // namespace
