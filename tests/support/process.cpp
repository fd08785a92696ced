// Runs the built program as a child process. Standard input is fed and
// standard output (and error) drained in one poll loop, so neither side can
// fill a pipe and wait for the other; the steps of an interactive run are
// taken in the same loop as their prompts arrive.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace voredira::testing {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void ThrowErrno(const std::string& What) {
  throw std::system_error(errno, std::generic_category(), What);
}

void CloseIfOpen(int& Fd) {
  if (Fd >= 0) {
    ::close(Fd);
    Fd = -1;
  }
}

// What the child tells the parent through the close-on-exec report pipe when
// it cannot get as far as exec.
struct ChildFailure {
  int Stage;  // 1 chdir, 2 stdin, 3 stdout, 4 exec, 5 stderr
  int Error;
};

const char* StageName(int Stage) {
  switch (Stage) {
    case 1:
      return "chdir to the work directory";
    case 2:
      return "set up standard input";
    case 3:
      return "set up standard output";
    case 4:
      return "exec";
    case 5:
      return "set up standard error";
    default:
      return "start";
  }
}

[[noreturn]] void ChildFail(int ReportFd, int Stage) {
  ChildFailure Failure{Stage, errno};
  ssize_t Ignored = ::write(ReportFd, &Failure, sizeof Failure);
  (void)Ignored;
  ::_exit(127);
}

// Moves a descriptor that sits on 0, 1 or 2 out of the way of the standard
// ones; -1 stays -1.
int AboveStandard(int Fd) { return Fd >= 0 && Fd <= 2 ? ::fcntl(Fd, F_DUPFD_CLOEXEC, 3) : Fd; }

