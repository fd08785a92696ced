// The search over row words: each row takes one dictionary word agreeing with
// the tip's cells; rows are improved one at a time (each tries every candidate
// with the others held), and kicks of one or two rows to random candidates get
// out of local optima.
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "autosolve/autosolve_parts.h"

namespace voredira::autosolve {

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

struct RowState {
  RowCandidates Candidates;
  std::vector<std::int32_t> Positions;       // text positions enciphered in this row
  std::vector<std::uint8_t> Columns;         // their columns
  std::vector<std::int32_t> QuadgramStarts;  // quadgrams touching those positions
  bool Active = false;
};

struct WordSearch {
  std::span<const std::uint8_t> Cells;
  const float* Table = QuadgramTable();
  std::array<RowState, 8> Rows;
  std::vector<std::uint8_t> Plain;
  std::array<std::int32_t, 8> Choice{};
  std::vector<int> ActiveRows;
  struct MultiQuadgram {
    std::array<std::uint8_t, 4> Letters;
    std::array<std::int8_t, 4> Columns;
  };
  std::vector<MultiQuadgram> Multis;

  double Quadgram(std::int32_t Start) const {
    const std::uint8_t* P = Plain.data() + Start;
    return Table[((P[0] * 26 + P[1]) * 26 + P[2]) * 26 + P[3]];
  }
  double RowSum(int Row) const {
    double Sum = 0;
    for (std::int32_t Start : Rows[Row].QuadgramStarts) Sum += Quadgram(Start);
    return Sum;
  }
  double Total() const { return QuadgramScore(Plain); }
  void Apply(int Row, std::int32_t Candidate) {
    const RowState& State = Rows[Row];
    const auto& Letters = State.Candidates.Letters[Candidate];
    for (std::size_t K = 0; K < State.Positions.size(); ++K)
      Plain[State.Positions[K]] = Letters[State.Columns[K]];
    Choice[Row] = Candidate;
  }
  // Moves the row to its best candidate given the others; true if it moved.
  // Most quadgrams touch the row at one position only: their sum depends on
  // one column's letter, so it is tabulated per column and letter once, and a
  // candidate costs a few additions instead of a pass over its quadgrams.
  bool BestResponse(int Row) {
    const RowState& State = Rows[Row];
    std::array<std::array<double, 26>, 8> Single{};
    std::array<bool, 8> Touched{};
    using Multi = MultiQuadgram;
    Multis.clear();
    for (std::int32_t Start : State.QuadgramStarts) {
      Multi M;
      int Inside = 0, Column = -1, Slot = -1;
      for (int K = 0; K < 4; ++K) {
        const std::uint8_t Cell = Cells[Start + K];
        M.Letters[K] = Plain[Start + K];
        M.Columns[K] = -1;
        if (Cell / 8 == Row) {
          ++Inside;
          M.Columns[K] = static_cast<std::int8_t>(Cell % 8);
          Column = Cell % 8;
          Slot = K;
        }
      }
      if (Inside == 1) {
        Touched[Column] = true;
        for (int L = 0; L < 26; ++L) {
          M.Letters[Slot] = static_cast<std::uint8_t>(L);
          Single[Column][L] += Index(M.Letters);
        }
      } else {
        Multis.push_back({M.Letters, M.Columns});
      }
    }
    std::array<int, 8> Columns{};
    int ColumnCount = 0;
    for (int C = 0; C < 8; ++C)
      if (Touched[C]) Columns[ColumnCount++] = C;
    const auto& Letters = State.Candidates.Letters;
    const auto Count = static_cast<std::int32_t>(Letters.size());
    double Best = -1e300;
    std::int32_t BestCandidate = Choice[Row];
    for (std::int32_t C = 0; C < Count; ++C) {
      const auto& Word = Letters[C];
      double Sum = 0;
      for (int K = 0; K < ColumnCount; ++K) Sum += Single[Columns[K]][Word[Columns[K]]];
      for (const auto& M : Multis) {
        std::array<std::uint8_t, 4> Q = M.Letters;
        for (int K = 0; K < 4; ++K)
          if (M.Columns[K] >= 0) Q[K] = Word[M.Columns[K]];
        Sum += Index(Q);
      }
      // Ties keep the current word, so that a climb ends.
      if (Sum > Best + 1e-9 || (C == Choice[Row] && Sum >= Best - 1e-9)) {
        Best = Sum;
        BestCandidate = C;
      }
    }
    const std::int32_t Old = Choice[Row];
    Apply(Row, BestCandidate);
    return BestCandidate != Old;
  }
  double Index(const std::array<std::uint8_t, 4>& Q) const {
    return Table[((Q[0] * 26 + Q[1]) * 26 + Q[2]) * 26 + Q[3]];
  }
  void Climb(Random& Rng) {
    if (ActiveRows.empty()) return;
    // Bounded: each pass strictly raises the score, but a cap keeps the work
    // predictable on a pathological text.
    for (int Pass = 0; Pass < 50; ++Pass) {
      bool Moved = false;
      const std::size_t First = Rng.Below(static_cast<std::uint32_t>(ActiveRows.size()));
      for (std::size_t K = 0; K < ActiveRows.size(); ++K)
        Moved |= BestResponse(ActiveRows[(First + K) % ActiveRows.size()]);
      if (!Moved) break;
    }
  }
};

}  // namespace

