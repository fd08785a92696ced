// A puzzle in the solver state: the set-up from a ciphertext and a tip, the
// state a rejected file leaves (through the dialogue's loading), DecipherAll.
#include "model/puzzle.h"

#include <gtest/gtest.h>

#include <string>

#include "dialogue/dialogue.h"
#include "model/solver_state.h"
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
  ResetState();
  Output.clear();
  BindStandardStreamsToMemory(Path + "\n", &Output);
  int Status = -1;
  try {
    LoadPuzzle(nullptr);
  } catch (const ProgramEnd& End) {
    Status = End.Status;
  }
  SkipRestOfLine(StdIn());  // writes out what is held back
  return Status;
}

TEST(PuzzleTest, SetUpTalliesTheDigramsAndLaysOutTheRows) {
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
      {"no digram", "", 0, 0},
      {"24 digrams", Repeat(24), 0, 24},
      {"25 digrams", Repeat(25), 1, 0},
      {"51 digrams", Repeat(51), 2, 1},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    ResetState();
    SetUpPuzzle(R.Cipher, "TIP");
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
  ResetState();
  SetUpPuzzle("1112112188", "");
  TallyGrid Expected{};
  Expected[0] = 2;
  Expected[1] = 1;
  Expected[8] = 1;
  Expected[63] = 1;
  EXPECT_EQ(State.DigramTally, Expected);
  EXPECT_EQ(State.TipLength, 0);
}

TEST(PuzzleTest, RejectedFilesLeaveTheStateOfAFailedLoad) {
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
    EXPECT_EQ(Load(R.Content, Output), 1);
    const std::string Title = "      VOREDIRA  " + R.TitleLineEnd;
    const std::size_t At = Output.find("      VOREDIRA");
    ASSERT_NE(At, std::string::npos) << testing::Escaped(Output);
    EXPECT_TRUE(SameBytes(Output.substr(At, Title.size()), Title));
    EXPECT_EQ(State.DigramCount, 0);
    EXPECT_EQ(State.PlainText, "");
    EXPECT_EQ(State.Square, SquareGrid{});
  }
}

TEST(PuzzleTest, DecipherAllReadsEveryDigramThroughItsCell) {
  // Rome's four digrams 11 12 21 34, then 11 and 34 again and 55, unknown.
  ResetState();
  SetUpPuzzle("11122134113455", "Rome");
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

TEST(PuzzleTest, TipControlCharactersAreReadAsQuestionMarks) {
  struct Row {
    std::string Line, Tip;
  } const Rows[] = {
      {"ROME", "ROME"},
      {std::string("R\0M\x1b[2J", 7), "R?M?[2J"},
      {"\tTAB\x7f\x80\xff", "?TAB?\x80\xff"},  // 128 and up are not control characters
      {std::string(300, '\x01'), std::string(255, '?')},
  };
  for (const Row& R : Rows) {
    ResetState();
    SetUpPuzzle("1112", R.Line);
    EXPECT_TRUE(SameBytes(State.Tip, R.Tip));
    EXPECT_EQ(State.TipLength, static_cast<std::int32_t>(R.Tip.size()));
  }
}

}  // namespace
}  // namespace voredira
