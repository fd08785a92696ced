// The search over row words: each row takes one dictionary word agreeing with
// the tip's cells. A beam search places the rows one by one, most constrained
// first, scoring what is known of the plaintext; the best complete squares are
// then improved a row at a time (each row tries every candidate with the
// others held), with kicks of one or two rows to get out of local optima.
// Each row's candidate counts with its prior: the dictionary words it stands
// for, as a share of the words it could have been.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "autosolve/autosolve_parts.h"

namespace voredira::autosolve {

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// log10 bonus of a square whose first column is a dictionary word, as the
// convention has it: as much as a few unlikely letters.
constexpr double FirstColumnBonus = 4.0;

struct RowState {
  RowCandidates Candidates;
  std::vector<float> Prior;                  // the candidates' priors, as this search weighs them
  std::vector<float> OwnPrior;               // and as the result reports them
  std::vector<std::int32_t> Positions;       // text positions enciphered in this row
  std::vector<std::uint8_t> Columns;         // their columns
  std::vector<std::int32_t> QuadgramStarts;  // quadgrams touching those positions
  bool Active = false;
  // Where the candidates of each first letter begin, when they come sorted
  // by it (they do whenever the first column is held): a held column allows
  // a few first letters, and the scans then skip the rest as ranges.
  bool ByFirst = false;
  std::array<std::int32_t, 27> FirstBegin{};
  void FindFirstLetters() {
    const auto& Letters = Candidates.Letters;
    ByFirst = std::is_sorted(Letters.begin(), Letters.end(),
                             [](const auto& A, const auto& B) { return A[0] < B[0]; });
    std::size_t C = 0;
    for (std::size_t L = 0; L <= 26; ++L) {
      while (ByFirst && C < Letters.size() && Letters[C][0] < L) ++C;
      FirstBegin[L] = static_cast<std::int32_t>(ByFirst ? C : 0);
    }
  }
};
// The candidates of a row a mask of first letters allows, as ranges of
// candidates; all of them, to be checked one by one, where they are not
// sorted by first letter.
struct CandidateRanges {
  std::array<std::pair<std::int32_t, std::int32_t>, 26> Of;
  std::size_t Count = 0;
  const std::pair<std::int32_t, std::int32_t>* begin() const { return Of.data(); }
  const std::pair<std::int32_t, std::int32_t>* end() const { return Of.data() + Count; }
};
CandidateRanges AllowedRanges(const RowState& State, std::uint32_t Mask) {
  CandidateRanges Ranges;
  const auto Count = static_cast<std::int32_t>(State.Candidates.Letters.size());
  if (!State.ByFirst || Mask == (1u << 26) - 1) {
    Ranges.Of[Ranges.Count++] = {0, Count};
    return Ranges;
  }
  for (std::uint32_t Bits = Mask; Bits != 0; Bits &= Bits - 1) {
    const auto L = static_cast<std::size_t>(std::countr_zero(Bits));
    if (State.FirstBegin[L] < State.FirstBegin[L + 1])
      Ranges.Of[Ranges.Count++] = {State.FirstBegin[L], State.FirstBegin[L + 1]};
  }
  return Ranges;
}

using Choices = std::array<std::int32_t, 8>;  // candidate per row, -1 for none yet

struct WordSearch {
  std::span<const std::uint8_t> Cells;
  bool CutAtStart = false;  // Cells a stretch from inside the text
  const float* Table = QuadgramTable();
  std::array<const float*, 4> Last{QuadgramTableLast(0), QuadgramTableLast(1), QuadgramTableLast(2),
                                   QuadgramTableLast(3)};
  std::array<RowState, 8> Rows;
  std::vector<std::uint8_t> Plain;
  std::vector<std::uint8_t> Blank;  // the plaintext with no row placed: tip cells only
  Choices Choice{};
  std::vector<int> ActiveRows;
  struct MultiQuadgram {
    std::array<std::uint8_t, 4> Letters;
    std::array<std::int8_t, 4> Columns;
  };
  std::vector<MultiQuadgram> Multis;
  std::array<std::array<float, 26>, 8> Single{};
  std::array<int, 8> SingleColumns{};
  int SingleCount = 0;
  std::array<std::array<float, 26 * 26>, 28> Pairs{};
  std::array<std::pair<int, int>, 28> PairColumns{};
  std::array<std::int8_t, 64> PairIndex{};
  int PairCount = 0;
  // The first-column bonus: on when every row is in use and the dictionary has
  // its keys; a row's tables, when the others are placed, add to each first
  // letter the bonus the column would then earn.
  const Dictionary* Words = nullptr;
  bool ColumnOn = false;
  // The held first column, checked against the words having each letter at
  // each place.
  bool ColumnHard = false;
  const LetterSets* FirstSets = nullptr;  // the groups' when given, else OwnSets
  LetterSets OwnSets;
  const LetterSets& First() const { return *FirstSets; }
  void UseSets(const Dictionary& Words, const RowGroups* Groups) {
    if (FirstSets != nullptr) return;
    if (Groups != nullptr && !Groups->Sets.Bits.empty()) {
      FirstSets = &Groups->Sets;
    } else {
      OwnSets = BuildLetterSets(Words);
      FirstSets = &OwnSets;
    }
  }
  mutable std::vector<std::uint64_t> Column;
  // While not empty, the only column words allowed, as bits over the words:
  // a beam then builds its rows under one column.
  std::vector<std::uint64_t> ColumnOnly;
  // Per row, the column words whose letter there starts one of the row's
  // candidates: a row not placed yet still rules out the columns it cannot
  // follow, so a beam does not keep squares that no row word can finish.
  std::array<std::vector<std::uint64_t>, 8> RowColumns;
  void BuildRowColumns() {
    const std::size_t Blocks = First().Blocks;
    for (int R = 0; R < 8; ++R) {
      RowColumns[R].clear();
      if (!Rows[R].Active) continue;
      std::uint32_t Starts = 0;
      for (const auto& Word : Rows[R].Candidates.Letters) Starts |= 1u << Word[0];
      RowColumns[R].assign(Blocks, 0);
      for (int L = 0; L < 26; ++L) {
        if ((Starts >> L & 1u) == 0) continue;
        const std::uint64_t* Bits = First().Bits.data() + (R * 26 + L) * Blocks;
        for (std::size_t B = 0; B < Blocks; ++B) RowColumns[R][B] |= Bits[B];
      }
    }
  }