SearchResult SearchRowWords(std::span<const std::uint8_t> Cells, const CellLetters& Fixed,
                            const Dictionary& Words, const SearchEffort& Effort, std::uint64_t Seed,
                            double DeadlineSeconds) {
  SearchResult Result;
  Result.Square.fill('.');
  WordSearch Search;
  Search.Cells = Cells;
  const auto N = static_cast<std::int32_t>(Cells.size());
  std::array<bool, 64> Used{};
  for (std::uint8_t Cell : Cells) Used[Cell] = true;
  for (int R = 0; R < 8; ++R) {
    std::array<Letter, 8> RowFixed;
    std::array<bool, 8> Key;
    bool Any = false;
    for (int C = 0; C < 8; ++C) {
      RowFixed[C] = Fixed[R * 8 + C];
      Key[C] = Used[R * 8 + C];
      Any |= Key[C];
    }
    RowState& State = Search.Rows[R];
    State.Active = Any;
    if (!Any) continue;
    State.Candidates = RowCandidatesFor(Words, RowFixed, Key);
    if (State.Candidates.Letters.empty()) return Result;
  }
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
  Search.Plain.assign(Cells.size(), 0);

  Random Rng(Seed);
  double Best = -1e300;
  std::array<std::int32_t, 8> BestChoice{};
  auto RandomCandidate = [&](int Row) {
    return static_cast<std::int32_t>(
        Rng.Below(static_cast<std::uint32_t>(Search.Rows[Row].Candidates.Letters.size())));
  };
  for (std::int32_t Restart = 0; Restart < std::max(1, Effort.Restarts); ++Restart) {
    if (Restart > 0 && NowSeconds() > DeadlineSeconds) break;
    for (int R : Search.ActiveRows) Search.Apply(R, RandomCandidate(R));
    Search.Climb(Rng);
    double Current = Search.Total();
    for (std::int32_t Kick = 0; Kick < Effort.Kicks && !Search.ActiveRows.empty(); ++Kick) {
      if (NowSeconds() > DeadlineSeconds) break;
      const auto Saved = Search.Choice;
      const int Moves = 1 + static_cast<int>(Rng.Below(2));
      for (int M = 0; M < Moves; ++M) {
        const int R =
            Search.ActiveRows[Rng.Below(static_cast<std::uint32_t>(Search.ActiveRows.size()))];
        Search.Apply(R, RandomCandidate(R));
      }
      Search.Climb(Rng);
      const double Score = Search.Total();
      if (Score >= Current - 1e-9) {
        Current = Score;
      } else {
        for (int R : Search.ActiveRows) Search.Apply(R, Saved[R]);
      }
    }
    if (Current > Best + 1e-9) {
      Best = Current;
      BestChoice = Search.Choice;
    }
  }
  Result.Feasible = true;
  Result.Total = Search.ActiveRows.empty() ? 0 : Best;
  Result.Quadgrams = std::max(0, N - 3);
  for (int R : Search.ActiveRows) {
    const auto& Word = Words.Words[Search.Rows[R].Candidates.WordIndex[BestChoice[R]]];
    for (int C = 0; C < 8; ++C) Result.Square[R * 8 + C] = Word[C];
  }
  return Result;
}

}  // namespace voredira::autosolve
