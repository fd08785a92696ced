// The English letter model scores English above scrambled and random letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "autosolve/autosolve_parts.h"

namespace voredira::autosolve {
namespace {

std::string Scrambled(std::string Text, std::uint64_t Seed) {
  Random R(Seed);
  for (std::size_t I = Text.size(); I > 1; --I)
    std::swap(Text[I - 1], Text[R.Below(static_cast<std::uint32_t>(I))]);
  return Text;
}

std::string RandomLetters(std::size_t Length, std::uint64_t Seed) {
  Random R(Seed);
  std::string Text;
  for (std::size_t I = 0; I < Length; ++I) Text += static_cast<char>('a' + R.Below(26));
  return Text;
}

TEST(AutosolveEnglishModel, EnglishOutscoresItsOwnLettersScrambledAndRandomLetters) {
  const std::vector<std::string> Sentences = {
      "thevillageheldasmallpartyontheharbourwall",
      "nobodyquiteknewwhowouldlookafterthelampnow",
      "everybodyagreedthatthekeeperhadearnedhisrest",
      "childrenranbetweenthetableswhiletheirparentstalked",
  };
  for (const std::string& English : Sentences) {
    const double Plain = MeanQuadgramScore(English);
    const double Mixed = MeanQuadgramScore(Scrambled(English, 7));
    const double Noise = MeanQuadgramScore(RandomLetters(English.size(), 11));
    EXPECT_GT(Plain, Mixed + 0.3) << English;
    EXPECT_GT(Mixed, Noise) << English;
    EXPECT_GT(Plain, -1.2) << English;
    EXPECT_LT(Noise, -1.5) << English;
  }
}

TEST(AutosolveEnglishModel, OneWrongLetterLowersTheScore) {
  const std::string English = "thekeeperclimbedthenarrowstairseveryevening";
  const double Plain = MeanQuadgramScore(English);
  for (std::size_t At : {3u, 10u, 20u, 30u}) {
    std::string Wrong = English;
    Wrong[At] = Wrong[At] == 'q' ? 'x' : 'q';
    EXPECT_LT(MeanQuadgramScore(Wrong), Plain) << Wrong;
  }
}

TEST(AutosolveEnglishModel, ScoreIgnoresCaseAndNonLetters) {
  EXPECT_DOUBLE_EQ(MeanQuadgramScore("The Harbour, Wall!"), MeanQuadgramScore("theharbourwall"));
  EXPECT_EQ(MeanQuadgramScore("abc"), 0.0);
  EXPECT_EQ(MeanQuadgramScore(""), 0.0);
}

TEST(AutosolveEnglishModel, UnknownLettersScoreNothingAndShortenTheContext) {
  const float* Table = QuadgramTable();
  const std::size_t T = 't' - 'a', H = 'h' - 'a', E = 'e' - 'a', Q = 'q' - 'a';
  EXPECT_EQ(Table[QuadIndex(T, H, E, Unknown)], 0.0f);
  // A known context makes the likely letter likelier and the unlikely one less so.
  EXPECT_GT(Table[QuadIndex(Unknown, T, H, E)], Table[QuadIndex(Unknown, Unknown, Unknown, E)]);
  EXPECT_LT(Table[QuadIndex(Unknown, T, H, Q)], Table[QuadIndex(Unknown, Unknown, Unknown, Q)]);
  for (std::size_t I = 0; I < 27u * 27 * 27 * 27; I += 997) EXPECT_LE(Table[I], 0.0f);
}

TEST(AutosolveEnglishModel, EachCopyOfTheTableHoldsTheSameEntries) {
  const float* Table = QuadgramTable();
  for (int Place = 0; Place < 4; ++Place) {
    const float* Moved = QuadgramTableLast(Place);
    for (std::size_t I = 0; I < 27u * 27 * 27 * 27; I += 101) {
      const std::array<std::size_t, 4> X{I / (27 * 27 * 27), I / (27 * 27) % 27, I / 27 % 27,
                                         I % 27};
      std::size_t At = 0;
      for (int Of = 0; Of < 4; ++Of) At += X[Of] * LastStride(Place, Of);
      ASSERT_EQ(Moved[At], Table[I]) << "place " << Place << " entry " << I;
    }
  }
  // The table of known letters in whole units, rounded.
  const std::int16_t* Known = QuadgramTableKnown();
  for (std::size_t I = 0; I < 26u * 26 * 26 * 26; I += 37) {
    const float Entry =
        Table[QuadIndex(I / (26 * 26 * 26), I / (26 * 26) % 26, I / 26 % 26, I % 26)];
    ASSERT_NEAR(Known[I] / QuadgramUnit, Entry, 0.5 / QuadgramUnit + 1e-6) << "entry " << I;
  }
  // "then" with its h moved last: t, e, n, h.
  const std::size_t T = 't' - 'a', H = 'h' - 'a', E = 'e' - 'a', N = 'n' - 'a';
  EXPECT_EQ(QuadgramTableLast(1)[((T * 27 + E) * 27 + N) * 27 + H], Table[QuadIndex(T, H, E, N)]);
  EXPECT_EQ(QuadgramTableLast(1)[((T * 27 + E) * 27 + T) * 27 + H], Table[QuadIndex(T, H, E, T)]);
}

// The word reading finds words at every depth of its table of words, one after
// another and across an unknown letter (the counts are the model's own). Each
// text ends in an unknown letter, read at the flat cost of a word's cut-off
// end, so that its last word is read as a whole word.
TEST(AutosolveEnglishModel, WordScoreReadsTheTextAsItsCommonWords) {
  auto Log = [](double Count) { return std::log10(Count / 3840166.0); };
  auto Letters = [](std::string_view Text) {
    std::vector<std::uint8_t> Codes;
    for (char C : Text) Codes.push_back(C == '?' ? Unknown : static_cast<std::uint8_t>(C - 'a'));
    return Codes;
  };
  const struct {
    std::string_view Text;
    double Expected;
  } Cases[] = {
      {"the?", Log(250146)},
      {"theofand?", Log(250146) + Log(129199) + Log(76511)},
      {"software?permission?", Log(1509) - 2.0 + Log(216)},
      {"internationalsoftwarepermission?", Log(165) + Log(1509) + Log(216)},
      // Words of the word list read as words, seen rarely (twice) or never
      // (counted once).
      {"warranties?", Log(2)},
      {"theaardvarksand?", Log(250146) + Log(1) + Log(76511)},
  };
  for (const auto& Case : Cases)
    EXPECT_NEAR(WordScore(Letters(Case.Text)), Case.Expected + WordEdgeLetter, 1e-5) << Case.Text;
  // The text's last letters may begin a word cut off: they count as likely as
  // the words they begin, at least as the one word here, and more than the
  // flat cost of letters nobody can place.
  const double Cut = WordScore(Letters("softwarepermiss"));
  EXPECT_GE(Cut, Log(1509) + Log(216) - 1e-6);
  EXPECT_GT(Cut, Log(1509) + 7 * WordEdgeLetter);
  EXPECT_GE(WordScore(Letters("theofand")), Log(250146) + Log(129199) + Log(76511) - 1e-6);
  // Cut off after an unknown letter, the flat cost stays.
  EXPECT_NEAR(WordScore(Letters("software?")), Log(1509) + WordEdgeLetter, 1e-5);
}

// Bits are counted alike on every word size of the searches' sets.
TEST(AutosolveEnglishModel, CountBitsCountsEveryBit) {
  const std::uint64_t Values[] = {0,
                                  1,
                                  0x8000000000000000ull,
                                  ~0ull,
                                  0x5555555555555555ull,
                                  0x00FF00FF00FF00FFull,
                                  0x123456789ABCDEF0ull};
  for (std::uint64_t V : Values) {
    int Expected = 0;
    for (int B = 0; B < 64; ++B) Expected += static_cast<int>(V >> B & 1u);
    EXPECT_EQ(CountBits(V), Expected) << std::hex << V;
  }
}

}  // namespace
}  // namespace voredira::autosolve
