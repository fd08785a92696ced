#include "solver/dialogue.h"

#include <new>

#include "solver/puzzle_loader.h"
#include "solver/solver_state.h"
#include "solver/tip_search.h"
#include "solver/undo_stack.h"
#include "textio/bounded_text.h"
#include "textio/text_stream.h"
#include "views/solution_file.h"
#include "views/square_view.h"
#include "views/text_view.h"

namespace voredira {

namespace {

bool IsCellDigit(char C) { return C >= '1' && C <= '8'; }
bool IsLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }

// Standard input at its end would repeat a prompt for ever; the run is then
// saved and ended as if the user had quit.
void QuitAtEndOfInput() {
  if (AtEndOfInput(StdIn())) SaveAndQuit();
}

// Asks for letters until one is given and stores it in the cell.
void AskLetter(int Cell) {
  for (;;) {
    WriteText(StdOut(), "ENTER THE PLAINTEXT LETTER (\"-1\" to quit): ");
    QuitAtEndOfInput();
    const std::string Reply = ReadLine(StdIn(), kTextBound);
    SkipRestOfLine(StdIn());
    if (Reply == "-1") SaveAndQuit();
    if (!Reply.empty() && IsLetter(Reply[0])) {
      State.Square[Cell] = LowerChar(Reply[0]);
      return;
    }
    RingBell();
  }
}

}  // namespace

std::int32_t AskTipPosition(std::string_view Prompt) {
  for (;;) {
    WriteText(StdOut(), Prompt);
    std::int32_t Position;
    if (ReadIntegerOrEnd(StdIn(), Position)) SaveAndQuit();
    SkipRestOfLine(StdIn());
    if (Position == -1) SaveAndQuit();
    const std::int64_t LastStart =
        static_cast<std::int64_t>(State.DigramCount) - State.TipLength + 1;
    if (Position >= 1 && Position <= LastStart) return Position;
    RingBell();
  }
}

void PlaceTip() {
  State.TipPosition = AskTipPosition(" ENTER THE TIP POSITION DIGRAM # (\"-1\" to quit): ");
  // Later characters win where two digrams of the tip share a cell.
  for (std::int32_t I = 1; I <= State.TipLength; ++I) {
    State.Square[DigramCell(State.TipPosition + I - 1)] = LowerChar(State.Tip[I - 1]);
  }
  DecipherAll();
  ShowSquare();
  ShowText();
}

std::string AskDigram(std::string_view Prompt) {
  for (;;) {
    WriteText(StdOut(), Prompt);
    QuitAtEndOfInput();
    std::string Reply = ReadLine(StdIn(), 2);
    SkipRestOfLine(StdIn());
    if (Reply == "-1") SaveAndQuit();
    if (!Reply.empty() && Reply[0] == '0') {
      PopSquare();
      DecipherAll();
      EndLine(StdOut());
      ShowSquare();
      ShowText();
      State.UndoDone = true;
      return Reply;
    }
    if (Reply.size() == 2 && IsCellDigit(Reply[0]) && IsCellDigit(Reply[1])) return Reply;
    RingBell();
  }
}

void SolveLoop() {
  for (;;) {
    State.UndoDone = false;
    const std::string Reply =
        AskDigram("ENTER THE CIPHER DIGRAM (TWO NUMBERS) (\"-1\" to QUIT, \"0\" to UNDO): ");
    if (State.UndoDone) continue;
    const int Cell = CellIndex(Reply[0], Reply[1]);
    PushSquare();
    AskLetter(Cell);
    ShowSquare();
    DecipherAll();
    ShowText();
  }
}

int RunProgram() {
  DiscardStream(State.PuzzleFile);
  DiscardStream(State.SolutionFile);
  State = SolverState{};
  int Status = 0;
  try {
    try {
      LoadPuzzle();
      ShowSquare();
      ShowText();
      ListTipMatches();
      PlaceTip();
      SolveLoop();
    } catch (const std::bad_alloc&) {
      FatalIoError(kErrOutOfMemory);
    }
  } catch (const ProgramEnd& End) {
    Status = End.Status;
  }
  // The files stay open to the end of the run, and are released only now.
  DiscardStream(State.PuzzleFile);
  DiscardStream(State.SolutionFile);
  return Status;
}

}  // namespace voredira
