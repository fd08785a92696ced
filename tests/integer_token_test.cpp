// The integer token syntax on its own: signs, radix prefixes, digits, ranges.
#include "textio/integer_token.h"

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

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Accepted {
  std::string Token;
  std::int32_t Value;
};

TEST(IntegerTokenTest, AcceptsSignsPrefixesAndDigitsOfEveryBase) {
  const Accepted Cases[] = {
      // decimal
      {"0", 0},
      {"-0", 0},
      {"+0", 0},
      {"7", 7},
      {"+7", 7},
      {"-7", -7},
      {"007", 7},
      {"1234567890", 1234567890},
      {"2147483647", kMax},
      {"+2147483647", kMax},
      {"-2147483647", -kMax},
      {"-2147483648", kMin},
      {"-000000000002147483648", kMin},
      {std::string(300, '0') + "5", 5},
      // hexadecimal, every prefix, both cases of digits
      {"$1F", 31},
      {"$1f", 31},
      {"0x1f", 31},
      {"0X1F", 31},
      {"x1F", 31},
      {"X1f", 31},
      {"$0", 0},
      {"0x0", 0},
      {"$aBcDeF", 0xABCDEF},
      {"$09", 9},
      {"$7FFFFFFF", kMax},
      {"$80000000", kMin},
      {"$FFFFFFFF", -1},
      {"$fffffffe", -2},
      {"$00000000FF", 255},  // more than eight digits, value in range
      {"-$10", -16},
      {"+$10", 16},
      {"-$FFFFFFFF", 1},
      {"-$80000000", kMin},
      {"-$7FFFFFFF", -kMax},
      {"-0x1", -1},
      {"-x1", -1},
      {"+X10", 16},
      // binary
      {"%0", 0},
      {"%1", 1},
      {"%101", 5},
      {"-%101", -5},
      {"%" + std::string(31, '1'), kMax},
      {"%1" + std::string(31, '0'), kMin},
      {"%" + std::string(32, '1'), -1},
      {"%" + std::string(40, '0') + "1", 1},
      // octal
      {"&0", 0},
      {"&17", 15},
      {"-&17", -15},
      {"&777", 511},
      {"&17777777777", kMax},
      {"&20000000000", kMin},
      {"&37777777777", -1},
  };
  for (const Accepted& Case : Cases) {
    std::int32_t Value = 12345;
    EXPECT_TRUE(ParseIntegerToken(Case.Token, Value)) << "\"" << Escaped(Case.Token) << "\"";
    EXPECT_EQ(Value, Case.Value) << "\"" << Escaped(Case.Token) << "\"";
  }
}

TEST(IntegerTokenTest, RejectsBrokenSyntaxAndValuesOutOfRange) {
  const std::string Cases[] = {
      // nothing but sign or prefix
      "",
      "+",
      "-",
      "$",
      "x",
      "X",
      "0x",
      "0X",
      "%",
      "&",
      "+$",
      "-0x",
      "-%",
      "+&",
      // out of range
      "2147483648",
      "+2147483648",
      "-2147483649",
      "9999999999",
      "99999999999999999999",
      "18446744073709551616",
      "4294967296",
      "$100000000",
      "-$100000000",
      "0x1FFFFFFFF",
      "%1" + std::string(32, '0'),
      "&40000000000",
      "$" + std::string(17, 'F'),
      // junk, wrong digits, wrong order
      "12abc",
      "1.5",
      "abc",
      "- 5",
      " 5",
      "5 ",
      "\t5",
      "5\r",
      "1,000",
      "1_000",
      "1e3",
      "--5",
      "+-5",
      "-+5",
      "$-5",
      "0x-5",
      "$+5",
      "$$1",
      "0$1",
      "$0x1",
      "x0x1",
      "00x1",
      "07x",
      "%2",
      "%102",
      "&8",
      "&19",
      "$G",
      "0xg",
      "0b101",
      "$1F ",
      "5\x1a",
      "\0"
      "5"s,
      "5\0"s,
      "Z",
      "\xB2",
      "+ 5",
      "$ 1",
  };
  for (const std::string& Token : Cases) {
    std::int32_t Value = 0;
    EXPECT_FALSE(ParseIntegerToken(Token, Value))
        << "\"" << Escaped(Token) << "\" accepted as " << Value;
  }
}

// Every value of a sweep reads back through each base and prefix.
TEST(IntegerTokenTest, EveryBaseReadsBackWhatWasWritten) {
  const std::uint32_t Values[] = {0u,          1u,          9u,          10u,         255u,
                                  256u,        65535u,      65536u,      0x12345678u, 0x7FFFFFFFu,
                                  0x80000000u, 0x80000001u, 0xDEADBEEFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
  for (const std::uint32_t Bits : Values) {
    const auto Signed = static_cast<std::int32_t>(Bits);
    const auto Negated = static_cast<std::int32_t>(0u - Bits);
    char HexDigits[16], OctDigits[16];
    std::snprintf(HexDigits, sizeof HexDigits, "%X", static_cast<unsigned>(Bits));
    std::snprintf(OctDigits, sizeof OctDigits, "%o", static_cast<unsigned>(Bits));
    const std::string Hex = HexDigits, Oct = OctDigits;
    std::string Bin;
    for (int I = 31; I >= 0; --I) Bin += ((Bits >> I) & 1u) ? '1' : '0';
    const struct {
      const char* Prefix;
      const std::string& Digits;
    } Forms[] = {{"$", Hex}, {"0x", Hex}, {"x", Hex}, {"&", Oct}, {"%", Bin}};
    for (const auto& Form : Forms) {
      std::string Token = Form.Prefix;
      Token.append(Form.Digits);
      std::int32_t Value = 0;
      EXPECT_TRUE(ParseIntegerToken(Token, Value)) << Token;
      EXPECT_EQ(Value, Signed) << Token;
      Token.insert(Token.begin(), '-');
      EXPECT_TRUE(ParseIntegerToken(Token, Value)) << Token;
      EXPECT_EQ(Value, Negated) << Token;
    }
  }
}

}  // namespace
}  // namespace voredira
