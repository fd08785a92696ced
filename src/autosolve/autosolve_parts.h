// The automatic solver's parts, shared by its units and their tests.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "autosolve/autosolve.h"

namespace voredira::autosolve {

// Letters are 0..25 throughout; -1 is "not fixed".
using Letter = std::int8_t;
using CellLetters = std::array<Letter, 64>;

// Set bits of X. std::popcount is a library call where the build may not use
// the CPU's instruction for it, as on generic x86-64; the searches count bits
// in their inner loops.
constexpr int CountBits(std::uint64_t X) {
#if defined(__POPCNT__) || !defined(__x86_64__)
  return std::popcount(X);
#else
  X -= (X >> 1) & 0x5555555555555555ull;
  X = (X & 0x3333333333333333ull) + ((X >> 2) & 0x3333333333333333ull);
  X = (X + (X >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((X * 0x0101010101010101ull) >> 56);
#endif
}

// --- English model ---------------------------------------------------------

// A letter not known yet, in the model's tables.
constexpr std::uint8_t Unknown = 26;
constexpr std::size_t QuadIndex(std::size_t A, std::size_t B, std::size_t C, std::size_t D) {
  return ((A * 27 + B) * 27 + C) * 27 + D;
}
// log10 P(d | a b c) for the quadgrams at QuadIndex. With Unknown letters in
// it, d is scored on the known letters right before it alone, and an Unknown
// d scores 0; so a text with letters still unknown scores what is known of it.
const float* QuadgramTable();
// The same entries with the letter at place Place (0..3) moved to the end of
// the index, the other three keeping their order: a letter's 26 values for
// one context then lie side by side. LastStride gives each place's step.
const float* QuadgramTableLast(int Place);
// The entries for four known letters (index ((a * 26 + b) * 26 + c) * 26 + d)
// in units of 1/QuadgramUnit log10, rounded: half the size of the float
// table's, for the cell search's many look-ups.
constexpr double QuadgramUnit = 1024;
const std::int16_t* QuadgramTableKnown();
constexpr std::size_t LastStride(int Place, int Of) {
  if (Of == Place) return 1;
  const int Rank = Of - (Of > Place ? 1 : 0);
  return Rank == 0 ? 27 * 27 * 27 : Rank == 1 ? 27 * 27 : 27;
}
// Sum over the quadgrams of Letters (each 0..25 or Unknown) of their table
// entries: the log10 probability of the text from its fourth letter on.
double QuadgramScore(std::span<const std::uint8_t> Letters);
// What QuadgramScore leaves out: the log10 probability of the first three
// letters, each on the known letters before it (the first on none).
double StartScore(std::span<const std::uint8_t> Letters);
// log10 score of the best reading of Letters as words (the model's counts of
// common words, and of the word list's longer words, each counted at least
// once) and unknown letters in between, each unknown letter costing about a
// third of a rare word; Unknown letters are never part of a word. Up to
// WordEdgeLength letters at the end may be part of a word cut off, and at the
// start when CutAtStart (a stretch from inside the text; a whole message
// begins with a word): they score as likely as the words they begin (at the
// end; or as the word before makes those, if likelier) or end (at the start),
// if more than the flat cost.
double WordScore(std::span<const std::uint8_t> Letters, bool CutAtStart = false);
// The words of that best reading, in order, as trie nodes (WordNodes): the
// letters read as no word and a word cut off at either end left out. A word
// the text ends with reads at least as well as the start of a longer one, so
// the last word is left out too.
std::vector<std::int32_t> ReadingWords(std::span<const std::uint8_t> Letters,
                                       bool CutAtStart = false);
// WordScore with each word's log10 probability taken from Logs, one per trie
// node, in place of the node's WordLog; OwnWordLogs gives those.
double WordScoreWith(std::span<const std::uint8_t> Letters, bool CutAtStart,
                     std::span<const float> Logs);
std::span<const float> OwnWordLogs();
// log10 of the probability that a word ends with Letters, 1 to
// WordEdgeLength of them; -1e30 when none does.
double WordEndLog(std::span<const std::uint8_t> Letters);
// What the word reading costs a letter read as no word, and, flat, one of a
// word cut off at either end of the text, up to WordEdgeLength of them.
constexpr double WordUnknownLetter = -2.0;
constexpr double WordEdgeLetter = -1.0;
constexpr std::int32_t WordEdgeLength = 12;
// The word list of the word reading as a trie, root first, its nodes in
// breadth-first order so that the short prefixes every reading walks share a
// few cache lines: a node's children are consecutive, from First, one per bit
// of Children (bit l for letter l), and WordLog is the log10 probability of
// the word ending there (0 for none: no word has p = 1).
struct WordNode {
  std::uint32_t Children = 0;
  std::int32_t First = 0;
  float WordLog = 0;
};
std::span<const WordNode> WordNodes();
// The node's child for letter L, 0 for none (the root is nobody's child).
inline std::int32_t WordChild(const WordNode& Node, std::uint32_t L) {
  const std::uint32_t Bit = 1u << L;
  if ((Node.Children & Bit) == 0) return 0;
  return Node.First + CountBits(Node.Children & (Bit - 1));
}
// Which word follows which: after the word ending at trie node First, the
// word ending at Second scores its WordLog plus PairLog. Backoff (per node,
// 0 for a word never seen followed) is the log share of the words not seen
// after it; the listed pairs add their Lift to that.
constexpr std::uint64_t PairKey(std::int32_t First, std::int32_t Second) {
  return static_cast<std::uint64_t>(First) << 32 | static_cast<std::uint32_t>(Second);
}
constexpr std::size_t PairSlot(std::uint64_t Key, std::size_t Mask) {
  return static_cast<std::size_t>((Key * 0x9E3779B97F4A7C15ull) >> 32) & Mask;
}
struct WordPairs {
  std::vector<float> Backoff;
  std::vector<std::uint64_t> Keys;  // PairKey of each slot's pair, 0 for none
  std::vector<float> Lifts;
  std::size_t Mask = 0;
  // Two bits a listed pair, in one word of these 2^15: most pairs a reading
  // asks for are not listed, and this small table, unlike the slots, stays
  // in the cache.
  std::vector<std::uint64_t> Listed;
  // Per node, the most PairLog gives any word after it.
  std::vector<float> Ceiling;
};
constexpr int ListedWordBits = 15;
constexpr std::uint64_t ListedBits(std::uint64_t Key) {
  const std::uint64_t Hash = Key * 0xD6E8FEB86659FD93ull;
  return 1ull << ((Hash >> 32) & 63) | 1ull << ((Hash >> 38) & 63);
}
constexpr std::size_t ListedWord(std::uint64_t Key) {
  return static_cast<std::size_t>((Key * 0xD6E8FEB86659FD93ull) >> (64 - ListedWordBits));
}
const WordPairs& WordPairModel();
// 0 after no word (First 0: the text's start or a letter read as no word).
inline double PairLog(const WordPairs& Pairs, std::int32_t First, std::int32_t Second) {
  if (First == 0) return 0;
  const float Back = Pairs.Backoff[static_cast<std::size_t>(First)];
  if (Back == 0) return 0;
  const std::uint64_t Key = PairKey(First, Second);
  const std::uint64_t Bits = ListedBits(Key);
  if ((Pairs.Listed[ListedWord(Key)] & Bits) != Bits) return Back;
  for (std::size_t Slot = PairSlot(Key, Pairs.Mask);; Slot = (Slot + 1) & Pairs.Mask) {
    if (Pairs.Keys[Slot] == Key) return Back + Pairs.Lifts[Slot];
    if (Pairs.Keys[Slot] == 0) return Back;
  }
}
// The word reading's weight against the letters' when squares are compared,
// and in the row-word search's last climbs: words settle what the letters of a
// short text leave open.
constexpr double RankingWordWeight = 2.0;
// QuadgramScore per quadgram of the letters of Text (case folded, other bytes
// dropped); 0 for fewer than four letters.
double MeanQuadgramScore(std::string_view Text);

// --- Ciphertext and tip ------------------------------------------------------

// Cell numbers 0..63 of the digrams ("12" is row 1 column 2, cell 1).
std::vector<std::uint8_t> ParseCells(std::string_view CipherDigits);
// The tip's letters, -1 at a non-letter.
std::vector<Letter> TipLetters(std::string_view Tip);

struct TipPlacement {
  std::int32_t Position = 0;  // digram index, from 0
  std::int32_t Repeats = 0;   // digrams of the window that repeat within it
};
// Fixes the cells the tip covers at Position; false when two tip letters
// disagree on one cell. Fixed is filled with -1 elsewhere.
bool FixTipCells(std::span<const std::uint8_t> Cells, std::span<const Letter> Tip,
                 std::int32_t Position, CellLetters& Fixed);
// Every position where the tip contradicts no repeated digram: first those with
// repeats (more repeats first), then the others in text order.
std::vector<TipPlacement> RankTipPositions(std::span<const std::uint8_t> Cells,
                                           std::span<const Letter> Tip);

// --- Row words -------------------------------------------------------------

struct RowCandidates {
  // Letters of each distinct candidate at the key columns (others 0).
  std::vector<std::array<std::uint8_t, 8>> Letters;
  std::vector<std::int32_t> WordIndex;  // one dictionary word having those letters
  // log10 of the share of the words with its first letter (of all words, when
  // the first column is not a key) that have its letters: the text fixes only
  // the key columns, so a row that many words fit is likelier than one that a
  // single rare word does.
  std::vector<float> Prior;
};
// The dictionary words matching the fixed letters of one row, one per distinct
// set of letters at the key columns (words that differ only elsewhere give the
// same plaintext).
RowCandidates RowCandidatesFor(const Dictionary& Words, const std::array<Letter, 8>& Fixed,
                               const std::array<bool, 8>& KeyColumns);
// Which dictionary words have letter l at place p, as bit sets over the
// words: Blocks words of 64 bits at Bits[(p * 26 + l) * Blocks].
struct LetterSets {
  std::size_t Blocks = 0;
  std::vector<std::uint64_t> Bits;
};
LetterSets BuildLetterSets(const Dictionary& Words);

// Every row's candidates with no letter fixed, for one text, the key columns
// those it uses and the first: a search at any tip position then takes those
// agreeing with the tip instead of going through the dictionary again. With
// the dictionary's letter sets, which every search holding the column wants.
struct RowGroups {
  std::array<std::array<bool, 8>, 8> Key{};
  std::array<RowCandidates, 8> Rows;
  LetterSets Sets;
};
RowGroups BuildRowGroups(const Dictionary& Words, std::span<const std::uint8_t> Cells);
// The candidates of Groups agreeing with Fixed: what RowCandidatesFor gives
// with the same key columns, when every fixed column is one of them.
RowCandidates FilterCandidates(const RowCandidates& Groups, const std::array<Letter, 8>& Fixed);

// The cells read as a run of the word model's words, left to right, scored
// on letters and words as squares are ranked: a beam of Width readings at
// each text position, each step a word agreeing with the letters its cells
// have, or a letter read as no word, and every row keeping some dictionary
// word of Sets that fits its letters. The best Count readings, best first,
// Fixed's letters kept; cells the text does not use are -1. None when the
// Fixed letters leave a row no word. CutAtStart as for WordScore.
std::vector<CellLetters> ReadCellsAsWords(std::span<const std::uint8_t> Cells,
                                          const CellLetters& Fixed, const LetterSets& Sets,
                                          std::int32_t Width, std::int32_t Count,
                                          bool CutAtStart = false);

// --- Searches ----------------------------------------------------------------

struct SearchEffort {
  std::int32_t BeamWidth = 16;    // partial squares kept while placing the rows
  std::int32_t Restarts = 2;      // best complete squares of the beam then improved
  std::int32_t Kicks = 10;        // perturbations per restart
  std::int32_t AnnealSweeps = 0;  // annealed sweeps over the rows before climbing
  double Temperature = 1.0;       // their first temperature, log10 units
  double WordWeight = 0;          // weight of the word reading in the last climb, 0: none
  std::int32_t WordWidth = 30;    // candidates a row tries in that climb
  std::int64_t BeamBudget = 0;    // candidate scorings a beam step may take, widening it
  // Holds the first column to a dictionary word throughout, as the convention
  // has it, instead of only rewarding it once found.
  bool ColumnWord = false;
  std::int32_t ColumnMoves = 0;      // moves of the whole held column after each climb
  std::int32_t Orders = 1;           // row orders the beam is run in, each giving a start
  std::int32_t PairWidth = 0;        // candidates of one row tried with another's best, 0: none
  std::int32_t PairResponses = 0;    // the other's candidates each tries, on words; 0: its best
  std::int32_t WordColumnTries = 0;  // held columns the best square last tries on words
  std::int32_t Readings = 0;         // readings of the text as words, each an extra start
  std::int32_t ReadingWidth = 0;     // the beam that reads them
  bool ReadingsLast = false;         // their starts after the beams', not before
  bool RowPriors = true;             // the row words' priors count in the search
  std::int32_t ColumnBeams = 0;      // best-priced columns the best square's rows are rebuilt under
  std::int32_t SpanLength = 0;  // longest stretch the best square reads as another word, 0: none
  // The climb on words stops at the deadline too, not only the restarts: on a
  // whole long text each of its tries reads all of it.
  bool StopAtDeadline = false;
};
struct SearchResult {
  bool Feasible = false;
  double Total = 0;  // sum of quadgram log10 probabilities over the text searched
  std::int32_t Quadgrams = 0;
  double Words = 0;  // WordScore of the plaintext searched
  // log10 probability of the cells the ciphertext chose, each letter's among
  // its cells of the text.
  double Choices = 0;
  // log10 prior of the row words (RowCandidates::Prior; of the whole list,
  // in a search that does not hold the first column); 0 for a square of
  // cells.
  double Prior = 0;
  // Whether the search held the first column to a word: the row words'
  // priors are then those of a held column.
  bool ColumnHeld = false;
  std::array<char, 64> Square{};  // '.' for undetermined
};
// The readings as words that a search of one text and tip placement started
// from (ReadCellsAsWords), kept for its next searches: they depend on nothing
// else but the beam's width and how many were asked for.
struct WordReadings {
  std::int32_t Width = 0;
  std::int32_t Count = 0;
  std::vector<CellLetters> Read;
};
// Fills the rows with dictionary words agreeing with Fixed, scored on Cells.
// A Reading of the cells (may be empty) gives the first start: the words
// agreeing best with it. Groups (may be empty) built for Cells from Words
// saves the look-up of the row candidates and of the letter sets; KeptReadings (may be empty) keeps
// the readings as words for the next search of the same text and Fixed letters.
// CutAtStart: Cells are a stretch from inside the text (see WordScore).
SearchResult SearchRowWords(std::span<const std::uint8_t> Cells, const CellLetters& Fixed,
                            const Dictionary& Words, const SearchEffort& Effort, std::uint64_t Seed,
                            double DeadlineSeconds, const CellLetters* Reading = nullptr,
                            const RowGroups* Groups = nullptr, WordReadings* KeptReadings = nullptr,
                            bool CutAtStart = false);
// Anneals the letters of the used cells one by one, Fixed cells kept; Start
// (may be empty) seeds the first restart. A WordWeight above 0 ends each
// restart with a climb on letters and words together, which weighs the
// cells' choices and the text's first three letters as below. CutAtStart as
// for SearchRowWords.
SearchResult SearchCells(std::span<const std::uint8_t> Cells, const CellLetters& Fixed,
                         const CellLetters* Start, std::int32_t Restarts, std::int32_t Sweeps,
                         std::uint64_t Seed, double DeadlineSeconds, double WordWeight = 0,
                         bool CutAtStart = false);
// The climb on words reads the text twice, as letters and as words, so the
// cells' choices, the ciphertext's own odds, weigh more than once there: with
// them at 1, a cell used once takes the letter of the commoner word ("and"
// for "any") although that letter's other cells already carry its share.
// The text's first three letters, which the word reading may take as letters
// read as no word (or, in a stretch, as the end of a word cut off), count as
// letters and words would.
constexpr double CellChoiceWeight = 1.5;
constexpr double CellStartWeight = 2.0;

// The middle and hard searches of a text of 80 letters or more (held
// column), and the thorough search of a text of 40 to 79, as the solver runs
// them.
const SearchEffort& LongTextMiddleEffort();
const SearchEffort& LongTextHardEffort();
const SearchEffort& ShortTextThoroughEffort();

// Seconds on a monotonic clock, for deadlines.
double NowSeconds();

// Small fast generator; the search's results depend only on its seed.
struct Random {
  std::uint64_t State;
  explicit Random(std::uint64_t Seed)
      : State(Seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  std::uint64_t Next() {
    std::uint64_t Z = (State += 0x9E3779B97F4A7C15ull);
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
    return Z ^ (Z >> 31);
  }
  std::uint32_t Below(std::uint32_t Bound) {
    return static_cast<std::uint32_t>((Next() >> 32) * Bound >> 32);
  }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
};

}  // namespace voredira::autosolve
