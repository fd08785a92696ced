// The square view: tip line, heading, eight row lines beside the digram counts,
// and the closing empty line.
#include "views/square_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/puzzle.h"
#include "model/solver_state.h"
#include "support/bytes.h"

namespace voredira {
namespace {

using voredira::testing::CaptureOutput;
using voredira::testing::SameBytes;

void SetCell(int Row, int Column, char C) { State.Square[8 * (Row - 1) + Column - 1] = C; }
void SetCount(int Row, int Column, int Count) {
  State.DigramTally[8 * (Row - 1) + Column - 1] = Count;
}

// The worked example: tip HOUSE, puzzle7.txt, five letters placed. Row 4's
// counts are those of the example; the other rows carry varied counts (one of
// two digits) so that a swapped row or column shows.
void SetUpHouse() {
  ResetState();
  State.FileName = "puzzle7.txt";
  State.Tip = "HOUSE";
  State.TipLength = 5;
  std::fill(State.Square.begin(), State.Square.end(), '.');
  SetCell(1, 1, 'h');
  SetCell(2, 7, 'u');
  SetCell(3, 5, 'e');
  SetCell(4, 3, 'o');
  SetCell(6, 2, 's');
  const int Counts[8][8] = {
      {2, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1, 0},  {0, 0, 0, 0, 3, 0, 0, 0},
      {0, 0, 3, 0, 0, 0, 0, 1}, {0, 12, 0, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 4, 9},
  };
  for (int R = 1; R <= 8; ++R)
    for (int C = 1; C <= 8; ++C) SetCount(R, C, Counts[R - 1][C - 1]);
}

// Columns: row number at 1 and 30, cell c at 3c + 2, count c ending at 4c + 32.
const std::vector<std::string> kHouseLines = {
    "   Tip length =  5, Tip = HOUSE",
    "    1  2  3  4  5  6  7  8         1   2   3   4   5   6   7   8",
    "1   h  .  .  .  .  .  .  .   1     2   0   1   0   0   0   0   0  ",
    "2   .  .  .  .  .  .  u  .   2     0   0   0   0   0   0   1   0  ",
    "3   .  .  .  .  e  .  .  .   3     0   0   0   0   3   0   0   0  ",
    "4   .  .  o  .  .  .  .  .   4     0   0   3   0   0   0   0   1   PUZZLE7.TXT",
    "5   .  .  .  .  .  .  .  .   5     0  12   0   0   0   0   0   0  ",
    "6   .  s  .  .  .  .  .  .   6     0   2   0   0   0   0   0   0  ",
    "7   .  .  .  .  .  .  .  .   7     0   0   0   0   0   0   0   0  ",
    "8   .  .  .  .  .  .  .  .   8     1   0   0   0   0   0   4   9  ",
    "",
};

std::string JoinLines(const std::vector<std::string>& Lines) {
  std::string Joined;
  for (const std::string& Line : Lines) Joined += Line + "\r\n";
  return Joined;
}

TEST(SquareViewTest, WorkedExampleHasItsColumns) {
  // Guards the expected lines themselves against a slip in writing them.
  ASSERT_EQ(kHouseLines[0].size(), 31u);
  ASSERT_EQ(kHouseLines[1].size(), 64u);
  ASSERT_EQ(kHouseLines[5].size(), 78u);
  for (int R = 1; R <= 8; ++R) {
    const std::string& Line = kHouseLines[R + 1];
    if (R != 4) {
      ASSERT_EQ(Line.size(), 66u) << "row " << R;
    }
    ASSERT_EQ(Line[0], '0' + R);
    ASSERT_EQ(Line[29], '0' + R);
  }
  ASSERT_EQ(kHouseLines[5][10], 'o');
  ASSERT_EQ(kHouseLines[5][43], '3');
  ASSERT_EQ(kHouseLines[5][63], '1');
  ASSERT_EQ(kHouseLines[5].substr(66), " PUZZLE7.TXT");

  SetUpHouse();
  const std::string Output = CaptureOutput(ShowSquare);
  EXPECT_TRUE(SameBytes(Output, JoinLines(kHouseLines)));
  // Line by line as well, so that a failure names the line.
  std::vector<std::string> Lines;
  for (std::size_t From = 0; From < Output.size();) {
    const std::size_t End = Output.find("\r\n", From);
    if (End == std::string::npos) break;
    Lines.push_back(Output.substr(From, End - From));
    From = End + 2;
  }
  ASSERT_EQ(Lines.size(), kHouseLines.size());
  for (std::size_t I = 0; I < Lines.size(); ++I)
    EXPECT_TRUE(SameBytes(Lines[I], kHouseLines[I])) << "line " << I + 1;
  EXPECT_EQ(State.FileName, "puzzle7.txt") << "the view upper-cases a copy only";
}

struct VariantCase {
  const char* Name;
  std::function<void()> Change;                       // applied after SetUpHouse
  std::vector<std::pair<int, std::string>> Replaced;  // line number (from 1), new text
};

TEST(SquareViewTest, VariantsOfTheWorkedExample) {
  const std::string LongTip =
      "TheQuickBrownFoxJumpsOverTheLazyDog0123456789theQuickBrownFoxJumpsOverTheLazyDog"
      "-punctuation_and.more.letters.to.pass.one.hundred";
  ASSERT_GE(LongTip.size(), 100u);
  const std::string Row4 = "4   .  .  o  .  .  .  .  .   4     0   0   3   0   0   0   0   1  ";

  const VariantCase Cases[] = {
      {"empty tip",
       [] {
         State.Tip = "";
         State.TipLength = 0;
       },
       {{1, "   Tip length =  0, Tip = "}}},
      {"tip of ten letters keeps its case",
       [] {
         State.Tip = "MiSsIsSiPp";
         State.TipLength = 10;
       },
       {{1, "   Tip length = 10, Tip = MiSsIsSiPp"}}},
      {"tip of more than 100 letters",
       [&] {
         State.Tip = LongTip;
         State.TipLength = static_cast<std::int32_t>(LongTip.size());
       },
       {{1, "   Tip length = " + std::to_string(LongTip.size()) + ", Tip = " + LongTip}}},
      {"empty FileName", [] { State.FileName = ""; }, {{6, Row4 + " "}}},
      {"FileName with directory, digits, punctuation and a non-ASCII byte",
       [] { State.FileName = "dir/Sub\\n\xe4me_2-x.txt"; },
       {{6, Row4 + " DIR/SUB\\N\xe4ME_2-X.TXT"}}},
      {"counts of 100 and more widen their row only",
       [] {
         SetCount(2, 3, 100);
         SetCount(4, 8, 12345);
       },
       {{4, "2   .  .  .  .  .  .  u  .   2     0   0  100   0   0   0   1   0  "},
        {6, "4   .  .  o  .  .  .  .  .   4     0   0   3   0   0   0   0  12345   PUZZLE7.TXT"}}},
      {"cells print whatever they hold",
       [] {
         SetCell(7, 4, 'R');
         SetCell(8, 8, '\'');
       },
       {{9, "7   .  .  .  R  .  .  .  .   7     0   0   0   0   0   0   0   0  "},
        {10, "8   .  .  .  .  .  .  .  '   8     1   0   0   0   0   0   4   9  "}}},
  };
  for (const VariantCase& Case : Cases) {
    SetUpHouse();
    Case.Change();
    std::vector<std::string> Expected = kHouseLines;
    for (const auto& [Line, Text] : Case.Replaced) Expected[Line - 1] = Text;
    EXPECT_TRUE(SameBytes(CaptureOutput(ShowSquare), JoinLines(Expected))) << Case.Name;
  }
}

}  // namespace
}  // namespace voredira
