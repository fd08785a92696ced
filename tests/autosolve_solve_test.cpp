// The whole automatic solve: from digits and tip to square and plaintext.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "autosolve/autosolve.h"
#include "autosolve/autosolve_parts.h"
#include "support/autosolve_puzzle.h"

namespace voredira {
namespace {

using voredira::testing::AutosolveFixture;

const char* const* const Rows = voredira::testing::kSquareRows;
const char* const Plain = voredira::testing::kSquarePlain;

std::string Encipher(const std::string& Text, std::uint64_t Seed) {
  std::string Digits;
  for (std::uint8_t Cell : voredira::testing::EncipherCells(Text, Seed)) {
    Digits += static_cast<char>('1' + Cell / 8);
    Digits += static_cast<char>('1' + Cell % 8);
  }
  return Digits;
}

// Count digrams of cells at random: a text no square reads as English.
std::string RandomDigrams(int Count, std::uint64_t Seed) {
  autosolve::Random R(Seed);
  std::string Digits;
  for (int I = 0; I < Count; ++I) {
    Digits += static_cast<char>('1' + R.Below(8));
    Digits += static_cast<char>('1' + R.Below(8));
  }
  return Digits;
}

// A solve on Threads threads within a budget of Budget seconds, and how long
// it took.
struct TimedSolve {
  std::vector<AutoSolution> Found;
  double Seconds = 0;
};
TimedSolve SolveTimed(const std::string& Digits, const std::string& Tip, const Dictionary& Words,
                      std::int32_t Threads, double Budget) {
  SolveOptions Options;
  Options.Threads = Threads;
  Options.TimeBudgetSeconds = Budget;
  const auto Start = std::chrono::steady_clock::now();
  TimedSolve Result;
  Result.Found = AutoSolve(Digits, Tip, Words, Options);
  Result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  return Result;
}

class AutosolveSolve : public ::testing::Test {
 protected:
  Dictionary Words = BuildDictionary(AutosolveFixture("words.txt"));
};

TEST_F(AutosolveSolve, FindsTheTipAndTheSquare) {
  const std::string Digits = Encipher(Plain, 4);
  ASSERT_FALSE(Digits.empty());
  SolveOptions Options;
  Options.Threads = 2;
  Options.Top = 3;
  const std::vector<AutoSolution> Found = AutoSolve(Digits, "MESSAGE", Words, Options);
  ASSERT_FALSE(Found.empty());
  EXPECT_LE(Found.size(), 3u);
  EXPECT_EQ(Found[0].PlainText, Plain);
  EXPECT_EQ(Found[0].TipPosition,
            static_cast<std::int32_t>(std::string(Plain).find("message")) + 1);
  // Every cell the text uses is right; the others hold a guess or '.'.
  for (std::uint8_t Cell : autosolve::ParseCells(Digits)) {
    EXPECT_EQ(Found[0].Square[Cell], Rows[Cell / 8][Cell % 8]) << int{Cell};
  }
  std::set<std::int32_t> Positions;
  for (const AutoSolution& S : Found) {
    EXPECT_TRUE(Positions.insert(S.TipPosition).second) << S.TipPosition;
    EXPECT_EQ(S.PlainText.size(), Digits.size() / 2);
  }
}

TEST_F(AutosolveSolve, ATipThatFitsNowhereGivesNothing) {
  SolveOptions Options;
  Options.Threads = 1;
  // Every window of two is one cell twice, which cannot be two letters.
  EXPECT_TRUE(AutoSolve("1111111111", "ab", Words, Options).empty());
  EXPECT_TRUE(AutoSolve("1213", "abc", Words, Options).empty()) << "longer than the text";
  EXPECT_TRUE(AutoSolve("", "a", Words, Options).empty());
}

TEST_F(AutosolveSolve, TheResultDoesNotDependOnTheThreadCount) {
  const std::string Digits = Encipher(Plain, 9);
  std::vector<std::vector<AutoSolution>> Runs;
  for (std::int32_t Threads : {1, 3, 0}) {
    SolveOptions Options;
    Options.Threads = Threads;
    Options.Top = 4;
    Options.Seed = 17;
    Runs.push_back(AutoSolve(Digits, "station", Words, Options));
  }
  ASSERT_FALSE(Runs[0].empty());
  for (std::size_t Run = 1; Run < Runs.size(); ++Run) {
    ASSERT_EQ(Runs[Run].size(), Runs[0].size());
    for (std::size_t I = 0; I < Runs[0].size(); ++I) {
      EXPECT_EQ(Runs[Run][I].TipPosition, Runs[0][I].TipPosition);
      EXPECT_EQ(Runs[Run][I].Score, Runs[0][I].Score);
      EXPECT_EQ(Runs[Run][I].Square, Runs[0][I].Square);
      EXPECT_EQ(Runs[Run][I].PlainText, Runs[0][I].PlainText);
    }
  }
}

// Progress comes from the calling thread, at most four times a second (each
// finished search used to report, hundreds a second), and once at the end.
TEST_F(AutosolveSolve, ProgressComesFromTheCallingThreadAFewTimesASecond) {
  const std::string Digits = Encipher(Plain, 2);
  SolveOptions Options;
  Options.Threads = 4;
  const std::thread::id Caller = std::this_thread::get_id();
  std::vector<double> Times;
  bool Elsewhere = false;
  SolveProgress Last;
  Options.Progress = [&](const SolveProgress& P) {
    Times.push_back(P.Seconds);
    Elsewhere |= std::this_thread::get_id() != Caller;
    Last = P;
  };
  ASSERT_FALSE(AutoSolve(Digits, "plants", Words, Options).empty());
  ASSERT_GE(Times.size(), 1u);
  EXPECT_FALSE(Elsewhere);
  EXPECT_EQ(Last.PositionsTried, Last.PositionsTotal);
  EXPECT_GT(Last.PositionsTotal, 0);
  for (std::size_t I = 1; I + 1 < Times.size(); ++I)
    EXPECT_GE(Times[I] - Times[I - 1], 0.249) << "report " << I << " of " << Times.size();
}

TEST_F(AutosolveSolve, OddInputsEndQuickly) {
  const std::string Long = RandomDigrams(100000, 3);
  const std::string Encrypted = Encipher(Plain, 1);
  struct Case {
    const char* Name;
    std::string Digits;
    std::string Tip;
    bool EmptyWords;
  };
  const std::vector<Case> Cases = {
      {"one digram", "11", "a", false},
      {"one digram, tip of non-letters", "11", "-", false},
      {"three digrams", "123456", "ab", false},
      {"long tip", Encrypted + Encrypted + Encrypted + Encrypted, std::string(255, 'e'), false},
      {"tip without letters", Encrypted, "--''--", false},
      {"no dictionary", Encrypted, "message", true},
      {"100k digrams", Long, "message", false},
  };
  for (const Case& C : Cases) {
    const TimedSolve Run = SolveTimed(C.Digits, C.Tip, C.EmptyWords ? Dictionary{} : Words, 2, 1);
    EXPECT_LT(Run.Seconds, 30.0) << C.Name;
    for (const AutoSolution& S : Run.Found) {
      EXPECT_EQ(S.PlainText.size(), C.Digits.size() / 2) << C.Name;
      EXPECT_GE(S.TipPosition, 1) << C.Name;
    }
  }
}

TEST_F(AutosolveSolve, WhenNothingReadsMoreRoundsStillEndWithTheBudget) {
  // No square of words or of letters reads a hundred random digrams as
  // English, so more rounds of the hard search follow until time is up.
  const std::string Digits = RandomDigrams(100, 5);
  const auto [Found, Seconds] = SolveTimed(Digits, "message", Words, 2, 3);
  ASSERT_FALSE(Found.empty());
  EXPECT_LT(Found[0].Score, -2.8) << "random digrams read as no English";
  EXPECT_EQ(Found[0].PlainText.size(), 100u);
  EXPECT_EQ(Found[0].PlainText.substr(static_cast<std::size_t>(Found[0].TipPosition - 1), 7),
            "message");
  EXPECT_LT(Seconds, 30.0);
}

// A long text that reads as nothing: with few words the word squares are
// soon done, and the square of cells found is climbed on the whole text
// after the budget. That climb read all 20,000 letters for every letter it
// tried in every cell and took over half a minute; it stops two seconds
// after the budget now, with what it gained.
TEST_F(AutosolveSolve, TheWholeTextClimbOfALongTextEndsSoonAfterTheBudget) {
  const std::string Digits = RandomDigrams(20000, 9);
  const auto [Found, Seconds] = SolveTimed(Digits, "message", Words, 2, 6);
  ASSERT_FALSE(Found.empty());
  EXPECT_EQ(Found[0].PlainText.size(), 20000u);
  // The budget, the whole-text climbs' two seconds and the searches under
  // way when each ran out (8 s here; 47 s before).
  EXPECT_LT(Seconds, 20.0);
}

TEST_F(AutosolveSolve, WithoutWordsTheCellSearchStillAnswers) {
  SolveOptions Options;
  Options.Threads = 2;
  const std::string Digits = Encipher(Plain, 4);
  const std::vector<AutoSolution> Found = AutoSolve(Digits, "message", Dictionary{}, Options);
  ASSERT_FALSE(Found.empty());
  // The tip's letters stand where the tip was put.
  const AutoSolution& Best = Found[0];
  EXPECT_EQ(Best.PlainText.substr(static_cast<std::size_t>(Best.TipPosition - 1), 7), "message");
}

// Short texts of the solver's benchmark whose square the searches that move
// the first column had missed, each for a wrong square that reads worse: held
// under each column word in turn, the right column stands out.
TEST(AutosolveSolveSystemWords, AShortTextFindsItsColumnAmongAllTheTipAllows) {
  const std::optional<Dictionary> System = voredira::testing::SystemWords();
  if (!System) GTEST_SKIP() << "no /usr/share/dict/words (Debian: apt-get install wamerican)";
  const Dictionary& Words = *System;
  struct Case {
    const char* Digits;
    const char* Tip;
    const char* Plain;
  };
  const Case Cases[] = {
      {"47783211857567223575428621471484232382528257557771575567165511", "different",
       "thesamenamebutdifferentcontents"},
      {"414465686846413644775671531868362823513673333585283382248274", "distribute",
       "toadditionallydistributesuchco"},
  };
  for (const Case& C : Cases) {
    SolveOptions Options;
    Options.Threads = 2;
    const std::vector<AutoSolution> Found = AutoSolve(C.Digits, C.Tip, Words, Options);
    ASSERT_FALSE(Found.empty()) << C.Tip;
    EXPECT_EQ(Found[0].PlainText, C.Plain);
  }
}

// Thousands of positions, none of which reads: on one core their quick
// searches alone took half a minute with the full word list, whatever the
// budget. Past the budget the rest are left out; the best ranked one is
// always searched.
TEST(AutosolveSolveSystemWords, TheQuickSearchesOfManyPositionsKeepToTheBudget) {
  const std::optional<Dictionary> System = voredira::testing::SystemWords();
  if (!System) GTEST_SKIP() << "no /usr/share/dict/words (Debian: apt-get install wamerican)";
  const std::string Digits = RandomDigrams(5000, 13);
  const auto [Found, Seconds] = SolveTimed(Digits, "therefore", *System, 1, 2);
  ASSERT_FALSE(Found.empty());
  EXPECT_EQ(Found[0].PlainText.size(), 5000u);
  EXPECT_LT(Seconds, 14.0) << "2 s here; 21 s before";
}

// Texts of the benchmark that the solver once missed under their seeds, each
// by a wrong square at the true position, and the change that mends it.
TEST(AutosolveSolveSystemWords, BenchmarkTextsOnceMissedAreSolved) {
  const std::optional<Dictionary> System = voredira::testing::SystemWords();
  if (!System) GTEST_SKIP() << "no /usr/share/dict/words (Debian: apt-get install wamerican)";
  struct Case {
    const char* Digits;
    const char* Tip;
    std::uint64_t Seed;
    const char* Plain;
    std::int32_t Position;
  };
  const Case Cases[] = {
      // 41 letters: the search ends on a square that reads well enough
      // without its prior for no hard round to run (-3.05 with it, the true
      // one -2.47); a run with another seed finds the true one.
      {"7235646284314514377735815563272181123188274163533634184344353162785275635321525861",
       "license", 115, "aconsequenceoftherestofthislicenseifthedi", 28},
      // 37 letters: the narrow searches of the column scan, by letters,
      // rank the true column 24th of 7,004, and every fuller search ends on
      // a wrong square (-3.17, the true one -2.67); read as words under each
      // of the best columns, the true column comes first.
      {"65211763725657367566677834481873461411286613486312288287616721636221657685", "public", 91,
       "forpublicaccesstoatransparentcopyofth", 4},
      // 31 letters: the true position ranks 11th of 14, below the three
      // whose columns are scanned, and every search there ends far from the
      // true square (-3.60, the true one -2.39); the narrow search under each
      // of its columns ranks the true column first.
      {"55343425244443188638321633812577421543266877613753726654728832", "related", 78,
       "orrelateddocumentationinwhichyo", 3},
      // 63 letters: every search, the restarts too, ends on a wrong square
      // (-3.07, the true one -2.86), so its columns are scanned as a shorter
      // text's are.
      {"518367687681772255441632448243447366415222888161548563552247734755627722551173857222371"
       "463677257816886381846732237723147157354",
       "section", 64, "licensenotwithstandingsectionbabovenopatentlicenseisgrantedbyac", 23},
      // 55 letters: read as the end of a word cut off at the text's start,
      // "ze" cost about what the word "or" does, and the letters and the row
      // words' priors chose it ("zelimitation"); a whole text begins with a
      // word, so "ze" costs two letters read as no word.
      {"262724765274351761747164827247647547411343353324821634558788226583226435761768411752338431"
       "37148261857645223211",
       "incidental", 77, "orlimitationofincidentalorconsequentialdamagessothisexc", 15},
  };
  for (const Case& C : Cases) {
    SolveOptions Options;
    Options.Threads = 2;
    Options.Seed = C.Seed;
    // Room for a sanitized build: each answer comes well within the budget.
    Options.TimeBudgetSeconds = 120;
    const std::vector<AutoSolution> Found = AutoSolve(C.Digits, C.Tip, *System, Options);
    ASSERT_FALSE(Found.empty()) << C.Tip;
    EXPECT_EQ(Found[0].PlainText, C.Plain);
    EXPECT_EQ(Found[0].TipPosition, C.Position) << C.Tip;
  }
}

// Texts longer than the stretch around the tip that the searches read, each
// from a fixture of three lines, digits, tip and plaintext, and a fourth with
// the solver's seed where it is not 1.
TEST(AutosolveSolveSystemWords, LongTextsAreReadWhole) {
  const std::optional<Dictionary> System = voredira::testing::SystemWords();
  if (!System) GTEST_SKIP() << "no /usr/share/dict/words (Debian: apt-get install wamerican)";
  const char* const Names[] = {
      // 543 letters of a word square: two cells the 200 letters around the
      // tip never use stand elsewhere in the text.
      "long-stretch.txt",
      // 322 letters of a word square that the cell search without the tip
      // reads as no English, so that it cannot tell where the tip stands.
      "long-unread.txt",
      // 261 letters of a word square that every quick search misses, where
      // the cells read with the tip read as no English either, but read
      // without it they do.
      "long-missed.txt",
      // 250 letters whose reading without the tip scores -0.99: just
      // English, but the positions it agrees with best leave the true one
      // out under this seed.
      "long-borderline.txt",
      // 1,750 letters of a square of random letters: a cell the 1,000
      // letters around the tip leave open stands elsewhere in the text.
      "long-cells.txt",
  };
  for (const char* Name : Names) {
    std::istringstream Lines(AutosolveFixture(Name));
    std::string Digits, Tip, Plain;
    std::getline(Lines, Digits);
    std::getline(Lines, Tip);
    std::getline(Lines, Plain);
    ASSERT_FALSE(Plain.empty()) << Name;
    std::string Seed;
    std::getline(Lines, Seed);
    SolveOptions Options;
    Options.Threads = 2;
    if (!Seed.empty()) Options.Seed = std::stoull(Seed);
    Options.TimeBudgetSeconds = 120;
    const std::vector<AutoSolution> Found = AutoSolve(Digits, Tip, *System, Options);
    ASSERT_FALSE(Found.empty()) << Name;
    EXPECT_EQ(Found[0].PlainText, Plain) << Name;
  }
}

}  // namespace
}  // namespace voredira
