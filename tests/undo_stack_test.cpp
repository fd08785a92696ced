// The undo stack: the generic bounded stack of square copies, and the push
// and pop of the solving loop with their messages and flags.
#include "model/undo_stack.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/puzzle.h"
#include "model/solver_state.h"
#include "support/bytes.h"
#include "support/process.h"
#include "textio/text_stream.h"

namespace voredira {
namespace {

using voredira::testing::FileExists;
using voredira::testing::ReadFileBytes;
using voredira::testing::SameBytes;

const std::string kEmptyPop =
    "ERROR: Attempt to pop an entry from an empty stack\r\n"
    "No more undos possible\r\n"
    "\a";

// Standard output bound to memory; Flushed() hands over what was written.
class UndoStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    std::fill(State.Square.begin(), State.Square.end(), '.');
    Output.clear();
    BindStandardStreamsToMemory(Input, &Output);
  }
  std::string Flushed() {
    SkipRestOfLine(StdIn());
    return Output;
  }
  static void SetCell(int Row, int Column, char C) { State.Square[8 * (Row - 1) + Column - 1] = C; }
  static SquareGrid Filled(char C) {
    SquareGrid Grid;
    Grid.fill(C);
    return Grid;
  }

  std::string Input;
  static inline std::string Output;
};

TEST_F(UndoStackTest, GenericStackIsLastInFirstOut) {
  static SquareStack Stack;  // a stack record of its own, not UndoStack
  Stack = SquareStack{};
  StackPush(Filled('a'), Stack);
  StackPush(Filled('b'), Stack);
  StackPush(Filled('c'), Stack);
  EXPECT_EQ(Stack.Count, 3);
  SquareGrid Entry = Filled('?');
  StackPop(Entry, Stack);
  EXPECT_EQ(Entry, Filled('c'));
  StackPop(Entry, Stack);
  EXPECT_EQ(Entry, Filled('b'));
  StackPush(Filled('d'), Stack);
  StackPop(Entry, Stack);
  EXPECT_EQ(Entry, Filled('d'));
  StackPop(Entry, Stack);
  EXPECT_EQ(Entry, Filled('a'));
  EXPECT_EQ(Stack.Count, 0);
  EXPECT_EQ(Flushed(), "") << "successful pushes and pops are silent";
  EXPECT_FALSE(State.StackEmpty);
  EXPECT_FALSE(State.StackFull);

  Entry = Filled('?');
  StackPop(Entry, Stack);
  EXPECT_EQ(Flushed(), "ERROR: Attempt to pop an entry from an empty stack\r\n");
  EXPECT_EQ(Entry, Filled('?')) << "a failed pop leaves the entry alone";
  EXPECT_EQ(Stack.Count, 0);
  EXPECT_TRUE(State.StackEmpty);
  EXPECT_EQ(State.UndoStack.Count, 0) << "the generic operations touch only their own stack";

  StackPush(Filled('e'), Stack);
  EXPECT_TRUE(State.StackEmpty) << "the generic push never clears a flag";
}

TEST_F(UndoStackTest, GenericStackHoldsTwoHundred) {
  static SquareStack Stack;
  Stack = SquareStack{};
  for (int I = 1; I <= 200; ++I) {
    SquareGrid Entry = Filled('.');
    Entry[0] = static_cast<char>(I);
    StackPush(Entry, Stack);
  }
  EXPECT_EQ(Stack.Count, 200);
  EXPECT_EQ(Flushed(), "");
  EXPECT_FALSE(State.StackFull);

  StackPush(Filled('x'), Stack);
  EXPECT_EQ(Flushed(), "ERROR: Attempt to push an entry onto a full stack\r\n");
  EXPECT_TRUE(State.StackFull);
  EXPECT_EQ(Stack.Count, 200);
  SquareGrid Top = Filled('?');
  StackPop(Top, Stack);
  EXPECT_EQ(static_cast<unsigned char>(Top[0]), 200u) << "the full push changed the top";
  EXPECT_TRUE(State.StackFull) << "the generic pop never clears a flag";
  for (int I = 199; I >= 1; --I) {
    StackPop(Top, Stack);
    ASSERT_EQ(static_cast<unsigned char>(Top[0]), static_cast<unsigned>(I));
  }
  EXPECT_EQ(Stack.Count, 0);
}