  // SpellingFirst's answers by the rows' first letters: beams and climbs
  // ask again and again with the same ones, and each answer costs a pass
  // over the column words' bits for every row. Cleared when ColumnOnly
  // changes.
  struct SpellingSlot {
    std::uint64_t Key = 0;  // 0 for none: a real key has its top bit set
    std::uint32_t Mask = 0;
  };
  static constexpr int SpellingCacheBits = 10;
  mutable std::vector<SpellingSlot> SpellingCache;
  void ColumnOnlyChanged() { SpellingCache.clear(); }
  // The first letters Row may take, as bits, with the other rows' first
  // letters in Choose still spelling the start of some word; every letter
  // when the column is not held or the others already spell none.
  std::uint32_t AllowedFirst(int Row, const Choices& Choose) const {
    constexpr std::uint32_t Every = (1u << 26) - 1;
    if (!ColumnHard) return Every;
    const std::uint32_t Mask = SpellingFirst(Row, Choose);
    return Mask != 0 ? Mask : Every;
  }
  // The same, held column or not, but 0 when the others spell no word (with
  // every row placed, the letters that complete the column to a word).
  std::uint32_t SpellingFirst(int Row, const Choices& Choose) const {
    std::uint64_t Key = 0;
    for (int R = 0; R < 8; ++R) {
      const std::uint64_t L = R == Row || !Rows[R].Active ? 27
                              : Choose[R] < 0             ? 26
                                              : Rows[R].Candidates.Letters[Choose[R]][0];
      Key = Key << 5 | L;
    }
    Key |= 1ull << 63 | static_cast<std::uint64_t>(Row) << 40;
    if (SpellingCache.empty()) SpellingCache.resize(std::size_t{1} << SpellingCacheBits);
    SpellingSlot& Slot = SpellingCache[(Key * 0x9E3779B97F4A7C15ull) >> (64 - SpellingCacheBits)];
    if (Slot.Key != Key) Slot = {Key, ComputeSpellingFirst(Row, Choose)};
    return Slot.Mask;
  }
  std::uint32_t ComputeSpellingFirst(int Row, const Choices& Choose) const {
    constexpr std::uint32_t Every = (1u << 26) - 1;
    const std::size_t Blocks = First().Blocks;
    if (ColumnOnly.empty())
      Column.assign(Blocks, ~0ull);
    else
      Column = ColumnOnly;
    for (int R = 0; R < 8; ++R) {
      if (R == Row || !Rows[R].Active) continue;
      const std::uint64_t* Bits =
          Choose[R] < 0
              ? RowColumns[R].data()
              : First().Bits.data() + (R * 26 + Rows[R].Candidates.Letters[Choose[R]][0]) * Blocks;
      for (std::size_t B = 0; B < Blocks; ++B) Column[B] &= Bits[B];
    }
    std::uint32_t Mask = 0;
    std::size_t Left = 0;
    for (std::size_t B = 0; B < Blocks; ++B) Left += static_cast<std::size_t>(CountBits(Column[B]));
    if (Left <= 26 * Blocks) {
      // Few column words left: their letters at this row, word by word.
      for (std::size_t B = 0; B < Blocks && Mask != Every; ++B)
        for (std::uint64_t Bits = Column[B]; Bits != 0; Bits &= Bits - 1) {
          const std::size_t W = B * 64 + static_cast<std::size_t>(std::countr_zero(Bits));
          Mask |= 1u << (Words->Words[W][Row] - 'a');
        }
    } else {
      for (int L = 0; L < 26; ++L) {
        const std::uint64_t* Bits = First().Bits.data() + (Row * 26 + L) * Blocks;
        for (std::size_t B = 0; B < Blocks; ++B)
          if ((Column[B] & Bits[B]) != 0) {
            Mask |= 1u << L;
            break;
          }
      }
    }
    return Mask;
  }
  static bool Allows(std::uint32_t Mask, const std::array<std::uint8_t, 8>& Word) {
    return (Mask >> Word[0] & 1u) != 0;
  }

  std::uint64_t ColumnKey(int Row, int First) const {
    std::uint64_t Key = 0;
    for (int R = 0; R < 8; ++R) {
      const int L = R == Row ? First : Rows[R].Candidates.Letters[Choice[R]][0];
      Key = Key * 32 + static_cast<std::uint64_t>(L);
    }
    return Key;
  }
  bool IsWord(std::uint64_t Key) const {
    return std::binary_search(Words->Keys.begin(), Words->Keys.end(), Key);
  }
  // The bonus of the current square: all rows placed and the column a word.
  double Bonus() const {
    if (!ColumnOn) return 0;
    for (int R = 0; R < 8; ++R)
      if (Choice[R] < 0) return 0;
    return IsWord(ColumnKey(-1, 0)) ? FirstColumnBonus : 0;
  }
  double SquarePrior(bool Own = false) const {
    double Sum = 0;
    for (int R : ActiveRows)
      if (Choice[R] >= 0) Sum += (Own ? Rows[R].OwnPrior : Rows[R].Prior)[Choice[R]];
    return Sum;
  }
  double Total() const { return QuadgramScore(Plain) + Bonus() + SquarePrior(); }

