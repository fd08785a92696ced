// The row-word search recovers a word square from the tip's cells.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "autosolve/autosolve.h"
#include "autosolve/autosolve_parts.h"
#include "support/autosolve_puzzle.h"

namespace voredira::autosolve {
namespace {

using voredira::testing::AutosolveFixture;
using voredira::testing::SystemWords;

const char* const* const Rows = voredira::testing::kSquareRows;
const char* const Plain = voredira::testing::kSquarePlain;

const auto Encipher = voredira::testing::EncipherCells;

// The system's word list, which the benchmark's squares are drawn from; none
// when it is not installed.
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

// Holding the first column: the square found keeps a dictionary word down
// it, over the rows the text uses; with no column word possible at all the
// search goes on without the hold and still finds the square.
TEST(AutosolveWordSearch, AHeldFirstColumnStaysAWordOrIsLetGo) {
  const Dictionary Listed = BuildDictionary(AutosolveFixture("words.txt"));
  std::string RowWords;
  for (int R = 0; R < 8; ++R) RowWords += std::string(Rows[R]) + "\n";
  // The rows' own words only: their first letters spell none of them.
  const Dictionary Own = BuildDictionary(RowWords);
  struct Case {
    const char* Name;
    const Dictionary* Words;
    std::size_t Letters;  // of the text, from its start
    bool Exact;
  };
  const Case Cases[] = {
      {"whole text", &Listed, std::string(Plain).size(), true},
      {"short text", &Listed, 20, false},
      {"forty letters", &Listed, 40, false},
      {"no column word", &Own, std::string(Plain).size(), true},
  };
  for (const Case& C : Cases) {
    const std::string Text = std::string(Plain).substr(0, C.Letters);
    const std::vector<std::uint8_t> Cells = Encipher(Text, 5);
    ASSERT_EQ(Cells.size(), Text.size()) << C.Name;
    const auto At = static_cast<std::int32_t>(Text.find("people"));
    CellLetters Fixed;
    ASSERT_TRUE(FixTipCells(Cells, TipLetters("people"), At, Fixed)) << C.Name;
    SearchEffort Effort;
    Effort.ColumnWord = true;
    Effort.ColumnMoves = 5;
    Effort.WordWeight = 1.0;
    const SearchResult Found = SearchRowWords(Cells, Fixed, *C.Words, Effort, 3, 1e300);
    ASSERT_TRUE(Found.Feasible) << C.Name;
    std::string Got;
    for (std::uint8_t Cell : Cells) Got += Found.Square[Cell];
    if (C.Exact) {
      EXPECT_EQ(Got, Text) << C.Name;
    }
    if (C.Words == &Own) continue;
    std::array<bool, 8> Used{};
    for (std::uint8_t Cell : Cells) Used[Cell / 8] = true;
    bool Spelled = false;
    for (const auto& Word : C.Words->Words) {
      bool Fits = true;
      for (int R = 0; R < 8; ++R) Fits &= !Used[R] || Word[R] == Found.Square[R * 8];
      Spelled |= Fits;
    }
    EXPECT_TRUE(Spelled) << C.Name << ": no word fits the first column of the rows used";
  }
}

// A reading of the cells that is nearly right, as a cell-by-cell search of a
// long text gives, starts the search: even a beam one square wide, with no
// restarts or kicks and only the tip's cells fixed, then ends at the square,
// the reading's wrong letters put right by the row words.
TEST(AutosolveWordSearch, ANearlyRightReadingLeadsANarrowSearchToTheSquare) {
  const Dictionary Words = BuildDictionary(AutosolveFixture("words.txt"));
  const std::string Text = Plain;
  for (std::uint64_t Seed : {1u, 2u, 3u, 4u}) {
    const std::vector<std::uint8_t> Cells = Encipher(Text, Seed);
    ASSERT_EQ(Cells.size(), Text.size());
    CellLetters Fixed;
    ASSERT_TRUE(FixTipCells(Cells, TipLetters("plants"),
                            static_cast<std::int32_t>(Text.find("plants")), Fixed));
    CellLetters Reading;
    Reading.fill(-1);
    int Wrong = 0;
    for (std::uint8_t Cell : Cells) {
      if (Reading[Cell] >= 0) continue;
      Reading[Cell] = static_cast<Letter>(Rows[Cell / 8][Cell % 8] - 'a');
      // Every fourth cell read wrong, outside the tip's.
      if (Fixed[Cell] < 0 && Cell % 4 == Seed % 4) {
        Reading[Cell] = static_cast<Letter>((Reading[Cell] + 1 + Cell % 5) % 26);
        ++Wrong;
      }
    }
    ASSERT_GT(Wrong, 5);
    SearchEffort Effort;
    Effort.BeamWidth = 1;
    Effort.Restarts = 1;
    Effort.Kicks = 0;
    Effort.ColumnWord = true;
    const SearchResult Found = SearchRowWords(Cells, Fixed, Words, Effort, Seed, 1e300, &Reading);
    ASSERT_TRUE(Found.Feasible) << "seed " << Seed;
    std::string Got;
    for (std::uint8_t Cell : Cells) Got += Found.Square[Cell];
    EXPECT_EQ(Got, Text) << "seed " << Seed;
  }
}

// A beam one square wide keeps the held column only if the rows it has not
// placed yet rule out the columns they cannot follow: texts of every length
// with a few of their cells fixed, each searched so.
TEST(AutosolveWordSearch, ANarrowBeamKeepsTheHeldColumnAWord) {
  const Dictionary Words = BuildDictionary(AutosolveFixture("words.txt"));
  for (std::uint64_t Seed = 1; Seed <= 60; ++Seed) {
    Random R(Seed);
    const std::string Text = std::string(Plain).substr(0, 20 + R.Below(50));
    const std::vector<std::uint8_t> Cells = Encipher(Text, Seed);
    ASSERT_EQ(Cells.size(), Text.size());
    CellLetters Fixed;
    Fixed.fill(-1);
    for (std::uint32_t K = 3 + R.Below(8); K > 0; --K) {
      const std::uint8_t Cell = Cells[R.Below(static_cast<std::uint32_t>(Cells.size()))];
      Fixed[Cell] = static_cast<Letter>(Rows[Cell / 8][Cell % 8] - 'a');
    }
    SearchEffort Effort;
    Effort.BeamWidth = 1;
    Effort.Restarts = 1;
    Effort.Kicks = 0;
    Effort.ColumnWord = true;
    const SearchResult Found = SearchRowWords(Cells, Fixed, Words, Effort, 3, 1e300);
    ASSERT_TRUE(Found.Feasible) << "seed " << Seed;
    std::array<bool, 8> Used{};
    for (std::uint8_t Cell : Cells) Used[Cell / 8] = true;
    bool Spelled = false;
    for (const auto& Word : Words.Words) {
      bool Fits = true;
      for (int Row = 0; Row < 8; ++Row) Fits &= !Used[Row] || Word[Row] == Found.Square[Row * 8];
      Spelled |= Fits;
    }
    EXPECT_TRUE(Spelled) << "seed " << Seed << ": no word fits the first column";
  }
}

// A square's prior is, row by row, the share of the dictionary's words that
// read as its row word at the cells the text uses: of the words with its first
// letter when the column is held, of all words when it is not (a square that
// does not follow the convention may begin its rows with any letter).
TEST(AutosolveWordSearch, TheSquaresPriorIsTheShareOfWordsReadingAsItsRows) {
  const Dictionary Words = BuildDictionary(AutosolveFixture("words.txt"));
  struct Case {
    const char* Name;
    std::size_t Letters;
    bool Held;
  };
  const Case Cases[] = {
      {"short text, held", 24, true},
      {"short text, free", 24, false},
      {"whole text, held", std::string(Plain).size(), true},
      {"whole text, free", std::string(Plain).size(), false},
  };
  for (const Case& C : Cases) {
    const std::string Text = std::string(Plain).substr(0, C.Letters);
    const std::vector<std::uint8_t> Cells = Encipher(Text, 2);
    CellLetters Fixed;
    Fixed.fill(-1);
    SearchEffort Effort;
    Effort.ColumnWord = C.Held;
    const SearchResult Found = SearchRowWords(Cells, Fixed, Words, Effort, 1, 1e300);
    ASSERT_TRUE(Found.Feasible) << C.Name;
    std::array<bool, 64> Used{};
    for (std::uint8_t Cell : Cells) Used[Cell] = true;
    bool EveryRow = true;
    for (int R = 0; R < 8; ++R) {
      bool Any = false;
      for (int Col = 0; Col < 8; ++Col) Any |= Used[R * 8 + Col];
      EveryRow &= Any;
    }
    double Expected = 0;
    for (int R = 0; R < 8; ++R) {
      bool Any = false;
      for (int Col = 0; Col < 8; ++Col) Any |= Used[R * 8 + Col];
      if (!Any) continue;
      // The first letter counts where it is read: used, held or spelling
      // the column of a square whose every row is used.
      const bool First = Used[R * 8] || C.Held || EveryRow;
      double Alike = 0, Of = 0;
      for (const auto& Word : Words.Words) {
        if (First && Word[0] != Found.Square[R * 8]) continue;
        ++Of;
        bool Same = true;
        for (int Col = 1; Col < 8; ++Col)
          Same &= !Used[R * 8 + Col] || Word[Col] == Found.Square[R * 8 + Col];
        Alike += Same;
      }
      if (!C.Held) Of = static_cast<double>(Words.Words.size());
      Expected += std::log10(Alike / Of);
    }
    EXPECT_NEAR(Found.Prior, Expected, 1e-4) << C.Name;
    EXPECT_LT(Found.Prior, 0) << C.Name;
  }
}

// Three of the benchmark's short texts whose best square was a near miss that
// reads better as letters, searched from it with the last search's moves and
// without the one that mends it: a letter that two rows must change together
// ("warrants constitutes" for "warranty constitutes") comes right when the
// second row's answers are scored on words, a wrong letter that only a new
// first column can mend ("list in you" for "list if you") when held columns
// are tried on words, and a word wrong in three rows ("decide o he" for
// "decide if he") when stretches of the text are read as other words.
// Without the move the search ends as it always does there: on the near miss
// or, when its climbs leave it, on a worse square. Each is searched as a
// stretch from inside a text, whose first letters may end a word cut off, as
// the solver searches a long text's: read as whole texts, which begin with a
// word, the first and third now come right without the move as well.
TEST(AutosolveWordSearch, TheLastMovesOnWordsSetNearMissesRight) {
  const std::optional<Dictionary> System = SystemWords();
  if (!System) GTEST_SKIP() << "no /usr/share/dict/words (Debian: apt-get install wamerican)";
  const Dictionary& Words = *System;
  struct Case {
    const char* Digits;
    const char* Tip;
    std::int32_t At;
    const char* NearMiss;               // the square searched from
    const char* Plain;                  // the true plaintext
    const char* Missed;                 // the plaintext it ends on without the move
    enum { Pairs, Column, Span } Move;  // the move that mends it
  };
  const Case Cases[] = {
      {"475576372741131655721451738758732883151216444523556156653762127231684155268714731371318628",
       "constitutes", 34, "wattlingairlinestangiersclemencyhallowedfracasesunicornsluckiest",
       "correctionthisdisclaimerofwarrantyconstitutes",
       "coeractionthisrisclaimedofvariantsconstitutes", Case::Pairs},
      {"5112486661137872258532464776424645646145718784632487165671683112", "invariant", 13,
       "jinglingepicuruswaldemarenclaveslakewooditeratesnobilitygunshots",
       "listifyouhaveinvariantsectionswi", "listinyouhaveinvariantsectionswi", Case::Column},
      {"7763444568374236456386166325326736323375841533688723453432383545345535651517436171734421165"
       "5"
       "783667",
       "willing", 35, "placidlyoftenestlodestarkulthummadonisesironwareneglectsglycerol",
       "totheauthordonortodecideifheorsheiswillingtodistr",
       "totheauthordonortodecidentheorsheiswillingtodistr", Case::Span},
  };
  for (const Case& C : Cases) {
    const std::vector<std::uint8_t> Cells = ParseCells(C.Digits);
    CellLetters Fixed;
    ASSERT_TRUE(FixTipCells(Cells, TipLetters(C.Tip), C.At, Fixed)) << C.Tip;
    CellLetters Start;
    for (std::size_t Cell = 0; Cell < 64; ++Cell)
      Start[Cell] = static_cast<Letter>(C.NearMiss[Cell] - 'a');
    for (const bool Mending : {true, false})
      for (const std::uint64_t Seed : {1u, 2u, 3u}) {
        SearchEffort Effort;
        Effort.BeamWidth = 1;
        Effort.Restarts = 1;
        Effort.Kicks = 0;
        Effort.WordWeight = RankingWordWeight;
        Effort.WordWidth = 60;
        Effort.ColumnWord = true;
        Effort.PairWidth = 30;
        Effort.PairResponses = C.Move == Case::Pairs && !Mending ? 0 : 10;
        Effort.WordColumnTries =
            C.Move == Case::Span || (C.Move == Case::Column && Mending) ? 20 : 0;
        Effort.SpanLength = C.Move == Case::Span && Mending ? 8 : 0;
        const SearchResult Found = SearchRowWords(Cells, Fixed, Words, Effort, Seed, 1e300, &Start,
                                                  nullptr, nullptr, true);
        ASSERT_TRUE(Found.Feasible) << C.Tip;
        std::string Got;
        for (std::uint8_t Cell : Cells) Got += Found.Square[Cell];
        EXPECT_EQ(Got, Mending ? C.Plain : C.Missed)
            << C.Tip << (Mending ? ", with" : ", without") << " the move, seed " << Seed;
      }
  }
}

// A narrow beam that settles on a wrong column ("innovate", "idealize" for
// "absolute") keeps it through its climbs: moving the column keeps rows that
// read well only under it. The beams under the columns that the square's rows
// price highest rebuild the rows under each, and one of them is the square.
TEST(AutosolveWordSearch, BeamsUnderTheBestPricedColumnsFindAColumnTheBeamMissed) {
  const std::optional<Dictionary> System = SystemWords();
  if (!System) GTEST_SKIP() << "no /usr/share/dict/words (Debian: apt-get install wamerican)";
  const Dictionary& Words = *System;
  const std::string Text = Plain;
  for (const std::uint64_t Seed : {4u, 21u, 25u}) {
    const std::vector<std::uint8_t> Cells = Encipher(Text, Seed);
    CellLetters Fixed;
    ASSERT_TRUE(FixTipCells(Cells, TipLetters("people"),
                            static_cast<std::int32_t>(Text.find("people")), Fixed));
    for (const std::int32_t Beams : {0, 8}) {
      SearchEffort Effort;
      Effort.BeamWidth = 4;
      Effort.Restarts = 1;
      Effort.Kicks = 0;
      Effort.ColumnWord = true;
      Effort.ColumnBeams = Beams;
      const SearchResult Found = SearchRowWords(Cells, Fixed, Words, Effort, Seed, 1e300);
      ASSERT_TRUE(Found.Feasible);
      std::string Got, Column;
      for (std::uint8_t Cell : Cells) Got += Found.Square[Cell];
      for (int R = 0; R < 8; ++R) Column += Found.Square[R * 8];
      if (Beams > 0) {
        EXPECT_EQ(Got, Text) << "seed " << Seed;
      } else {
        EXPECT_NE(Column, "absolute") << "seed " << Seed << ": the beam alone found the column";
      }
    }
  }
}

// A position's readings as words are read once and kept for its later
// searches, which then go exactly as they would have reading them anew; a
// search wanting other readings reads its own.
TEST(AutosolveWordSearch, KeptReadingsGiveTheSameSearch) {
  const Dictionary Words = BuildDictionary(AutosolveFixture("words.txt"));
  const std::string Text = std::string(Plain).substr(0, 40);
  const std::vector<std::uint8_t> Cells = Encipher(Text, 7);
  CellLetters Fixed;
  ASSERT_TRUE(FixTipCells(Cells, TipLetters("people"),
                          static_cast<std::int32_t>(Text.find("people")), Fixed));
  SearchEffort Effort;
  Effort.ColumnWord = true;
  Effort.WordWeight = RankingWordWeight;
  Effort.Readings = 3;
  Effort.ReadingWidth = 20;
  WordReadings Kept;
  for (const std::int32_t Width : {20, 20, 30}) {
    Effort.ReadingWidth = Width;
    for (const std::uint64_t Seed : {1u, 2u}) {
      const SearchResult Anew = SearchRowWords(Cells, Fixed, Words, Effort, Seed, 1e300);
      const SearchResult Again =
          SearchRowWords(Cells, Fixed, Words, Effort, Seed, 1e300, nullptr, nullptr, &Kept);
      ASSERT_TRUE(Anew.Feasible);
      EXPECT_EQ(Again.Square, Anew.Square) << "width " << Width << ", seed " << Seed;
      EXPECT_EQ(Again.Total, Anew.Total);
      EXPECT_EQ(Kept.Width, Width);
      EXPECT_EQ(Kept.Count, 3);
      EXPECT_EQ(Kept.Read, ReadCellsAsWords(Cells, Fixed, BuildLetterSets(Words), Width, 3));
      EXPECT_FALSE(Kept.Read.empty());
    }
  }
}

// A text of 43 letters whose square the thorough search ends one letter
// from ("distribution ot derivative"): the right row word ("uplifted" for
// "allotted") begins with another letter, so the held column must move with
// it ("drumming" for "tramming", which also changes the first row's first
// letter). Reading the stretch "ot" as "of" moves them together. Without it
// a few seeds still come right (3 and 8 of the first ten), most do not.
TEST(AutosolveWordSearch, AStretchReadAsAnotherWordMovesTheHeldColumnWithIt) {
  const std::optional<Dictionary> System = SystemWords();
  if (!System) GTEST_SKIP() << "no /usr/share/dict/words (Debian: apt-get install wamerican)";
  const Dictionary& Words = *System;
  const std::vector<std::uint8_t> Cells = ParseCells(
      "27585675476415368837387668754376138236442477643538674352635575526367242666581533726617");
  const std::string Text = "controlthedistributionofderivativeorcollect";
  ASSERT_EQ(Cells.size(), Text.size());
  CellLetters Fixed;
  ASSERT_TRUE(FixTipCells(Cells, TipLetters("control"), 0, Fixed));
  const SearchEffort& Thorough = ShortTextThoroughEffort();
  ASSERT_GT(Thorough.SpanLength, 0);
  for (const bool Spans : {false, true})
    for (const std::uint64_t Seed : {1u, 2u, 4u}) {
      SearchEffort Tried = Thorough;
      if (!Spans) Tried.SpanLength = 0;
      const SearchResult Found = SearchRowWords(Cells, Fixed, Words, Tried, Seed, 1e300);
      ASSERT_TRUE(Found.Feasible);
      std::string Got, Column;
      for (std::uint8_t Cell : Cells) Got += Found.Square[Cell];
      for (int R = 0; R < 8; ++R) Column += Found.Square[R * 8];
      if (Spans) {
        EXPECT_EQ(Got, Text) << "seed " << Seed;
        EXPECT_EQ(Column, "drumming") << "seed " << Seed;
      } else {
        EXPECT_EQ(Got, "controlthedistributionotderivativeorcollect") << "seed " << Seed;
      }
    }
}

// On a text of 96 letters (names, a street address) the searches' own beams
// settle on rows of other words at the true position, and their climbs and
// kicks do not get out: the hard search's (eight beams and starts, kicks) as
// well as the middle one's (two each, one kick). Started from the text's best
// readings as words too, every run ends at the square: four readings of a
// beam of 100 for the hard search, one of a beam of 40 for the middle one,
// searched after the beams' own starts.
TEST(AutosolveWordSearch, ReadingsAsWordsLeadALongTextsSearchesToTheSquare) {
  const std::optional<Dictionary> System = SystemWords();
  if (!System) GTEST_SKIP() << "no /usr/share/dict/words (Debian: apt-get install wamerican)";
  const Dictionary& Words = *System;
  const std::vector<std::uint8_t> Cells = ParseCells(
      "1437332558441457778212361476276143425716764616341114758534836562613857377125571462145763"
      "1424564486745681357645684227784747656776424343661714567568823564444587178487773544118746"
      "3542111572762354");
  const std::string Text =
      "freesoftwarefoundationincfranklinstreetfifthfloorbostonmausaalsoaddinformationonhowtocont"
      "actyoub";
  ASSERT_EQ(Cells.size(), Text.size());
  CellLetters Fixed;
  ASSERT_TRUE(FixTipCells(Cells, TipLetters("contact"), 85, Fixed));
  // The two searches as the solver runs them on such a text.
  const SearchEffort& Hard = LongTextHardEffort();
  const SearchEffort& Middle = LongTextMiddleEffort();
  ASSERT_GT(Hard.Readings, 0);
  ASSERT_GT(Middle.Readings, 0);
  for (const SearchEffort* Effort : {&Hard, &Middle})
    for (const bool Reading : {false, true})
      for (const std::uint64_t Seed : {1u, 2u, 3u}) {
        SearchEffort Tried = *Effort;
        if (!Reading) Tried.Readings = 0;
        // As a stretch from inside a text (see above).
        const SearchResult Found = SearchRowWords(Cells, Fixed, Words, Tried, Seed, 1e300, nullptr,
                                                  nullptr, nullptr, true);
        ASSERT_TRUE(Found.Feasible);
        std::string Got;
        for (std::uint8_t Cell : Cells) Got += Found.Square[Cell];
        const char* Name = Effort == &Hard ? "hard" : "middle";
        if (Reading) {
          EXPECT_EQ(Got, Text) << Name << ", seed " << Seed;
        } else {
          EXPECT_NE(Got, Text) << Name << ", seed " << Seed << ": the beams alone found it";
        }
      }
}

}  // namespace
}  // namespace voredira::autosolve
