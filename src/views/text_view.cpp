#include "views/text_view.h"

#include <charconv>

#include "solver/solver_state.h"
#include "textio/text_stream.h"

namespace voredira {

namespace {

// Digrams of row R (from 1): 25, or LastRowLength for the row after the full rows.
std::int32_t RowLength(std::int32_t R) {
  return R <= State.FullRows ? kRowDigrams : State.LastRowLength;
}

std::int32_t RowCount() { return State.FullRows + (State.LastRowLength > 0 ? 1 : 0); }

// Appends row R: the ciphertext line (each digram and a blank, two blanks,
// the running count, in a field of 3 on a full row), the plaintext line (each
// letter and two blanks) and the empty separator line.
void AppendRow(std::string& Image, std::int32_t R) {
  const std::int32_t First = kRowDigrams * (R - 1) + 1;
  const std::int32_t Count = RowLength(R);
  const char* Digits = State.CipherText.data() + 2 * (First - 1);
  for (std::int32_t J = 0; J < Count; ++J) {
    Image.append(Digits + 2 * J, 2);
    Image.push_back(' ');
  }
  Image += "  ";
  char Number[16];
  const char* End = std::to_chars(Number, Number + sizeof Number, First + Count - 1).ptr;
  const std::size_t Width = static_cast<std::size_t>(End - Number);
  if (R <= State.FullRows && Width < 3) Image.append(3 - Width, ' ');
  Image.append(Number, Width);
  Image += "\r\n";
  Image.append(3 * static_cast<std::size_t>(Count), ' ');
  Image += "\r\n\r\n";
}

std::size_t DecimalWidth(std::int32_t N) {
  std::size_t Width = 1;
  for (; N >= 10; N /= 10) ++Width;
  return Width;
}

// Drops Count letters into a plaintext line, one every three characters.
inline void PlaceLetters(char* Line, const char* Letters, std::int32_t Count) {
  for (std::int32_t J = 0; J < Count; ++J) Line[3 * J] = Letters[J];
}

}  // namespace

void ShowText() {
  std::string& Image = State.TextViewImage;
  if (Image.empty()) {
    // Reserved whole: on a long ciphertext this is the largest text of a run.
    std::size_t Size = 0;
    for (std::int32_t R = 1; R <= RowCount(); ++R) {
      const std::size_t Width = DecimalWidth(kRowDigrams * (R - 1) + RowLength(R));
      Size += 6 * static_cast<std::size_t>(RowLength(R)) + 8 +
              (R <= State.FullRows && Width < 3 ? 3 : Width);
    }
    Image.reserve(Size);
    for (std::int32_t R = 1; R <= RowCount(); ++R) AppendRow(Image, R);
  }
  // Drop the current letters into the plaintext lines, then show it whole.
  // A full row's ciphertext line is 3 * 25 + 2 characters, its count at
  // least 3 wide, and the line end.
  const char* Letters = State.PlainText.data();
  char* Line = Image.data();
  std::int64_t CountWidthFrom = 1000;  // the first count one digit wider
  std::size_t CountWidth = 3;
  for (std::int32_t R = 1; R <= State.FullRows; ++R, Letters += kRowDigrams) {
    if (kRowDigrams * R >= CountWidthFrom) {
      ++CountWidth;
      CountWidthFrom *= 10;
    }
    Line += 3 * kRowDigrams + 2 + CountWidth + 2;
    PlaceLetters(Line, Letters, kRowDigrams);
    Line += 3 * kRowDigrams + 4;
  }
  if (State.LastRowLength > 0) {
    Line +=
        3 * static_cast<std::size_t>(State.LastRowLength) + 2 + DecimalWidth(State.DigramCount) + 2;
    PlaceLetters(Line, Letters, State.LastRowLength);
  }
  WriteText(StdOut(), Image);
}

}  // namespace voredira
