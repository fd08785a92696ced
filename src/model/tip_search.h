// Where the tip can stand: windows of the ciphertext whose recurring digrams
// fall on equal letters of the tip.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace voredira {

// The repeat-distance character of distance D (0 means no recurrence).
char DistanceChar(std::int32_t D);
// Pattern of the characters of Text.
std::string LetterPattern(std::string_view Text);
// For every digram k (index k-1) the distance to its next equal digram, or 0
// when there is none within 255 digrams: no window is longer than the tip.
std::vector<std::uint8_t> RecurrenceDistances();
// Pattern of the TipLength digrams from WindowStart.
std::string DigramPattern(const std::vector<std::uint8_t>& Distances, std::int32_t WindowStart);
// Characters of Pattern that are not '0'.
std::int32_t PatternScore(std::string_view Pattern);
// Prints the tip pattern word, one line per matching window and an empty line.
void ListTipMatches();

}  // namespace voredira
