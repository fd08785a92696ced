#include "views/square_view.h"

#include "model/solver_state.h"
#include "textio/bounded_text.h"
#include "textio/text_stream.h"

namespace voredira {

void ShowSquare() {
  OutputStream& Out = StdOut();
  WriteText(Out, "   Tip length = ");
  WriteInteger(Out, State.TipLength, 2);
  WriteText(Out, ", Tip = ");
  WriteText(Out, State.Tip);
  EndLine(Out);

  WriteText(Out, "  ");
  for (int C = 1; C <= kSquareSide; ++C) WriteInteger(Out, C, 3);
  WriteText(Out, "      ");
  for (int C = 1; C <= kSquareSide; ++C) WriteInteger(Out, C, 4);
  EndLine(Out);

  for (int R = 1; R <= kSquareSide; ++R) {
    const int RowStart = (R - 1) * kSquareSide;
    WriteInteger(Out, R);
    WriteText(Out, "  ");
    for (int C = 0; C < kSquareSide; ++C) {
      WriteChar(Out, State.Square[RowStart + C], 2);
      WriteText(Out, " ");
    }
    WriteText(Out, "  ");
    WriteInteger(Out, R);
    WriteText(Out, "    ");
    for (int C = 0; C < kSquareSide; ++C) {
      WriteInteger(Out, State.DigramTally[RowStart + C], 2);
      WriteText(Out, "  ");
    }
    if (R == 4) {
      WriteText(Out, " ");
      WriteText(Out, UpperText(State.FileName));
    }
    EndLine(Out);
  }
  EndLine(Out);
}

}  // namespace voredira
