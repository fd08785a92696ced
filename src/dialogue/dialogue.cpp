#include "dialogue/dialogue.h"

#include <csignal>
#include <new>

#include "model/puzzle.h"
#include "model/solver_state.h"
#include "model/tip_search.h"
#include "model/undo_stack.h"
#include "textio/bounded_text.h"
#include "textio/text_stream.h"
#include "views/solution_file.h"
#include "views/square_view.h"
#include "views/text_view.h"

namespace voredira {

namespace {

// Set once the tip is placed: from then on a signal saves the work.
bool SaveOnSignal = false;

bool IsLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }

// Standard input at its end would repeat a prompt for ever; the run is then
// saved and ended as if the user had quit.
void QuitAtEndOfInput() {
  if (AtEndOfInput(StdIn())) SaveAndQuit();
}

// A puzzle that was not loaded changes no file: the user is told why (the
// caller has written that line), waits for Enter, and the run ends with 1.
[[noreturn]] void RejectPuzzle() {
  WriteText(StdOut(), " Press <Enter>: ");
  SkipRestOfLine(StdIn());
  EndProgram(1);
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

void TellSolutionWritten() {
  OutputStream& Out = StdOut();
  WriteText(Out, " Solution written to text file: ");
  WriteText(Out, State.SolutionFileName);
  EndLine(Out);
}

extern "C" void RecordSignal(int Signal) { PendingSignal = Signal; }

// What a signal does: before the tip is placed nothing is saved; after it
// the solution file is written as at a quit, with no wait for Enter. A
// second signal does not cut the save short.
int ActOnSignal(int Signal) {
  int Status = 128 + Signal;
  if (!SaveOnSignal) return Status;
  HoldInterrupts(true);
  try {
    WriteSolutionFile();
  } catch (const ProgramEnd& End) {
    return End.Status;
  }
  // The console may be gone (a terminal that hung up): the file is saved
  // all the same, and the status stays the signal's.
  try {
    TellSolutionWritten();
    EndProgram(Status);  // writes out the line
  } catch (const ProgramEnd&) {
  }
  return Status;
}

}  // namespace

bool OpenPuzzle(std::string_view Name) {
  OutputStream& Out = StdOut();
  AssignBounded(State.FileName, Name);
  if (OpenForReading(State.PuzzleFile, State.FileName) != 0) {
    WriteText(Out, " Error opening file ");
    WriteText(Out, State.FileName);
    EndLine(Out);
    return false;
  }
  std::string CipherText = ReadLongLine(State.PuzzleFile);
  SkipRestOfLine(State.PuzzleFile);
  const std::string TipLine = ReadLine(State.PuzzleFile, kTextBound);
  SkipRestOfLine(State.PuzzleFile);

  WriteText(Out, "      VOREDIRA");
  WriteText(Out, "  ");
  if (CipherText.size() % 2 != 0) {
    WriteText(Out, "Bad input file length");
    EndLine(Out);
    return false;
  }
  // Every digit must address a cell; the user is told where one does not.
  if (const std::int32_t Stray = StrayCharacterPosition(CipherText); Stray != 0) {
    WriteText(Out, "Bad input file character at position ");
    WriteInteger(Out, Stray);
    EndLine(Out);
    return false;
  }
  SetUpPuzzle(std::move(CipherText), TipLine);

  WriteText(Out, "Input string length = ");
  WriteInteger(Out, State.CipherLength, 4);
  WriteText(Out, "  Solution length = ");
  WriteInteger(Out, State.DigramCount, 3);
  EndLine(Out);
  return true;
}

void LoadPuzzle(const std::string* Name) {
  std::string Reply;
  if (Name != nullptr) {
    Reply = *Name;
  } else {
    WriteText(StdOut(), "ENTER THE FILE NAME (\"-1\" to QUIT): ");
    // No reply at all (not even an empty line) is taken as the wish to quit.
    if (AtEndOfInput(StdIn())) EndProgram(0);
    Reply = ReadLine(StdIn(), kTextBound);
    SkipRestOfLine(StdIn());
  }
  if (Reply == "-1") EndProgram(0);
  if (!OpenPuzzle(Reply)) RejectPuzzle();
}

std::int32_t AskTipPosition(std::string_view Prompt) {
  for (;;) {
    WriteText(StdOut(), Prompt);
    std::int32_t Position;
    const IntegerReply Reply = ReadInteger(StdIn(), Position);
    if (Reply == IntegerReply::EndOfInput) SaveAndQuit();
    SkipRestOfLine(StdIn());
    if (Reply == IntegerReply::Number) {
      if (Position == -1) SaveAndQuit();
      const std::int64_t LastStart =
          static_cast<std::int64_t>(State.DigramCount) - State.TipLength + 1;
      if (Position >= 1 && Position <= LastStart) return Position;
    }
    // A number out of range and a reply that is no number are asked again.
    RingBell();
  }
}

void PlaceTip() {
  State.TipPosition = AskTipPosition(" ENTER THE TIP POSITION DIGRAM # (\"-1\" to quit): ");
  // Later characters win where two digrams of the tip share a cell.
  for (std::int32_t I = 1; I <= State.TipLength; ++I) {
    State.Square[DigramCell(State.TipPosition + I - 1)] = LowerChar(State.Tip[I - 1]);
  }
  SaveOnSignal = true;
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
    if (State.StackFull) SaveAndQuit();
    AskLetter(Cell);
    ShowSquare();
    DecipherAll();
    ShowText();
  }
}

