// Reading the cells as words: the readings are runs of words that every row's
// dictionary words allow, and the best one of a plain English text is the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autosolve/autosolve.h"
#include "autosolve/autosolve_parts.h"
#include "support/autosolve_puzzle.h"

namespace voredira::autosolve {
namespace {

using voredira::testing::AutosolveFixture;

const auto Encipher = voredira::testing::EncipherCells;

// Whether some word of Words agrees with every letter the reading gives row R.
bool RowHasWord(const CellLetters& Reading, const Dictionary& Words, int R) {
  for (const auto& Word : Words.Words) {
    bool Agrees = true;
    for (int C = 0; C < 8; ++C)
      Agrees &= Reading[R * 8 + C] < 0 || Word[C] - 'a' == Reading[R * 8 + C];
    if (Agrees) return true;
  }
  return false;
}

TEST(AutosolveWordReading, TheBestReadingOfEnglishIsTheTextAndEveryRowKeepsAWord) {
  const Dictionary Words = BuildDictionary(AutosolveFixture("words.txt"));
  const LetterSets Sets = BuildLetterSets(Words);
  const std::string Whole = voredira::testing::kSquarePlain;
  struct Case {
    const char* Name;
    std::string Text;
    const char* Tip;
  };
  // From a word's middle, the first letters are the end of a word cut off.
  const Case Cases[] = {{"whole text", Whole, "message"},
                        {"cut at both ends", Whole.substr(2, 60), "station"},
                        {"shorter", Whole.substr(10, 40), "station"}};
  for (const Case& C : Cases)
    for (std::uint64_t Seed : {1u, 2u}) {
      SCOPED_TRACE(std::string(C.Name) + ", seed " + std::to_string(Seed));
      const std::vector<std::uint8_t> Cells = Encipher(C.Text, Seed);
      ASSERT_EQ(Cells.size(), C.Text.size());
      CellLetters Fixed;
      ASSERT_TRUE(FixTipCells(Cells, TipLetters(C.Tip),
                              static_cast<std::int32_t>(C.Text.find(C.Tip)), Fixed));
      const std::vector<CellLetters> Read = ReadCellsAsWords(Cells, Fixed, Sets, 200, 4);
      ASSERT_FALSE(Read.empty());
      EXPECT_LE(Read.size(), 4u);
      std::string Got;
      for (std::uint8_t Cell : Cells)
        Got += Read[0][Cell] < 0 ? '.' : static_cast<char>('a' + Read[0][Cell]);
      EXPECT_EQ(Got, C.Text);
      for (const CellLetters& Reading : Read) {
        for (int Cell = 0; Cell < 64; ++Cell)
          if (Fixed[Cell] >= 0) {
            EXPECT_EQ(Reading[Cell], Fixed[Cell]) << "tip cell " << Cell;
          }
        for (int R = 0; R < 8; ++R) EXPECT_TRUE(RowHasWord(Reading, Words, R)) << "row " << R;
      }
      for (std::size_t I = 1; I < Read.size(); ++I) EXPECT_NE(Read[I], Read[0]);
    }
}

TEST(AutosolveWordReading, NothingIsReadWhereNoRowWordFitsOrNothingIsAllowed) {
  const Dictionary Words = BuildDictionary(AutosolveFixture("words.txt"));
  const LetterSets Sets = BuildLetterSets(Words);
  const std::vector<std::uint8_t> Cells = Encipher(voredira::testing::kSquarePlain, 1);
  CellLetters Fixed;
  Fixed.fill(-1);
  EXPECT_FALSE(ReadCellsAsWords(Cells, Fixed, Sets, 50, 2).empty());
  EXPECT_TRUE(ReadCellsAsWords(Cells, Fixed, Sets, 0, 2).empty());
  EXPECT_TRUE(ReadCellsAsWords(Cells, Fixed, Sets, 50, 0).empty());
  EXPECT_TRUE(ReadCellsAsWords({}, Fixed, Sets, 50, 2).empty());
  EXPECT_TRUE(ReadCellsAsWords(Cells, Fixed, BuildLetterSets(Dictionary{}), 50, 2).empty());
  // No word of the list has a q in it.
  Fixed[Cells[0]] = 'q' - 'a';
  EXPECT_TRUE(ReadCellsAsWords(Cells, Fixed, Sets, 50, 2).empty());
}

}  // namespace
}  // namespace voredira::autosolve