  double Index(const std::array<std::uint8_t, 4>& Q) const {
    return Table[QuadIndex(Q[0], Q[1], Q[2], Q[3])];
  }
  double RowSum(int Row) const {
    double Sum = 0;
    for (std::int32_t Start : Rows[Row].QuadgramStarts) {
      const std::uint8_t* P = Plain.data() + Start;
      Sum += Table[QuadIndex(P[0], P[1], P[2], P[3])];
    }
    return Sum;
  }
  void Apply(int Row, std::int32_t Candidate) {
    const RowState& State = Rows[Row];
    Choice[Row] = Candidate;
    if (Candidate < 0) {
      for (const auto Position : State.Positions) Plain[Position] = Blank[Position];
      return;
    }
    const auto& Letters = State.Candidates.Letters[Candidate];
    for (std::size_t K = 0; K < State.Positions.size(); ++K)
      Plain[State.Positions[K]] = Letters[State.Columns[K]];
  }
  void ApplyAll(const Choices& To) {
    for (int R : ActiveRows) Apply(R, To[R]);
  }
  // Prepares the scoring of the row's candidates against the current
  // plaintext. Most quadgrams touch the row at one position only: their sum
  // depends on one column's letter, so it is tabulated per column and letter,
  // and a candidate then costs a few additions instead of a pass over its
  // quadgrams.
  // The letter-pair table of columns A < B, opened empty on first use.
  std::array<float, 26 * 26>& PairTable(int A, int B) {
    std::int8_t& Slot = PairIndex[A * 8 + B];
    if (Slot < 0) {
      Slot = static_cast<std::int8_t>(PairCount);
      PairColumns[PairCount] = {A, B};
      Pairs[PairCount].fill(0);
      ++PairCount;
    }
    return Pairs[Slot];
  }
  void Tabulate(int Row, bool WithBonus = true) {
    const RowState& State = Rows[Row];
    std::array<bool, 8> Touched{};
    for (auto& Column : Single) Column.fill(0);
    Multis.clear();
    PairCount = 0;
    PairIndex.fill(-1);
    for (std::int32_t Start : State.QuadgramStarts) {
      MultiQuadgram M;
      // The row's columns in this quadgram, at most two kept apart.
      int Distinct = 0, Places = 0;
      std::array<int, 4> Columns{-1, -1, -1, -1};
      std::array<int, 4> Place{-1, -1, -1, -1};  // a place of each column
      for (int K = 0; K < 4; ++K) {
        const std::uint8_t Cell = Cells[Start + K];
        M.Letters[K] = Plain[Start + K];
        M.Columns[K] = -1;
        if (Cell / 8 == Row) {
          M.Columns[K] = static_cast<std::int8_t>(Cell % 8);
          ++Places;
          bool Seen = false;
          for (int D = 0; D < Distinct; ++D) Seen |= Columns[D] == Cell % 8;
          if (!Seen) {
            Place[Distinct] = K;
            Columns[Distinct++] = Cell % 8;
          }
        }
      }
      // Each column at one place: the table with the (last) column's place
      // last reads its 26 letters side by side.
      if (Places == Distinct && Distinct <= 2) {
        const int Z = Distinct == 1 ? 0 : Columns[0] < Columns[1] ? 1 : 0;
        const int LastPlace = Place[Z];
        std::size_t Base = 0;
        for (int K = 0; K < 4; ++K)
          if (M.Columns[K] < 0) Base += M.Letters[K] * LastStride(LastPlace, K);
        const float* From = Last[LastPlace] + Base;
        if (Distinct == 1) {
          const int Column = Columns[0];
          Touched[Column] = true;
          for (std::size_t L = 0; L < 26; ++L) Single[Column][L] += From[L];
          continue;
        }
        const int A = Columns[1 - Z], B = Columns[Z];
        auto& Table2 = PairTable(A, B);
        const std::size_t StepA = LastStride(LastPlace, Place[1 - Z]);
        for (std::size_t LA = 0; LA < 26; ++LA) {
          const float* Row2 = From + LA * StepA;
          for (std::size_t LB = 0; LB < 26; ++LB) Table2[LA * 26 + LB] += Row2[LB];
        }
        continue;
      }
      // The quadgram's table index with the row's letters left out, and how
      // far a letter of each of its columns moves it.
      constexpr std::array<std::size_t, 4> Stride{27 * 27 * 27, 27 * 27, 27, 1};
      std::size_t Base = 0;
      std::array<std::size_t, 2> Step{0, 0};
      for (int K = 0; K < 4; ++K) {
        if (M.Columns[K] < 0)
          Base += M.Letters[K] * Stride[K];
        else
          Step[M.Columns[K] == Columns[0] ? 0 : 1] += Stride[K];
      }
      if (Distinct == 1) {
        const int Column = Columns[0];
        Touched[Column] = true;
        for (std::size_t L = 0; L < 26; ++L) Single[Column][L] += Table[Base + L * Step[0]];
      } else if (Distinct == 2) {
        // Two columns: a table of the 26 x 26 letter pairs, summed over the
        // quadgrams touching the same two columns.
        const int A = std::min(Columns[0], Columns[1]), B = std::max(Columns[0], Columns[1]);
        if (A != Columns[0]) std::swap(Step[0], Step[1]);
        auto& Table2 = PairTable(A, B);
        for (std::size_t LA = 0; LA < 26; ++LA) {
          const float* From = Table + Base + LA * Step[0];
          for (std::size_t LB = 0; LB < 26; ++LB) Table2[LA * 26 + LB] += From[LB * Step[1]];
        }
      } else {
        Multis.push_back(M);
      }
    }
    if (ColumnOn && WithBonus) {
      bool Others = true;
      for (int R = 0; R < 8; ++R) Others &= R == Row || Choice[R] >= 0;
      if (Others) {
        Touched[0] = true;
        if (FirstSets != nullptr && ColumnOnly.empty()) {
          // The letters that complete the column to a word, from the bits.
          for (std::uint32_t Bits = SpellingFirst(Row, Choice); Bits != 0; Bits &= Bits - 1)
            Single[0][std::countr_zero(Bits)] += static_cast<float>(FirstColumnBonus);
        } else {
          for (int L = 0; L < 26; ++L)
            if (IsWord(ColumnKey(Row, L))) Single[0][L] += static_cast<float>(FirstColumnBonus);
        }
      }
    }
    // A column's letter table goes into a pair table of the same column, so
    // that a candidate costs fewer look-ups.
    for (int K = 0; K < PairCount; ++K)
      for (int Side = 0; Side < 2; ++Side) {
        const int C = Side == 0 ? PairColumns[K].first : PairColumns[K].second;
        if (!Touched[C]) continue;
        Touched[C] = false;
        for (int LA = 0; LA < 26; ++LA)
          for (int LB = 0; LB < 26; ++LB) Pairs[K][LA * 26 + LB] += Single[C][Side == 0 ? LA : LB];
      }
    SingleCount = 0;
    for (int C = 0; C < 8; ++C)
      if (Touched[C]) SingleColumns[SingleCount++] = C;
  }
  // The candidate's score from the tables alone: an upper bound of its whole
  // score, since the quadgrams touching the row at three or four places only
  // add log probabilities, none above 0.
  double TableSum(const std::array<std::uint8_t, 8>& Word) const {
    // Two sums, so that the additions do not wait on each other.
    float Even = 0, Odd = 0;
    int K = 0;
    for (; K + 1 < SingleCount; K += 2) {
      Even += Single[SingleColumns[K]][Word[SingleColumns[K]]];
      Odd += Single[SingleColumns[K + 1]][Word[SingleColumns[K + 1]]];
    }
    if (K < SingleCount) Even += Single[SingleColumns[K]][Word[SingleColumns[K]]];
    for (K = 0; K + 1 < PairCount; K += 2) {
      Even += Pairs[K][Word[PairColumns[K].first] * 26 + Word[PairColumns[K].second]];
      Odd += Pairs[K + 1][Word[PairColumns[K + 1].first] * 26 + Word[PairColumns[K + 1].second]];
    }
    if (K < PairCount)
      Odd += Pairs[K][Word[PairColumns[K].first] * 26 + Word[PairColumns[K].second]];
    return static_cast<double>(Even) + static_cast<double>(Odd);
  }
  double MultiSum(double Sum, const std::array<std::uint8_t, 8>& Word) const {
    for (const auto& M : Multis) {
      std::array<std::uint8_t, 4> Q = M.Letters;
      for (int J = 0; J < 4; ++J)
        if (M.Columns[J] >= 0) Q[J] = Word[M.Columns[J]];
      Sum += Index(Q);
    }
    return Sum;
  }
  double CandidateSum(const std::array<std::uint8_t, 8>& Word) const {
    return MultiSum(TableSum(Word), Word);
  }
  // Moves the row to its best candidate given the others; true if it moved.
  bool BestResponse(int Row) {
    Tabulate(Row);
    const auto& Letters = Rows[Row].Candidates.Letters;
    const std::int32_t Old = Choice[Row];
    const std::vector<float>& Prior = Rows[Row].Prior;
    const std::uint32_t Mask = AllowedFirst(Row, Choice);
    double Best =
        Old >= 0 && Allows(Mask, Letters[Old]) ? CandidateSum(Letters[Old]) + Prior[Old] : -1e300;
    std::int32_t BestCandidate = Old;
    for (const auto& [Begin, End] : AllowedRanges(Rows[Row], Mask))
      for (std::int32_t C = Begin; C < End; ++C) {
        if (!Allows(Mask, Letters[C])) continue;
        double Sum = TableSum(Letters[C]) + Prior[C];
        if (Sum <= Best + 1e-6) continue;  // the rest cannot raise it
        Sum = MultiSum(Sum, Letters[C]);
        if (Sum > Best + 1e-6) {
          Best = Sum;
          BestCandidate = C;
        }
      }
    Apply(Row, BestCandidate);
    return BestCandidate != Old;
  }
  // Annealed Gibbs sampling: each row in turn draws a candidate with
  // probability growing with its score at a temperature that falls to zero,
  // which crosses the valleys a climb cannot.
  std::vector<double> Sums;
  std::vector<std::int32_t> Near;
  void Anneal(Random& Rng, std::int32_t Sweeps, double T0) {
    if (ActiveRows.empty()) return;
    for (std::int32_t Sweep = 0; Sweep < Sweeps; ++Sweep) {
      const double T = T0 * (1.0 - static_cast<double>(Sweep) / Sweeps);
      for (int Row : ActiveRows) {
        Tabulate(Row);
        const auto& Letters = Rows[Row].Candidates.Letters;
        const auto Count = static_cast<std::int32_t>(Letters.size());
        Sums.resize(Letters.size());
        const std::uint32_t Mask = AllowedFirst(Row, Choice);
        double Top = -1e300;
        for (std::int32_t C = 0; C < Count; ++C) {
          Sums[C] =
              Allows(Mask, Letters[C]) ? CandidateSum(Letters[C]) + Rows[Row].Prior[C] : -1e300;
          Top = std::max(Top, Sums[C]);
        }
        // log10 units: a candidate 8 T below the best has odds of 1e-8.
        const double Cut = Top - 8 * T - 1e-9;
        Near.clear();
        double Mass = 0;
        for (std::int32_t C = 0; C < Count; ++C)
          if (Sums[C] >= Cut) {
            Near.push_back(C);
            Mass += T > 0 ? std::pow(10.0, (Sums[C] - Top) / T) : 1;
          }
        double Pick = Rng.Unit() * Mass;
        std::int32_t Chosen = Near.back();
        for (std::int32_t C : Near) {
          Pick -= T > 0 ? std::pow(10.0, (Sums[C] - Top) / T) : 1;
          if (Pick <= 0) {
            Chosen = C;
            break;
          }
        }
        Apply(Row, Chosen);
      }
    }
  }
  // Improves a complete square on letters and words together: each row tries
  // its Width best candidates by letters alone, scored with the word reading
  // added, which settles near misses the letters cannot tell apart.
  // With the log10 probability of the cells the ciphertext chose, each letter
  // one of its cells of the text at random: a near miss that gives a rare
  // letter's cells to a common letter pays for the common letter's many cells.
  std::vector<std::int32_t> CellFirst;  // a text position of each used cell
  std::vector<std::int32_t> CellUses;   // how often the text uses it
  double CellChoices() const {
    std::array<std::int32_t, 27> Uses{};
    std::array<std::int32_t, 27> Kinds{};
    for (std::size_t K = 0; K < CellFirst.size(); ++K) {
      const std::uint8_t L = Plain[CellFirst[K]];
      Uses[L] += CellUses[K];
      ++Kinds[L];
    }
    double Sum = 0;
    for (int L = 0; L < 26; ++L)
      if (Uses[L] > 0)
        Sum -= static_cast<double>(Uses[L]) * std::log10(static_cast<double>(Kinds[L]));
    return Sum;
  }
  double Combined(double WordWeight) const {
    return Total() + WordWeight * WordScore(Plain, CutAtStart) + CellChoices();
  }
  // StopAt: a time past which no row is tried again (the climb of a whole
  // long text, where each try reads all of it).
  void ClimbWithWords(std::int32_t Width, double WordWeight, double StopAt = 1e300) {
    std::vector<std::int32_t> Ranked;
    double Current = Combined(WordWeight);
    for (int Pass = 0; Pass < 10; ++Pass) {
      bool Moved = false;
      for (int Row : ActiveRows) {
        if (StopAt < 1e299 && NowSeconds() > StopAt) return;
        Tabulate(Row);
        const auto& Letters = Rows[Row].Candidates.Letters;
        const auto Count = static_cast<std::int32_t>(Letters.size());
        Sums.resize(Letters.size());
        Ranked.resize(Letters.size());
        const std::uint32_t Mask = AllowedFirst(Row, Choice);
        for (std::int32_t C = 0; C < Count; ++C) {
          Sums[C] =
              Allows(Mask, Letters[C]) ? CandidateSum(Letters[C]) + Rows[Row].Prior[C] : -1e300;
          Ranked[C] = C;
        }
        const auto Take = std::min<std::int32_t>(Width, Count);
        std::partial_sort(Ranked.begin(), Ranked.begin() + Take, Ranked.end(),
                          [&](std::int32_t A, std::int32_t B) {
                            return Sums[A] != Sums[B] ? Sums[A] > Sums[B] : A < B;
                          });
        const std::int32_t Old = Choice[Row];
        std::int32_t BestCandidate = Old;
        for (std::int32_t K = 0; K < Take; ++K) {
          if (Ranked[K] == Old || Sums[Ranked[K]] < -1e299) continue;
          Apply(Row, Ranked[K]);
          const double Score = Combined(WordWeight);
          if (Score > Current + 1e-6) {
            Current = Score;
            BestCandidate = Ranked[K];
          }
        }
        Apply(Row, BestCandidate);
        Moved |= BestCandidate != Old;
      }
      if (!Moved) break;
    }
  }
  void Climb(Random& Rng) {
    if (ActiveRows.empty()) return;
    // Each pass raises the score; the cap only keeps the work predictable.
    for (int Pass = 0; Pass < 30; ++Pass) {
      bool Moved = false;
      const std::size_t First = Rng.Below(static_cast<std::uint32_t>(ActiveRows.size()));
      for (std::size_t K = 0; K < ActiveRows.size(); ++K)
        Moved |= BestResponse(ActiveRows[(First + K) % ActiveRows.size()]);
      if (!Moved) break;
    }
  }

