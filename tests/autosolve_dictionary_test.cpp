// Word lists: which lines become words, and the row candidates drawn from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "autosolve/autosolve.h"
#include "autosolve/autosolve_parts.h"

namespace voredira {
namespace {

std::vector<std::string> Words(const Dictionary& D) {
  std::vector<std::string> Result;
  for (const auto& W : D.Words) Result.emplace_back(W.begin(), W.end());
  return Result;
}

struct ListCase {
  const char* Name;
  std::string Bytes;
  std::vector<std::string> Expected;
};

TEST(AutosolveDictionary, KeepsOnlyEightLetterWordsFoldedAndOnce) {
  const std::vector<ListCase> Cases = {
      {"plain LF", "absolute\nbirthday\n", {"absolute", "birthday"}},
      {"CR LF", "absolute\r\nbirthday\r\n", {"absolute", "birthday"}},
      {"no final newline", "absolute\nbirthday", {"absolute", "birthday"}},
      {"case folded", "Absolute\nBIRTHDAY\n", {"absolute", "birthday"}},
      {"duplicates after folding", "absolute\nABSOLUTE\nAbsolute\r\n", {"absolute"}},
      {"lengths", "abc\nabsolutely\nabsolut\nabsolute\n\n", {"absolute"}},
      {"apostrophe", "o'clocks\nmother's\nabsolute\n", {"absolute"}},
      {"accented byte", "caf\xc3\xa9s\xc3\xa9s\nabsolute\n", {"absolute"}},
      {"inner space or digit", "abso ute\nabso1ute\nabsolute\n", {"absolute"}},
      {"trailing blank", "absolute \nabsolute\n", {"absolute"}},
      {"empty", "", {}},
  };
  for (const ListCase& Case : Cases)
    EXPECT_EQ(Words(BuildDictionary(Case.Bytes)), Case.Expected) << Case.Name;
}

struct PatternCase {
  const char* Name;
  const char* Fixed;                  // '.' for a free column
  const char* Key;                    // 'x' for a key column
  std::vector<std::string> Expected;  // sorted
  // Of each expected word: the words reading as it, and the words of its
  // first letter (of all, when the first column is no key).
  std::vector<std::pair<int, int>> Shares;
};

TEST(AutosolveDictionary, RowCandidatesMatchFixedLettersAndMergeEqualKeys) {
  const Dictionary D = BuildDictionary(
      "shipment\nshipyard\nsandwich\nbathroom\nbirthday\nbreakage\nthousand\nthinking\n");
  const std::vector<PatternCase> Cases = {
      {"first letter",
       "s.......",
       "xxxxxxxx",
       {"sandwich", "shipment", "shipyard"},
       {{1, 3}, {1, 3}, {1, 3}}},
      {"two letters", "s.i.....", "xxxxxxxx", {"shipment", "shipyard"}, {{1, 3}, {1, 3}}},
      {"last letter", ".......y", "xxxxxxxx", {"birthday"}, {{1, 3}}},
      {"nothing fits", "z.......", "xxxxxxxx", {}, {}},
      {"no fixed letter",
       "........",
       "xxxxxxxx",
       {"bathroom", "birthday", "breakage", "sandwich", "shipment", "shipyard", "thinking",
        "thousand"},
       {{1, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 2}, {1, 2}}},
      // Only the first four columns are used: shipment and shipyard read
      // alike, and the first of them in the list stands for both.
      {"merged on keys", "s.......", "xxxx....", {"sandwich", "shipment"}, {{1, 3}, {2, 3}}},
      {"one key column",
       "........",
       "x.......",
       {"bathroom", "shipment", "thousand"},
       {{3, 3}, {3, 3}, {2, 2}}},
      // Without the first column, a share of the whole list.
      {"first column free",
       "........",
       ".x......",
       {"birthday", "breakage", "sandwich", "shipment"},
       {{1, 8}, {1, 8}, {2, 8}, {4, 8}}},
  };
  for (const PatternCase& Case : Cases) {
    std::array<autosolve::Letter, 8> Fixed;
    std::array<bool, 8> Key;
    for (int C = 0; C < 8; ++C) {
      Fixed[C] = Case.Fixed[C] == '.' ? -1 : static_cast<autosolve::Letter>(Case.Fixed[C] - 'a');
      Key[C] = Case.Key[C] == 'x';
    }
    const autosolve::RowCandidates Found = autosolve::RowCandidatesFor(D, Fixed, Key);
    ASSERT_EQ(Found.Letters.size(), Found.WordIndex.size()) << Case.Name;
    ASSERT_EQ(Found.Prior.size(), Found.WordIndex.size()) << Case.Name;
    std::vector<std::pair<std::string, float>> Got;
    for (std::size_t I = 0; I < Found.WordIndex.size(); ++I) {
      const auto& Word = D.Words[Found.WordIndex[I]];
      Got.emplace_back(std::string(Word.begin(), Word.end()), Found.Prior[I]);
      for (int C = 0; C < 8; ++C)
        EXPECT_EQ(Found.Letters[I][C], Key[C] ? Word[C] - 'a' : 0)
            << Case.Name << " " << Got.back().first;
    }
    std::sort(Got.begin(), Got.end());
    ASSERT_EQ(Got.size(), Case.Expected.size()) << Case.Name;
    for (std::size_t I = 0; I < Got.size(); ++I) {
      EXPECT_EQ(Got[I].first, Case.Expected[I]) << Case.Name;
      EXPECT_NEAR(Got[I].second,
                  std::log10(static_cast<double>(Case.Shares[I].first) / Case.Shares[I].second),
                  1e-6)
          << Case.Name << " " << Got[I].first;
    }
  }
}

// A text's row groups, filtered by a tip's letters, give the candidates the
// dictionary gives for those letters: the same words, in the same order.
TEST(AutosolveDictionary, FilteredRowGroupsAreTheRowCandidates) {
  const Dictionary D = BuildDictionary(
      "shipment\nshipyard\nsandwich\nbathroom\nbirthday\nbreakage\nthousand\nthinking\n");
  // Cells of row 1 at columns 1, 2 and 4; of row 2 at column 8 only.
  const std::vector<std::uint8_t> Cells{0, 1, 3, 0, 15};
  const autosolve::RowGroups Groups = autosolve::BuildRowGroups(D, Cells);
  EXPECT_EQ(Groups.Key[0],
            (std::array<bool, 8>{true, true, false, true, false, false, false, false}));
  EXPECT_EQ(Groups.Key[1],
            (std::array<bool, 8>{true, false, false, false, false, false, false, true}));
  for (const char* Fixed : {"........", "s.......", ".h......", "b..t....", "z.......", "a.......",
                            "t.......", "th.u...."}) {
    std::array<autosolve::Letter, 8> Letters;
    for (int C = 0; C < 8; ++C)
      Letters[C] = Fixed[C] == '.' ? -1 : static_cast<autosolve::Letter>(Fixed[C] - 'a');
    const autosolve::RowCandidates Want = autosolve::RowCandidatesFor(D, Letters, Groups.Key[0]);
    const autosolve::RowCandidates Got = autosolve::FilterCandidates(Groups.Rows[0], Letters);
    EXPECT_EQ(Got.Letters, Want.Letters) << Fixed;
    EXPECT_EQ(Got.WordIndex, Want.WordIndex) << Fixed;
    EXPECT_EQ(Got.Prior, Want.Prior) << Fixed;
  }
  // Row 1 reads s-h-p for both ship words: one candidate for the two.
  std::array<autosolve::Letter, 8> Ship;
  Ship.fill(-1);
  Ship[0] = 's' - 'a';
  Ship[1] = 'h' - 'a';
  EXPECT_EQ(autosolve::FilterCandidates(Groups.Rows[0], Ship).Letters.size(), 1u);
}

}  // namespace
}  // namespace voredira
