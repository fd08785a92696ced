// The tip pattern search: repeat-distance patterns, their scores, and the list
// of windows whose recurring digrams fall on equal letters of the tip.
#include "model/tip_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/puzzle.h"
#include "model/solver_state.h"
#include "support/bytes.h"

namespace voredira {
namespace {

using voredira::testing::CaptureOutput;
using voredira::testing::Escaped;
using voredira::testing::SameBytes;

// Sets up the state as loading would for this ciphertext and tip.
void SetPuzzle(const std::string& Cipher, const std::string& Tip) {
  ResetState();
  State.FileName = "puzzle.txt";
  SetUpPuzzle(Cipher, Tip);
}

// Cipher text of the digrams given as two-digit numbers.
std::string Digits(std::initializer_list<int> Digrams) {
  std::string Text;
  for (int D : Digrams) Text += std::to_string(D);
  return Text;
}

// Digram number N (0 to 63) as its two digits '1' to '8'.
std::string DigramDigits(int N) {
  return {static_cast<char>('1' + N / 8), static_cast<char>('1' + N % 8)};
}

const std::string kTipLabel = "       Tip pattern word = ";

// A pattern as the terminal is given it: control codes (distances 72 and 201
// to 232) are shown as '?'.
std::string Shown(std::string Pattern) {
  for (char& C : Pattern) {
    if (static_cast<unsigned char>(C) < 32 || C == 127) C = '?';
  }
  return Pattern;
}

std::string TipLine(const std::string& Pattern) { return kTipLabel + Shown(Pattern) + "\r\n"; }

std::string MatchLine(std::int32_t Start, const std::string& Pattern, std::int32_t Score) {
  std::string Number = std::to_string(Start);
  if (Number.size() < 3) Number.insert(0, 3 - Number.size(), ' ');
  return " Tip match at digram #" + Number + " " + Shown(Pattern) +
         " Score = " + std::to_string(Score) + "\r\n";
}

// ---- The search straight from its definition, for comparison. ----

char ReferenceDistanceChar(int D) {
  if (D < 10) return static_cast<char>('0' + D);
  return static_cast<char>(static_cast<unsigned char>((D + 55) % 256));
}

// Distances of a sequence of N elements, element I compared with every later
// element in turn until an equal one is found.
template <typename Equal>
std::vector<int> ReferenceDistances(int N, Equal Same) {
  std::vector<int> Distance;
  for (int I = 1; I <= N - 1; ++I) {
    int D = 0;
    for (int J = I + 1; J <= N; ++J) {
      if (Same(I, J)) {
        D = J - I;
        break;
      }
    }
    Distance.push_back(D);
  }
  return Distance;
}

std::string ReferencePatternText(const std::vector<int>& Distance) {
  std::string Text;
  for (int D : Distance) Text += ReferenceDistanceChar(D);
  return Text;
}

int ReferenceScore(const std::string& Pattern) {
  return static_cast<int>(
      std::count_if(Pattern.begin(), Pattern.end(), [](char C) { return C != '0'; }));
}

// All 2 * TipLength digits of every window take part, whatever the tip's length.
std::string ReferenceSearch(const std::string& Cipher, const std::string& Tip) {
  const int TipLength = static_cast<int>(Tip.size());
  const int DigramCount = static_cast<int>(Cipher.size() / 2);
  std::string Out = TipLine(ReferencePatternText(
      ReferenceDistances(TipLength, [&](int I, int J) { return Tip[I - 1] == Tip[J - 1]; })));
  for (int Start = 1; Start <= DigramCount - TipLength + 1; ++Start) {
    auto SameDigram = [&](int I, int J) {
      const std::size_t A = 2 * static_cast<std::size_t>(Start + I - 2);
      const std::size_t B = 2 * static_cast<std::size_t>(Start + J - 2);
      return Cipher[A] == Cipher[B] && Cipher[A + 1] == Cipher[B + 1];
    };
    const std::vector<int> Distance = ReferenceDistances(TipLength, SameDigram);
    bool Matched = false;
    for (int J = 1; J <= TipLength - 1; ++J) {
      const int D = Distance[J - 1];
      if (D == 0) continue;
      Matched = Tip[J + D - 1] == Tip[J - 1];
      if (!Matched) break;
    }
    if (Matched) {
      const std::string Pattern = ReferencePatternText(Distance);
      Out += MatchLine(Start, Pattern, ReferenceScore(Pattern));
    }
  }
  return Out + "\r\n";
}

// ---- Pattern operations ----

TEST(TipSearchTest, DistanceCharacters) {
  struct Row {
    std::int32_t Distance;
    char Expected;
  };
  const Row Rows[] = {
      {0, '0'},   {1, '1'},      {9, '9'},    {10, 'A'},     {11, 'B'},  {35, 'Z'},  {36, '['},
      {37, '\\'}, {200, '\xff'}, {201, '\0'}, {202, '\x01'}, {249, '0'}, {250, '1'}, {254, '5'},
  };
  for (const Row& R : Rows)
    EXPECT_EQ(DistanceChar(R.Distance), R.Expected) << "distance " << R.Distance;
}

TEST(TipSearchTest, LetterPatternsAndScores) {
  // A text whose first character recurs exactly D characters later, with no
  // other recurrence: its pattern is the distance character and D - 1 zeros.
  auto Recurring = [](int D) {
    std::string Text(1, 'x');
    for (int I = 1; I < D; ++I) {
      unsigned char C = static_cast<unsigned char>(I);
      if (C >= 'x') ++C;  // keep the fillers distinct from 'x' and each other
      Text += static_cast<char>(C);
    }
    return Text + 'x';
  };
  struct Row {
    std::string Text;
    std::string Pattern;
    std::int32_t Score;
  };
  const Row Rows[] = {
      {"", "", 0},
      {"a", "", 0},
      {"SEES", "310", 2},
      {"Ss", "0", 0},
      {"aaaa", "111", 3},
      {"abab", "220", 2},
      {"abcabc", "33300", 3},
      {"ABCDEFGHIJKA", "B0000000000", 1},
      {"a b a", "4200", 2},
      {Recurring(10), "A" + std::string(9, '0'), 1},
      {Recurring(35), "Z" + std::string(34, '0'), 1},
      {Recurring(36), "[" + std::string(35, '0'), 1},
      {Recurring(201), std::string(1, '\0') + std::string(200, '0'), 1},
      {Recurring(249), std::string(249, '0'), 0},  // 249 reads like no recurrence
      {Recurring(254), "5" + std::string(253, '0'), 1},
  };
  for (const Row& R : Rows) {
    const std::string Pattern = LetterPattern(R.Text);
    EXPECT_EQ(Escaped(Pattern), Escaped(R.Pattern)) << "text \"" << Escaped(R.Text) << "\"";
    EXPECT_EQ(PatternScore(Pattern), R.Score) << "text \"" << Escaped(R.Text) << "\"";
  }
  EXPECT_EQ(PatternScore(std::string("0\0"
                                     "0A",
                                     4)),
            2)
      << "code 0 is not '0'";
}

TEST(TipSearchTest, RecurrenceDistancesAndWindowPatterns) {
  // Digrams 11 12 11 21 88 11.
  SetPuzzle(Digits({11, 12, 11, 21, 88, 11}), "SEES");
  EXPECT_EQ(RecurrenceDistances(), (std::vector<std::uint8_t>{2, 0, 3, 0, 0, 0}));

  SetPuzzle(Digits({11, 22, 33, 33, 11, 44}), "SEES");
  const std::vector<std::uint8_t> Distances = RecurrenceDistances();
  EXPECT_EQ(DigramPattern(Distances, 1), "001");
  EXPECT_EQ(DigramPattern(Distances, 2), "010");
  EXPECT_EQ(DigramPattern(Distances, 3), "100");
}

TEST(TipSearchTest, RecurrencesBeyondTheLongestWindowAreNotKept) {
  // 11, then 254 other digrams, 11, then 255 others, 11: distances 255 and 256.
  std::string Text = "11";
  for (int I = 0; I < 254; ++I) Text += I % 2 == 0 ? "12" : "13";
  Text += "11";
  for (int I = 0; I < 255; ++I) Text += I % 2 == 0 ? "21" : "22";
  Text += "11";
  SetPuzzle(Text, "SEES");
  const std::vector<std::uint8_t> Distances = RecurrenceDistances();
  EXPECT_EQ(Distances[0], 255);
  EXPECT_EQ(Distances[255], 0) << "a recurrence 256 digrams on fits in no window";
}

// ---- The search ----

struct SearchCase {
  const char* Name;
  std::string Cipher;
  std::string Tip;
  std::string Expected;
};

TEST(TipSearchTest, SmallSearches) {
  const SearchCase Cases[] = {
      {"SEES over 15 26 26 15", Digits({15, 26, 26, 15}), "SEES",
       TipLine("310") + " Tip match at digram #  1 310 Score = 2\r\n" + "\r\n"},
      {"SEES over 15 26 27 15", Digits({15, 26, 27, 15}), "SEES",
       TipLine("310") + " Tip match at digram #  1 300 Score = 1\r\n" + "\r\n"},
      {"SEES over 15 26 26 26", Digits({15, 26, 26, 26}), "SEES", TipLine("310") + "\r\n"},
      {"SEES over 12 12 13 12", Digits({12, 12, 13, 12}), "SEES", TipLine("310") + "\r\n"},
      {"SEES over 11 22 33 44", Digits({11, 22, 33, 44}), "SEES", TipLine("310") + "\r\n"},
      {"SEES over six digrams", Digits({11, 22, 33, 33, 11, 44}), "SEES",
       "       Tip pattern word = 310\r\n Tip match at digram #  2 010 Score = 1\r\n\r\n"},
      {"empty tip", Digits({11, 11, 22, 11}), "", "       Tip pattern word = \r\n\r\n"},
      {"empty tip over no digrams", "", "", "       Tip pattern word = \r\n\r\n"},
      {"tip of one letter", Digits({11, 11, 22, 11}), "S", "       Tip pattern word = \r\n\r\n"},
      {"tip longer than the ciphertext", Digits({15, 26, 26}), "SEES", TipLine("310") + "\r\n"},
      {"tip longer than an empty ciphertext", "", "SEES", TipLine("310") + "\r\n"},
      {"Ss: letters compare exactly", Digits({12, 12}), "Ss", TipLine("0") + "\r\n"},
      {"SS over 12 12", Digits({12, 12}), "SS",
       TipLine("1") + " Tip match at digram #  1 1 Score = 1\r\n\r\n"},
      {"equal tip letters under different digrams", Digits({12, 13, 14}), "aaa",
       TipLine("11") + "\r\n"},
      {"a digram recurring just past the window is not seen", Digits({12, 34, 12}), "ab",
       TipLine("0") + "\r\n"},
      {"ABCDEFGHIJKA: distance 11 is B", Digits({11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23, 11}),
       "ABCDEFGHIJKA",
       TipLine("B0000000000") + " Tip match at digram #  1 B0000000000 Score = 1\r\n\r\n"},
  };
  for (const SearchCase& Case : Cases) {
    SetPuzzle(Case.Cipher, Case.Tip);
    EXPECT_TRUE(SameBytes(CaptureOutput(ListTipMatches), Case.Expected)) << Case.Name;
    EXPECT_TRUE(SameBytes(ReferenceSearch(Case.Cipher, Case.Tip), Case.Expected))
        << "reference: " << Case.Name;
  }
  SetPuzzle(Digits({15, 26, 26, 15}), "SEES");
  CaptureOutput(ListTipMatches);
  EXPECT_EQ(State.TipPatternWord, "310");
}

// One window of D + 1 digrams in which digram 1 recurs exactly at digram
// D + 1, while digrams 2 to D cycle through the other 63 digrams; the tip
// gives every digram its own letter, so it matches and shares the pattern.
TEST(TipSearchTest, DistanceCharactersInWindowPatterns) {
  struct Row {
    int Distance;
    std::string Pattern;
    int Score;
  };
  const Row Rows[] = {
      {10, "A" + std::string(9, '0'), 1},
      {11, "B" + std::string(10, '0'), 1},
      {35, "Z" + std::string(34, '0'), 1},
      {36, "[" + std::string(35, '0'), 1},
      // From here on the cycle of 63 recurs: distance 63 is 'v'.
      {201, std::string(1, '\0') + std::string(137, 'v') + std::string(63, '0'), 138},
      {249, "0" + std::string(185, 'v') + std::string(63, '0'), 185},
      {254, "5" + std::string(190, 'v') + std::string(63, '0'), 191},
  };
  const std::string Labels = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.";
  ASSERT_EQ(Labels.size(), 63u);
  for (const Row& R : Rows) {
    std::string Cipher = DigramDigits(0);
    std::string Tip = "#";
    for (int J = 2; J <= R.Distance; ++J) {
      const int Other = (J - 2) % 63;
      Cipher += DigramDigits(1 + Other);
      Tip += Labels[static_cast<std::size_t>(Other)];
    }
    Cipher += DigramDigits(0);
    Tip += "#";
    const std::string Expected = TipLine(R.Pattern) + MatchLine(1, R.Pattern, R.Score) + "\r\n";
    SetPuzzle(Cipher, Tip);
    EXPECT_TRUE(SameBytes(CaptureOutput(ListTipMatches), Expected)) << "distance " << R.Distance;
    EXPECT_TRUE(SameBytes(ReferenceSearch(Cipher, Tip), Expected))
        << "reference, distance " << R.Distance;
  }
}

TEST(TipSearchTest, WindowStartsOfThreeAndFourDigits) {
  // Consecutive digrams cycle through all 64 and so never repeat, except where
  // digram 1000 copies 999 and digram 1235 copies 1234.
  std::vector<std::string> Digrams;
  for (int K = 1; K <= 1300; ++K) Digrams.push_back(DigramDigits((K - 1) % 64));
  Digrams[1000 - 1] = Digrams[999 - 1];
  Digrams[1235 - 1] = Digrams[1234 - 1];
  std::string Cipher;
  for (const std::string& D : Digrams) Cipher += D;
  SetPuzzle(Cipher, "SS");
  EXPECT_TRUE(SameBytes(CaptureOutput(ListTipMatches),
                        "       Tip pattern word = 1\r\n"
                        " Tip match at digram #999 1 Score = 1\r\n"
                        " Tip match at digram #1234 1 Score = 1\r\n"
                        "\r\n"));
}

TEST(TipSearchTest, LongTipsUseTheWholeWindow) {
  // 130 equal letters match every window with a recurrence, and the window
  // pattern covers all 130 digrams: 129 characters.
  std::string Cipher;
  for (int K = 0; K < 130; ++K) Cipher += DigramDigits(K % 64);
  const std::string Tip(130, 'a');
  const std::string Pattern = std::string(66, 'w') + std::string(63, '0');  // distance 64 is 'w'
  SetPuzzle(Cipher, Tip);
  EXPECT_TRUE(SameBytes(CaptureOutput(ListTipMatches),
                        TipLine(std::string(129, '1')) + MatchLine(1, Pattern, 66) + "\r\n"));
}

TEST(TipSearchTest, FindsAnEncipheredTipOf200Letters) {
  // A key square holding every letter, and a plaintext with a 200-letter tip
  // at digram 151, each letter enciphered through one of its cells at random.
  const std::string Key = "thequickbrownfoxjumpsoverthelazydogpackmyboxwithfivedozenliquorjugs";
  std::vector<std::vector<int>> CellsOf(26);
  for (int Cell = 0; Cell < 64; ++Cell)
    CellsOf[static_cast<std::size_t>(Key[Cell] - 'a')].push_back(Cell);
  std::string Tip;
  while (Tip.size() < 200) Tip += "itwasthebestoftimesitwastheworstoftimesitwastheageofwisdom";
  Tip.resize(200);

  std::mt19937 Random(7);
  std::string Plain;
  for (int I = 0; I < 150; ++I) Plain += static_cast<char>('a' + Random() % 26);
  Plain += Tip;
  for (int I = 0; I < 100; ++I) Plain += static_cast<char>('a' + Random() % 26);
  std::string Cipher;
  for (char Letter : Plain) {
    const std::vector<int>& Cells = CellsOf[static_cast<std::size_t>(Letter - 'a')];
    Cipher += DigramDigits(Cells[Random() % Cells.size()]);
  }

  SetPuzzle(Cipher, Tip);
  const std::string Output = CaptureOutput(ListTipMatches);
  const std::string Label = " Tip match at digram #151 ";
  const std::size_t At = Output.find(Label);
  ASSERT_NE(At, std::string::npos) << "the enciphered tip is not listed";
  EXPECT_EQ(Output.compare(At + Label.size() + 199, 9, " Score = "), 0)
      << "the window pattern of a 200-letter tip has 199 characters";
  EXPECT_TRUE(SameBytes(Output, ReferenceSearch(Cipher, Tip)));
}

// ---- The search against its plain definition ----

struct Trial {
  std::string Cipher;
  std::string Tip;
};

// A random puzzle: digrams from a small or full alphabet, a tip from a few
// letters (with case), sometimes of 128 to 255 letters or with a tail of one
// letter, and sometimes enciphered into the ciphertext at a few places.
Trial RandomTrial(std::mt19937& Random, bool LongTip) {
  auto Below = [&](std::size_t N) { return static_cast<std::size_t>(Random() % N); };
  const std::size_t TipLength = LongTip ? 128 + Below(128) : Below(13);
  const std::size_t DigramCount = LongTip ? TipLength - 3 + Below(200) : Below(400);

  std::vector<int> All(64);
  for (int I = 0; I < 64; ++I) All[static_cast<std::size_t>(I)] = I;
  std::shuffle(All.begin(), All.end(), Random);
  const std::size_t PoolSizes[] = {1, 2, 3, 5, 8, 20, 64};
  const std::size_t PoolSize = PoolSizes[Below(7)];

  Trial T;
  for (std::size_t K = 0; K < DigramCount; ++K) T.Cipher += DigramDigits(All[Below(PoolSize)]);

  const std::string Alphabets[] = {
      "a", "ab", "abc", "sS", "abcd", "etaoinshr", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
  const std::string& Letters = Alphabets[Below(7)];
  for (std::size_t I = 0; I < TipLength; ++I) T.Tip += Letters[Below(Letters.size())];
  if (LongTip && Below(3) == 0) {
    // A tail of one letter: what a search over cut windows would match on.
    const std::size_t From = 100 + Below(40);
    for (std::size_t I = From; I < TipLength; ++I) T.Tip[I] = T.Tip[From];
  }

  if (DigramCount >= TipLength && TipLength > 0 && Below(2) == 0) {
    // Each letter gets one or two digrams of its own; every letter of a
    // planted copy goes through one of them at random.
    std::vector<std::vector<int>> DigramsOf(256);
    std::size_t Next = 0;
    for (char C : T.Tip) {
      std::vector<int>& Own = DigramsOf[static_cast<unsigned char>(C)];
      if (!Own.empty()) continue;
      const std::size_t Wanted = 1 + Below(2);
      for (std::size_t W = 0; W < Wanted && Next < All.size(); ++W) Own.push_back(All[Next++]);
    }
    const std::size_t Plants = 1 + Below(3);
    for (std::size_t P = 0; P < Plants; ++P) {
      const std::size_t Start = Below(DigramCount - TipLength + 1);
      for (std::size_t J = 0; J < TipLength; ++J) {
        const std::vector<int>& Own = DigramsOf[static_cast<unsigned char>(T.Tip[J])];
        T.Cipher.replace(2 * (Start + J), 2, DigramDigits(Own[Below(Own.size())]));
      }
    }
  }
  return T;
}

TEST(TipSearchTest, SameOutputAsThePlainDefinition) {
  int MatchingShort = 0;
  int MatchingLong = 0;
  for (std::uint32_t Seed = 1; Seed <= 1500; ++Seed) {
    std::mt19937 Random(Seed);
    const bool LongTip = Seed % 25 == 0;
    const Trial T = RandomTrial(Random, LongTip);
    const std::string Expected = ReferenceSearch(T.Cipher, T.Tip);
    if (Expected.find(" Tip match at digram #") != std::string::npos)
      ++(LongTip ? MatchingLong : MatchingShort);
    SetPuzzle(T.Cipher, T.Tip);
    ASSERT_TRUE(SameBytes(CaptureOutput(ListTipMatches), Expected))
        << "seed " << Seed << ", TipLength " << T.Tip.size() << ", DigramCount "
        << T.Cipher.size() / 2 << "\n  tip: " << T.Tip << "\n  cipher: " << T.Cipher;
  }
  // The trials must reach the match lines, not only the empty searches.
  EXPECT_GT(MatchingShort, 100);
  EXPECT_GT(MatchingLong, 10);
}

}  // namespace
}  // namespace voredira
