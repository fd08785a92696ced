// Test support: one model of what the program writes. The fixed texts
// (prompts, labels, messages), the square view, the text view, the tip
// search lines, the load lines and the solution file, built from a puzzle
// and the solver state a dialogue leaves; and a Screen that follows a
// dialogue event by event. Shared by the end-to-end suites and the fuzz
// target of the whole dialogue; it needs nothing but the standard library.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace voredira::testing {

// ---------------------------------------------------------------------------
// The program's fixed texts.

inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr char kBell = '\a';
inline constexpr std::string_view kFilePrompt = "ENTER THE FILE NAME (\"-1\" to QUIT): ";
inline constexpr std::string_view kTipPrompt =
    " ENTER THE TIP POSITION DIGRAM # (\"-1\" to quit): ";
inline constexpr std::string_view kDigramPrompt =
    "ENTER THE CIPHER DIGRAM (TWO NUMBERS) (\"-1\" to QUIT, \"0\" to UNDO): ";
inline constexpr std::string_view kLetterPrompt = "ENTER THE PLAINTEXT LETTER (\"-1\" to quit): ";
inline constexpr std::string_view kTitle = "      VOREDIRA";
inline constexpr std::string_view kErrorOpening = " Error opening file ";
inline constexpr std::string_view kBadLength = "Bad input file length";
inline constexpr std::string_view kBadCharacter = "Bad input file character at position ";
inline constexpr std::string_view kLengthLabel = "Input string length = ";
inline constexpr std::string_view kSolutionLengthLabel = "  Solution length = ";
inline constexpr std::string_view kPatternLabel = "       Tip pattern word = ";
inline constexpr std::string_view kMatchLabel = " Tip match at digram #";
inline constexpr std::string_view kScoreLabel = " Score = ";
inline constexpr std::string_view kTipLengthLabel = "   Tip length = ";
inline constexpr std::string_view kTipLabel = ", Tip = ";
inline constexpr std::string_view kWritten = " Solution written to text file: ";
inline constexpr std::string_view kPressEnter = " Press <Enter>: ";
inline constexpr std::string_view kPushFull = "ERROR: Attempt to push an entry onto a full stack";
inline constexpr std::string_view kExitFull = "Exiting program because stack is full!";
inline constexpr std::string_view kPopEmpty = "ERROR: Attempt to pop an entry from an empty stack";
inline constexpr std::string_view kNoMoreUndos = "No more undos possible";
inline constexpr std::string_view kVersionLine = "voredira 1.0.0\n";

// The lengths the texts are known to have; a slip in typing them shows here.
static_assert(kFilePrompt.size() == 36);
static_assert(kTipPrompt.size() == 49);
static_assert(kDigramPrompt.size() == 67);
static_assert(kLetterPrompt.size() == 43);
static_assert(kTitle.size() == 14);
static_assert(kErrorOpening.size() == 20);
static_assert(kBadLength.size() == 21);
static_assert(kBadCharacter.size() == 37);
static_assert(kLengthLabel.size() == 22);
static_assert(kSolutionLengthLabel.size() == 20);
static_assert(kPatternLabel.size() == 26);
static_assert(kMatchLabel.size() == 22);
static_assert(kScoreLabel.size() == 9);
static_assert(kTipLengthLabel.size() == 16);
static_assert(kTipLabel.size() == 8);
static_assert(kWritten.size() == 32);
static_assert(kPressEnter.size() == 16);
static_assert(kPushFull.size() == 49);
static_assert(kExitFull.size() == 38);
static_assert(kPopEmpty.size() == 50);
static_assert(kNoMoreUndos.size() == 22);

// ---------------------------------------------------------------------------
// Small text helpers.

std::string Str(std::string_view Text);
// Text right-aligned in Width columns (never cut).
std::string Pad(std::string_view Text, std::size_t Width);
std::string Pad(long long Value, std::size_t Width);
// Text closed by CR LF.
std::string Line(std::string_view Text);
char Lower(char C);
char Upper(char C);
std::string Upper(std::string_view Text);
// Replies joined as the user types them: each closed by LF.
std::string Lines(std::initializer_list<std::string_view> Replies);
// The tip as the program reads it from line 2: every code 0-31 and 127 is '?'.
std::string ShownTip(std::string_view Tip);

// ---------------------------------------------------------------------------
// The screen layouts, from a puzzle and a state.

// The 64 cells, row by row; '\0' before a load, '.' for an unknown letter.
using Grid = std::array<char, 64>;
using Counts = std::array<long long, 64>;