  std::vector<std::int32_t> Top;
  std::vector<std::int32_t> Answers;
  // Into Best, the Width best candidates of Row on letters (with their
  // priors) that the held column allows, given the other rows, best first;
  // the current one left out if Others. Returns how many.
  std::size_t BestOnLetters(int Row, std::int32_t Width, bool Others,
                            std::vector<std::int32_t>& Best) {
    Tabulate(Row);
    const auto& Letters = Rows[Row].Candidates.Letters;
    const std::uint32_t Mask = AllowedFirst(Row, Choice);
    Sums.resize(Letters.size());
    Best.clear();
    for (const auto& [Begin, End] : AllowedRanges(Rows[Row], Mask))
      for (std::int32_t C = Begin; C < End; ++C) {
        if ((Others && C == Choice[Row]) || !Allows(Mask, Letters[C])) continue;
        Sums[C] = CandidateSum(Letters[C]) + Rows[Row].Prior[C];
        Best.push_back(C);
      }
    const auto Take = std::min<std::size_t>(static_cast<std::size_t>(Width), Best.size());
    std::partial_sort(Best.begin(), Best.begin() + static_cast<std::ptrdiff_t>(Take), Best.end(),
                      [&](std::int32_t X, std::int32_t Y) {
                        return Sums[X] != Sums[Y] ? Sums[X] > Sums[Y] : X < Y;
                      });
    return Take;
  }
  void RespondWithWords(int Row, std::int32_t Responses, double WordWeight, double& Current,
                        Choices& BestChoice) {
    const std::size_t Take = BestOnLetters(Row, Responses, false, Answers);
    for (std::size_t K = 0; K < Take; ++K) {
      Apply(Row, Answers[K]);
      const double Now = Combined(WordWeight);
      if (Now > Current + 1e-6) {
        Current = Now;
        BestChoice = Choice;
      }
    }
  }
  // Reads a stretch of the text as another word, every row holding one of
  // its cells taking the candidate that differs from its own there alone: a
  // near miss of a short text is often one word wrong in three or four cells
  // of as many rows ("not reputed to" for "not limited to"), each used once,
  // and no row on its own reads better. Cells the text uses outside the
  // stretch, the tip's and, with the column held, the first column's keep
  // their letters. Returns whether the square improved.
  // Each row's candidates by their letters, sorted, for the look-up of the
  // one that differs from another in given cells.
  std::array<std::vector<std::uint64_t>, 8> LetterKeys;  // sorted
  std::array<std::vector<std::int32_t>, 8> ByLetters;    // the candidate of each key
  static constexpr std::int32_t MaxSpan = 16;
  static std::uint64_t LettersKey(const std::array<std::uint8_t, 8>& Letters) {
    std::uint64_t Key = 0;
    for (std::uint8_t L : Letters) Key = Key * 32 + L;
    return Key;
  }
  // The candidate of Row with these letters, -1 for none.
  std::int32_t WithLetters(int Row, const std::array<std::uint8_t, 8>& Letters) const {
    const auto& Keys = LetterKeys[Row];
    const std::uint64_t Key = LettersKey(Letters);
    const auto At = std::lower_bound(Keys.begin(), Keys.end(), Key);
    if (At == Keys.end() || *At != Key) return -1;
    return ByLetters[Row][static_cast<std::size_t>(At - Keys.begin())];
  }
  // A stretch read anew whose rows have no such word under the held column:
  // the rows whose first letter the text does not use may take other first
  // letters, the column another word that has them ("distribution ot" for
  // "distribution of" wants "uplifted" for "allotted", and so "drumming"
  // for "tramming" down the column). The first few such columns are tried.
  void Recolumn(const Choices& Saved, const std::array<bool, 8>& Touched,
                const std::array<std::array<std::uint8_t, 8>, 8>& Want,
                const std::array<std::int32_t, 64>& Uses, double WordWeight, double& Best,
                Choices& BestChoice) {
    constexpr int Tries = 4;
    std::array<std::uint32_t, 8> Firsts{};
    auto FirstsOf = [&](int Row) {
      std::array<std::uint8_t, 8> Key =
          Touched[Row] ? Want[Row]
                       : Rows[Row].Candidates.Letters[static_cast<std::size_t>(Saved[Row])];
      if (Uses[Row * 8] > 0) return WithLetters(Row, Key) >= 0 ? 1u << Key[0] : 0u;
      std::uint32_t Mask = 0;
      for (std::uint8_t L = 0; L < 26; ++L) {
        Key[0] = L;
        if (WithLetters(Row, Key) >= 0) Mask |= 1u << L;
      }
      return Mask;
    };
    // The rows read anew first: most stretches fail there.
    for (int Row : ActiveRows)
      if (Touched[Row] && (Firsts[Row] = FirstsOf(Row)) == 0) return;
    for (int Row : ActiveRows)
      if (!Touched[Row] && (Firsts[Row] = FirstsOf(Row)) == 0) return;
    const std::size_t Blocks = First().Blocks;
    std::vector<std::uint64_t> Allowed(Blocks, ~0ull);
    for (int Row : ActiveRows)
      for (std::size_t B = 0; B < Blocks; ++B) {
        std::uint64_t Any = 0;
        for (std::uint32_t Mask = Firsts[Row]; Mask != 0; Mask &= Mask - 1)
          Any |= First().Bits[(static_cast<std::size_t>(Row) * 26 +
                               static_cast<std::size_t>(std::countr_zero(Mask))) *
                                  Blocks +
                              B];
        Allowed[B] &= Any;
      }
    int Tried = 0;
    for (std::size_t B = 0; B < Blocks && Tried < Tries; ++B)
      for (std::uint64_t Bits = Allowed[B]; Bits != 0 && Tried < Tries; Bits &= Bits - 1, ++Tried) {
        const auto& Column =
            Words->Words[B * 64 + static_cast<std::size_t>(std::countr_zero(Bits))];
        for (int Row : ActiveRows) {
          std::array<std::uint8_t, 8> Key =
              Touched[Row] ? Want[Row]
                           : Rows[Row].Candidates.Letters[static_cast<std::size_t>(Saved[Row])];
          Key[0] = static_cast<std::uint8_t>(Column[static_cast<std::size_t>(Row)] - 'a');
          // Every row has a word of each first letter the column was chosen by.
          Apply(Row, WithLetters(Row, Key));
        }
        const double Score = Combined(WordWeight);
        if (Score > Best + 1e-6) {
          Best = Score;
          BestChoice = Choice;
        }
        ApplyAll(Saved);
      }
  }
  bool ClimbSpans(std::int32_t Longest, double WordWeight, double DeadlineSeconds) {
    if (ActiveRows.empty()) return false;
    Longest = std::min<std::int32_t>(Longest, MaxSpan);
    for (int Row : ActiveRows)
      if (ByLetters[Row].empty()) {
        const auto& Letters = Rows[Row].Candidates.Letters;
        std::vector<std::pair<std::uint64_t, std::int32_t>> Sorted;
        for (std::size_t C = 0; C < Letters.size(); ++C)
          Sorted.emplace_back(LettersKey(Letters[C]), static_cast<std::int32_t>(C));
        std::sort(Sorted.begin(), Sorted.end());
        for (const auto& [Key, C] : Sorted) {
          LetterKeys[Row].push_back(Key);
          ByLetters[Row].push_back(C);
        }
      }
    const auto N = static_cast<std::int32_t>(Plain.size());
    std::array<std::int32_t, 64> Uses{};
    for (std::int32_t I = 0; I < N; ++I) ++Uses[Cells[I]];
    const std::span<const WordNode> Nodes = WordNodes();
    double Current = Combined(WordWeight);
    bool Improved = false;
    std::vector<std::uint8_t> Word;
    for (int Pass = 0; Pass < 4; ++Pass) {
      double Best = Current;
      Choices BestChoice = Choice;
      for (std::int32_t Length = 2; Length <= Longest; ++Length)
        for (std::int32_t Begin = 0; Begin + Length <= N; ++Begin) {
          if (NowSeconds() > DeadlineSeconds) break;
          // Which places may change: cells used in the stretch alone.
          std::array<std::int32_t, 64> Inside{};
          for (std::int32_t K = 0; K < Length; ++K) ++Inside[Cells[Begin + K]];
          std::array<bool, MaxSpan> Open{};
          bool Any = false;
          for (std::int32_t K = 0; K < Length; ++K) {
            const std::uint8_t Cell = Cells[Begin + K];
            Open[K] = Inside[Cell] == Uses[Cell] && Blank[Begin + K] == Unknown &&
                      !(ColumnHard && Cell % 8 == 0);
            Any |= Open[K];
          }
          if (!Any) continue;
          const Choices Saved = Choice;
          // Each word of the model that length, agreeing with the places
          // that stay, tried.
          Word.assign(static_cast<std::size_t>(Length), 0);
          auto Try = [&] {
            std::array<std::array<std::uint8_t, 8>, 8> Want;
            std::array<bool, 8> Touched{};
            std::array<std::uint8_t, 64> Put;
            Put.fill(Unknown);
            for (std::int32_t K = 0; K < Length; ++K) {
              const std::uint8_t Cell = Cells[Begin + K];
              if (Put[Cell] != Unknown && Put[Cell] != Word[K]) return;  // one cell, two letters
              Put[Cell] = Word[K];
              const int Row = Cell / 8;
              if (!Touched[Row]) {
                if (Saved[Row] < 0) return;
                Want[Row] = Rows[Row].Candidates.Letters[static_cast<std::size_t>(Saved[Row])];
                Touched[Row] = true;
              }
              Want[Row][Cell % 8] = Word[K];
            }
            bool Changed = false;
            for (int Row = 0; Row < 8; ++Row) {
              if (!Touched[Row]) continue;
              const std::int32_t Found = WithLetters(Row, Want[Row]);
              if (Found < 0) {
                ApplyAll(Saved);
                if (ColumnHard) Recolumn(Saved, Touched, Want, Uses, WordWeight, Best, BestChoice);
                return;
              }
              Changed |= Found != Saved[Row];
              Apply(Row, Found);
            }
            if (Changed) {
              const double Score = Combined(WordWeight);
              if (Score > Best + 1e-6) {
                Best = Score;
                BestChoice = Choice;
              }
            }
            ApplyAll(Saved);
          };
          auto Walk = [&](auto& Self, std::int32_t Node, std::int32_t Depth) -> void {
            if (Depth == Length) {
              if (Nodes[static_cast<std::size_t>(Node)].WordLog != 0) Try();
              return;
            }
            const WordNode& At = Nodes[static_cast<std::size_t>(Node)];
            if (!Open[Depth]) {
              const std::int32_t Next = WordChild(At, Plain[Begin + Depth]);
              if (Next == 0) return;
              Word[Depth] = Plain[Begin + Depth];
              Self(Self, Next, Depth + 1);
              return;
            }
            for (std::uint32_t L = 0; L < 26; ++L) {
              const std::int32_t Next = WordChild(At, L);
              if (Next == 0) continue;
              Word[Depth] = static_cast<std::uint8_t>(L);
              Self(Self, Next, Depth + 1);
            }
          };
          Walk(Walk, 0, 0);
        }
      if (BestChoice == Choice) break;
      ApplyAll(BestChoice);
      Current = Best;
      Improved = true;
    }
    return Improved;
  }

