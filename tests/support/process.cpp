// Runs the built program as a child process. Standard input is fed and
// standard output (and error) drained in one poll loop, so neither side can
// fill a pipe and wait for the other; the steps of an interactive run are
// taken in the same loop as their prompts arrive.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
[[noreturn]] void RunChild(const RunOptions& Options, char* const* Argv, int StdinFd, int StdoutFd,
                           int StderrFd, int ReportFd) {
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

  ::execv(Argv[0], Argv);
  ChildFail(ReportFd, 4);
}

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

  std::fflush(nullptr);
  const auto Started = Clock::now();
  pid_t Pid = ::fork();
  if (Pid < 0) {
    int Saved = errno;
    CloseAll();
    errno = Saved;
    ThrowErrno("fork");
  }
  if (Pid == 0) RunChild(Options, Argv.data(), InPipe[0], OutPipe[1], ErrPipe[1], ReportPipe[1]);

  // Also set here, against the race with the child's own call.
  ::setpgid(Pid, Pid);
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
      ::kill(-Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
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
  int WaitStatus = 0;
  struct rusage Usage {};
  bool Reaped = false;
  while (!Expired) {
    pid_t Done = ::wait4(Pid, &WaitStatus, WNOHANG, &Usage);
    if (Done == Pid) {
      Reaped = true;
      break;
    }
    if (Done < 0 && errno != EINTR) break;
    if (Clock::now() >= Deadline) {
      Expired = true;
      break;
    }
    ::usleep(2000);
  }
  if (!Reaped) {
    if (Expired) {
      Result.TimedOut = true;
      ::kill(-Pid, SIGKILL);
      ::kill(Pid, SIGKILL);
    }
    while (::wait4(Pid, &WaitStatus, 0, &Usage) < 0 && errno == EINTR) {
    }
  }
  Result.Seconds = std::chrono::duration<double>(Clock::now() - Started).count();
  Result.PeakKiB = Usage.ru_maxrss;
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
