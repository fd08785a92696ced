// Test support for the automatic solver's suites: the fixture files and the
// one word-square puzzle that several of them solve.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace voredira::testing {

// The bytes of tests/fixtures/autosolve/Name.
inline std::string AutosolveFixture(const char* Name) {
  std::ifstream In(std::string(VOREDIRA_AUTOSOLVE_FIXTURES) + "/" + Name, std::ios::binary);
  std::ostringstream Bytes;
  Bytes << In.rdbuf();
  return Bytes.str();
}

// The rows spell "absolute" down the first column.
constexpr const char* kSquareRows[8] = {"abstract", "birthday", "shipment", "opposite",
                                        "language", "universe", "thousand", "elephant"};
constexpr const char* kSquarePlain =
    "thepeopleinthisstationhavesentusamessageabouttheirplantsandanimalsthisyear";

}  // namespace voredira::testing