// The child's descriptors before the exec: each source becomes its target
// (then without close-on-exec), or the target is closed (Close), or left as
// the test process has it (Source -1).
struct ChildFd {
  int Source;
  bool Close;
  int Stage;
};

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void RunChild(const RunOptions& Options, char* const* Argv, char* const* Envp,
                           int StdinFd, int StdoutFd, int StderrFd, int ReportFd) {
  // Our own process group, so a timeout also reaches anything a wrapper starts.
  ::setpgid(0, 0);

  // The test process may ignore SIGPIPE; an ignored signal would survive exec
  // and hide whether the program deals with a broken pipe itself.
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  ::sigemptyset(&Default.sa_mask);
  for (int Sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGXFSZ})
    ::sigaction(Sig, &Default, nullptr);
  sigset_t None;
  ::sigemptyset(&None);
  ::sigprocmask(SIG_SETMASK, &None, nullptr);

  if (!Options.WorkDir.empty() && ::chdir(Options.WorkDir.c_str()) != 0) ChildFail(ReportFd, 1);

  // Paths are opened after the chdir, so relative ones are relative to WorkDir.
  if (!Options.StdinPath.empty() && !Options.CloseStdin) {
    StdinFd = ::open(Options.StdinPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (StdinFd < 0) ChildFail(ReportFd, 2);
  }
  if (!Options.StdoutPath.empty() && !Options.CloseStdout) {
    StdoutFd = ::open(Options.StdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (StdoutFd < 0) ChildFail(ReportFd, 3);
  }
  // No source may sit on 0, 1 or 2 while those are rearranged.
  ReportFd = AboveStandard(ReportFd);
  if (ReportFd < 0) ::_exit(127);
  const ChildFd Fds[3] = {{AboveStandard(StdinFd), Options.CloseStdin, 2},
                          {AboveStandard(StdoutFd), Options.CloseStdout, 3},
                          {AboveStandard(StderrFd), false, 5}};
  for (int Target = 0; Target < 3; ++Target) {
    const ChildFd& Fd = Fds[Target];
    if (Fd.Close) {
      ::close(Target);
    } else if (Fd.Source >= 0 && ::dup2(Fd.Source, Target) < 0) {
      ChildFail(ReportFd, Fd.Stage);
    }
  }

  // Descriptors the test process left open without close-on-exec must not
  // leak into the program (a held pipe end would keep a reader waiting).
  for (int Fd = 3; Fd < 1024; ++Fd) {
    if (Fd != ReportFd) ::close(Fd);
  }

  ::execve(Argv[0], Argv, Envp);
  ChildFail(ReportFd, 4);
}

// ---------------------------------------------------------------- the spawner
//
// A run's peak resident set (ru_maxrss) also counts the pages of the process
// it was forked from, as they were at the fork. The test process may hold a
// lot by the time it runs a program (and far more under a sanitizer), so
// every program is forked by a spawner: a process forked from the test
// binary at its start, while it is small, that forks and waits for each run
// and reports its pid, then its wait status and peak.

// What the test process asks for: the descriptors (those not -1) go along
// with the header, the texts follow it, each ended by a NUL.
struct SpawnHeader {
  std::uint32_t Size;    // bytes of texts
  std::uint32_t FdMask;  // which of stdin, stdout, stderr and report are sent
  bool CloseStdin;
  bool CloseStdout;
  mode_t Umask;
};

struct SpawnExit {
  int WaitStatus;
  long PeakKiB;
};

bool ReadFull(int Fd, void* Data, std::size_t Size) {
  auto* P = static_cast<char*>(Data);
  while (Size > 0) {
    const ssize_t N = ::read(Fd, P, Size);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    P += N;
    Size -= static_cast<std::size_t>(N);
  }
  return true;
}

bool WriteFull(int Fd, const void* Data, std::size_t Size) {
  const auto* P = static_cast<const char*>(Data);
  while (Size > 0) {
    const ssize_t N = ::write(Fd, P, Size);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    P += N;
    Size -= static_cast<std::size_t>(N);
  }
  return true;
}

constexpr int kSpawnFds = 4;

bool SendRequest(int Socket, const SpawnHeader& Header, const int (&Fds)[kSpawnFds],
                 const std::string& Texts) {
  char Control[CMSG_SPACE(sizeof(int) * kSpawnFds)] = {};
  iovec Io{const_cast<SpawnHeader*>(&Header), sizeof Header};
  msghdr Message{};
  Message.msg_iov = &Io;
  Message.msg_iovlen = 1;
  int Sent[kSpawnFds];
  int Count = 0;
  for (int I = 0; I < kSpawnFds; ++I)
    if (Fds[I] >= 0) Sent[Count++] = Fds[I];
  if (Count > 0) {
    Message.msg_control = Control;
    Message.msg_controllen = CMSG_SPACE(sizeof(int) * Count);
    cmsghdr* Part = CMSG_FIRSTHDR(&Message);
    Part->cmsg_level = SOL_SOCKET;
    Part->cmsg_type = SCM_RIGHTS;
    Part->cmsg_len = CMSG_LEN(sizeof(int) * Count);
    std::memcpy(CMSG_DATA(Part), Sent, sizeof(int) * Count);
  }
  ssize_t N;
  while ((N = ::sendmsg(Socket, &Message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  return N == static_cast<ssize_t>(sizeof Header) && WriteFull(Socket, Texts.data(), Texts.size());
}

bool ReceiveRequest(int Socket, SpawnHeader& Header, int (&Fds)[kSpawnFds]) {
  char Control[CMSG_SPACE(sizeof(int) * kSpawnFds)] = {};
  iovec Io{&Header, sizeof Header};
  msghdr Message{};
  Message.msg_iov = &Io;
  Message.msg_iovlen = 1;
  Message.msg_control = Control;
  Message.msg_controllen = sizeof Control;
  ssize_t N;
  while ((N = ::recvmsg(Socket, &Message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (N != static_cast<ssize_t>(sizeof Header)) return false;
  int Got[kSpawnFds];
  int Count = 0;
  for (cmsghdr* Part = CMSG_FIRSTHDR(&Message); Part != nullptr;
       Part = CMSG_NXTHDR(&Message, Part)) {
    if (Part->cmsg_level == SOL_SOCKET && Part->cmsg_type == SCM_RIGHTS) {
      Count = static_cast<int>((Part->cmsg_len - CMSG_LEN(0)) / sizeof(int));
      std::memcpy(Got, CMSG_DATA(Part), sizeof(int) * static_cast<std::size_t>(Count));
    }
  }
  int Next = 0;
  for (int I = 0; I < kSpawnFds; ++I)
    Fds[I] = (Header.FdMask >> I & 1) != 0 && Next < Count ? Got[Next++] : -1;
  return true;
}

// The spawner's loop: one run at a time, until the test process goes away.
[[noreturn]] void ServeSpawns(int Socket) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (;;) {
    SpawnHeader Header{};
    int Fds[kSpawnFds];
    if (!ReceiveRequest(Socket, Header, Fds)) ::_exit(0);
    std::string Texts(Header.Size, '\0');
    if (!ReadFull(Socket, Texts.data(), Texts.size())) ::_exit(0);
    // WorkDir, StdinPath, StdoutPath, the count of argv, argv, the environment.
    std::vector<char*> Fields;
    for (std::size_t At = 0; At < Texts.size(); At = Texts.find('\0', At) + 1)
      Fields.push_back(&Texts[At]);
    RunOptions Options;
    Options.WorkDir = Fields.at(0);
    Options.StdinPath = Fields.at(1);
    Options.StdoutPath = Fields.at(2);
    Options.CloseStdin = Header.CloseStdin;
    Options.CloseStdout = Header.CloseStdout;
    const auto Argc = static_cast<std::ptrdiff_t>(std::strtol(Fields.at(3), nullptr, 10));
    std::vector<char*> Argv(Fields.begin() + 4, Fields.begin() + 4 + Argc);
    Argv.push_back(nullptr);
    std::vector<char*> Envp(Fields.begin() + 4 + Argc, Fields.end());
    Envp.push_back(nullptr);

    const pid_t Pid = ::fork();
    if (Pid == 0) {
      ::umask(Header.Umask);
      RunChild(Options, Argv.data(), Envp.data(), Fds[0], Fds[1], Fds[2], Fds[3]);
    }
    // Also set here, against the race with the child's own call.
    if (Pid > 0) ::setpgid(Pid, Pid);
    for (int& Fd : Fds) CloseIfOpen(Fd);
    const int Reported = Pid > 0 ? Pid : -errno;
    if (!WriteFull(Socket, &Reported, sizeof Reported)) ::_exit(0);
    if (Pid < 0) continue;
    SpawnExit Exit{};
    struct rusage Usage {};
    while (::wait4(Pid, &Exit.WaitStatus, 0, &Usage) < 0 && errno == EINTR) {
    }
    Exit.PeakKiB = Usage.ru_maxrss;
    if (!WriteFull(Socket, &Exit, sizeof Exit)) ::_exit(0);
  }
}

// The test process's end of the spawner's socket, or -1.
int StartSpawner() {
  int Pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Pair) != 0) return -1;
  std::fflush(nullptr);
  const pid_t Pid = ::fork();
  if (Pid < 0) {
    ::close(Pair[0]);
    ::close(Pair[1]);
    return -1;
  }
  if (Pid == 0) {
    ::close(Pair[0]);
    ServeSpawns(Pair[1]);
  }
  ::close(Pair[1]);
  return Pair[0];
}

// Started when the test binary starts, before any test has grown it.
const int SpawnerSocket = StartSpawner();
std::mutex SpawnerMutex;

void SetNonBlocking(int Fd) {
  int Flags = ::fcntl(Fd, F_GETFL);
  if (Flags < 0 || ::fcntl(Fd, F_SETFL, Flags | O_NONBLOCK) < 0) ThrowErrno("fcntl O_NONBLOCK");
}

int MillisecondsLeft(Clock::time_point Deadline) {
  auto Left =
      std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
  if (Left <= 0) return 0;
  return Left > 1000 ? 1000 : static_cast<int>(Left);
}

// Whether the process sleeps (state S in /proc: it waits, e.g. for input).
// A signal sent then finds it inside its read rather than just before it.
bool Sleeps(pid_t Pid) {
  char Path[64];
  std::snprintf(Path, sizeof Path, "/proc/%d/stat", static_cast<int>(Pid));
  std::ifstream In(Path);
  const std::string Stat((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const std::size_t Paren = Stat.rfind(')');
  return Paren != std::string::npos && Stat.size() > Paren + 2 && Stat[Paren + 2] == 'S';
}

// Keeps SIGPIPE ignored in the test process while a run feeds a pipe, so a
// program that stops reading early cannot kill the test binary.
class IgnoreSigPipe {
 public:
  IgnoreSigPipe() {
    struct sigaction Ignore {};
    Ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&Ignore.sa_mask);
    ::sigaction(SIGPIPE, &Ignore, &Saved_);
  }
  ~IgnoreSigPipe() { ::sigaction(SIGPIPE, &Saved_, nullptr); }
  IgnoreSigPipe(const IgnoreSigPipe&) = delete;
  IgnoreSigPipe& operator=(const IgnoreSigPipe&) = delete;

 private:
  struct sigaction Saved_ {};
};

void RecordWaitStatus(int WaitStatus, RunResult& Result) {
  if (WIFEXITED(WaitStatus)) {
    Result.Status = WEXITSTATUS(WaitStatus);
  } else if (WIFSIGNALED(WaitStatus)) {
    Result.Signal = WTERMSIG(WaitStatus);
  }
}

// Temporary directories made by the suite are removed when it ends.
class TempDirRegistry {
 public:
  ~TempDirRegistry() {
    for (const std::string& Dir : Dirs_) {
      std::error_code Ignored;
      // A test may have taken away the rights; give them back before removing.
      for (auto It = std::filesystem::recursive_directory_iterator(
               Dir, std::filesystem::directory_options::skip_permission_denied, Ignored);
           !Ignored && It != std::filesystem::recursive_directory_iterator();
           It.increment(Ignored)) {
        if (It->is_directory(Ignored) && !It->is_symlink(Ignored))
          std::filesystem::permissions(It->path(), std::filesystem::perms::owner_all,
                                       std::filesystem::perm_options::add, Ignored);
      }
      Ignored.clear();
      std::filesystem::remove_all(Dir, Ignored);
    }
  }
  void Add(const std::string& Dir) {
    std::lock_guard<std::mutex> Lock(Mutex_);
    Dirs_.push_back(Dir);
  }

 private:
  std::mutex Mutex_;
  std::vector<std::string> Dirs_;
};

TempDirRegistry& TempDirs() {
  static TempDirRegistry Registry;
  return Registry;
}

}  // namespace

std::string BinaryPath() { return VOREDIRA_BINARY; }

std::string SourceDir() { return VOREDIRA_SOURCE_DIR; }

RunResult RunProgramBinary(const RunOptions& Options) {
  RunResult Result;

  std::vector<std::string> Args = Options.Wrapper;
  Args.push_back(BinaryPath());
  Args.insert(Args.end(), Options.Args.begin(), Options.Args.end());
  std::vector<char*> Argv;
  for (std::string& Arg : Args) Argv.push_back(Arg.data());
  Argv.push_back(nullptr);
  // A wrapper is looked up on PATH here, in the parent, where that is safe.
  std::string ResolvedWrapper;
  if (!Options.Wrapper.empty() && Options.Wrapper[0].find('/') == std::string::npos) {
    const char* Path = std::getenv("PATH");
    std::string Dirs = Path ? Path : "/usr/bin:/bin";
    size_t Start = 0;
    while (Start <= Dirs.size()) {
      size_t End = Dirs.find(':', Start);
      if (End == std::string::npos) End = Dirs.size();
      std::string Candidate = Dirs.substr(Start, End - Start);
      if (Candidate.empty()) Candidate = ".";
      Candidate += "/" + Options.Wrapper[0];
      if (::access(Candidate.c_str(), X_OK) == 0) {
        ResolvedWrapper = Candidate;
        break;
      }
      Start = End + 1;
    }
    if (ResolvedWrapper.empty())
      throw std::runtime_error("wrapper not found on PATH: " + Options.Wrapper[0]);
    Argv[0] = ResolvedWrapper.data();
  }

  IgnoreSigPipe SigPipeGuard;

  int InPipe[2] = {-1, -1};
  int OutPipe[2] = {-1, -1};
  int ErrPipe[2] = {-1, -1};
  int ReportPipe[2] = {-1, -1};
  const bool FeedStdin = !Options.CloseStdin && Options.StdinPath.empty();
  const bool DrainStdout = !Options.CloseStdout && Options.StdoutPath.empty();
  auto CloseAll = [&] {
    for (int* P : {InPipe, OutPipe, ErrPipe, ReportPipe}) {
      CloseIfOpen(P[0]);
      CloseIfOpen(P[1]);
    }
  };
  if ((FeedStdin && ::pipe2(InPipe, O_CLOEXEC) != 0) ||
      (DrainStdout && ::pipe2(OutPipe, O_CLOEXEC) != 0) ||
      (Options.CaptureStderr && ::pipe2(ErrPipe, O_CLOEXEC) != 0) ||
      ::pipe2(ReportPipe, O_CLOEXEC) != 0) {
    int Saved = errno;
    CloseAll();
    errno = Saved;
    ThrowErrno("pipe2");
  }

  // One run at a time: the spawner serves them in turn.
  std::lock_guard<std::mutex> Lock(SpawnerMutex);
  if (SpawnerSocket < 0) {
    CloseAll();
    throw std::runtime_error("the spawner of the test runs did not start");
  }
  SpawnHeader Header{};
  Header.CloseStdin = Options.CloseStdin;
  Header.CloseStdout = Options.CloseStdout;
  Header.Umask = ::umask(0);
  ::umask(Header.Umask);
  const int ChildFds[kSpawnFds] = {InPipe[0], OutPipe[1], ErrPipe[1], ReportPipe[1]};
  for (int I = 0; I < kSpawnFds; ++I) Header.FdMask |= ChildFds[I] >= 0 ? 1u << I : 0u;
  std::string Texts;
  const auto AddText = [&](const std::string& Text) {
    Texts += Text;
    Texts += '\0';
  };
  std::string Here = Options.WorkDir;
  if (Here.empty()) Here = std::filesystem::current_path().string();
  AddText(Here);
  AddText(Options.StdinPath);
  AddText(Options.StdoutPath);
  AddText(std::to_string(Args.size()));
  AddText(Argv[0]);
  for (std::size_t I = 1; I < Args.size(); ++I) AddText(Args[I]);
  for (char** Variable = environ; *Variable != nullptr; ++Variable) AddText(*Variable);
  Header.Size = static_cast<std::uint32_t>(Texts.size());

  const auto Started = Clock::now();
  int Pid = -1;
  if (!SendRequest(SpawnerSocket, Header, ChildFds, Texts) ||
      !ReadFull(SpawnerSocket, &Pid, sizeof Pid)) {
    CloseAll();
    throw std::runtime_error("the spawner of the test runs has gone");
  }
  if (Pid < 0) {
    CloseAll();
    errno = -Pid;
    ThrowErrno("fork");
  }
  // The exit report: false on a timeout.
  SpawnExit Exit{};
  const auto AwaitExit = [&](int Milliseconds) {
    pollfd Fd{SpawnerSocket, POLLIN, 0};
    if (::poll(&Fd, 1, Milliseconds) <= 0) return false;
    if (!ReadFull(SpawnerSocket, &Exit, sizeof Exit))
      throw std::runtime_error("the spawner of the test runs has gone");
    return true;
  };
  // Should anything throw while the program runs, it is ended and its report
  // taken, so that the next run's reply is its own.
  struct EndOnThrow {
    std::function<void()> End;
    ~EndOnThrow() {
      if (End) End();
    }
  } Guard{[&] {
    ::kill(-Pid, SIGKILL);
    ::kill(Pid, SIGKILL);
    try {
      AwaitExit(-1);
    } catch (...) {
    }
  }};

  CloseIfOpen(InPipe[0]);
  CloseIfOpen(OutPipe[1]);
  CloseIfOpen(ErrPipe[1]);
  CloseIfOpen(ReportPipe[1]);

  const auto Deadline =
      Started + std::chrono::seconds(Options.TimeoutSeconds > 0 ? Options.TimeoutSeconds : 1);
  int WriteFd = InPipe[1];
  int ReadFd = OutPipe[0];
  int ErrFd = ErrPipe[0];
  InPipe[1] = OutPipe[0] = ErrPipe[0] = -1;
  if (WriteFd >= 0) SetNonBlocking(WriteFd);

  std::string ToWrite = Options.Input;
  size_t Written = 0;
  size_t Scanned = 0;  // standard output before this holds no further Await
  std::vector<int> SignalsDue;
  // Takes every step whose Await has arrived, up to one with signals to send.
  auto Advance = [&] {
    while (Result.StepsTaken < Options.Steps.size() && SignalsDue.empty()) {
      const Step& S = Options.Steps[Result.StepsTaken];
      const size_t At = Result.Output.find(S.Await, Scanned);
      if (At == std::string::npos) {
        if (Result.Output.size() >= S.Await.size())
          Scanned = Result.Output.size() - S.Await.size() + 1;
        return;
      }
      Scanned = At + S.Await.size();
      ++Result.StepsTaken;
      if (S.Do) S.Do();
      ToWrite += S.Type;
      SignalsDue = S.Signals;
    }
  };
  auto StdinDone = [&] {
    return Written == ToWrite.size() && SignalsDue.empty() &&
           Result.StepsTaken == Options.Steps.size();
  };

  bool Expired = false;
  for (;;) {
    Advance();
    if (WriteFd >= 0 && !Options.KeepStdinOpen && StdinDone()) CloseIfOpen(WriteFd);
    if (!SignalsDue.empty() && (WriteFd < 0 || Written == ToWrite.size()) && Sleeps(Pid)) {
      for (const int Signal : SignalsDue) ::kill(Pid, Signal);
      SignalsDue.clear();
      continue;
    }
    const bool WantWrite = WriteFd >= 0 && Written < ToWrite.size();
    if (ReadFd < 0 && ErrFd < 0 && !WantWrite) break;
    int Wait = MillisecondsLeft(Deadline);
    if (Wait == 0) {
      Expired = true;
      break;
    }
    if (!SignalsDue.empty()) Wait = std::min(Wait, 2);
    pollfd Fds[3];
    nfds_t Count = 0;
    if (ReadFd >= 0) Fds[Count++] = {ReadFd, POLLIN, 0};
    if (ErrFd >= 0) Fds[Count++] = {ErrFd, POLLIN, 0};
    if (WantWrite) Fds[Count++] = {WriteFd, POLLOUT, 0};
    int Ready = ::poll(Fds, Count, Wait);
    if (Ready < 0) {
      if (errno == EINTR) continue;
      int Saved = errno;
      for (int* Fd : {&WriteFd, &ReadFd, &ErrFd, &ReportPipe[0]}) CloseIfOpen(*Fd);
      errno = Saved;
      ThrowErrno("poll");
    }
    for (nfds_t I = 0; I < Count; ++I) {
      if (Fds[I].revents == 0) continue;
      if (Fds[I].fd == ReadFd || Fds[I].fd == ErrFd) {
        int& Fd = Fds[I].fd == ReadFd ? ReadFd : ErrFd;
        std::string& Into = Fds[I].fd == ReadFd ? Result.Output : Result.Errors;
        char Buffer[65536];
        ssize_t Got = ::read(Fd, Buffer, sizeof Buffer);
        if (Got > 0) {
          Into.append(Buffer, static_cast<size_t>(Got));
        } else if (Got == 0 || (errno != EINTR && errno != EAGAIN)) {
          CloseIfOpen(Fd);
        }
      } else if (Fds[I].fd == WriteFd) {
        ssize_t Put = ::write(WriteFd, ToWrite.data() + Written, ToWrite.size() - Written);
        if (Put > 0) {
          Written += static_cast<size_t>(Put);
        } else if (Put < 0 && errno != EINTR && errno != EAGAIN) {
          // The program closed its end (or ended): the rest of the input is not wanted.
          CloseIfOpen(WriteFd);
          Written = ToWrite.size();
        }
      }
    }
  }
  CloseIfOpen(ReadFd);
  CloseIfOpen(ErrFd);
  // Kept open, standard input ends only with the program.
  if (!Options.KeepStdinOpen) CloseIfOpen(WriteFd);

  // With standard output not a pipe there was nothing to wait on above.
  bool Reaped = false;
  while (!Expired && !Reaped) {
    const int Wait = MillisecondsLeft(Deadline);
    if (Wait == 0) Expired = true;
    Reaped = !Expired && AwaitExit(Wait);
  }
  if (!Reaped) {
    Result.TimedOut = true;
    ::kill(-Pid, SIGKILL);
    ::kill(Pid, SIGKILL);
    AwaitExit(-1);
  }
  Guard.End = nullptr;
  const int WaitStatus = Exit.WaitStatus;
  Result.Seconds = std::chrono::duration<double>(Clock::now() - Started).count();
  Result.PeakKiB = Exit.PeakKiB;
  CloseIfOpen(WriteFd);
  RecordWaitStatus(WaitStatus, Result);
  // A wrapper may have left children in the group; they must not outlive the run.
  ::kill(-Pid, SIGKILL);

  ChildFailure Failure{};
  ssize_t Got = ::read(ReportPipe[0], &Failure, sizeof Failure);
  CloseIfOpen(ReportPipe[0]);
  if (Got == static_cast<ssize_t>(sizeof Failure)) {
    throw std::runtime_error(std::string("child could not ") + StageName(Failure.Stage) + ": " +
                             std::strerror(Failure.Error) + " (" + BinaryPath() + ")");
  }
  return Result;
}

std::string MakeTempDir() {
  const char* Base = std::getenv("TMPDIR");
  std::string Template = std::string(Base && *Base ? Base : "/tmp") + "/voredira-test-XXXXXX";
  if (::mkdtemp(Template.data()) == nullptr) ThrowErrno("mkdtemp " + Template);
  TempDirs().Add(Template);
  return Template;
}

void WriteFileBytes(const std::string& Path, std::string_view Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  if (!Out) throw std::runtime_error("cannot create " + Path);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  Out.close();
  if (!Out) throw std::runtime_error("cannot write " + Path);
}

std::string ReadFileBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) throw std::runtime_error("cannot read " + Path);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& Path) {
  struct stat Info;
  return ::lstat(Path.c_str(), &Info) == 0;
}

std::string MaskAddresses(std::string_view Output) {
  std::string Masked;
  Masked.reserve(Output.size());
  auto IsUpperHex = [](char C) { return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F'); };
  size_t I = 0;
  while (I < Output.size()) {
    if (Output[I] == '$' && Output.size() - I >= 9) {
      bool AllHex = true;
      for (size_t K = 1; K <= 8; ++K) AllHex = AllHex && IsUpperHex(Output[I + K]);
      if (AllHex) {
        Masked += "$XXXXXXXX";
        I += 9;
        continue;
      }
    }
    Masked += Output[I];
    ++I;
  }
  return Masked;
}

}  // namespace voredira::testing