  // Moves two rows together, which a climb a row at a time cannot: each of
  // the first row's Width best candidates given the rest, with the second
  // row's best response to it: its best on letters, or with Responses, the
  // best on letters and words of its Responses best on letters (a near miss
  // of a short text whose two wrong rows read better as letters, "endar
  // rights" for "andor rights"). Returns whether the square improved.
  bool ClimbPairs(std::int32_t Width, double WordWeight, std::int32_t Responses,
                  double DeadlineSeconds) {
    if (ActiveRows.size() < 2) return false;
    bool Improved = false;
    auto Score = [&] { return WordWeight > 0 ? Combined(WordWeight) : Total(); };
    double Current = Score();
    for (int A : ActiveRows)
      for (int B : ActiveRows) {
        if (A == B) continue;
        if (Responses > 0 && NowSeconds() > DeadlineSeconds) return Improved;
        const std::size_t Take = BestOnLetters(A, Width, true, Top);
        const Choices Saved = Choice;
        Choices BestChoice = Saved;
        for (std::size_t K = 0; K < Take; ++K) {
          Apply(A, Top[K]);
          if (Responses > 0 && WordWeight > 0) {
            RespondWithWords(B, Responses, WordWeight, Current, BestChoice);
            Apply(B, Saved[B]);
            continue;
          }
          BestResponse(B);
          const double Now = Score();
          if (Now > Current + 1e-6) {
            Current = Now;
            BestChoice = Choice;
          }
          Apply(B, Saved[B]);
        }
        ApplyAll(BestChoice);
        Improved |= BestChoice != Saved;
      }
    return Improved;
  }