void WriteSolutionFile() {
  AssignBounded(State.SolutionFileName, SolutionNameFor(State.FileName));
  // A name that leads back to the puzzle (a cut name, a link) would lose it.
  if (IsSameFile(State.PuzzleFile, State.SolutionFileName)) FatalIoError(kErrAccessDenied);
  OutputStream& File = State.SolutionFile;
  CreateForWriting(File, State.SolutionFileName);
  WriteSolution(File, State.PlainText, State.Square);
  CloseFile(File);
}

void SaveAndQuit() {
  WriteSolutionFile();
  TellSolutionWritten();
  WriteText(StdOut(), " Press <Enter>: ");
  SkipRestOfLine(StdIn());
  EndProgram(0);
}

void InstallSignalHandlers() {
  // Cleared here, not when the run starts: a signal that comes between the
  // two must still end the run.
  PendingSignal = 0;
  struct sigaction Action {};
  Action.sa_handler = RecordSignal;
  sigemptyset(&Action.sa_mask);
  // No SA_RESTART: a read waiting for the user returns, and the dialogue acts.
  Action.sa_flags = 0;
  sigset_t Signals;
  sigemptyset(&Signals);
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored from the start (nohup, a background job) stays so.
    struct sigaction Old {};
    if (sigaction(Signal, nullptr, &Old) == 0 && Old.sa_handler == SIG_IGN) continue;
    sigaction(Signal, &Action, nullptr);
    sigaddset(&Signals, Signal);
  }
  SetInterruptSignals(Signals);
}

int RunProgram(const std::string* Name) {
  ResetState();
  SaveOnSignal = false;
  HoldInterrupts(false);
  int Status = 0;
  try {
    try {
      try {
        LoadPuzzle(Name);
        ShowSquare();
        ShowText();
        ListTipMatches();
        PlaceTip();
        SolveLoop();
      } catch (const std::bad_alloc&) {
        FatalIoError(kErrOutOfMemory);
      }
    } catch (const ProgramInterrupted& Interrupt) {
      Status = ActOnSignal(Interrupt.Signal);
      PendingSignal = 0;  // acted on
    }
  } catch (const ProgramEnd& End) {
    Status = End.Status;
  }
  // The files stay open to the end of the run, and are released only now.
  ResetState();
  return Status;
}

}  // namespace voredira
