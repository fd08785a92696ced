// The English letter model scores English above scrambled and random letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <thread>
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

// The first three letters, which the quadgrams score only as context, are
// scored as if the text began after three unknown letters.
TEST(AutosolveEnglishModel, StartScoreReadsTheFirstLettersOnTheOnesBefore) {
  auto Codes = [](std::string_view Text) {
    std::vector<std::uint8_t> Letters;
    for (char C : Text) Letters.push_back(C == '?' ? Unknown : static_cast<std::uint8_t>(C - 'a'));
    return Letters;
  };
  for (std::string_view Text : {"andcausethem", "qndcausethem", "the", "ab"}) {
    const std::string Padded = "???" + std::string(Text);
    EXPECT_NEAR(StartScore(Codes(Text)) + QuadgramScore(Codes(Text)), QuadgramScore(Codes(Padded)),
                1e-9)
        << Text;
  }
  EXPECT_GT(StartScore(Codes("andcause")), StartScore(Codes("qndcause")) + 2);
  EXPECT_EQ(StartScore(Codes("")), 0.0);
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
// word after another scores its own log probability plus how much likelier
// the language model of the word pairs finds it after that one: log10 P(w | v)
// less log10 P(w) for a pair it lists, v's backoff weight for one it does
// not, each as the table keeps it (in thousandths). Each text is a stretch
// from inside a text and begins and ends in an unknown letter, read at the
// flat cost of a word cut off, so that its first and last words are read as
// whole words.
TEST(AutosolveEnglishModel, WordScoreReadsTheTextAsItsCommonWords) {
  constexpr double Total = 3840166;
  auto Log = [](double Count) { return std::log10(Count / Total); };
  auto Letters = [](std::string_view Text) {
    std::vector<std::uint8_t> Codes;
    for (char C : Text) Codes.push_back(C == '?' ? Unknown : static_cast<std::uint8_t>(C - 'a'));
    return Codes;
  };
  constexpr double For = 42349, The = 250146, And = 76511, Software = 1509, Permission = 216;
  // Listed: log10 P(the | for) -0.808 and P(software | the) -3.791 against
  // P(the) -1.389 and P(software) -4.390. Not listed: after "international"
  // (weight -0.454) and after "software" (-0.510); "aardvarks", which the
  // language model lacks, after "the" (-0.542), and no word after it to go by.
  const double ForThe = Log(The) - 0.808 + 1.389, TheSoftware = Log(Software) - 3.791 + 4.390;
  const struct {
    std::string_view Text;
    double Expected;
  } Cases[] = {
      {"?the?", Log(The)},
      {"?forthesoftware?", Log(For) + ForThe + TheSoftware},
      // An unknown letter between words: each scores on its own.
      {"?software?permission?", Log(Software) - 2.0 + Log(Permission)},
      {"?internationalsoftwarepermission?",
       Log(165) + Log(Software) - 0.454 + Log(Permission) - 0.510},
      // Words of the word list read as words, seen rarely (twice) or never
      // (counted once).
      {"?warranties?", Log(2)},
      {"?theaardvarksand?", Log(The) + Log(1) - 0.542 + Log(And)},
  };
  for (const auto& Case : Cases)
    EXPECT_NEAR(WordScore(Letters(Case.Text), true), Case.Expected + 2 * WordEdgeLetter, 1e-5)
        << Case.Text;
  // The text's last letters may begin a word cut off: they count as likely as
  // the words they begin, at least as the one word here, and more than the
  // flat cost of letters nobody can place.
  const double Cut = WordScore(Letters("?softwarepermiss"), true);
  EXPECT_GE(Cut, WordEdgeLetter + Log(Software) + Log(Permission) - 1e-6);
  EXPECT_GT(Cut, WordEdgeLetter + Log(Software) + 7 * WordEdgeLetter);
  EXPECT_GE(WordScore(Letters("?forthesoftware"), true),
            WordEdgeLetter + Log(For) + ForThe + Log(Software) - 1e-5);
  // Its first letters may end one: as likely as the words they end, such as
  // "software" for "ware", and again more than the flat cost.
  EXPECT_GE(WordEndLog(Letters("ware")), Log(Software) - 1e-6);
  EXPECT_EQ(WordEndLog(Letters("qzxw")), -1e30);
  const double Start = WordScore(Letters("warepermission?"), true);
  EXPECT_GE(Start, Log(Software) + Log(Permission) + WordEdgeLetter - 1e-6);
  EXPECT_GT(Start, 4 * WordEdgeLetter + Log(Permission) + WordEdgeLetter);
  // Cut off after or before an unknown letter, the flat cost stays.
  EXPECT_NEAR(WordScore(Letters("?software?"), true), Log(Software) + 2 * WordEdgeLetter, 1e-5);
  // A whole text begins with a word: letters before its first word cost what
  // any letter read as no word does, and "ware" is no word's end there.
  EXPECT_NEAR(WordScore(Letters("??software?")),
              2 * WordUnknownLetter + Log(Software) + WordEdgeLetter, 1e-5);
  EXPECT_LT(WordScore(Letters("warepermission?")), Start - 1.0);
  // The text's end may still cut a word off.
  EXPECT_NEAR(WordScore(Letters("?softwarepermiss")) - Cut, WordUnknownLetter - WordEdgeLetter,
              1e-5);
}

// "and" is nine times as common as "any", but "for any purpose" is English
// and "for and purpose" is not: the pairs decide, and only where the words
// stand next to each other.
TEST(AutosolveEnglishModel, WordScoreGoesByTheWordBefore) {
  auto Letters = [](std::string_view Text) {
    std::vector<std::uint8_t> Codes;
    for (char C : Text) Codes.push_back(C == '?' ? Unknown : static_cast<std::uint8_t>(C - 'a'));
    return Codes;
  };
  // Unknown letters around them, as many as a cut-off word's flat cost
  // covers at either end, keep the words whole.
  auto Padded = [&](std::string_view Middle) {
    const std::string Edge(static_cast<std::size_t>(WordEdgeLength), '?');
    return WordScore(Letters(Edge + std::string(Middle) + Edge));
  };
  EXPECT_GT(Padded("foranypurpose"), Padded("forandpurpose") + 1.0);
  EXPECT_LT(Padded("for?any?purpose"), Padded("for?and?purpose") - 0.5);
  // "any" is likelier after "for" than after "and", a word seldom seen after
  // another ("of" after "the") less likely than alone, and no word before
  // leaves a word as likely as it is alone.
  const std::span<const WordNode> Trie = WordNodes();
  auto Node = [&](std::string_view Word) {
    std::int32_t At = 0;
    for (char C : Word) At = WordChild(Trie[static_cast<std::size_t>(At)], C - 'a');
    return At;
  };
  const WordPairs& Pairs = WordPairModel();
  EXPECT_GT(PairLog(Pairs, Node("for"), Node("any")), PairLog(Pairs, Node("and"), Node("any")));
  EXPECT_LT(PairLog(Pairs, Node("the"), Node("of")), -0.5);
  // A word after itself, which the pairs' language model lists about as
  // likely as the word alone, scores about a third as likely as a pair it
  // does not list: "it is is to" is no English.
  EXPECT_NEAR(PairLog(Pairs, Node("and"), Node("and")),
              PairLog(Pairs, Node("and"), Node("aardvarks")) - 0.5, 1e-6);
  EXPECT_GT(Padded("itisuptothe"), Padded("itisistothe"));
  // But some written English has it, as lists do.
  EXPECT_GT(Padded("offertosellsellimport"), Padded("offertosellyellimport"));
  EXPECT_EQ(PairLog(Pairs, 0, Node("purpose")), 0.0);
  // A word cut off at the text's end goes by the word before it too: more
  // words begin with "is" than with "us", but "to enable us" is English.
  const auto Whole = [&](std::string_view Text) { return WordScore(Letters(Text)); };
  EXPECT_GT(Whole("thatmajorcomponentandbservesonlytoenableus"),
            Whole("thatmajorcomponentandbservesonlytoenableis"));
  EXPECT_GT(Whole("tobeus"), Whole("tobeis"));
}

// The quick check of whether a pair is listed never turns a listed one away,
// and a pair not listed still gets the first word's backoff. No pair scores
// above its first word's ceiling, which the readings skip look-ups by.
TEST(AutosolveEnglishModel, EveryListedPairKeepsItsLift) {
  const WordPairs& Pairs = WordPairModel();
  std::size_t Listed = 0;
  for (std::size_t Slot = 0; Slot < Pairs.Keys.size(); ++Slot) {
    const std::uint64_t Key = Pairs.Keys[Slot];
    if (Key == 0) continue;
    ++Listed;
    const auto First = static_cast<std::int32_t>(Key >> 32);
    const auto Second = static_cast<std::int32_t>(Key & 0xFFFFFFFFu);
    const float Back = Pairs.Backoff[static_cast<std::size_t>(First)];
    ASSERT_EQ(PairLog(Pairs, First, Second), Back + Pairs.Lifts[Slot]) << Slot;
    ASSERT_GE(Pairs.Ceiling[static_cast<std::size_t>(First)], PairLog(Pairs, First, Second))
        << Slot;
    // A word seldom follows itself; when that pair is not listed, only the
    // backoff.
    if (Listed % 997 == 0 && std::find(Pairs.Keys.begin(), Pairs.Keys.end(),
                                       PairKey(First, First)) == Pairs.Keys.end()) {
      ASSERT_EQ(PairLog(Pairs, First, First), Back) << Slot;
    }
  }
  EXPECT_GT(Listed, 100000u);
  ASSERT_EQ(Pairs.Ceiling.size(), Pairs.Backoff.size());
  for (std::size_t Node = 1; Node < Pairs.Backoff.size(); ++Node)
    ASSERT_GE(Pairs.Ceiling[Node], PairLog(Pairs, static_cast<std::int32_t>(Node), 0)) << Node;
}

// The searches score many texts that differ in a letter or two, again and
// again: every text keeps its own score, whatever was scored before it and
// on whichever thread.
TEST(AutosolveEnglishModel, WordScoreGivesEachTextItsOwnScoreAgain) {
  const std::string Base = "thepeopleinthisstationhavesentusamessageabouttheirplants";
  std::vector<std::vector<std::uint8_t>> Texts;
  for (std::size_t Length : {Base.size(), Base.size() - 1, std::size_t{12}, std::size_t{0}})
    for (std::size_t At = 0; At < std::max<std::size_t>(Length, 1); ++At)
      for (std::uint8_t L = 0; L <= Unknown; ++L)
        for (std::size_t Apart : {0, 5, 11}) {
          std::vector<std::uint8_t> Text;
          for (std::size_t K = 0; K < Length; ++K)
            Text.push_back(static_cast<std::uint8_t>(Base[K] - 'a'));
          if (At < Length) Text[At] = L;
          if (Apart > 0 && At + Apart < Length) Text[At + Apart] = (L + 3) % 27;
          Texts.push_back(Text);
        }
  std::vector<double> First;
  for (const auto& Text : Texts) First.push_back(WordScore(Text));
  ASSERT_GT(Texts.size(), 4096u * 2);  // more than any memo of the last scores holds
  for (std::size_t I = Texts.size(); I-- > 0;) ASSERT_EQ(WordScore(Texts[I]), First[I]) << I;
  std::size_t Wrong = 0;
  std::thread Other([&] {
    for (std::size_t I = 0; I < Texts.size(); I += 7) Wrong += WordScore(Texts[I]) != First[I];
  });
  Other.join();
  EXPECT_EQ(Wrong, 0u);
  // Texts that differ read differently: the scores are not all alike.
  EXPECT_GT(*std::max_element(First.begin(), First.end()),
            *std::min_element(First.begin(), First.end()) + 10);
}

// The best reading's words, as the word reading found them, and the same
// reading scored on other words' probabilities.
TEST(AutosolveEnglishModel, ReadingWordsGivesTheWordsOfTheBestReading) {
  auto Letters = [](std::string_view Text) {
    std::vector<std::uint8_t> Codes;
    for (char C : Text) Codes.push_back(C == '?' ? Unknown : static_cast<std::uint8_t>(C - 'a'));
    return Codes;
  };
  auto Spelled = [](const std::vector<std::int32_t>& Nodes) {
    // Each node's word, found by walking the trie down to it.
    const std::span<const WordNode> Trie = WordNodes();
    std::string Words;
    for (std::int32_t Node : Nodes) {
      std::string Word;
      auto Find = [&](auto& Self, std::int32_t At) -> bool {
        if (At == Node) return true;
        for (std::uint32_t L = 0; L < 26; ++L)
          if (const std::int32_t Child = WordChild(Trie[static_cast<std::size_t>(At)], L);
              Child != 0) {
            Word.push_back(static_cast<char>('a' + L));
            if (Self(Self, Child)) return true;
            Word.pop_back();
          }
        return false;
      };
      Find(Find, 0);
      Words += (Words.empty() ? "" : " ") + Word;
    }
    return Words;
  };
  const struct {
    std::string_view Text;
    bool CutAtStart;
    std::string_view Words;
  } Cases[] = {
      // The last letters may be a word cut off, and read best as one: the
      // text's last word counts only as the start of a word.
      {"forthesoftware", false, "for the"},
      // Letters read as no word are left out, as are words cut off at the start.
      {"thesoftware?qzx?permissiontoit", false, "the software permission to"},
      {"warepermissionforthesoftw", true, "permission for the"},
      {"", false, ""},
  };
  for (const auto& Case : Cases) {
    const std::vector<std::uint8_t> Text = Letters(Case.Text);
    EXPECT_EQ(Spelled(ReadingWords(Text, Case.CutAtStart)), Case.Words) << Case.Text;
    EXPECT_NEAR(WordScoreWith(Text, Case.CutAtStart, OwnWordLogs()),
                WordScore(Text, Case.CutAtStart), 1e-9)
        << Case.Text;
  }
  // A word made likelier adds what it gained, once for each time it is read.
  const std::vector<std::uint8_t> Text = Letters("thesoftwareandthesoftwareis");
  std::vector<float> Logs(OwnWordLogs().begin(), OwnWordLogs().end());
  const std::vector<std::int32_t> Words = ReadingWords(Text);
  ASSERT_EQ(Words.size(), 5u);
  const auto Software = static_cast<std::size_t>(Words[1]);
  Logs[Software] += 0.5f;
  EXPECT_NEAR(WordScoreWith(Text, false, Logs), WordScore(Text) + 1.0, 1e-5);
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
