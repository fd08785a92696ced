// Loading a puzzle in-process: the state it sets up from the ciphertext, the
// state it leaves when it rejects the file, and DecipherAll.
#include "solver/puzzle_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "solver/solver_state.h"
#include "support/bytes.h"
#include "support/process.h"
#include "textio/text_stream.h"

namespace voredira {
namespace {

using testing::MakeTempDir;
using testing::SameBytes;
using testing::WriteFileBytes;

// Runs LoadPuzzle on a puzzle file holding Content, answering the file-name
// prompt with its absolute path. Returns the exit status when loading ended
// the program, or -1 when it returned.
int Load(const std::string& Content, std::string& Output) {
  const std::string Path = MakeTempDir() + "/p.txt";
  WriteFileBytes(Path, Content);
  State = SolverState{};
  Output.clear();
  BindStandardStreamsToMemory(Path + "\n", &Output);
  int Status = -1;
  try {
    LoadPuzzle();
  } catch (const ProgramEnd& End) {
    Status = End.Status;
  }
  SkipRestOfLine(StdIn());  // writes out what is held back
  DiscardStream(State.PuzzleFile);
  DiscardStream(State.SolutionFile);
  return Status;
}

TEST(PuzzleLoaderTest, TalliesTheDigramsAndLaysOutTheRows) {
  struct Row {
    const char* Name;
    std::string Cipher;
    std::int32_t FullRows, LastRowLength;
  };
  auto Repeat = [](int Digrams) {
    std::string Text;
    for (int K = 0; K < Digrams; ++K) Text += "12";
    return Text;
  };
  const Row Rows[] = {
      {"no digram", "", 0, 0},         {"24 digrams", Repeat(24), 0, 24},
      {"25 digrams", Repeat(25), 1, 0}, {"51 digrams", Repeat(51), 2, 1},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    std::string Output;
    ASSERT_EQ(Load(R.Cipher + "\nTIP\n", Output), -1) << Output;
    EXPECT_EQ(State.DigramCount, static_cast<std::int32_t>(R.Cipher.size() / 2));
    EXPECT_EQ(State.FullRows, R.FullRows);
    EXPECT_EQ(State.LastRowLength, R.LastRowLength);
    EXPECT_EQ(State.PlainText, std::string(R.Cipher.size() / 2, '.'));
    EXPECT_EQ(State.Square, [] {
      SquareGrid Dots;
      Dots.fill('.');
      return Dots;
    }());
    EXPECT_EQ(State.Tip, "TIP");
    EXPECT_EQ(State.TipLength, 3);
  }

  // 11 12 11 21 88: two of 11, one each of 12, 21 and 88.
  std::string Output;
  ASSERT_EQ(Load("1112112188\n\n", Output), -1);
  TallyGrid Expected{};
  Expected[0] = 2;
  Expected[1] = 1;
  Expected[8] = 1;
  Expected[63] = 1;
  EXPECT_EQ(State.DigramTally, Expected);
  EXPECT_EQ(State.TipLength, 0);
}

TEST(PuzzleLoaderTest, RejectedFilesLeaveTheStateOfAFailedLoad) {
  struct Row {
    const char* Name;
    std::string Content;
    std::string TitleLineEnd;
  };
  const Row Rows[] = {
      {"odd length", "123\nTIP\n", "Bad input file length\r\n"},
      {"a blank after 24 digits", std::string(24, '1') + " \n", "Bad input file length\r\n"},
      {"a 9 in digram 2", "1219\n", "Bad input file character at position 4\r\n"},
      {"two trailing blanks", "1234  \n", "Bad input file character at position 5\r\n"},
      {"a 0 first", "0111\n", "Bad input file character at position 1\r\n"},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    std::string Output;
    // The solution file of a failed load goes to the working directory's
    // copy of the name, which is absolute here: beside the puzzle.
    EXPECT_EQ(Load(R.Content, Output), 0);
    const std::string Title = "      VOREDIRA  " + R.TitleLineEnd;
    const std::size_t At = Output.find("      VOREDIRA");
    ASSERT_NE(At, std::string::npos) << testing::Escaped(Output);
    EXPECT_TRUE(SameBytes(Output.substr(At, Title.size()), Title));
    EXPECT_EQ(State.DigramCount, 0);
    EXPECT_EQ(State.PlainText, "");
    EXPECT_EQ(State.Square, SquareGrid{});
  }
}

TEST(PuzzleLoaderTest, DecipherAllReadsEveryDigramThroughItsCell) {
  std::string Output;
  // Rome's four digrams 11 12 21 34, then 11 and 34 again and 55, unknown.
  ASSERT_EQ(Load("11122134113455\nRome\n", Output), -1);
  State.Square[CellIndex('1', '1')] = 'r';
  State.Square[CellIndex('1', '2')] = 'O';  // a capital is read in lower case
  State.Square[CellIndex('2', '1')] = 'm';
  State.Square[CellIndex('3', '4')] = 'e';
  DecipherAll();
  EXPECT_EQ(State.PlainText, "romere.");
  EXPECT_EQ(State.Square[CellIndex('1', '2')], 'O') << "the square itself is not changed";

  State.Square[CellIndex('1', '1')] = '.';
  DecipherAll();
  EXPECT_EQ(State.PlainText, ".ome.e.");
}

}  // namespace
}  // namespace voredira
