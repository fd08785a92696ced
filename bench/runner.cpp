// Runs one command with standard input and output bound to files and prints
// its wall time, its peak resident set and its exit status:
//   voredira_bench_runner IN OUT COMMAND [ARGS...]
//   -> "<wall nanoseconds> <peak RSS KiB> <status>"
// The peak comes from wait4, so it is the child's alone, not a shell's or
// this runner's. A child killed by a signal gives status 128 + the signal.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

long long NowNs() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return static_cast<long long>(T.tv_sec) * 1'000'000'000LL + T.tv_nsec;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc < 4) {
    std::fprintf(stderr, "usage: %s IN OUT COMMAND [ARGS...]\n", Argv[0]);
    return 2;
  }
  const int In = open(Argv[1], O_RDONLY | O_CLOEXEC);
  if (In < 0) {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", Argv[0], Argv[1], std::strerror(errno));
    return 2;
  }
  const int Out = open(Argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Out < 0) {
    std::fprintf(stderr, "%s: cannot create %s: %s\n", Argv[0], Argv[2], std::strerror(errno));
    return 2;
  }
  const long long Start = NowNs();
  const pid_t Child = fork();
  if (Child < 0) {
    std::perror("fork");
    return 2;
  }
  if (Child == 0) {
    if (dup2(In, 0) < 0 || dup2(Out, 1) < 0) _exit(126);
    execvp(Argv[3], Argv + 3);
    std::fprintf(stderr, "%s: cannot run %s: %s\n", Argv[0], Argv[3], std::strerror(errno));
    _exit(127);
  }
  int Status = 0;
  rusage Usage{};
  while (wait4(Child, &Status, 0, &Usage) < 0) {
    if (errno != EINTR) {
      std::perror("wait4");
      return 2;
    }
  }
  const long long Wall = NowNs() - Start;
  const int Code = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  std::printf("%lld %ld %d\n", Wall, Usage.ru_maxrss, Code);
  return 0;
}
