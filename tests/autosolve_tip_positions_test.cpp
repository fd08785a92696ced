// Where the tip may stand: the repeated-digram rule and the ranking.
#include <gtest/gtest.h>

#include <vector>

#include "autosolve/autosolve_parts.h"

namespace voredira::autosolve {
namespace {

struct RankCase {
  const char* Name;
  std::vector<std::uint8_t> Cells;
  const char* Tip;
  std::vector<std::pair<std::int32_t, std::int32_t>> Expected;  // (position, repeats)
};

TEST(AutosolveTipPositions, RanksRepeatsFirstAndDropsContradictions) {
  const std::vector<RankCase> Cases = {
      {"no repeats: text order", {1, 2, 3, 4, 5}, "abc", {{0, 0}, {1, 0}, {2, 0}}},
      {"repeat on equal letters first", {1, 2, 1, 3, 4}, "aba", {{0, 1}, {1, 0}, {2, 0}}},
      {"repeat on different letters impossible", {1, 2, 1, 3, 4}, "abc", {{1, 0}, {2, 0}}},
      {"more repeats first", {7, 7, 7, 6, 5, 5, 5, 9}, "eeex", {{0, 2}, {4, 2}, {1, 1}}},
      {"wildcard matches anything", {1, 2, 1, 3}, "-ba", {{0, 1}, {1, 0}}},
      {"tip as long as the text", {1, 2, 3}, "abc", {{0, 0}}},
      {"tip longer than the text", {1, 2}, "abc", {}},
      {"empty text", {}, "a", {}},
  };
  for (const RankCase& Case : Cases) {
    const std::vector<Letter> Tip = TipLetters(Case.Tip);
    std::vector<std::pair<std::int32_t, std::int32_t>> Got;
    for (const TipPlacement& P : RankTipPositions(Case.Cells, Tip))
      Got.emplace_back(P.Position, P.Repeats);
    EXPECT_EQ(Got, Case.Expected) << Case.Name;
  }
}

TEST(AutosolveTipPositions, FixesTheCellsTheTipCovers) {
  const std::vector<std::uint8_t> Cells = {9, 10, 9, 63, 0};
  CellLetters Fixed;
  ASSERT_TRUE(FixTipCells(Cells, TipLetters("EnE"), 0, Fixed));
  for (int Cell = 0; Cell < 64; ++Cell) {
    const Letter Expected = Cell == 9 ? 'e' - 'a' : Cell == 10 ? 'n' - 'a' : -1;
    EXPECT_EQ(Fixed[Cell], Expected) << Cell;
  }
  EXPECT_TRUE(FixTipCells(Cells, TipLetters("ene"), 1, Fixed)) << "10=e, 9=n, 63=e";
  EXPECT_EQ(Fixed[9], 'n' - 'a');
  EXPECT_FALSE(FixTipCells(Cells, TipLetters("abc"), 0, Fixed)) << "cell 9 both a and c";
  EXPECT_FALSE(FixTipCells(Cells, TipLetters("ab"), 4, Fixed)) << "past the end";
  EXPECT_TRUE(FixTipCells(Cells, TipLetters("a'a"), 0, Fixed)) << "the apostrophe is a wildcard";
}

TEST(AutosolveTipPositions, TipLettersFoldCaseAndMarkOthers) {
  EXPECT_EQ(TipLetters("aZ-é"), (std::vector<Letter>{0, 25, -1, -1, -1}));
}

}  // namespace
}  // namespace voredira::autosolve
