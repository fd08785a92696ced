// Where the tip may stand.
#include <algorithm>
#include <array>
#include <cstdint>

#include "autosolve/autosolve_parts.h"

namespace voredira::autosolve {

std::vector<std::uint8_t> ParseCells(std::string_view CipherDigits) {
  std::vector<std::uint8_t> Cells;
  Cells.reserve(CipherDigits.size() / 2);
  for (std::size_t I = 0; I + 1 < CipherDigits.size(); I += 2) {
    const int Row = CipherDigits[I] - '1';
    const int Column = CipherDigits[I + 1] - '1';
    // The caller has checked the digits; clamping keeps a stray byte harmless.
    Cells.push_back(
        static_cast<std::uint8_t>(std::clamp(Row, 0, 7) * 8 + std::clamp(Column, 0, 7)));
  }
  return Cells;
}

std::vector<Letter> TipLetters(std::string_view Tip) {
  std::vector<Letter> Letters;
  for (char Byte : Tip) {
    if (Byte >= 'a' && Byte <= 'z')
      Letters.push_back(static_cast<Letter>(Byte - 'a'));
    else if (Byte >= 'A' && Byte <= 'Z')
      Letters.push_back(static_cast<Letter>(Byte - 'A'));
    else
      Letters.push_back(-1);
  }
  return Letters;
}

bool FixTipCells(std::span<const std::uint8_t> Cells, std::span<const Letter> Tip,
                 std::int32_t Position, CellLetters& Fixed) {
  Fixed.fill(-1);
  if (Position < 0 || static_cast<std::size_t>(Position) + Tip.size() > Cells.size()) return false;
  for (std::size_t J = 0; J < Tip.size(); ++J) {
    if (Tip[J] < 0) continue;
    Letter& Cell = Fixed[Cells[Position + J]];
    if (Cell >= 0 && Cell != Tip[J]) return false;
    Cell = Tip[J];
  }
  return true;
}

std::vector<TipPlacement> RankTipPositions(std::span<const std::uint8_t> Cells,
                                           std::span<const Letter> Tip) {
  std::vector<TipPlacement> Repeated, Plain;
  if (Tip.empty() || Tip.size() > Cells.size()) return {};
  const std::size_t Last = Cells.size() - Tip.size();
  for (std::size_t P = 0; P <= Last; ++P) {
    // Per cell: the letter first seen there (-1 for a wildcard) and whether
    // the cell has come twice.
    std::array<Letter, 64> Seen;
    std::array<std::uint8_t, 64> Count{};
    Seen.fill(-1);
    bool Contradiction = false;
    std::int32_t Repeats = 0;
    for (std::size_t J = 0; J < Tip.size() && !Contradiction; ++J) {
      const std::uint8_t Cell = Cells[P + J];
      if (Count[Cell]++ > 0) ++Repeats;
      if (Tip[J] < 0) continue;
      if (Seen[Cell] >= 0 && Seen[Cell] != Tip[J]) Contradiction = true;
      Seen[Cell] = Tip[J];
    }
    if (Contradiction) continue;
    TipPlacement Placement{static_cast<std::int32_t>(P), Repeats};
    (Repeats > 0 ? Repeated : Plain).push_back(Placement);
  }
  std::stable_sort(
      Repeated.begin(), Repeated.end(),
      [](const TipPlacement& A, const TipPlacement& B) { return A.Repeats > B.Repeats; });
  Repeated.insert(Repeated.end(), Plain.begin(), Plain.end());
  return Repeated;
}

}  // namespace voredira::autosolve
