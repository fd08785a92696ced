#include "textio/integer_token.h"

namespace voredira {

namespace {

int DigitValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return 99;
}

}  // namespace

bool ParseIntegerToken(std::string_view Token, std::int32_t& Value) {
  std::size_t Pos = 0;
  bool Negative = false;
  if (Pos < Token.size() && (Token[Pos] == '+' || Token[Pos] == '-')) {
    Negative = Token[Pos] == '-';
    ++Pos;
  }
  int Base = 10;
  std::string_view Rest = Token.substr(Pos);
  if (Rest.starts_with("0x") || Rest.starts_with("0X")) {
    Base = 16;
    Pos += 2;
  } else if (!Rest.empty()) {
    switch (Rest.front()) {
      case '$':
      case 'x':
      case 'X':
        Base = 16;
        ++Pos;
        break;
      case '%':
        Base = 2;
        ++Pos;
        break;
      case '&':
        Base = 8;
        ++Pos;
        break;
      default:
        break;
    }
  }
  if (Pos == Token.size()) return false;

  // Decimal may reach 2^31 only with a minus sign; prefixed digits 2^32 - 1.
  const std::uint64_t Limit = Base == 10 ? (Negative ? 0x80000000u : 0x7FFFFFFFu) : 0xFFFFFFFFu;
  std::uint64_t Magnitude = 0;
  for (; Pos < Token.size(); ++Pos) {
    const int Digit = DigitValue(Token[Pos]);
    if (Digit >= Base) return false;
    Magnitude = Magnitude * static_cast<std::uint64_t>(Base) + static_cast<std::uint64_t>(Digit);
    if (Magnitude > Limit) return false;
  }
  std::uint32_t Bits = static_cast<std::uint32_t>(Magnitude);
  if (Negative) Bits = 0u - Bits;
  Value = static_cast<std::int32_t>(Bits);
  return true;
}

}  // namespace voredira
