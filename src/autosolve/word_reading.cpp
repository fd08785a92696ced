// Reading the cells as words, left to right. On a short text the letters
// alone leave many squares about as likely, and a search over row words led
// by them settles on one that reads as letters but not as words. Here each
// step of a beam places a word of the word model at the next text position,
// agreeing with the letters the reading has given its cells so far, or gives
// one letter at a word's cost; the row words are held to only so far that
// every row keeps some word fitting its letters.
#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_set>

#include "autosolve/autosolve_parts.h"

namespace voredira::autosolve {
namespace {

struct Reading {
  double Score = 0;
  CellLetters Letters{};
  bool Begun = false;     // a word placed: the letters after it are no longer a cut word's end
  std::int32_t Last = 0;  // the trie node of the word just placed, 0 after a letter
};

struct WordReader {
  std::span<const std::uint8_t> Cells;
  const LetterSets* Sets = nullptr;
  std::span<const WordNode> Trie;
  const float* Table = QuadgramTable();
  std::int32_t Width = 0;
  std::vector<std::vector<Reading>> Beams;  // by text position reached
  std::vector<double> Floors;               // what a reading must beat to enter each
  // The least of Floors from each position on, as they stood when the
  // position being extended was reached: floors only rise, so a word that
  // cannot beat it cannot enter any beam further on.
  std::vector<double> FloorsAhead;
  std::span<const float> Best;  // per trie node, the best WordLog of a word it begins
  const WordPairs* Pairs = nullptr;
  std::span<const float> Lift;  // per trie node, the most PairLog gives any word after it

  std::uint8_t PlainAt(const CellLetters& Letters, std::int32_t I) const {
    const Letter L = Letters[Cells[static_cast<std::size_t>(I)]];
    return L >= 0 ? static_cast<std::uint8_t>(L) : Unknown;
  }
  // The quadgram ending at text position I, on the letters read so far.
  double QuadgramAt(const CellLetters& Letters, std::int32_t I) const {
    if (I < 3) return 0;
    return Table[QuadIndex(PlainAt(Letters, I - 3), PlainAt(Letters, I - 2),
                           PlainAt(Letters, I - 1), PlainAt(Letters, I))];
  }
  // The letters column Column of a row may take with some dictionary word
  // agreeing with the row's other letters, Row the row's first cell: as
  // bits, kept per pattern of letters, which many readings share.
  struct Allowed {
    std::uint64_t Key = ~0ull;
    std::uint32_t Mask = 0;
  };
  std::vector<Allowed> Cache = std::vector<Allowed>(1 << 14);
  std::uint32_t AllowedLetters(const CellLetters& Letters, int Row, int Column) {
    std::uint64_t Key = static_cast<std::uint64_t>(Column);
    for (int C = 0; C < 8; ++C)
      Key = Key << 5 |
            (C == Column || Letters[Row + C] < 0 ? 31u
                                                 : static_cast<std::uint64_t>(Letters[Row + C]));
    Allowed& Slot = Cache[(Key * 0x9E3779B97F4A7C15ull) >> 50];
    if (Slot.Key == Key) return Slot.Mask;
    std::array<const std::uint64_t*, 8> With{};
    int Count = 0;
    for (int C = 0; C < 8; ++C)
      if (const Letter L = Letters[Row + C]; C != Column && L >= 0)
        With[Count++] = Sets->Bits.data() + (C * 26 + L) * Sets->Blocks;
    std::uint32_t Mask = 0;
    const std::uint64_t* Place = Sets->Bits.data() + Column * 26 * Sets->Blocks;
    for (std::size_t B = 0; B < Sets->Blocks && Mask != (1u << 26) - 1; ++B) {
      std::uint64_t Both = ~0ull;
      for (int K = 0; K < Count && Both != 0; ++K) Both &= With[K][B];
      if (Both == 0) continue;
      for (std::uint32_t L = 0; L < 26; ++L)
        if ((Place[L * Sets->Blocks + B] & Both) != 0) Mask |= 1u << L;
    }
    Slot = {Key, Mask};
    return Mask;
  }

  void Offer(std::int32_t At, const Reading& R) {
    auto& Beam = Beams[static_cast<std::size_t>(At)];
    if (R.Score <= Floors[static_cast<std::size_t>(At)]) return;
    Beam.push_back(R);
    if (std::ssize(Beam) >= 2 * Width) Trim(At);
  }
  void Trim(std::int32_t At) {
    auto& Beam = Beams[static_cast<std::size_t>(At)];
    if (std::ssize(Beam) <= Width) return;
    std::nth_element(Beam.begin(), Beam.begin() + Width, Beam.end(),
                     [](const Reading& A, const Reading& B) { return A.Score > B.Score; });
    Beam.resize(static_cast<std::size_t>(Width));
    double Floor = Beam[0].Score;
    for (const Reading& R : Beam) Floor = std::min(Floor, R.Score);
    Floors[static_cast<std::size_t>(At)] = Floor;
  }

