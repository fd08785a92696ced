// The whole dialogue run in-process through RunProgram: its ends unwind to
// the caller with their status, and every run starts from a fresh state.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <string>

#include "dialogue/dialogue.h"
#include "model/solver_state.h"
#include "support/bytes.h"
#include "support/process.h"
#include "support/screen.h"
#include "textio/text_stream.h"

namespace voredira {
namespace {

using testing::MakeTempDir;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

int RunInMemory(const std::string& Input, std::string& Output, const std::string* Name = nullptr) {
  Output.clear();
  BindStandardStreamsToMemory(Input, &Output);
  return RunProgram(Name);
}

TEST(ProgramTest, RunsTwiceInOneProcessFromAFreshState) {
  const std::string Dir = MakeTempDir();
  WriteFileBytes(Dir + "/rome.txt", "111221344556\nRome\n");
  const std::string Name = Dir + "/rome.txt";
  std::string First, Second;
  // A letter stored in the first run must not be in the second.
  EXPECT_EQ(RunInMemory(Name + "\n1\n55\nx\n-1\n", First), 0);
  EXPECT_NE(ReadFileBytes(Dir + "/romesol.txt").find('x'), std::string::npos);
  EXPECT_EQ(RunInMemory(Name + "\n1\n-1\n", Second), 0);
  EXPECT_EQ(ReadFileBytes(Dir + "/romesol.txt"),
            "rome..\r\n\r\nr o . . . . . . \r\nm . . . . . . . \r\n. . . e . . . . \r\n"
            ". . . . . . . . \r\n. . . . . . . . \r\n. . . . . . . . \r\n. . . . . . . . \r\n"
            ". . . . . . . . \r\n");
  EXPECT_EQ(State.UndoStack.Count, 0);
  EXPECT_TRUE(Second.ends_with(" Press <Enter>: "));
}

TEST(ProgramTest, EndsUnwindWithTheirStatus) {
  struct Row {
    const char* Name;
    std::string Input;
    int Status;
    bool FatalReport;
  };
  const std::string Dir = MakeTempDir();
  WriteFileBytes(Dir + "/p.txt", "1112\nab\n");
  WriteFileBytes(Dir + "/q.txt", "1112\nab\n");
  // A directory where the solution file of q.txt would go.
  ASSERT_EQ(mkdir((Dir + "/qsol.txt").c_str(), 0755), 0);
  const Row Rows[] = {
      {"quit at the file-name prompt", "-1\n", 0, false},
      {"no input at all", "", 0, false},
      {"a tip position that is no number, then a quit", Dir + "/p.txt\n7x\n-1\n", 0, false},
      {"a puzzle in a missing directory", Dir + "/none/p.txt\n", 1, false},
      {"a solution file that cannot be created", Dir + "/q.txt\n-1\n", 5, true},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    std::string Output;
    EXPECT_EQ(RunInMemory(R.Input, Output), R.Status);
    EXPECT_EQ(Output.find("Runtime error ") != std::string::npos, R.FatalReport)
        << testing::Escaped(Output);
  }
}

// A signal that came before the run began ends it at its first read, as one
// a moment later would: before the tip is placed, with no file written.
TEST(ProgramTest, ASignalBeforeTheRunEndsIt) {
  const std::string Dir = MakeTempDir();
  WriteFileBytes(Dir + "/rome.txt", "111221344556\nRome\n");
  const std::string Name = Dir + "/rome.txt";
  std::string Output;
  PendingSignal = SIGTERM;
  EXPECT_EQ(RunInMemory("1\n55\nx\n-1\n", Output, &Name), 128 + SIGTERM);
  EXPECT_EQ(PendingSignal, 0);
  struct stat Saved;
  EXPECT_NE(stat((Dir + "/romesol.txt").c_str(), &Saved), 0);
}

// A name given to RunProgram answers the file-name prompt, which is then not
// written; "-1" as that name ends at once.
TEST(ProgramTest, AGivenNameSkipsTheFilePrompt) {
  const std::string Dir = MakeTempDir();
  WriteFileBytes(Dir + "/rome.txt", "111221344556\nRome\n");
  const std::string Name = Dir + "/rome.txt";
  std::string Typed, Given;
  EXPECT_EQ(RunInMemory(Name + "\n1\n55\nx\n-1\n", Typed), 0);
  const std::string TypedSolution = ReadFileBytes(Dir + "/romesol.txt");
  EXPECT_EQ(RunInMemory("1\n55\nx\n-1\n", Given, &Name), 0);
  EXPECT_EQ(std::string(testing::kFilePrompt) + Given, Typed);
  EXPECT_EQ(ReadFileBytes(Dir + "/romesol.txt"), TypedSolution);

  const std::string Quit = "-1";
  std::string Output;
  EXPECT_EQ(RunInMemory(Name + "\n1\n-1\n", Output, &Quit), 0);
  EXPECT_EQ(Output, "");
}

}  // namespace
}  // namespace voredira
