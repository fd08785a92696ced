#include "model/puzzle.h"

#include <memory>

#include "model/solver_state.h"
#include "textio/bounded_text.h"

namespace voredira {

namespace {

std::uint64_t SetUps = 0;

}  // namespace

void ResetState() {
  // The record holds its files, which cannot be copied; it is made anew in place.
  std::destroy_at(&State);
  std::construct_at(&State);
}

std::int32_t StrayCharacterPosition(std::string_view CipherText) {
  for (std::size_t I = 0; I < CipherText.size(); ++I) {
    if (!IsCellDigit(CipherText[I])) return static_cast<std::int32_t>(I) + 1;
  }
  return 0;
}

std::string CleanTip(std::string_view Line) {
  std::string Tip;
  AssignBounded(Tip, Line);
  for (char& C : Tip) {
    if (static_cast<unsigned char>(C) < 32 || C == 127) C = '?';
  }
  return Tip;
}

std::uint64_t PuzzleSetUpCount() { return SetUps; }

void SetUpPuzzle(std::string CipherText, std::string_view Tip) {
  ++SetUps;
  State.CipherText = std::move(CipherText);
  State.Tip = CleanTip(Tip);
  State.TipLength = static_cast<std::int32_t>(State.Tip.size());
  State.CipherLength = static_cast<std::int32_t>(State.CipherText.size());
  State.DigramCount = State.CipherLength / 2;
  State.DigramTally.fill(0);
  State.PlainText.assign(static_cast<std::size_t>(State.DigramCount), '.');
  State.FullRows = State.DigramCount / kRowDigrams;
  State.LastRowLength = State.DigramCount - kRowDigrams * State.FullRows;
  State.Square.fill('.');
  State.DigramCells.resize(static_cast<std::size_t>(State.DigramCount));
  for (std::int32_t K = 1; K <= State.DigramCount; ++K) {
    const int Cell = CellIndex(State.CipherText[2 * K - 2], State.CipherText[2 * K - 1]);
    State.DigramCells[K - 1] = static_cast<std::uint8_t>(Cell);
    ++State.DigramTally[Cell];
  }
}

void DecipherAll() {
  SquareGrid Lower;
  for (int Cell = 0; Cell < kSquareSide * kSquareSide; ++Cell) {
    Lower[Cell] = LowerChar(State.Square[Cell]);
  }
  // One lookup per digram, through its cell found at set-up: 15 us at 16383
  // digrams, against 23 us computing the cell from the two digits each time
  // (bench/micro_bench.cpp, BM_DecipherAll).
  const std::uint8_t* Cells = State.DigramCells.data();
  char* Plain = State.PlainText.data();
  for (std::int32_t K = 0; K < State.DigramCount; ++K) Plain[K] = Lower[Cells[K]];
}

}  // namespace voredira