  // A move of the held first column: each row's best word for each first
  // letter, given the other rows, prices every column word at once; the few
  // best columns then take those words and are climbed from. Moving the
  // column a row at a time cannot work, since no other column word differs
  // from the current one in a single letter as a rule.
  std::array<std::array<double, 26>, 8> FirstBest{};
  std::array<std::array<std::int32_t, 26>, 8> FirstBestIndex{};
  void PriceFirstLetters() {
    for (int Row : ActiveRows) {
      Tabulate(Row, false);  // every column priced is a word: no bonus between them
      FirstBest[Row].fill(-1e300);
      FirstBestIndex[Row].fill(-1);
      const auto& Letters = Rows[Row].Candidates.Letters;
      for (std::size_t C = 0; C < Letters.size(); ++C) {
        double Sum = TableSum(Letters[C]) + Rows[Row].Prior[C];
        if (Sum <= FirstBest[Row][Letters[C][0]]) continue;
        Sum = MultiSum(Sum, Letters[C]);
        if (Sum > FirstBest[Row][Letters[C][0]]) {
          FirstBest[Row][Letters[C][0]] = Sum;
          FirstBestIndex[Row][Letters[C][0]] = static_cast<std::int32_t>(C);
        }
      }
    }
  }
  // Every column word a square of those words can have, with its price
  // negated (lowest first is best first).
  std::vector<std::pair<double, std::int32_t>> PriceColumns() {
    PriceFirstLetters();
    std::vector<std::pair<double, std::int32_t>> Priced;
    for (std::size_t W = 0; W < Words->Words.size(); ++W) {
      const auto& Word = Words->Words[W];
      double Sum = 0;
      for (int Row : ActiveRows) Sum += FirstBest[Row][Word[Row] - 'a'];
      if (Sum > -1e299) Priced.emplace_back(-Sum, static_cast<std::int32_t>(W));
    }
    return Priced;
  }
  // The Count column words those prices rank highest, best first, one for
  // each set of letters at the column's cells that the text uses (UsedFirst).
  std::vector<std::int32_t> BestColumns(std::size_t Count, const std::array<bool, 8>& UsedFirst) {
    std::vector<std::pair<double, std::int32_t>> Priced = PriceColumns();
    std::sort(Priced.begin(), Priced.end());
    std::vector<std::int32_t> Best;
    std::vector<std::uint64_t> Keys;
    for (const auto& Entry : Priced) {
      if (Best.size() >= Count) break;
      const auto& Word = Words->Words[Entry.second];
      std::uint64_t Key = 0;
      for (int R = 0; R < 8; ++R)
        Key = Key * 32 + (UsedFirst[R] ? static_cast<std::uint64_t>(Word[R] - 'a') : 31);
      if (std::find(Keys.begin(), Keys.end(), Key) != Keys.end()) continue;
      Keys.push_back(Key);
      Best.push_back(Entry.second);
    }
    return Best;
  }
  // With a word weight, the move is judged on letters and words, each column
  // climbed on letters and then on both: a near miss whose wrong letter only
  // a new column can mend ("list in you" for "list if you": the right row
  // word begins with another letter) reads better as letters, so the move on
  // letters keeps it.
  bool MoveColumn(Random& Rng, std::int32_t Tries, std::int32_t Width = 0, double WordWeight = 0) {
    if (!ColumnHard || ActiveRows.empty()) return false;
    std::vector<std::pair<double, std::int32_t>> Priced = PriceColumns();
    const auto Take = std::min<std::size_t>(static_cast<std::size_t>(Tries), Priced.size());
    std::partial_sort(Priced.begin(), Priced.begin() + static_cast<std::ptrdiff_t>(Take),
                      Priced.end());
    auto Score = [&] { return WordWeight > 0 ? Combined(WordWeight) : Total(); };
    const Choices Saved = Choice;
    double Best = Score();
    Choices BestChoice = Saved;
    for (std::size_t K = 0; K < Take; ++K) {
      const auto& Word = Words->Words[Priced[K].second];
      for (int Row : ActiveRows) Apply(Row, FirstBestIndex[Row][Word[Row] - 'a']);
      Climb(Rng);
      if (WordWeight > 0) ClimbWithWords(Width, WordWeight);
      const double Now = Score();
      if (Now > Best + 1e-6) {
        Best = Now;
        BestChoice = Choice;
      }
      ApplyAll(Saved);
    }
    ApplyAll(BestChoice);
    return BestChoice != Saved;
  }

  // Beam search over the rows in Order; returns complete assignments, best
  // first. The beam is as wide as Budget candidate scorings for the next row
  // allow (at least Width): wide while the rows have few candidates, where the
  // little context known makes the ranking least sure.
  std::vector<Choices> Beam(const std::vector<int>& Order, std::int32_t Width,
                            std::int64_t Budget) {
    struct Entry {
      double Score;
      Choices Choice;
    };
    const auto Better = [](const Entry& A, const Entry& B) {
      if (A.Score != B.Score) return A.Score > B.Score;
      return A.Choice < B.Choice;
    };
    Choices Empty;
    Empty.fill(-1);
    std::vector<Entry> Current{{0.0, Empty}};
    std::vector<Entry> Next;
    for (std::size_t Step = 0; Step < Order.size(); ++Step) {
      const int Row = Order[Step];
      std::int32_t Keep = Width;
      if (Step + 1 < Order.size()) {
        // Each entry costs the next row's tables plus its candidates.
        const RowState& Next1 = Rows[Order[Step + 1]];
        const auto Following = static_cast<std::int64_t>(Next1.Candidates.Letters.size()) +
                               30 * static_cast<std::int64_t>(Next1.QuadgramStarts.size());
        Keep = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(Budget / std::max<std::int64_t>(1, Following), Width, 4096));
      }
      Next.clear();
      double Floor = -1e300;
      const auto& Letters = Rows[Row].Candidates.Letters;
      for (const Entry& From : Current) {
        ApplyAll(From.Choice);
        Tabulate(Row);
        const double Before = RowSum(Row);
        const std::uint32_t Mask = AllowedFirst(Row, From.Choice);
        for (const auto& [Begin, End] : AllowedRanges(Rows[Row], Mask))
          for (std::int32_t C = Begin; C < End; ++C) {
            if (!Allows(Mask, Letters[C])) continue;
            const double Part = TableSum(Letters[C]) + Rows[Row].Prior[C];
            if (From.Score + Part - Before <= Floor) continue;  // the rest cannot raise it
            const double Score = From.Score + MultiSum(Part, Letters[C]) - Before;
            if (Score <= Floor) continue;
            Entry E{Score, From.Choice};
            E.Choice[Row] = C;
            Next.push_back(E);
            if (static_cast<std::int32_t>(Next.size()) >= Keep * 4) {
              // Keep the pool bounded: trim it to the best Keep now and then;
              // nothing below the worst kept can enter the beam any more.
              std::nth_element(Next.begin(), Next.begin() + Keep, Next.end(), Better);
              Next.resize(Keep);
              Floor = Next[0].Score;
              for (const Entry& K : Next) Floor = std::min(Floor, K.Score);
            }
          }
      }
      if (static_cast<std::int32_t>(Next.size()) > Keep) {
        std::nth_element(Next.begin(), Next.begin() + Keep, Next.end(), Better);
        Next.resize(Keep);
      }
      std::sort(Next.begin(), Next.end(), Better);
      Current.swap(Next);
    }
    std::vector<Choices> Result;
    Result.reserve(Current.size());
    for (const Entry& E : Current) Result.push_back(E.Choice);
    return Result;
  }
};

}  // namespace

