// Bounded texts: assignment, appending and inserting within the bound,
// finding, extracting and the case rules.
#include "textio/bounded_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "support/bytes.h"

namespace voredira {
namespace {

using namespace std::string_literals;
using voredira::testing::Escaped;
using voredira::testing::SameBytes;

constexpr std::int64_t kLow = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kHigh = std::numeric_limits<std::int64_t>::max();

std::string Letters(std::size_t Length, char First = 'a') {
  std::string Text(Length, ' ');
  for (std::size_t I = 0; I < Length; ++I) Text[I] = static_cast<char>(First + I % 26);
  return Text;
}

TEST(BoundedTextTest, AssignKeepsTheFirstBoundCharacters) {
  struct {
    std::string Value;
    std::size_t Bound;
    std::string Expected;
  } const Cases[] = {
      {"abc", 255, "abc"},
      {"", 255, ""},
      {Letters(255), 255, Letters(255)},
      {Letters(256), 255, Letters(255)},
      {Letters(1000), 255, Letters(255)},
      {"-1xyz", 2, "-1"},
      {"a\0b"s, 2, "a\0"s},
      {"abc", 0, ""},
  };
  for (const auto& Case : Cases) {
    std::string Dest = "previous content";
    AssignBounded(Dest, Case.Value, Case.Bound);
    EXPECT_TRUE(SameBytes(Dest, Case.Expected))
        << "value of " << Case.Value.size() << " chars, bound " << Case.Bound;
  }
  std::string Dest = "x";
  AssignBounded(Dest, Letters(300));
  EXPECT_TRUE(SameBytes(Dest, Letters(255))) << "default bound";
}

TEST(BoundedTextTest, InsertClampsThePositionAndCutsTheTailOfDestFirst) {
  struct {
    std::string Dest;
    std::string Text;
    std::int64_t Position;
    std::size_t Bound;
    std::string Expected;
  } const Cases[] = {
      {"abcdef", "XY", 3, 255, "abXYcdef"},
      {"abcdef", "XY", 1, 255, "XYabcdef"},
      {"abcdef", "XY", 0, 255, "XYabcdef"},
      {"abcdef", "XY", -5, 255, "XYabcdef"},
      {"abcdef", "XY", kLow, 255, "XYabcdef"},
      {"abcdef", "XY", 6, 255, "abcdeXYf"},
      {"abcdef", "XY", 7, 255, "abcdefXY"},
      {"abcdef", "XY", 8, 255, "abcdefXY"},
      {"abcdef", "XY", 1000, 255, "abcdefXY"},
      {"abcdef", "XY", kHigh, 255, "abcdefXY"},
      {"", "XY", 1, 255, "XY"},
      {"", "XY", 5, 255, "XY"},
      {"abc", "", 2, 255, "abc"},
      // the bound: the tail of Dest goes first, then the tail of Text
      {"abcdef", "XY", 3, 6, "abXYcd"},
      {"abcdef", "XY", 3, 7, "abXYcde"},
      {"abcdef", "XYZ", 2, 4, "aXYZ"},
      {"abcdef", "XYZ", 2, 3, "aXY"},
      {"abcdef", "XYZ", 2, 1, "a"},
      {"abc", "XYZ", 4, 5, "abcXY"},
      {"abc", "XYZ", 1, 2, "XY"},
      {"", "XYZ", 1, 2, "XY"},
      {"-1", "X", 2, 2, "-X"},
      {Letters(255), "XY", 1, 255, "XY" + Letters(253)},
      {Letters(255), "XY", 255, 255, Letters(254) + "X"},
      {Letters(255), "XY", 256, 255, Letters(255)},
      {Letters(250), Letters(10, 'A'), 100, 255,
       Letters(99) + Letters(10, 'A') + Letters(250).substr(99, 146)},
  };
  for (const auto& Case : Cases) {
    std::string Dest = Case.Dest;
    InsertBounded(Dest, Case.Text, Case.Position, Case.Bound);
    EXPECT_TRUE(SameBytes(Dest, Case.Expected))
        << "insert \"" << Escaped(Case.Text) << "\" at " << Case.Position << " into \""
        << Escaped(Case.Dest.substr(0, 20)) << "\" (" << Case.Dest.size() << " chars), bound "
        << Case.Bound;
  }
  std::string Dest = Letters(250);
  InsertBounded(Dest, Letters(10, 'A'), 1);
  EXPECT_TRUE(SameBytes(Dest, Letters(10, 'A') + Letters(245))) << "default bound";
}

TEST(BoundedTextTest, FindGivesTheFirstExactOccurrence) {
  struct {
    std::string Needle;
    std::string Hay;
    std::int64_t Position;
  } const Cases[] = {
      {"lo", "hello", 4},
      {"l", "hello", 3},
      {"h", "hello", 1},
      {"o", "hello", 5},
      {"hello", "hello", 1},
      {"ab", "abab", 1},
      {"aab", "aaab", 2},
      {".txt", "a.txt.txt", 2},
      {".txt", "PUZZLE.TXT", 0},  // case matters
      {"Hello", "hello", 0},
      {"hellos", "hello", 0},
      {"x", "hello", 0},
      {"", "hello", 0},
      {"", "", 0},
      {"x", "", 0},
      {"\x80", "a\x80", 2},
      {"\0b"s, "a\0b"s, 2},
      {"b", "a\0b"s, 3},
      {"z", Letters(300) + "!", 26},
      {"!", Letters(300) + "!", 301},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(FindText(Case.Needle, Case.Hay), Case.Position)
        << "\"" << Escaped(Case.Needle) << "\" in \"" << Escaped(Case.Hay.substr(0, 30)) << "\"";
  }
}

TEST(BoundedTextTest, CaseRulesTouchOnlyTheLettersAToZ) {
  std::string All;
  for (int Code = 0; Code < 256; ++Code) {
    const char C = static_cast<char>(Code);
    All += C;
    const char Upper = (Code >= 'a' && Code <= 'z') ? static_cast<char>(Code - 32) : C;
    const char Lower = (Code >= 'A' && Code <= 'Z') ? static_cast<char>(Code + 32) : C;
    EXPECT_EQ(UpperChar(C), Upper) << "code " << Code;
    EXPECT_EQ(LowerChar(C), Lower) << "code " << Code;
  }
  std::string Expected = All;
  for (char& C : Expected) {
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  }
  EXPECT_TRUE(SameBytes(UpperText(All), Expected));
  EXPECT_TRUE(
      SameBytes(UpperText("puzzle.txt @[`{ \xE9t\xC3\xA9"), "PUZZLE.TXT @[`{ \xE9T\xC3\xA9"));
  EXPECT_TRUE(SameBytes(UpperText(""), ""));
}

}  // namespace
}  // namespace voredira
