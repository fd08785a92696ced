// The fallback: a square of arbitrary letters solved cell by cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "autosolve/autosolve_parts.h"

namespace voredira::autosolve {
namespace {

std::string FixtureLetters(const char* Name) {
  std::ifstream In(std::string(VOREDIRA_AUTOSOLVE_FIXTURES) + "/" + Name, std::ios::binary);
  std::ostringstream Bytes;
  Bytes << In.rdbuf();
  std::string Letters;
  for (char C : Bytes.str()) {
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    if (C >= 'a' && C <= 'z') Letters += C;
  }
  return Letters;
}

// 64 cells holding every letter at least once, the rest drawn at random.
std::array<char, 64> RandomSquare(Random& R) {
  std::array<int, 64> Order;
  for (int I = 0; I < 64; ++I) Order[I] = I;
  for (int I = 63; I > 0; --I)
    std::swap(Order[I], Order[R.Below(static_cast<std::uint32_t>(I + 1))]);
  std::array<char, 64> Square;
  for (int I = 0; I < 64; ++I)
    Square[Order[I]] = static_cast<char>('a' + (I < 26 ? I : static_cast<int>(R.Below(26))));
  return Square;
}

// Each letter of Text through one of its cells of Square, drawn from R.
std::vector<std::uint8_t> Encipher(const std::string& Text, const std::array<char, 64>& Square,
                                   Random& R) {
  std::vector<std::uint8_t> Cells;
  for (char L : Text) {
    std::vector<std::uint8_t> Choices;
    for (int Cell = 0; Cell < 64; ++Cell)
      if (Square[Cell] == L) Choices.push_back(static_cast<std::uint8_t>(Cell));
    Cells.push_back(Choices[R.Below(static_cast<std::uint32_t>(Choices.size()))]);
  }
  return Cells;
}

// The fixture's first 298 letters (up to "forty", a word end) on a random
// square drawn from Seed, the tip "lighthouse" placed where it stands.
struct FixturePuzzle {
  std::string Text;
  std::array<char, 64> Square{};
  std::vector<std::uint8_t> Cells;
  CellLetters Fixed{};
  CellLetters True{};  // every used cell's letter
  bool TipFits = false;
};
FixturePuzzle MakeFixturePuzzle(std::uint64_t Seed) {
  FixturePuzzle P;
  P.Text = FixtureLetters("english.txt").substr(0, 298);
  Random R(Seed);
  P.Square = RandomSquare(R);
  P.Cells = Encipher(P.Text, P.Square, R);
  P.TipFits = P.Text.size() == 298 &&
              FixTipCells(P.Cells, TipLetters("lighthouse"),
                          static_cast<std::int32_t>(P.Text.find("lighthouse")), P.Fixed);
  P.True.fill(-1);
  for (std::uint8_t Cell : P.Cells) P.True[Cell] = static_cast<Letter>(P.Square[Cell] - 'a');
  return P;
}
// The plaintext a search's square gives the cells.
std::string ReadOut(const SearchResult& Found, std::span<const std::uint8_t> Cells) {
  std::string Got;
  for (std::uint8_t Cell : Cells) Got += Found.Square[Cell];
  return Got;
}

TEST(AutosolveCellSearch, ARandomLetterSquareOfThreeHundredLettersIsSolvedToTheScoresBest) {
  const FixturePuzzle P = MakeFixturePuzzle(5);
  ASSERT_TRUE(P.TipFits);
  const std::string& Text = P.Text;
  const std::vector<std::uint8_t>& Cells = P.Cells;
  constexpr double WordWeight = 0.5;
  const SearchResult Found = SearchCells(Cells, P.Fixed, nullptr, 4, 400, 1, 1e300, WordWeight);
  ASSERT_TRUE(Found.Feasible);
  // The search must reach a reading the score likes at least as well as the
  // true one; the true square, every used cell held, gives that score. Where
  // the two differ, it is by a letter the model hears as well as the true one
  // ("prize" for "price").
  const SearchResult Truth = SearchCells(Cells, P.True, nullptr, 1, 0, 1, 1e300);
  auto Whole = [&](const SearchResult& R) {
    return R.Total + WordWeight * R.Words + CellChoiceWeight * R.Choices;
  };
  EXPECT_GE(Whole(Found), Whole(Truth) - 1e-6);
  const std::string Got = ReadOut(Found, Cells);
  std::size_t Wrong = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) Wrong += Got[I] != Text[I];
  EXPECT_LE(Wrong, 2u) << Got;
  // Cells the text never uses stay undetermined.
  for (int Cell = 0; Cell < 64; ++Cell) {
    if (std::find(Cells.begin(), Cells.end(), Cell) == Cells.end()) {
      EXPECT_EQ(Found.Square[Cell], '.');
    }
  }
}

// Two wrong cells of one word, each read with its other uses: the single and
// paired changes leave "willabe" for "village" on this square (its "v" and
// "g" cells), and only a change of both toward the listed word mends it.
TEST(AutosolveCellSearch, TwoWrongCellsOfAWordAreMendedTowardTheWord) {
  const FixturePuzzle P = MakeFixturePuzzle(54);
  ASSERT_TRUE(P.TipFits);
  const SearchResult Found = SearchCells(P.Cells, P.Fixed, nullptr, 2, 200, 1, 1e300, 1.0);
  EXPECT_EQ(ReadOut(Found, P.Cells), P.Text);
}

// A cell the text uses once, at its start, is decided by the letters there:
// read on what follows alone, it would rather hold a letter that no other
// cell has ("jheoldlighthouse"), since every other "t" then has one cell fewer
// to come from.
TEST(AutosolveCellSearch, ALoneCellAtTheStartTakesTheLetterTheTextReadsThere) {
  const std::string Letters = FixtureLetters("english.txt");
  for (const char* Start : {"theoldlighthouse", "thevillageheld", "thetables", "thepriceoffish"}) {
    const std::size_t From = Letters.find(Start);
    ASSERT_NE(From, std::string::npos) << Start;
    const std::string Text = Letters.substr(From, 220);
    ASSERT_EQ(Text.size(), 220u) << Start;
    // Cell 0 is the first letter's alone; the text's other "t"s alternate
    // between cells 1 and 2, and every other letter has a cell of its own.
    std::vector<std::uint8_t> Cells;
    CellLetters Fixed;
    Fixed.fill(-1);
    std::array<int, 26> CellOf{};
    CellOf.fill(-1);
    int NextCell = 3, Others = 0;
    for (std::size_t I = 0; I < Text.size(); ++I) {
      const auto L = static_cast<Letter>(Text[I] - 'a');
      int Cell = 0;
      if (I > 0 && Text[I] == Text[0]) {
        Cell = 1 + Others++ % 2;
      } else if (I > 0) {
        if (CellOf[L] < 0) CellOf[L] = NextCell++;
        Cell = CellOf[L];
      }
      if (Cell > 0) Fixed[Cell] = L;
      Cells.push_back(static_cast<std::uint8_t>(Cell));
    }
    ASSERT_GE(Others, 8) << Start;
    const SearchResult Found = SearchCells(Cells, Fixed, nullptr, 1, 20, 1, 1e300, 1.0);
    ASSERT_TRUE(Found.Feasible);
    EXPECT_EQ(Found.Square[0], Text[0]) << Start;
  }
}

// On this square "knew" has a "k" cell used there alone, beside another used
// four times, while the text's 19 "o"s come from three cells. Read as words,
// "really one who" beats "really knew who"; the climb, started on the true
// reading, keeps the "k" only when the ciphertext's own odds, a fourth "o"
// cell thinning every "o", weigh as much as the two readings of the text.
TEST(AutosolveCellSearch, ACommonerWordDoesNotTakeACellFromALetterItsOwnCellsCarry) {
  const FixturePuzzle P = MakeFixturePuzzle(70);
  ASSERT_TRUE(P.TipFits);
  const SearchResult Found = SearchCells(P.Cells, P.Fixed, &P.True, 1, 0, 1, 1e300, 1.0);
  EXPECT_EQ(ReadOut(Found, P.Cells), P.Text);
}

// A fixture of Letters letters under the random square of Seed, each letter
// through a cell drawn from the same draw: the climb from the true letters,
// which the text's own words and letters settle, must keep them all.
void ExpectTheTrueReadingKept(const char* Fixture, std::size_t Letters, std::uint64_t Seed) {
  const std::string Text = FixtureLetters(Fixture);
  ASSERT_EQ(Text.size(), Letters);
  Random R(Seed);
  const std::array<char, 64> Square = RandomSquare(R);
  const std::vector<std::uint8_t> Cells = Encipher(Text, Square, R);
  CellLetters None, True;
  None.fill(-1);
  True.fill(-1);
  for (std::uint8_t Cell : Cells) True[Cell] = static_cast<Letter>(Square[Cell] - 'a');
  const SearchResult Found = SearchCells(Cells, None, &True, 1, 0, 1, 1e300, 1.0);
  EXPECT_EQ(ReadOut(Found, Cells), Text);
}

// A text's own words settle the cells it uses once or twice: on this square
// the climb from the true reading makes "ask any fee" "as many fee", the
// general counts preferring "as many"; the text reads "any" six times more.
TEST(AutosolveCellSearch, ARareCellReadsAWordTheTextUsesElsewhere) {
  ExpectTheTrueReadingKept("own-words.txt", 239, 106);
}

// The text's first "baker" read as "maker", its "b" on a cell used there
// alone: "maker" is the commoner word, but the text has "the baker" once
// more, and no "make".
TEST(AutosolveCellSearch, ARareCellReadsLettersTheTextHasElsewhere) {
  ExpectTheTrueReadingKept("own-letters.txt", 258, 12);
}

// The last "copy" read as "comp", its "p" and "y" each on a cell used there
// alone: no change of one of them alone mends it, and the text has "copy"
// twice more.
TEST(AutosolveCellSearch, TwoRareCellsOfAWordReadTheWordTheTextHasElsewhere) {
  ExpectTheTrueReadingKept("own-pair.txt", 184, 4);
}

TEST(AutosolveCellSearch, FixedCellsKeepTheirLetters) {
  const std::vector<std::uint8_t> Cells = {0, 1, 2, 3, 0, 1, 2, 3, 4, 5};
  CellLetters Fixed;
  Fixed.fill(-1);
  Fixed[0] = 'q' - 'a';
  Fixed[5] = 'z' - 'a';
  const SearchResult Found = SearchCells(Cells, Fixed, nullptr, 2, 20, 3, 1e300);
  EXPECT_EQ(Found.Square[0], 'q');
  EXPECT_EQ(Found.Square[5], 'z');
  EXPECT_EQ(Found.Square[6], '.');
}

}  // namespace
}  // namespace voredira::autosolve
