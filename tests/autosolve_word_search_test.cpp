// The row-word search recovers a word square from the tip's cells.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "autosolve/autosolve.h"
#include "autosolve/autosolve_parts.h"
#include "support/autosolve_puzzle.h"

namespace voredira::autosolve {
namespace {

using voredira::testing::AutosolveFixture;

const char* const* const Rows = voredira::testing::kSquareRows;
const char* const Plain = voredira::testing::kSquarePlain;

std::vector<std::uint8_t> Encipher(const std::string& Text, std::uint64_t Seed) {
  Random R(Seed);
  std::vector<std::uint8_t> Cells;
  for (char L : Text) {
    std::vector<std::uint8_t> Choices;
    for (int Cell = 0; Cell < 64; ++Cell)
      if (Rows[Cell / 8][Cell % 8] == L) Choices.push_back(static_cast<std::uint8_t>(Cell));
    EXPECT_FALSE(Choices.empty()) << L;
    if (Choices.empty()) return {};
    Cells.push_back(Choices[R.Below(static_cast<std::uint32_t>(Choices.size()))]);
  }
  return Cells;
}

TEST(AutosolveWordSearch, TheTipAtItsPlaceLeadsToTheSquare) {
  const Dictionary Words = BuildDictionary(AutosolveFixture("words.txt"));
  ASSERT_GT(Words.Words.size(), 50u);
  const std::string Text = Plain;
  for (std::uint64_t Seed : {1u, 2u, 3u}) {
    const std::vector<std::uint8_t> Cells = Encipher(Text, Seed);
    ASSERT_EQ(Cells.size(), Text.size());
    CellLetters Fixed;
    const auto At = static_cast<std::int32_t>(Text.find("message"));
    ASSERT_TRUE(FixTipCells(Cells, TipLetters("message"), At, Fixed));
    const SearchResult Found = SearchRowWords(Cells, Fixed, Words, SearchEffort{}, Seed, 1e300);
    ASSERT_TRUE(Found.Feasible);
    std::string Got;
    for (std::uint8_t Cell : Cells) Got += Found.Square[Cell];
    EXPECT_EQ(Got, Text) << "seed " << Seed;
    EXPECT_EQ(Found.Quadgrams, static_cast<std::int32_t>(Text.size()) - 3);
  }
}

TEST(AutosolveWordSearch, NoWordFittingARowMakesThePlacementInfeasible) {
  const Dictionary Words = BuildDictionary(AutosolveFixture("words.txt"));
  const std::vector<std::uint8_t> Cells = Encipher(Plain, 1);
  CellLetters Fixed;
  Fixed.fill(-1);
  // No word of the list has a q in it.
  Fixed[Cells[0]] = 'q' - 'a';
  EXPECT_FALSE(SearchRowWords(Cells, Fixed, Words, SearchEffort{}, 1, 1e300).Feasible);
  EXPECT_FALSE(SearchRowWords(Cells, Fixed, Dictionary{}, SearchEffort{}, 1, 1e300).Feasible);
}

}  // namespace
}  // namespace voredira::autosolve
