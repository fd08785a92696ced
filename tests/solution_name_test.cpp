// The solution file name derived from the puzzle file name.
#include <gtest/gtest.h>

#include <string>

#include "views/solution_file.h"

namespace voredira {
namespace {

struct NameCase {
  std::string FileName;
  std::string Expected;
};

TEST(SolutionNameTest, InsertsSolIntoTheLastComponent) {
  const std::string A249(249, 'a');
  const std::string A250(250, 'a');
  const std::string A251(251, 'a');
  const std::string A248(248, 'a');
  const std::string A247(247, 'a');
  // 255 characters without ".txt", varied so that a cut at the wrong end shows.
  std::string Mixed;
  for (int I = 0; I < 255; ++I) Mixed += static_cast<char>('a' + I % 26);

  const NameCase Cases[] = {
      {"puzzle.txt", "puzzlesol.txt"},
      {"PUZZLE.TXT", "solPUZZLE.TXT"},
      {"Puzzle.Txt", "solPuzzle.Txt"},
      {"notes.txtold", "notessol.txtold"},
      {"a.txt.txt", "asol.txt.txt"},
      {"puzzle", "solpuzzle"},
      {"", "sol"},
      {".txt", "sol.txt"},
      {"a.tx", "sola.tx"},
      {"puzzle7.txt", "puzzle7sol.txt"},
      // Directory parts: only the text after the last "/" or "\" is touched.
      {"a/b.txt", "a/bsol.txt"},
      {"dir.txt/x", "dir.txt/solx"},
      {"a\\b.txt", "a\\bsol.txt"},
      {"dir.txt\\x", "dir.txt\\solx"},
      {"/tmp/p/puzzle.txt", "/tmp/p/puzzlesol.txt"},
      {"x.txt/y.txt/z.txt", "x.txt/y.txt/zsol.txt"},
      {"a.txt/b\\c.txt", "a.txt/b\\csol.txt"},
      {"a\\b.txt/c", "a\\b.txt/solc"},
      {"dir.txt/a.TXT", "dir.txt/sola.TXT"},
      {"d/.txt", "d/sol.txt"},
      {"dir/", "dir/sol"},
      {"C:\\puzzles\\p", "C:\\puzzles\\solp"},
      // Cut to 255 characters: the tail of the joined name goes.
      {A248 + ".txt", A248 + "sol.txt"},
      {A249 + ".txt", A249 + "sol.tx"},
      {A250 + ".txt", A250 + "sol.t"},
      {A251 + ".txt", A251 + "sol."},
      {Mixed, "sol" + Mixed.substr(0, 252)},
      {"dir/" + A247 + ".txt", "dir/" + A247 + "sol."},
  };
  for (const NameCase& Case : Cases) {
    const std::string Actual = SolutionNameFor(Case.FileName);
    EXPECT_EQ(Actual, Case.Expected)
        << "FileName \"" << Case.FileName << "\" (" << Case.FileName.size() << " characters)";
    EXPECT_LE(Actual.size(), 255u) << "FileName \"" << Case.FileName << "\"";
  }
}

}  // namespace
}  // namespace voredira
