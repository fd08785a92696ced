// The integer syntax of ReadInteger: an optional sign, an optional radix
// prefix ("$", "x", "X", "0x", "0X" hexadecimal, "%" binary, "&" octal) and
// one or more digits, nothing else.
#pragma once

#include <cstdint>
#include <string_view>

namespace voredira {

// Parses the whole token; false on trailing junk, a missing digit or a value
// out of range. Decimal must fit a signed 32-bit integer; prefixed digits may
// go up to FFFFFFFF and are taken as two's complement, negated modulo 2^32.
bool ParseIntegerToken(std::string_view Token, std::int32_t& Value);

}  // namespace voredira
