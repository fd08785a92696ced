// Test support: runs the built program as a child process with scripted
// standard input, and small file helpers. Shared by the end-to-end suites.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace voredira::testing {

// One step of an interactive run: once standard output holds Await (looked
// for after the previous step's Await), Do runs, Type is written to standard
// input and, once it is written and the program sleeps (waits for input),
// each of Signals is sent to it in turn.
struct Step {
  std::string Await;
  std::function<void()> Do;  // optional: e.g. change the files under the running program
  std::string Type;
  std::vector<int> Signals;
};

struct RunOptions {
  std::string WorkDir;            // the child's current directory (must exist)
  std::vector<std::string> Args;  // arguments after the program's path
  std::string Input;              // written to standard input first
  std::vector<Step> Steps;        // then these, in order (standard output must be a pipe)
  bool KeepStdinOpen = false;     // else the write end is closed after Input and the last step
  bool CloseStdout = false;       // start the child with fd 1 closed
  std::string StdoutPath;         // if set, fd 1 is this file (e.g. "/dev/full") instead of a pipe
  bool CloseStdin = false;        // start the child with fd 0 closed
  std::string StdinPath;          // if set, fd 0 is this path (e.g. a directory) instead of Input
  bool CaptureStderr = false;     // fd 2 a pipe read into RunResult::Errors; else the test's own
  // Prefix of argv, e.g. {"valgrind", "--error-exitcode=1", "-q"}; the program's
  // path and Args follow it (a shell wrapper passes them on as "$0" "$@").
  std::vector<std::string> Wrapper;
  int TimeoutSeconds = 10;  // the child is killed after this; Result.TimedOut is set
};

struct RunResult {
  std::string Output;  // every byte the child wrote to standard output
  std::string Errors;  // and to standard error, with CaptureStderr
  int Status = -1;     // exit status, when it exited
  int Signal = 0;      // the signal that ended it, or 0
  bool TimedOut = false;
  std::size_t StepsTaken = 0;  // how many of Options.Steps were reached
  // The child's peak resident set (wait4's ru_maxrss). Runs are forked by a
  // spawner that the test binary starts before any test, so this counts the
  // program and at most the few pages the test binary had at its start, not
  // what the test process holds by then.
  long PeakKiB = 0;
  double Seconds = 0;  // wall-clock time of the run, for figures only
};

// Path of the built voredira binary.
std::string BinaryPath();
// Path of the source tree (for fixtures: SourceDir() + "/tests/fixtures/...").
std::string SourceDir();
RunResult RunProgramBinary(const RunOptions& Options);

// A fresh empty directory under the system's temporary directory.
std::string MakeTempDir();
void WriteFileBytes(const std::string& Path, std::string_view Bytes);
std::string ReadFileBytes(const std::string& Path);
bool FileExists(const std::string& Path);

// The fatal report's code addresses differ from run to run: each "$" followed
// by eight upper-case hexadecimal digits becomes "$XXXXXXXX".
std::string MaskAddresses(std::string_view Output);

}  // namespace voredira::testing
