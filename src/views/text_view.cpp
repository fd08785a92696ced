#include "views/text_view.h"

#include "solver/solver_state.h"
#include "textio/text_stream.h"

namespace voredira {

namespace {

// One row of Count digrams from digram First (from 1): the ciphertext line
// with the running count, the plaintext line and the empty separator. Each
// line is built whole, since this view is most of what the program writes.
void ShowRow(std::int32_t First, std::int32_t Count, std::int64_t CountWidth, std::string& Line) {
  TextStream& Out = StdOut();
  const char* Digits = State.CipherText.data() + 2 * (First - 1);
  const char* Plain = State.PlainText.data() + (First - 1);

  Line.clear();
  for (std::int32_t J = 0; J < Count; ++J) {
    Line.push_back(Digits[2 * J]);
    Line.push_back(Digits[2 * J + 1]);
    Line.push_back(' ');
  }
  Line += "  ";
  WriteText(Out, Line);
  WriteInteger(Out, First + Count - 1, CountWidth);
  EndLine(Out);

  Line.clear();
  for (std::int32_t J = 0; J < Count; ++J) {
    Line.push_back(Plain[J]);
    Line += "  ";
  }
  Line += "\r\n\r\n";
  WriteText(Out, Line);
}

}  // namespace

void ShowText() {
  std::string Line;
  Line.reserve(3 * kRowDigrams + 8);
  for (std::int32_t R = 1; R <= State.FullRows; ++R) {
    ShowRow(kRowDigrams * (R - 1) + 1, kRowDigrams, 3, Line);
  }
  if (State.LastRowLength > 0) {
    ShowRow(kRowDigrams * State.FullRows + 1, State.LastRowLength, 0, Line);
  }
}

}  // namespace voredira
