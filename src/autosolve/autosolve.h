// The automatic solver: finds where the tip stands and recovers the square and
// the plaintext from the ciphertext digits alone. No I/O here; the caller reads
// the files and prints.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace voredira {

// One 8-letter lower-case word per entry.
struct Dictionary {
  std::vector<std::array<char, 8>> Words;
  // The same words as numbers, five bits a letter from the first, sorted: the
  // look-up of a square's first column. A dictionary filled by hand may leave
  // it empty, which only forgoes that check.
  std::vector<std::uint64_t> Keys;
};

// Parses a word list, one word per line (LF or CR LF): keeps the words of
// exactly 8 letters A-Z/a-z (nothing else: no apostrophes, no accented bytes),
// lower-cased, without duplicates.
Dictionary BuildDictionary(std::string_view WordListBytes);

struct SolveProgress {
  std::int32_t PositionsTried = 0;
  std::int32_t PositionsTotal = 0;
  double BestScore = 0;
  double Seconds = 0;
};

struct SolveOptions {
  std::int32_t Top = 1;      // how many solutions to return, best first
  std::int32_t Threads = 0;  // 0: every core
  std::uint64_t Seed = 1;
  double TimeBudgetSeconds = 0;  // 0: the default budget
  // May be empty; called from the calling thread only, a few times a second at most.
  std::function<void(const SolveProgress&)> Progress;
};

struct AutoSolution {
  std::int32_t TipPosition = 0;  // digram number (from 1) where the tip was placed
  // Per quadgram of the whole text (the searches read at most 200 letters
  // around the tip for a word square, 1000 for a square of arbitrary letters,
  // and the squares given out are then climbed on the whole text), the
  // sum of three log10 probabilities: of each letter given the three before
  // it, of the text read as common words (weighed twice), and of the cells the
  // ciphertext chose, each occurrence of a letter one of its cells; plus a
  // bonus of 4 for a word square whose first column is a word too. Higher is
  // better; a right solution usually scores -3 to -2.2. A square of
  // arbitrary letters comes after the word squares unless it scores clearly
  // better, since its freedom lets it fit a short text better than the true
  // square does.
  double Score = 0;
  // Row after row, cell (r,c) at 8(r-1)+(c-1); lower-case letters, '.' for a
  // cell nothing determined.
  std::array<char, 64> Square{};
  std::string PlainText;  // lower case, one character per digram ('.' where the cell is '.')
};

// Best solutions first; empty when the tip fits at no position.
std::vector<AutoSolution> AutoSolve(std::string_view CipherDigits, std::string_view Tip,
                                    const Dictionary& Words, const SolveOptions& Options);

}  // namespace voredira
