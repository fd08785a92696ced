// Texts of at most N single-byte characters (N is 255 unless a caller says
// otherwise), held in std::string and kept within N by these operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace voredira {

constexpr std::size_t kTextBound = 255;

// Keeps the first Bound characters of Value.
void AssignBounded(std::string& Dest, std::string_view Value, std::size_t Bound = kTextBound);
// Inserts Text at Position (from 1, clamped to 1 .. length + 1); what falls
// beyond Bound is cut, the tail of Dest before the tail of Text.
void InsertBounded(std::string& Dest, std::string_view Text, std::int64_t Position,
                   std::size_t Bound = kTextBound);
// Position (from 1) of the first exact occurrence of Needle in Hay; 0 when it
// does not occur or Needle is empty.
std::int64_t FindText(std::string_view Needle, std::string_view Hay);

// Case rules touch only A to Z and a to z.
constexpr char UpperChar(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 32) : C; }
constexpr char LowerChar(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C; }
std::string UpperText(std::string_view Text);

}  // namespace voredira