TEST_F(UndoStackTest, UndoOnAnEmptyStackRingsTheBell) {
  SetCell(3, 4, 'r');  // the tip's letters, placed without a push
  const SquareGrid Placed = State.Square;
  PopSquare();
  EXPECT_TRUE(SameBytes(Flushed(), kEmptyPop));
  EXPECT_EQ(State.Square, Placed);
  EXPECT_TRUE(State.StackEmpty);

  // A second undo straight after fails the same way; an assignment in
  // between makes the next one succeed, silently.
  PopSquare();
  EXPECT_TRUE(SameBytes(Flushed(), kEmptyPop + kEmptyPop));
  EXPECT_EQ(State.Square, Placed);
  PushSquare();
  EXPECT_FALSE(State.StackEmpty) << "a successful push clears StackEmpty";
  SetCell(5, 5, 'e');
  PopSquare();
  EXPECT_EQ(State.Square, Placed);
  EXPECT_FALSE(State.StackEmpty);
  EXPECT_TRUE(SameBytes(Flushed(), kEmptyPop + kEmptyPop));
}

TEST_F(UndoStackTest, UndosWalkBackToTheTipPlacement) {
  SetCell(1, 1, 'h');
  SetCell(4, 3, 'o');
  const SquareGrid Placed = State.Square;
  PushSquare();
  SetCell(2, 7, 'u');
  const SquareGrid First = State.Square;
  PushSquare();
  SetCell(1, 1, 'x');  // overwrites a letter; the undo brings the old one back
  SetCell(8, 8, 's');
  EXPECT_EQ(State.UndoStack.Count, 2);

  PopSquare();
  EXPECT_EQ(State.Square, First);
  PopSquare();
  EXPECT_EQ(State.Square, Placed);
  EXPECT_EQ(Flushed(), "");
  PopSquare();
  EXPECT_EQ(State.Square, Placed);
  EXPECT_TRUE(SameBytes(Flushed(), kEmptyPop));
  EXPECT_EQ(State.UndoStack.Count, 0);
}

TEST_F(UndoStackTest, FlagRules) {
  // StackFull is set here by hand just before the pop: a push that finds it
  // set would end the run.
  struct Row {
    const char* Name;
    bool EmptyBeforePush;
    bool PushFirst;  // one PushSquare before the PopSquare
    bool FullBeforePop;
    bool FullAfter, EmptyAfter;
  };
  const Row Rows[] = {
      {"a failed pop sets StackEmpty and leaves StackFull", false, false, true, true, true},
      {"a push clears StackEmpty, a successful pop clears StackFull", true, true, true, false,
       false},
      {"a successful pop sets no flag", false, true, false, false, false},
  };
  for (const Row& R : Rows) {
    SetUp();
    State.StackEmpty = R.EmptyBeforePush;
    if (R.PushFirst) PushSquare();
    State.StackFull = R.FullBeforePop;
    PopSquare();
    EXPECT_EQ(State.StackFull, R.FullAfter) << R.Name;
    EXPECT_EQ(State.StackEmpty, R.EmptyAfter) << R.Name;
  }
}

TEST_F(UndoStackTest, FullStackSaysSoAndLeavesTheFlagForTheCaller) {
  for (int I = 1; I <= 200; ++I) PushSquare();
  // After 200, one undo and one more assignment still go through silently.
  PopSquare();
  SetCell(8, 8, 's');
  PushSquare();
  EXPECT_EQ(State.UndoStack.Count, 200);
  EXPECT_FALSE(State.StackFull);
  EXPECT_EQ(Flushed(), "");

  const SquareGrid Before = State.Square;
  PushSquare();
  EXPECT_TRUE(State.StackFull);
  EXPECT_EQ(State.UndoStack.Count, 200);
  EXPECT_EQ(State.Square, Before);
  EXPECT_TRUE(SameBytes(Flushed(),
                        "ERROR: Attempt to push an entry onto a full stack\r\n"
                        "Exiting program because stack is full!\r\n"));
}

}  // namespace
}  // namespace voredira
