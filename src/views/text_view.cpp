#include "views/text_view.h"

#include <cstdint>
#include <string>
#include <vector>

#include "model/puzzle.h"
#include "model/solver_state.h"
#include "textio/text_stream.h"

namespace voredira {

namespace {

// The laid-out view: the text of every line, with blanks where the letters
// go, and where each row's plaintext line starts. On a long ciphertext this
// is the largest text of a run (about 6.5 bytes per digram); a redisplay
// then costs one pass over the letters and one write.
struct Layout {
  std::uint64_t SetUp = 0;  // the puzzle it was laid out for
  std::string Image;
  std::vector<std::size_t> LetterLines;
};

Layout View;

// Counts what laying out appends, so that the image is allocated once.
struct Measure {
  std::size_t Size = 0;
  std::size_t Lines = 0;
  void Append(const char*, std::size_t N) { Size += N; }
  void Blanks(std::size_t N) { Size += N; }
  void MarkLetterLine() { ++Lines; }
};

struct Build {
  Layout& Into;
  void Append(const char* Text, std::size_t N) { Into.Image.append(Text, N); }
  void Blanks(std::size_t N) { Into.Image.append(N, ' '); }
  void MarkLetterLine() { Into.LetterLines.push_back(Into.Image.size()); }
};

// Each row: the ciphertext line (each digram and a blank, two blanks, the
// running count, in a field of 3 on a full row and with no field on the last
// row), the plaintext line (each letter and two blanks) and an empty line.
template <typename Sink>
void LayOutRows(Sink& Out) {
  const std::int32_t Rows = State.FullRows + (State.LastRowLength > 0 ? 1 : 0);
  for (std::int32_t R = 1; R <= Rows; ++R) {
    const bool Full = R <= State.FullRows;
    const std::int32_t First = kRowDigrams * (R - 1) + 1;
    const std::int32_t Count = Full ? kRowDigrams : State.LastRowLength;
    const char* Digits = State.CipherText.data() + 2 * (First - 1);
    for (std::int32_t J = 0; J < Count; ++J) {
      Out.Append(Digits + 2 * J, 2);
      Out.Blanks(1);
    }
    Out.Blanks(2);
    char Number[20];
    const std::size_t Width = FormatDecimal(Number, First + Count - 1);
    if (Full && Width < 3) Out.Blanks(3 - Width);
    Out.Append(Number, Width);
    Out.Append("\r\n", 2);
    Out.MarkLetterLine();
    Out.Blanks(3 * static_cast<std::size_t>(Count));
    Out.Append("\r\n\r\n", 4);
  }
}

void LayOut() {
  Measure Size;
  LayOutRows(Size);
  View.Image.clear();
  View.Image.reserve(Size.Size);
  View.LetterLines.clear();
  View.LetterLines.reserve(Size.Lines);
  Build Into{View};
  LayOutRows(Into);
  View.SetUp = PuzzleSetUpCount();
}

}  // namespace

void ShowText() {
  if (View.SetUp != PuzzleSetUpCount()) LayOut();
  // Full rows have a fixed length, so their loop unrolls.
  const char* Letters = State.PlainText.data();
  for (std::int32_t Row = 0; Row < State.FullRows; ++Row, Letters += kRowDigrams) {
    char* Line = View.Image.data() + View.LetterLines[static_cast<std::size_t>(Row)];
    for (int J = 0; J < kRowDigrams; ++J) Line[3 * J] = Letters[J];
  }
  if (State.LastRowLength > 0) {
    char* Line = View.Image.data() + View.LetterLines.back();
    for (std::int32_t J = 0; J < State.LastRowLength; ++J) Line[3 * J] = Letters[J];
  }
  WriteText(StdOut(), View.Image);
}

}  // namespace voredira
