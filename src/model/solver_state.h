// The one record of working data of a run. Every part of the program reads
// and writes its members directly; it starts out all zero. The model layer
// (this folder) sets it up from a puzzle and changes it; the views show it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "textio/text_stream.h"

namespace voredira {

constexpr int kSquareSide = 8;
constexpr int kUndoCapacity = 200;
// The stack's count is one byte.
static_assert(kUndoCapacity <= 255);
// Digrams per row of the text view.
constexpr int kRowDigrams = 25;

// The key square, row after row: cell (r, c), both from 1, is at 8(r-1)+c-1.
using SquareGrid = std::array<char, kSquareSide * kSquareSide>;
using TallyGrid = std::array<std::int32_t, kSquareSide * kSquareSide>;

// A bounded stack of square copies: slot 1 (index 0) is the oldest.
struct SquareStack {
  std::uint8_t Count = 0;
  std::array<SquareGrid, kUndoCapacity> Entries{};
};

struct SolverState {
  std::string FileName;
  InputStream PuzzleFile;
  std::string CipherText;
  std::string Tip;
  std::int32_t TipLength = 0;
  // Lengths and counts are 32-bit so that long ciphertexts never wrap.
  std::int32_t CipherLength = 0;
  std::int32_t DigramCount = 0;
  std::int32_t FullRows = 0;
  std::int32_t LastRowLength = 0;
  std::string PlainText;
  // The cell of every digram, found once: deciphering then costs one lookup
  // per digram.
  std::vector<std::uint8_t> DigramCells;
  SquareGrid Square{};
  TallyGrid DigramTally{};
  std::int32_t TipPosition = 0;
  bool UndoDone = false;
  bool TipMatched = false;
  bool StackFull = false;
  bool StackEmpty = false;
  std::string TipPatternWord;
  std::string WindowPattern;
  SquareStack UndoStack;
  std::string SolutionFileName;
  OutputStream SolutionFile;
};

extern SolverState State;

// Whether a ciphertext character addresses a row or a column.
constexpr bool IsCellDigit(char C) { return C >= '1' && C <= '8'; }

// Cell index of row and column digits '1' to '8' (the caller has checked them).
inline int CellIndex(char RowDigit, char ColumnDigit) {
  return (RowDigit - '1') * kSquareSide + (ColumnDigit - '1');
}
// Cell index of digram K (from 1) of CipherText, once the puzzle is set up.
inline int DigramCell(std::int32_t K) { return State.DigramCells[static_cast<std::size_t>(K - 1)]; }

}  // namespace voredira