// Cell index (0-63) of a two-digit digram "rc", r and c in 1-8.
std::size_t CellIndex(std::string_view Digram);
// The digram of cell Index (0-63), e.g. "11" for 0.
std::string DigramOfCell(std::size_t Index);
// How often each digram occurs in Cipher.
Counts DigramCounts(std::string_view Cipher);
// The plaintext the square gives: one lower-case cell letter per digram.
std::string Decipher(std::string_view Cipher, const Grid& Square);
Grid EmptySquare();  // every cell '.'

// Title and size line of a loaded puzzle of CipherDigits digits.
std::string SizeLine(std::size_t CipherDigits);
std::string OpenErrorLine(std::string_view FileName);
std::string BadLengthLine();
std::string BadCharacterLine(long long Position);
// The tip line, the heading, eight rows of cells and counts (the file name in
// capitals after row 4) and an empty line. Tip as shown (see ShownTip).
std::string SquareView(std::string_view Tip, const Grid& Square, const Counts& Tally,
                       std::string_view FileName);
// Rows of 25 digrams: the digrams and the count so far, the letters, an empty line.
std::string TextView(std::string_view Cipher, std::string_view Plain);

// The tip search block: the pattern word, one line per window, an empty line.
std::string PatternLine(std::string_view PatternWord);
std::string MatchLine(long long Position, std::string_view WindowPattern, long long Score);
std::string SearchBlock(std::string_view PatternWord,
                        std::initializer_list<std::string_view> Matches = {});
// The block of a tip whose letters all differ: a pattern word of TipLength - 1
// zeros and no window.
std::string NoMatchSearch(std::size_t TipLength);

// " Solution written to text file: NAME", then " Press <Enter>: ".
std::string ClosingLines(std::string_view SolutionName);
// The plaintext line, an empty line, eight rows of "c " cells.
std::string SolutionFileBytes(std::string_view Plain, const Grid& Square);
// One solution of --solve: its heading, eight rows of letters, the plaintext
// and an empty line. Score as printed (three decimals).
std::string SolveBlock(long long Rank, long long TipPosition, std::string_view Score,
                       const Grid& Square, std::string_view Plain);

// ---------------------------------------------------------------------------
// A dialogue, event by event: the bytes each event writes, and the solver
// state as the dialogue leaves it.

class Screen {
 public:
  // FileName as replied (or given on the command line), Cipher and Tip as
  // the program reads line 1 and line 2 (control characters of the tip are
  // shown as '?' by the model itself).
  Screen(std::string FileName, std::string Cipher, std::string Tip);

  std::string Out;      // everything written so far
  bool Closed = false;  // the closing lines were written (a solution file exists)

  // What Loaded() writes after the first views (default: NoMatchSearch of
  // the tip), and what Closing() names.
  Screen& WithSearch(std::string Search);
  Screen& WithSolutionName(std::string Name);

  Screen& FilePrompt();
  Screen& TipPrompt();
  Screen& DigramPrompt();
  Screen& LetterPrompt();
  Screen& Bell();
  Screen& Add(std::string_view Text);

  // The size line, the first square and text views and the search block.
  Screen& Loaded();
  Screen& OpenError();
  Screen& BadLength();
  Screen& BadCharacter(long long Position);
  // A rejected puzzle: the reason has been written; then the wait.
  Screen& PressEnter();

  // The tip placed at Position (1-based): its letters into their cells, views.
  Screen& TipAt(int Position);
  // An accepted digram reply and an accepted letter: a push, the cell, views.
  Screen& Letter(std::string_view Digram, char Letter);
  // An accepted digram reply whose letter prompt is answered by "-1" (or end
  // of input): the push happens, the letter does not.
  Screen& PushOnly();
  // "0" at the digram prompt: an empty line, then the views.
  Screen& Undo();
  // The 201st push.
  Screen& StackFull();
  // The line naming the solution file and the wait for Enter.
  Screen& Closing();
  Screen& Closing(std::string_view SolutionName);

  std::string SquareView() const;
  std::string TextView() const;
  std::string PlainText() const;
  std::string SolutionBytes() const;
  const Grid& Square() const { return Square_; }
  const std::string& Tip() const { return Tip_; }
  std::size_t StackDepth() const { return Stack_.size(); }

 private:
  Screen& Views();

  std::string FileName_;
  std::string Cipher_;
  std::string Tip_;
  std::string Search_;
  std::string SolutionName_;
  Grid Square_{};
  bool Loaded_ = false;
  std::vector<Grid> Stack_;
};

// ---------------------------------------------------------------------------
// The work directory.

// Everything below Dir: regular files with their bytes, "<directory>" and
// "<link to TARGET>".
std::map<std::string, std::string> Tree(const std::string& Dir);

}  // namespace voredira::testing