  // Walks the trie on: Node is the word so far, ending before text position
  // J, Gained its quadgrams, and Work the reading with its letters given.
  void Walk(std::int32_t J, std::int32_t Node, double Gained, Reading& Work, double Base,
            double Ceiling) {
    const auto N = static_cast<std::int32_t>(Cells.size());
    if (J >= N) return;
    const std::uint8_t Cell = Cells[static_cast<std::size_t>(J)];
    const WordNode& From = Trie[static_cast<std::size_t>(Node)];
    // The three letters before J are known: the readings give every letter
    // they pass one.
    const float* Context =
        J < 3 ? nullptr
              : Table + QuadIndex(PlainAt(Work.Letters, J - 3), PlainAt(Work.Letters, J - 2),
                                  PlainAt(Work.Letters, J - 1), 0);
    auto Step = [&](std::uint32_t L) {
      const std::int32_t Next = WordChild(From, L);
      if (Next == 0) return;
      const double Now = Gained + (Context != nullptr ? Context[L] : 0.0);
      if (Base + Now + RankingWordWeight * (Best[static_cast<std::size_t>(Next)] + Ceiling) <=
          FloorsAhead[static_cast<std::size_t>(J) + 1])
        return;
      const float Log = Trie[static_cast<std::size_t>(Next)].WordLog;
      // Ceiling bounds the pair's lift: most words ending here cannot enter
      // the beam, and the pair's look-up is the costliest step of the walk.
      if (Log < 0 && Base + Now + RankingWordWeight * (Log + Ceiling) >
                         Floors[static_cast<std::size_t>(J) + 1]) {
        const double Score =
            Base + Now + RankingWordWeight * (Log + PairLog(*Pairs, Work.Last, Next));
        if (Score > Floors[static_cast<std::size_t>(J) + 1]) {
          Reading Done = Work;
          Done.Score = Score;
          Done.Begun = true;
          Done.Last = Next;
          Offer(J + 1, Done);
        }
      }
      Walk(J + 1, Next, Now, Work, Base, Ceiling);
    };
    if (const Letter Known = Work.Letters[Cell]; Known >= 0) {
      Step(static_cast<std::uint32_t>(Known));
      return;
    }
    const std::uint32_t Mask = AllowedLetters(Work.Letters, Cell / 8 * 8, Cell % 8);
    for (std::uint32_t Bits = From.Children & Mask; Bits != 0; Bits &= Bits - 1) {
      const auto L = static_cast<std::uint32_t>(std::countr_zero(Bits));
      Work.Letters[Cell] = static_cast<Letter>(L);
      Step(L);
    }
    Work.Letters[Cell] = -1;
  }
};

// Per trie node, the best WordLog of the words it begins (-1e30 for none):
// children come after their parent.
const std::vector<float>& BestBelow() {
  static const std::vector<float> Best = [] {
    const std::span<const WordNode> Trie = WordNodes();
    std::vector<float> Below(Trie.size(), -1e30f);
    for (std::size_t I = Trie.size(); I-- > 0;) {
      float Top = Trie[I].WordLog < 0 ? Trie[I].WordLog : -1e30f;
      const auto Children = static_cast<std::size_t>(CountBits(Trie[I].Children));
      for (std::size_t C = 0; C < Children; ++C)
        Top = std::max(Top, Below[static_cast<std::size_t>(Trie[I].First) + C]);
      Below[I] = Top;
    }
    return Below;
  }();
  return Best;
}

std::uint64_t LettersHash(const CellLetters& Letters) {
  std::uint64_t H = 1469598103934665603ull;
  for (const Letter L : Letters) H = (H ^ static_cast<std::uint8_t>(L)) * 1099511628211ull;
  return H;
}

}  // namespace

std::vector<CellLetters> ReadCellsAsWords(std::span<const std::uint8_t> Cells,
                                          const CellLetters& Fixed, const LetterSets& Sets,
                                          std::int32_t Width, std::int32_t Count, bool CutAtStart) {
  const auto N = static_cast<std::int32_t>(Cells.size());
  if (N == 0 || Width <= 0 || Count <= 0) return {};
  WordReader Reader;
  Reader.Cells = Cells;
  Reader.Sets = &Sets;
  Reader.Trie = WordNodes();
  Reader.Width = Width;
  Reader.Beams.resize(static_cast<std::size_t>(N) + 1);
  Reader.Floors.assign(static_cast<std::size_t>(N) + 1, -1e300);
  Reader.FloorsAhead.assign(static_cast<std::size_t>(N) + 2, -1e300);
  Reader.Best = BestBelow();
  Reader.Pairs = &WordPairModel();
  Reader.Lift = Reader.Pairs->Ceiling;
  Reading First;
  First.Letters = Fixed;
  // Every row needs a word agreeing with the tip's letters to begin with.
  for (int Row = 0; Row < 64; Row += 8) {
    const Letter Kept = First.Letters[Row];
    const std::uint32_t Mask = Reader.AllowedLetters(First.Letters, Row, 0);
    if (Kept >= 0 ? (Mask >> Kept & 1u) == 0 : Mask == 0) return {};
  }
  Reader.Offer(0, First);
  std::unordered_set<std::uint64_t> Seen;
  for (std::int32_t I = 0; I <= N; ++I) {
    Reader.Trim(I);
    auto& Beam = Reader.Beams[static_cast<std::size_t>(I)];
    std::sort(Beam.begin(), Beam.end(),
              [](const Reading& A, const Reading& B) { return A.Score > B.Score; });
    // Two ways to the same letters are one reading.
    Seen.clear();
    std::erase_if(Beam,
                  [&](const Reading& R) { return !Seen.insert(LettersHash(R.Letters)).second; });
    if (I == N) break;
    for (std::int32_t K = N; K > I; --K)
      Reader.FloorsAhead[static_cast<std::size_t>(K)] =
          std::min(Reader.Floors[static_cast<std::size_t>(K)],
                   K == N ? 1e300 : Reader.FloorsAhead[static_cast<std::size_t>(K) + 1]);
    const std::uint8_t Cell = Cells[static_cast<std::size_t>(I)];
    for (const Reading& From : Beam) {
      Reading Work = From;
      // The letters before the first word, read so far as a cut-off word's
      // end at the flat cost, score as likely as the words they end.
      double Start = 0;
      const bool InFirstWord = CutAtStart && !From.Begun;
      if (InFirstWord && I > 0 && I <= WordEdgeLength) {
        std::array<std::uint8_t, WordEdgeLength> Before{};
        for (std::int32_t K = 0; K < I; ++K)
          Before[static_cast<std::size_t>(K)] = Reader.PlainAt(From.Letters, K);
        const double Flat = I * WordEdgeLetter;
        Start = RankingWordWeight *
                (std::max(Flat, WordEndLog(std::span(Before).first(static_cast<std::size_t>(I)))) -
                 Flat);
      }
      Reader.Walk(I, 0, 0, Work, From.Score + Start,
                  From.Last == 0 ? 0.0 : Reader.Lift[static_cast<std::size_t>(From.Last)]);
      // Or the letter is read as no word, still given a letter for the
      // letters around it: cheaper in a word cut off at either end.
      const bool Edge = (InFirstWord && I < WordEdgeLength) || N - I <= WordEdgeLength;
      const double Cost = RankingWordWeight * (Edge ? WordEdgeLetter : WordUnknownLetter);
      const std::uint32_t Mask = From.Letters[Cell] >= 0
                                     ? 1u << From.Letters[Cell]
                                     : Reader.AllowedLetters(From.Letters, Cell / 8 * 8, Cell % 8);
      for (std::uint32_t Bits = Mask; Bits != 0; Bits &= Bits - 1) {
        Work.Letters[Cell] = static_cast<Letter>(std::countr_zero(Bits));
        const double Score = From.Score + Cost + Reader.QuadgramAt(Work.Letters, I);
        if (Score <= Reader.Floors[static_cast<std::size_t>(I) + 1]) continue;
        Reading Skip = Work;
        Skip.Score = Score;
        Skip.Last = 0;
        Reader.Offer(I + 1, Skip);
      }
    }
    std::vector<Reading>().swap(Beam);
  }
  std::vector<Reading>& Ends = Reader.Beams[static_cast<std::size_t>(N)];
  std::sort(Ends.begin(), Ends.end(),
            [](const Reading& A, const Reading& B) { return A.Score > B.Score; });
  std::vector<CellLetters> Result;
  Seen.clear();
  for (const Reading& R : Ends) {
    if (std::ssize(Result) >= Count) break;
    if (Seen.insert(LettersHash(R.Letters)).second) Result.push_back(R.Letters);
  }
  return Result;
}

}  // namespace voredira::autosolve
