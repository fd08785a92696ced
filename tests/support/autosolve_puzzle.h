// Test support for the automatic solver's suites: the fixture files and the
// one word-square puzzle that several of them solve.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "autosolve/autosolve.h"
#include "autosolve/autosolve_parts.h"

namespace voredira::testing {

// The bytes of tests/fixtures/autosolve/Name.
inline std::string AutosolveFixture(const char* Name) {
  std::ifstream In(std::string(VOREDIRA_AUTOSOLVE_FIXTURES) + "/" + Name, std::ios::binary);
  std::ostringstream Bytes;
  Bytes << In.rdbuf();
  return Bytes.str();
}

// Debian's word list, the solver's own, for the tests that need real words;
// none when it is not installed.
inline std::optional<Dictionary> SystemWords() {
  std::ifstream List("/usr/share/dict/words", std::ios::binary);
  if (!List) return std::nullopt;
  std::ostringstream Bytes;
  Bytes << List.rdbuf();
  return BuildDictionary(Bytes.str());
}

// The rows spell "absolute" down the first column.
constexpr const char* kSquareRows[8] = {"abstract", "birthday", "shipment", "opposite",
                                        "language", "universe", "thousand", "elephant"};
constexpr const char* kSquarePlain =
    "thepeopleinthisstationhavesentusamessageabouttheirplantsandanimalsthisyear";

// Text enciphered with that square, each letter through one of its cells at
// random (the cell numbers, 0..63); empty when a letter is in no cell.
inline std::vector<std::uint8_t> EncipherCells(const std::string& Text, std::uint64_t Seed) {
  autosolve::Random R(Seed);
  std::vector<std::uint8_t> Cells;
  for (char L : Text) {
    std::vector<std::uint8_t> Choices;
    for (int Cell = 0; Cell < 64; ++Cell)
      if (kSquareRows[Cell / 8][Cell % 8] == L) Choices.push_back(static_cast<std::uint8_t>(Cell));
    if (Choices.empty()) return {};
    Cells.push_back(Choices[R.Below(static_cast<std::uint32_t>(Choices.size()))]);
  }
  return Cells;
}

}  // namespace voredira::testing
