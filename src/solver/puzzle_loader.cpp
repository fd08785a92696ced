#include "solver/puzzle_loader.h"

#include <cstring>

#include "solver/solver_state.h"
#include "textio/bounded_text.h"
#include "textio/text_stream.h"
#include "views/solution_file.h"

namespace voredira {

namespace {

bool IsCellDigit(char C) { return C >= '1' && C <= '8'; }

// The 16-bit number that a digram's two bytes make in memory.
std::uint16_t DigramKey(int RowDigit, int ColumnDigit) {
  const char Bytes[2] = {static_cast<char>(RowDigit), static_cast<char>(ColumnDigit)};
  std::uint16_t Key;
  std::memcpy(&Key, Bytes, 2);
  return Key;
}

// Position (from 1) of the first character that addresses no cell; 0 if none.
std::int32_t StrayCharacterPosition(const std::string& Text) {
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (!IsCellDigit(Text[I])) return static_cast<std::int32_t>(I) + 1;
  }
  return 0;
}

}  // namespace

void LoadPuzzle() {
  TextStream& Out = StdOut();
  WriteText(Out, "ENTER THE FILE NAME (\"-1\" to QUIT): ");
  // No reply at all (not even an empty line) is taken as the wish to quit.
  if (AtEndOfInput(StdIn())) EndProgram(0);
  AssignBounded(State.FileName, ReadLine(StdIn(), kTextBound));
  SkipRestOfLine(StdIn());
  if (State.FileName == "-1") EndProgram(0);

  if (OpenForReading(State.PuzzleFile, State.FileName) != 0) {
    WriteText(Out, " Error opening file ");
    WriteText(Out, State.FileName);
    EndLine(Out);
    SaveAndQuit();
  }
  State.CipherText = ReadLongLine(State.PuzzleFile);
  SkipRestOfLine(State.PuzzleFile);
  AssignBounded(State.Tip, ReadLine(State.PuzzleFile, kTextBound));
  SkipRestOfLine(State.PuzzleFile);
  State.TipLength = static_cast<std::int32_t>(State.Tip.size());

  WriteText(Out, "      VOREDIRA");
  WriteText(Out, "  ");
  State.CipherLength = static_cast<std::int32_t>(State.CipherText.size());
  if (State.CipherLength % 2 != 0) {
    WriteText(Out, "Bad input file length");
    EndLine(Out);
    SaveAndQuit();
  }
  // Every digit must address a cell; the user is told where one does not.
  if (const std::int32_t Stray = StrayCharacterPosition(State.CipherText); Stray != 0) {
    WriteText(Out, "Bad input file character at position ");
    WriteInteger(Out, Stray);
    EndLine(Out);
    SaveAndQuit();
  }
  State.DigramCount = State.CipherLength / 2;

  WriteText(Out, "Input string length = ");
  WriteInteger(Out, State.CipherLength, 4);
  WriteText(Out, "  Solution length = ");
  WriteInteger(Out, State.DigramCount, 3);
  EndLine(Out);

  State.DigramTally.fill(0);
  State.PlainText.assign(static_cast<std::size_t>(State.DigramCount), '.');
  State.FullRows = State.DigramCount / kRowDigrams;
  State.LastRowLength = State.DigramCount - kRowDigrams * State.FullRows;
  State.Square.fill('.');
  for (std::int32_t K = 1; K <= State.DigramCount; ++K) ++State.DigramTally[DigramCell(K)];
}

void DecipherAll() {
  // Indexed by a digram's two bytes as one 16-bit number, so a digram costs
  // one load; this runs after every letter and every undo. Only the 64
  // entries of the digits '1' to '8' are ever set or read.
  static std::array<char, 1 << 16> Lower;
  for (int R = 0; R < kSquareSide; ++R) {
    for (int C = 0; C < kSquareSide; ++C) {
      Lower[DigramKey('1' + R, '1' + C)] = LowerChar(State.Square[R * kSquareSide + C]);
    }
  }
  const char* Digits = State.CipherText.data();
  char* Plain = State.PlainText.data();
#pragma GCC unroll 8
  for (std::int32_t K = 0; K < State.DigramCount; ++K) {
    std::uint16_t Key;
    std::memcpy(&Key, Digits + 2 * K, 2);
    Plain[K] = Lower[Key];
  }
}

}  // namespace voredira
