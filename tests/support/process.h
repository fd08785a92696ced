// Test support: runs the built program as a child process with scripted
// standard input, and small file helpers. Shared by the end-to-end suites.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace voredira::testing {

struct RunOptions {
  std::string WorkDir;                // the child's current directory (must exist)
  std::string Input;                  // all of standard input; the write end is closed after it
  bool CloseStdout = false;           // start the child with fd 1 closed
  std::string StdoutPath;             // if set, fd 1 is this file (e.g. "/dev/full") instead of a pipe
  bool CloseStdin = false;            // start the child with fd 0 closed
  std::string StdinPath;              // if set, fd 0 is this path (e.g. a directory) instead of Input
  std::vector<std::string> Wrapper;   // prefix of argv, e.g. {"valgrind", "--error-exitcode=1", "-q"}
  int TimeoutSeconds = 60;            // the child is killed after this; Result.TimedOut is set
};

struct RunResult {
  std::string Output;   // every byte the child wrote to standard output
  int Status = -1;      // exit status, when it exited
  int Signal = 0;       // the signal that ended it, or 0
  bool TimedOut = false;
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
