#include "dialogue/solve_command.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <vector>

#include "autosolve/autosolve.h"
#include "dialogue/dialogue.h"
#include "model/puzzle.h"
#include "model/solver_state.h"
#include "textio/text_stream.h"

namespace voredira {

namespace {

// The word list, whole; false when it cannot be opened.
bool ReadWordList(const std::string& Path, std::string& Bytes) {
  InputStream File;
  if (OpenForReading(File, Path) != 0 || Path.empty()) return false;
  while (!AtEndOfInput(File)) {
    Bytes += ReadLongLine(File);
    Bytes += '\n';
    SkipRestOfLine(File);
  }
  CloseFile(File);
  return true;
}

void WriteFixed(OutputStream& Out, double Value, int Decimals) {
  char Text[32];
  const int N = std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  WriteText(Out, std::string_view(Text, N > 0 ? static_cast<std::size_t>(N) : 0));
}

// One line on a terminal, rewritten in place as the search goes on.
void ShowProgress(const SolveProgress& P) {
  OutputStream& Err = StdErr();
  WriteText(Err, "\r positions tried ");
  WriteInteger(Err, P.PositionsTried);
  WriteText(Err, "/");
  WriteInteger(Err, P.PositionsTotal);
  WriteText(Err, ", best score ");
  WriteFixed(Err, P.BestScore, 3);
  WriteText(Err, ", ");
  WriteFixed(Err, P.Seconds, 1);
  WriteText(Err, " s ");
}

void PrintSolution(std::int32_t Rank, const AutoSolution& S) {
  OutputStream& Out = StdOut();
  WriteText(Out, " Solution ");
  WriteInteger(Out, Rank);
  WriteText(Out, ": tip at digram # ");
  WriteInteger(Out, S.TipPosition);
  WriteText(Out, ", score = ");
  WriteFixed(Out, S.Score, 3);
  EndLine(Out);
  for (int R = 0; R < kSquareSide; ++R) {
    WriteText(Out, "   ");
    WriteText(Out, std::string_view(S.Square.data() + R * kSquareSide, kSquareSide));
    EndLine(Out);
  }
  WriteText(Out, S.PlainText);
  EndLine(Out);
  EndLine(Out);
}

int Solve(const std::string& Puzzle, const std::string& Words, std::int32_t Top,
          std::int32_t Threads, bool Write) {
  if (!OpenPuzzle(Puzzle)) EndProgram(1);
  // Without a letter the tip fixes no cell, and a square is not found from
  // the ciphertext alone: say so rather than search for nothing.
  if (std::none_of(State.Tip.begin(), State.Tip.end(),
                   [](char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); })) {
    WriteText(StdErr(),
              "voredira: the tip (line 2 of the puzzle file) has no letters; --solve needs a "
              "word of the plaintext\n");
    EndProgram(1);
  }
  std::string WordBytes;
  if (!ReadWordList(Words, WordBytes)) {
    WriteText(StdErr(), "voredira: cannot read the word list " + Words +
                            " (Debian: apt-get install wamerican, or give --words FILE)\n");
    EndProgram(1);
  }
  const Dictionary Dict = BuildDictionary(WordBytes);
  WordBytes = std::string();

  SolveOptions Options;
  Options.Top = Top;
  Options.Threads = Threads;
  const bool Terminal = isatty(2) == 1;
  if (Terminal) Options.Progress = ShowProgress;
  const std::vector<AutoSolution> Found = AutoSolve(State.CipherText, State.Tip, Dict, Options);
  if (Terminal) WriteText(StdErr(), "\n");
  if (Found.empty()) {
    WriteText(StdErr(), "voredira: the tip fits nowhere in the ciphertext\n");
    EndProgram(1);
  }
  for (std::size_t I = 0; I < Found.size(); ++I) {
    PrintSolution(static_cast<std::int32_t>(I + 1), Found[I]);
  }
  if (Write) {
    State.Square = Found.front().Square;
    State.PlainText = Found.front().PlainText;
    WriteSolutionFile();
    WriteText(StdOut(), " Solution written to text file: ");
    WriteText(StdOut(), State.SolutionFileName);
    EndLine(StdOut());
  }
  // Status 0 says the solution was printed.
  WriteOut(StdOut());
  EndProgram(0);
}

}  // namespace

int RunSolveCommand(const std::string& Puzzle, const std::string& Words, std::int32_t Top,
                    std::int32_t Threads, bool Write) {
  ResetState();
  int Status = 0;
  try {
    try {
      Solve(Puzzle, Words, Top, Threads, Write);
    } catch (const std::bad_alloc&) {
      FatalIoError(kErrOutOfMemory);
    }
  } catch (const ProgramInterrupted& Interrupt) {
    Status = 128 + Interrupt.Signal;
  } catch (const ProgramEnd& End) {
    Status = End.Status;
  }
  ResetState();
  return Status;
}

}  // namespace voredira