SearchResult SearchRowWords(std::span<const std::uint8_t> Cells, const CellLetters& Fixed,
                            const Dictionary& Words, const SearchEffort& Effort, std::uint64_t Seed,
                            double DeadlineSeconds, const CellLetters* Reading,
                            const RowGroups* Groups, WordReadings* KeptReadings, bool CutAtStart) {
  SearchResult Result;
  Result.Square.fill('.');
  WordSearch Search;
  Search.Cells = Cells;
  Search.CutAtStart = CutAtStart;
  const auto N = static_cast<std::int32_t>(Cells.size());
  std::array<bool, 64> Used{};
  for (std::uint8_t Cell : Cells) Used[Cell] = true;
  Search.Words = &Words;
  Search.ColumnOn = Words.Keys.size() == Words.Words.size() && !Words.Words.empty();
  for (int R = 0; R < 8; ++R) {
    bool RowUsed = false;
    for (int C = 0; C < 8; ++C) RowUsed |= Used[R * 8 + C];
    Search.ColumnOn &= RowUsed;
  }
  if (Effort.ColumnWord && !Words.Words.empty()) {
    Search.ColumnHard = true;
    Search.UseSets(Words, Groups);
  }
  // log10 of each first letter's share of the list.
  std::array<double, 26> Spread{};
  if (!Effort.ColumnWord && !Words.Words.empty()) {
    std::array<std::int32_t, 26> ByFirst{};
    for (const auto& Word : Words.Words) ++ByFirst[Word[0] - 'a'];
    for (int L = 0; L < 26; ++L)
      if (ByFirst[L] > 0)
        Spread[L] =
            std::log10(static_cast<double>(ByFirst[L]) / static_cast<double>(Words.Words.size()));
  }
  for (int R = 0; R < 8; ++R) {
    std::array<Letter, 8> RowFixed;
    std::array<bool, 8> Key;
    bool Any = false;
    for (int C = 0; C < 8; ++C) {
      RowFixed[C] = Fixed[R * 8 + C];
      // The first column is read as a word too, so its letter counts even
      // where the text does not use it.
      Key[C] = Used[R * 8 + C] || (C == 0 && (Search.ColumnOn || Effort.ColumnWord));
      Any |= Used[R * 8 + C];
    }
    RowState& State = Search.Rows[R];
    State.Active = Any;
    if (!Any) continue;
    bool Grouped = Groups != nullptr && Groups->Key[R] == Key;
    for (int C = 0; C < 8; ++C) Grouped &= RowFixed[C] < 0 || Key[C];
    State.Candidates = Grouped ? FilterCandidates(Groups->Rows[R], RowFixed)
                               : RowCandidatesFor(Words, RowFixed, Key);
    if (State.Candidates.Letters.empty()) return Result;
    State.FindFirstLetters();
    // A square that does not follow the convention has rows of any first
    // letter: each row word is one of the whole list's, not of its letter's.
    for (std::size_t C = 0; C < State.Candidates.Prior.size(); ++C) {
      double P = State.Candidates.Prior[C];
      if (!Effort.ColumnWord && Key[0]) P += Spread[State.Candidates.Letters[C][0]];
      State.OwnPrior.push_back(static_cast<float>(P));
      State.Prior.push_back(Effort.RowPriors ? static_cast<float>(P) : 0.0f);
    }
  }
  if (Search.ColumnHard) Search.BuildRowColumns();
  for (std::int32_t I = 0; I < N; ++I) {
    RowState& State = Search.Rows[Cells[I] / 8];
    State.Positions.push_back(I);
    State.Columns.push_back(Cells[I] % 8);
  }
  for (RowState& State : Search.Rows) {
    for (std::int32_t I : State.Positions)
      for (std::int32_t S = std::max(0, I - 3); S <= std::min(I, N - 4); ++S)
        if (State.QuadgramStarts.empty() || State.QuadgramStarts.back() < S)
          State.QuadgramStarts.push_back(S);
  }
  for (int R = 0; R < 8; ++R)
    if (Search.Rows[R].Active) Search.ActiveRows.push_back(R);
  Search.Blank.resize(Cells.size());
  for (std::int32_t I = 0; I < N; ++I)
    Search.Blank[I] = Fixed[Cells[I]] >= 0 ? static_cast<std::uint8_t>(Fixed[Cells[I]]) : Unknown;
  Search.Plain = Search.Blank;
  Search.Choice.fill(-1);
  {
    std::array<std::int32_t, 64> First;
    First.fill(-1);
    std::array<std::int32_t, 64> Count{};
    for (std::int32_t I = 0; I < N; ++I) {
      if (First[Cells[I]] < 0) First[Cells[I]] = I;
      ++Count[Cells[I]];
    }
    for (int Cell = 0; Cell < 64; ++Cell)
      if (First[Cell] >= 0) {
        Search.CellFirst.push_back(First[Cell]);
        Search.CellUses.push_back(Count[Cell]);
      }
  }

  // Most constrained rows first: their few candidates are scored against the
  // tip's letters, and they give the rows after them the most context.
  std::vector<int> Order = Search.ActiveRows;
  std::stable_sort(Order.begin(), Order.end(), [&](int A, int B) {
    return Search.Rows[A].Candidates.Letters.size() < Search.Rows[B].Candidates.Letters.size();
  });

  double Best = -1e300;
  Choices BestChoice{};
  BestChoice.fill(-1);
  std::vector<Choices> Starts;
  Random Rng(Seed);
  if (!Order.empty()) {
    Starts = Search.Beam(Order, std::max(1, Effort.BeamWidth), Effort.BeamBudget);
    if (Starts.empty() && Search.ColumnHard) {
      // Every partial square the beam kept had a column no word could
      // finish: search this text without holding the column.
      Search.ColumnHard = false;
      Starts = Search.Beam(Order, std::max(1, Effort.BeamWidth), Effort.BeamBudget);
    }
    if (Starts.empty()) return Result;
    // Beams over other orders of the rows (the most constrained still
    // first) give starts of their own: one order's beam loses readings
    // another keeps.
    std::vector<Choices> Others;
    for (std::int32_t Beams = 1; Beams < Effort.Orders; ++Beams) {
      std::vector<int> Shuffled = Order;
      for (std::size_t I = Shuffled.size(); I > 2; --I)
        std::swap(Shuffled[I - 1], Shuffled[1 + Rng.Below(static_cast<std::uint32_t>(I - 1))]);
      const std::vector<Choices> More =
          Search.Beam(Shuffled, std::max(1, Effort.BeamWidth), Effort.BeamBudget / Effort.Orders);
      if (!More.empty()) Others.push_back(More[0]);
    }
    Starts.insert(Starts.begin() + 1, Others.begin(), Others.end());
  }
  // The row words that agree best with a reading of the cells, each cell
  // weighed by how often the text uses it.
  auto FromReading = [&](const CellLetters& Read) {
    Choices Choose;
    Choose.fill(-1);
    for (int R : Search.ActiveRows) {
      std::array<std::int32_t, 8> Weight{};
      for (std::uint8_t Column : Search.Rows[R].Columns) ++Weight[Column];
      const auto& Letters = Search.Rows[R].Candidates.Letters;
      std::int32_t Best = -1;
      for (std::size_t C = 0; C < Letters.size(); ++C) {
        std::int32_t Agree = 0;
        for (int Column = 0; Column < 8; ++Column)
          // A cell the reading left open (-1) agrees with no letter.
          if (const Letter L = Read[R * 8 + Column];
              Weight[Column] > 0 && L >= 0 && static_cast<std::uint8_t>(L) == Letters[C][Column])
            Agree += Weight[Column];
        if (Agree > Best) {
          Best = Agree;
          Choose[R] = static_cast<std::int32_t>(C);
        }
      }
    }
    return Choose;
  };
  std::size_t Extra = 0;
  std::vector<Choices> FromWords;
  if (Effort.Readings > 0 && !Order.empty() && NowSeconds() <= DeadlineSeconds) {
    // Readings of the text as words start searches of their own.
    WordReadings Own;
    WordReadings& Readings = KeptReadings != nullptr ? *KeptReadings : Own;
    if (Readings.Width != Effort.ReadingWidth || Readings.Count != Effort.Readings) {
      Search.UseSets(Words, Groups);
      Readings.Read = ReadCellsAsWords(Cells, Fixed, Search.First(), Effort.ReadingWidth,
                                       Effort.Readings, CutAtStart);
      Readings.Width = Effort.ReadingWidth;
      Readings.Count = Effort.Readings;
    }
    const std::vector<CellLetters>& Read = Readings.Read;
    FromWords.resize(Read.size());
    std::transform(Read.begin(), Read.end(), FromWords.begin(), FromReading);
    if (!Effort.ReadingsLast) {
      Starts.insert(Starts.begin(), FromWords.begin(), FromWords.end());
      Extra = FromWords.size();
    }
  }
  if (Reading && !Order.empty()) Starts.insert(Starts.begin(), FromReading(*Reading));
  const auto Kept = static_cast<std::size_t>(std::max(1, Effort.Restarts)) + Extra;
  if (Starts.size() > Kept) Starts.resize(Kept);
  // After the others, the readings' starts leave the search of the beams'
  // starts as it was.
  if (Effort.ReadingsLast) Starts.insert(Starts.end(), FromWords.begin(), FromWords.end());
  // Each start is climbed on the letters, its held column moved, and then,
  // with a word weight, climbed on letters and words together; kicks of a row
  // or two then look for a better optimum nearby.
  const bool UseWords = Effort.WordWeight > 0;
  auto Polish = [&] {
    Search.Climb(Rng);
    for (std::int32_t Move = 0; Move < Effort.ColumnMoves; ++Move)
      if (NowSeconds() > DeadlineSeconds || !Search.MoveColumn(Rng, 4)) break;
    if (UseWords)
      Search.ClimbWithWords(Effort.WordWidth, Effort.WordWeight,
                            Effort.StopAtDeadline ? DeadlineSeconds : 1e300);
    return UseWords ? Search.Combined(Effort.WordWeight) : Search.Total();
  };
  for (std::size_t Restart = 0; Restart < Starts.size(); ++Restart) {
    if (Restart > 0 && NowSeconds() > DeadlineSeconds) break;
    Search.ApplyAll(Starts[Restart]);
    if (Effort.AnnealSweeps > 0) Search.Anneal(Rng, Effort.AnnealSweeps, Effort.Temperature);
    double Current = Polish();
    for (std::int32_t Kick = 0; Kick < Effort.Kicks; ++Kick) {
      if (NowSeconds() > DeadlineSeconds) break;
      const Choices Saved = Search.Choice;
      const int Moves = 1 + static_cast<int>(Rng.Below(2));
      for (int M = 0; M < Moves; ++M) {
        const int R =
            Search.ActiveRows[Rng.Below(static_cast<std::uint32_t>(Search.ActiveRows.size()))];
        const auto& Letters = Search.Rows[R].Candidates.Letters;
        const std::uint32_t Mask = Search.AllowedFirst(R, Search.Choice);
        // A few draws find a word the held column allows, or the row stays.
        for (int Draw = 0; Draw < 16; ++Draw) {
          const auto C =
              static_cast<std::int32_t>(Rng.Below(static_cast<std::uint32_t>(Letters.size())));
          if (WordSearch::Allows(Mask, Letters[C])) {
            Search.Apply(R, C);
            break;
          }
        }
      }
      const double Score = Polish();
      if (Score >= Current - 1e-9) {
        Current = Score;
      } else {
        Search.ApplyAll(Saved);
      }
    }
    if (Current > Best + 1e-9) {
      Best = Current;
      BestChoice = Search.Choice;
    }
  }
  Search.ApplyAll(BestChoice);
  // The columns the best square's rows price highest then get rows of their
  // own: a beam under each column alone, climbed and polished like a start.
  // Moving the column keeps the other rows, which often read well only with
  // the column they were found under; with the true column held, the search
  // finds most squares it otherwise misses.
  if (Effort.ColumnBeams > 0 && Search.ColumnHard && !Order.empty() &&
      NowSeconds() <= DeadlineSeconds) {
    std::array<bool, 8> UsedFirst{};
    for (int R = 0; R < 8; ++R) UsedFirst[R] = Used[R * 8];
    for (std::int32_t W :
         Search.BestColumns(static_cast<std::size_t>(Effort.ColumnBeams), UsedFirst)) {
      if (NowSeconds() > DeadlineSeconds) break;
      Search.ColumnOnly.assign(Search.First().Blocks, 0);
      Search.ColumnOnly[static_cast<std::size_t>(W) / 64] |= 1ull << (W % 64);
      Search.ColumnOnlyChanged();
      const std::vector<Choices> Under =
          Search.Beam(Order, std::max(1, Effort.BeamWidth), Effort.BeamBudget);
      if (!Under.empty()) {
        Search.ApplyAll(Under[0]);
        Search.Climb(Rng);
      }
      Search.ColumnOnly.clear();
      Search.ColumnOnlyChanged();
      if (Under.empty()) continue;
      const double Current = Polish();
      if (Current > Best + 1e-9) {
        Best = Current;
        BestChoice = Search.Choice;
      }
    }
    Search.ApplyAll(BestChoice);
  }
  // The best square last tries its rows in pairs, on letters and words: a
  // near miss often has two rows wrong together.
  auto ClimbInPairs = [&] {
    for (int Pass = 0; UseWords && Pass < 4 && Effort.PairWidth > 0; ++Pass) {
      if (NowSeconds() > DeadlineSeconds ||
          !Search.ClimbPairs(Effort.PairWidth, Effort.WordWeight, Effort.PairResponses,
                             DeadlineSeconds))
        break;
      Search.ClimbWithWords(Effort.WordWidth, Effort.WordWeight);
    }
  };
  // Then stretches of its text are read as other words, and its rows tried in
  // pairs again if that moved it.
  auto ClimbInSpans = [&] {
    if (UseWords && Effort.SpanLength > 0 && NowSeconds() <= DeadlineSeconds &&
        Search.ClimbSpans(Effort.SpanLength, Effort.WordWeight, DeadlineSeconds))
      ClimbInPairs();
  };
  ClimbInPairs();
  ClimbInSpans();
  // Then its held column is tried on words, and the moves above made again
  // if that moved it.
  if (UseWords && Effort.WordColumnTries > 0 && NowSeconds() <= DeadlineSeconds &&
      Search.MoveColumn(Rng, Effort.WordColumnTries, Effort.WordWidth, Effort.WordWeight)) {
    ClimbInPairs();
    ClimbInSpans();
  }
  BestChoice = Search.Choice;
  Result.Feasible = true;
  Result.ColumnHeld = Effort.ColumnWord;
  Result.Total = Order.empty() ? 0 : Search.Total() - Search.SquarePrior();
  Result.Prior = Order.empty() ? 0 : Search.SquarePrior(true);
  Result.Words = WordScore(Search.Plain, Search.CutAtStart);
  Result.Choices = Order.empty() ? 0 : Search.CellChoices();
  Result.Quadgrams = std::max(0, N - 3);
  for (int R : Search.ActiveRows) {
    const auto& Word = Words.Words[Search.Rows[R].Candidates.WordIndex[BestChoice[R]]];
    for (int C = 0; C < 8; ++C) Result.Square[R * 8 + C] = Word[C];
  }
  return Result;
}

}  // namespace voredira::autosolve
