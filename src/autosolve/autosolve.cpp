// The automatic solver's flow: rank the tip positions, search the row words at
// every position briefly and at the best few thoroughly, and fall back on a
// cell-by-cell search when no word square reads as English.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "autosolve/autosolve_parts.h"

namespace voredira {
namespace {

using namespace autosolve;

// The longest stretch of text a search scores: past it the plaintext says
// nothing new, and it bounds the work of one search on a very long text.
constexpr std::int32_t ExcerptCap = 1000;
// The row-word search needs less: two hundred letters settle a word square,
// and its work grows with the text.
constexpr std::int32_t WordExcerptCap = 200;
// Bounds the first pass: positions times letters searched.
constexpr std::int64_t FirstPassLetters = 600000;
constexpr std::int32_t ThoroughPositions = 4;
// The thorough tier goes two positions at a time.
constexpr std::int32_t ThoroughBatch = 2;
constexpr std::int32_t FallbackRestarts = 36;
constexpr std::int32_t FallbackBatch = 4;
constexpr std::int32_t FallbackSweeps = 200;
constexpr std::int32_t FallbackPositions = 4;
// From this many digrams on, only the positions where a reading without the
// tip agrees best with it are searched, this many of them.
constexpr std::int32_t LongText = 250;
constexpr std::int32_t LongTextPositions = 40;
// Letters per quadgram (log10) under which a text does not read as English:
// no word square then, and no free reading to place the tip by.
constexpr double EnglishLetters = -1.0;
// The positions are cut to those the free reading agrees with best only when
// it reads clearly better: at -0.99 a text of 250 letters lost its true one.
constexpr double TrustedReadingLetters = -0.95;
// A search still under way at the budget's end finishes its current climb,
// which keeps the worst case under half a minute; the last seconds are when a
// text that reads badly at every position gets its last hard rounds.
constexpr double DefaultBudgetSeconds = 27;
// Every position gets a narrow beam and a climb; the best few get a wider
// beam, annealing and kicks.
// Each pass searches twice: once holding the first column to a word, as the
// convention has it, and once free, for squares that do not follow it.
constexpr std::array<SearchEffort, 2> QuickEffort{
    {{24, 1, 0, 0, 0, 0, 0, 0, true, 3}, {24, 1, 0, 0, 0, 0, 0, 0, false, 0}}};
constexpr std::array<SearchEffort, 2> ThoroughEffort{
    {{16, 4, 3, 0, 0, RankingWordWeight, 30, 1000000, true, 20, 4, 4},
     {16, 3, 2, 0, 0, RankingWordWeight, 30, 300000, false, 0, 1, 4}}};
constexpr std::int32_t Modes = 2;
// The middle and thorough tiers search only positions whose square reads
// within this much (per quadgram, as ranked) of the best one's, and a square
// that two positions share once: positions further down were seldom worth
// those searches, and the hard rounds still reach them.
constexpr std::array<double, 2> TierWithin{0.8, 0.4};
// Between the two, the best four dozen positions get a middle effort, which
// sorts out the few worth the thorough one: the quick pass often misses the
// true square of a long text and then ranks its position far down. Three
// dozen on a short text, where more found no square more. They go a dozen
// at a time, so that a clear lead found early ends the tier on one core too.
constexpr std::int32_t MiddlePositions = 48;
constexpr std::int32_t ShortMiddlePositions = 36;
constexpr std::int32_t MiddleBatch = 12;
constexpr std::array<SearchEffort, 2> MiddleEffort{
    {{16, 2, 1, 0, 0, RankingWordWeight, 30, 300000, true, 5, 2, 0},
     {16, 2, 1, 0, 0, RankingWordWeight, 30, 300000, false, 0, 1, 0}}};
// On a text of 80 letters or more the middle search with a held column also
// starts from the text's best reading as words, read by a narrow beam: at the
// true positions of two texts of 92 and 96 letters whose square it had
// missed in every run, it then found it in every run, and their positions
// no longer rank too low for the hard search to reach.
constexpr SearchEffort LongMiddleEffort = [] {
  SearchEffort Effort = MiddleEffort[0];
  Effort.Readings = 1;
  Effort.ReadingWidth = 40;
  Effort.ReadingsLast = true;
  return Effort;
}();
// On a text of 80 letters or more, the quick search with a held column widens
// its beam while the rows have few candidates, as the later ones do: a beam
// of fixed width misses some true squares outright, and their positions then
// rank too low for the middle tier. A shorter text has more positions that
// it cannot tell apart anyway, and there it costs half as much time again.
// The wider beam does without moves of the held column: on these texts they
// took a fifth of the whole time and ranked the true positions no better.
// It also goes by the letters alone, without the row words' priors: on these
// texts the rows' letters settle the words, and the priors only shift which
// square a beam this narrow keeps.
constexpr SearchEffort LongQuickEffort{.BeamWidth = 24,
                                       .Restarts = 1,
                                       .Kicks = 0,
                                       .BeamBudget = 300000,
                                       .ColumnWord = true,
                                       .RowPriors = false};
// A short text is cheap to search but leaves its square least settled: its
// thorough search with a held column starts from more beams and kicks more,
// and from its best readings as words, which its letters alone often miss;
// its best square then reads stretches of the text as other words, which
// mends near misses wrong in several rows at once.
constexpr std::int32_t ShortText = 80;
constexpr SearchEffort ShortThoroughEffort{.BeamWidth = 16,
                                           .Restarts = 8,
                                           .Kicks = 6,
                                           .WordWeight = RankingWordWeight,
                                           .WordWidth = 30,
                                           .BeamBudget = 1000000,
                                           .ColumnWord = true,
                                           .ColumnMoves = 20,
                                           .Orders = 8,
                                           .PairWidth = 4,
                                           .Readings = 4,
                                           .ReadingWidth = 100,
                                           .ColumnBeams = 16,
                                           .SpanLength = 8};
// Below this score (per quadgram, as squares are ranked) no square found reads
// like English: the best positions are then searched once more, harder; a
// dozen of them on a short text, whose true position has then often been
// outranked, and four on a longer one, whose search costs more.
constexpr double HardBelow = -2.8;
// On the shortest texts a wrong square often reads better than that, and
// their search is cheap: their hard tier and rounds come from this score
// down.
constexpr double ShortestHardBelow = -2.4;
constexpr std::int32_t ShortestText = 40;
constexpr std::int32_t HardPositions = 4;
constexpr std::int32_t ShortHardPositions = 12;
// When neither a word square nor a reading cell by cell reads like English
// after all that, more hard rounds follow until one does or time runs out: a
// hard search finds the square at its position in only some of its runs, and
// the earlier tiers may have ranked the position below those searched hard.
// Every other round goes on down the ranking, past the positions searched
// hard already; the rounds between search the best ones again, other seeds.
constexpr std::array<std::uint64_t, 5> MoreHardPhases{7, 11, 12, 16, 17};
// Then, on a text of 80 letters or more with time left, the whole search at
// most this many times again with other seeds.
constexpr std::int32_t LongRestarts = 2;
// A text of 40-79 letters goes by its best square's score with the square's
// prior instead: a wrong square there often reads better than HardBelow
// without it, and then no hard round runs, while a run with another seed
// finds the true square in a second or two. Of the benchmark's right answers
// about one in ten score under this, of its wrong ones more than half. Its
// runs are cheaper, so it has more of them.
constexpr double ShortAgainBelow = -2.9;
constexpr std::int32_t ShortRestarts = 4;
// A position whose square outscores every other's by this much (per quadgram)
// is the answer: the later tiers search it alone, and the hard tier not at
// all. Wrong positions read far worse than a right one on any text long
// enough to tell them apart.
constexpr double ClearLead = 1.0;
// The hard search is as hard as a short text's thorough one, readings as
// words too: a position's readings are read once for all its searches, and
// at the true positions of two texts of 92 and 96 letters whose hard search
// had found the true square in 2 and 1 of 8 runs without them, it found it in
// 8 of 8 with them. A longer text's goes without the beams under the
// best-priced columns, which found no square more there, and without reading
// stretches of its text as other words, which changed no answer there and
// takes longest on long texts. A text under 40
// letters goes without those beams too, in both searches: its searches run
// into the budget more often, and the beams took a quarter more time there
// for the same answers; and without the stretches, which took a tenth more
// time there and gained one puzzle and lost another.
constexpr SearchEffort LongHardEffort = [] {
  SearchEffort Effort = ShortThoroughEffort;
  Effort.ColumnBeams = 0;
  Effort.SpanLength = 0;
  return Effort;
}();
constexpr SearchEffort ShortestThoroughEffort = [] {
  SearchEffort Effort = ShortThoroughEffort;
  Effort.ColumnBeams = 0;
  Effort.SpanLength = 0;
  return Effort;
}();
// Last, the best square of a short text starts one more search of its own,
// its rows tried in pairs more widely, the second row's answers scored with
// the words, stretches of its text read as other words, and then its held
// column moved on words: the searches before
// often end a row or two from the square, on rows that read better as letters
// than the right ones, which read better as words. On longer texts it found
// no square more.
constexpr SearchEffort PolishEffort{.BeamWidth = 1,
                                    .Restarts = 1,
                                    .Kicks = 0,
                                    .WordWeight = RankingWordWeight,
                                    .WordWidth = 60,
                                    .ColumnWord = true,
                                    .PairWidth = 30,
                                    .PairResponses = 10,
                                    .WordColumnTries = 20,
                                    .SpanLength = 8};
// The squares given out for a text longer than the stretch the searches read
// are climbed once more on the whole text: a cell that stretch uses seldom or
// never is otherwise read wrong wherever the rest of the text uses it.
constexpr SearchEffort WholeTextEffort{.BeamWidth = 1,
                                       .Restarts = 1,
                                       .Kicks = 0,
                                       .WordWeight = RankingWordWeight,
                                       .WordWidth = 30,
                                       .ColumnWord = true,
                                       .StopAtDeadline = true};
// Those climbs come after the budget, and stop this long after its end or
// after they began: a word square's is one start climbed, about a second on
// 20,000 letters, and the cells' climb reads the whole text for each letter
// it tries in each cell, which took minutes on 50,000 letters.
constexpr double WholeTextSeconds = 2;
// The score (per quadgram, letters, words at weight 1 and choices) below which
// the best square with a word down its first column is taken for no such
// square.
constexpr double FreeSearchBelow = -2.2;
// Also below this ranking score on a text of this many letters or more: a
// shorter one fits a square without a column word too easily to tell.
constexpr double FreeRankBelow = -2.6;
constexpr std::int32_t FreeSearchLetters = 40;
// How much better (per quadgram, as ranked) the free search's best square
// must be than the held one's to count.
constexpr double FreeLead = 0.1;

struct Candidate {
  std::int32_t Position = 0;
  SearchResult Result;
  double Mean = -1e300;   // as ranked
  double Reads = -1e300;  // how English it reads: the same without the square's prior
  bool Found = false;
};

std::uint64_t JobSeed(std::uint64_t Seed, std::int64_t Position, std::uint64_t Phase) {
  Random Mix(Seed ^ (static_cast<std::uint64_t>(Position) * 0xD1B54A32D192ED03ull) ^ (Phase << 56));
  return Mix.Next();
}

// The word reading's weight in the last climb of the cell-by-cell search, on
// texts long enough that it settles rare letters rather than inventing words.
constexpr double CellWordWeight = 1.0;

// Letters, words and the cells' choices together, per quadgram.
double TextMean(const SearchResult& Result, double Weight = RankingWordWeight) {
  return Result.Quadgrams > 0
             ? (Result.Total + Weight * Result.Words + Result.Choices) / Result.Quadgrams
             : 0;
}
// The same with the square's prior, as squares are ranked. The thresholds
// go by TextMean: the prior's level depends on how many cells the text uses.
double Mean(const SearchResult& Result, double Weight = RankingWordWeight) {
  return Result.Quadgrams > 0 ? TextMean(Result, Weight) + Result.Prior / Result.Quadgrams : 0;
}
// The letters alone, per quadgram: how English the text reads at all.
double LetterMean(const SearchResult& Result) {
  return Result.Quadgrams > 0 ? Result.Total / Result.Quadgrams : 0;
}

struct Excerpt {
  std::int32_t Begin = 0;
  std::int32_t End = 0;
};
Excerpt ExcerptFor(std::int32_t N, std::int32_t Position, std::int32_t TipLength,
                   std::int32_t Cap = ExcerptCap) {
  if (N <= Cap) return {0, N};
  const std::int32_t Begin = std::clamp(Position + TipLength / 2 - Cap / 2, 0, N - Cap);
  return {Begin, Begin + Cap};
}

// Runs Job(0..Count-1) on Threads threads; the calling thread only reports
// progress, so the callback is never called from a worker.
template <class JobFn>
void RunJobs(std::int32_t Count, std::int32_t Threads, JobFn&& Job,
             const std::function<void(std::int32_t Done)>& Report) {
  if (Count <= 0) return;
  std::atomic<std::int32_t> Next{0};
  std::int32_t Done = 0;
  std::mutex Lock;
  std::condition_variable Finished;
  auto Work = [&] {
    for (;;) {
      const std::int32_t I = Next.fetch_add(1);
      if (I >= Count) return;
      Job(I);
      std::lock_guard<std::mutex> Guard(Lock);
      ++Done;
      Finished.notify_all();
    }
  };
  std::vector<std::thread> Workers;
  const std::int32_t Spawn = std::clamp(Threads, 1, Count);
  for (std::int32_t T = 0; T < Spawn; ++T) {
    try {
      Workers.emplace_back(Work);
    } catch (...) {
      break;  // fewer threads than asked still finish the jobs
    }
  }
  if (Workers.empty()) {
    Work();
  } else {
    std::unique_lock<std::mutex> Guard(Lock);
    // Done is counted by the workers, under Lock.
    while (Done < Count) {  // NOLINT(bugprone-infinite-loop)
      Finished.wait_for(Guard, std::chrono::milliseconds(250));
      const std::int32_t Now = Done;
      Guard.unlock();
      if (Report) Report(Now);
      Guard.lock();
    }
  }
  for (std::thread& Worker : Workers) Worker.join();
}

// A square's letters as the searches take them: -1 for a cell it leaves open.
CellLetters LettersOf(const std::array<char, 64>& Square) {
  CellLetters Letters;
  for (int Cell = 0; Cell < 64; ++Cell)
    Letters[Cell] = Square[Cell] == '.' ? -1 : static_cast<Letter>(Square[Cell] - 'a');
  return Letters;
}

std::string Decipher(std::span<const std::uint8_t> Cells, const std::array<char, 64>& Square) {
  std::string Plain;
  Plain.reserve(Cells.size());
  for (std::uint8_t Cell : Cells) Plain.push_back(Square[Cell]);
  return Plain;
}

// One solve's state: the ciphertext and tip, the positions in play, and what
// the searches have found so far.
struct Solve {
  Solve(const Dictionary& W, const SolveOptions& O) : Words(W), Options(O) {}
  const Dictionary& Words;
  const SolveOptions& Options;
  std::uint64_t Seed = 0;  // the searches' seed: the options', another for each restart
  double StartTime = 0;
  double Deadline = 0;
  std::int32_t Threads = 1;
  std::vector<std::uint8_t> Cells;
  std::vector<Letter> TipCode;
  std::int32_t N = 0;
  std::int32_t TipLength = 0;
  std::vector<TipPlacement> Ranked;
  std::int32_t PositionCount = 0;
  // Every position's search reads the same text when it is short enough to
  // be searched whole.
  RowGroups Groups;
  const SearchEffort* Hard = nullptr;
  // Each position's readings as words, read once: its later searches want
  // the same ones. A position is searched by one job at a time.
  std::vector<WordReadings> Readings;
  const SearchEffort* ShortThorough = nullptr;

  std::mutex BestLock;
  double BestSoFar = -1e300;
  double LastReport = -1e300;  // when progress was last reported
  std::int32_t Tried = 0;
  std::function<void(std::int32_t Done)> Report;

  // The cells read freely, without the tip, once and when wanted.
  bool HaveReading = false;
  CellLetters Reading{};
  double ReadingLetters = -1e300;  // its letters per quadgram
  std::vector<bool> SearchedHard;
  std::array<std::vector<Candidate>, Modes> ByMode;
  // The held mode's best score at word weight 1 (SearchMode's), and how well
  // the text reads at each position in either mode: a square found without
  // the held column tells of a position where the text fits even when it does
  // not count as an answer itself.
  double Held = -1e300;
  std::vector<double> Fit;
};

// The best score so far, for the progress line; searches on any thread note
// theirs.
void NoteScore(Solve& S, double Score) {
  std::lock_guard<std::mutex> Guard(S.BestLock);
  S.BestSoFar = std::max(S.BestSoFar, Score);
}

// Every finished job wakes the reporter, hundreds a second on a short text:
// a terminal is told at most four times a second, and once at the end.
constexpr double ReportEverySeconds = 0.25;

void ReportProgress(Solve& S, std::int32_t Done, bool Last = false) {
  if (!S.Options.Progress) return;
  const double Now = NowSeconds();
  if (!Last && Now - S.LastReport < ReportEverySeconds) return;
  S.LastReport = Now;
  SolveProgress Progress;
  Progress.PositionsTried = std::min(S.PositionCount, S.Tried + Done);
  Progress.PositionsTotal = S.PositionCount;
  {
    std::lock_guard<std::mutex> Guard(S.BestLock);
    Progress.BestScore = S.BestSoFar > -1e299 ? S.BestSoFar : 0;
  }
  Progress.Seconds = Now - S.StartTime;
  S.Options.Progress(Progress);
}

// A word square for the tip at the position ranked Rank, on the stretch of
// text around it; Reading (may be empty) gives a first start.
Candidate SearchWordsAt(Solve& S, std::int32_t Rank, const SearchEffort& Effort,
                        std::uint64_t Phase, const CellLetters* Reading = nullptr) {
  Candidate Result;
  const std::int32_t Position = S.Ranked[Rank].Position;
  Result.Position = Position;
  CellLetters Fixed;
  if (!FixTipCells(S.Cells, S.TipCode, Position, Fixed)) return Result;
  const Excerpt Part = ExcerptFor(S.N, Position, S.TipLength, WordExcerptCap);
  const std::span<const std::uint8_t> Text(S.Cells.data() + Part.Begin, Part.End - Part.Begin);
  Result.Result = SearchRowWords(Text, Fixed, S.Words, Effort, JobSeed(S.Seed, Position, Phase),
                                 S.Deadline, Reading, S.N <= WordExcerptCap ? &S.Groups : nullptr,
                                 &S.Readings[static_cast<std::size_t>(Rank)], Part.Begin > 0);
  Result.Found = Result.Result.Feasible;
  if (Result.Found) {
    Result.Mean = Mean(Result.Result);
    Result.Reads = TextMean(Result.Result);
    NoteScore(S, Result.Mean);
  }
  return Result;
}

// Reads the cells without the tip, once.
void ReadFreely(Solve& S) {
  if (S.HaveReading) return;
  S.HaveReading = true;
  const Excerpt Part = ExcerptFor(S.N, 0, 0);
  const std::span<const std::uint8_t> Text(S.Cells.data() + Part.Begin, Part.End - Part.Begin);
  CellLetters Open;
  Open.fill(-1);
  // Restarts in batches, until two of them agree on the best reading: most
  // runs find it, so a second finding it is good evidence nothing better is
  // left.
  std::vector<SearchResult> Free(FallbackRestarts);
  auto Whole = [&](std::int32_t I) { return Free[I].Total + Free[I].Choices; };
  std::int32_t BestFree = 0;
  for (std::int32_t Done = 0; Done < FallbackRestarts;) {
    const std::int32_t Batch = std::min(FallbackBatch, FallbackRestarts - Done);
    RunJobs(
        Batch, S.Threads,
        [&](std::int32_t I) {
          Free[Done + I] = SearchCells(Text, Open, nullptr, 1, FallbackSweeps,
                                       JobSeed(S.Seed, Done + I, 3), S.Deadline);
        },
        S.Report);
    Done += Batch;
    std::int32_t Agreeing = 0;
    for (std::int32_t I = 0; I < Done; ++I)
      if (Whole(I) > Whole(BestFree) + 1e-9) BestFree = I;
    for (std::int32_t I = 0; I < Done; ++I) Agreeing += Whole(I) > Whole(BestFree) - 1e-6;
    if (Agreeing >= 2 || NowSeconds() > S.Deadline) break;
  }
  S.Reading = LettersOf(Free[BestFree].Square);
  S.ReadingLetters = LetterMean(Free[BestFree]);
}

// The positions, best first by how many of the tip's letters the free reading
// agrees with there.
std::vector<std::int32_t> AgreementOrder(const Solve& S) {
  std::vector<std::pair<std::int32_t, std::int32_t>> Agreement;  // (-agreeing letters, rank)
  for (std::int32_t I = 0; I < S.PositionCount; ++I) {
    std::int32_t Agree = 0;
    for (std::int32_t J = 0; J < S.TipLength; ++J)
      Agree += S.TipCode[J] >= 0 && S.Reading[S.Cells[S.Ranked[I].Position + J]] == S.TipCode[J];
    Agreement.emplace_back(-Agree, I);
  }
  std::sort(Agreement.begin(), Agreement.end());
  std::vector<std::int32_t> Order;
  Order.reserve(Agreement.size());
  for (const auto& A : Agreement) Order.push_back(A.second);
  return Order;
}

// The positions the fallback searches go to: the first of AgreementOrder.
std::vector<std::int32_t> BestAgreeing(const Solve& S) {
  std::vector<std::int32_t> Order = AgreementOrder(S);
  Order.resize(
      static_cast<std::size_t>(std::min<std::int32_t>(FallbackPositions, S.PositionCount)));
  return Order;
}

// 0..Count-1 by Score, best first, ties in rank order.
template <class ScoreFn>
std::vector<std::int32_t> RankBy(std::int32_t Count, ScoreFn&& Score) {
  std::vector<std::int32_t> Order(Count);
  for (std::int32_t I = 0; I < Count; ++I) Order[I] = I;
  std::sort(Order.begin(), Order.end(), [&](std::int32_t A, std::int32_t B) {
    if (Score(A) != Score(B)) return Score(A) > Score(B);
    return A < B;
  });
  return Order;
}
std::vector<std::int32_t> Ranking(const std::vector<Candidate>& Results) {
  return RankBy(static_cast<std::int32_t>(Results.size()),
                [&](std::int32_t I) { return Results[I].Mean; });
}

// Searches the positions Picks of Results again: Refined[I] is Picks[I]'s new
// search, not Found where it was skipped.
std::vector<Candidate> SearchAgain(Solve& S, const std::vector<Candidate>& Results,
                                   const std::vector<std::int32_t>& Picks,
                                   const SearchEffort& Effort, std::uint64_t Phase) {
  std::vector<Candidate> Refined(Picks.size());
  if (NowSeconds() < S.Deadline)
    RunJobs(
        static_cast<std::int32_t>(Picks.size()), S.Threads,
        [&](std::int32_t I) {
          // A search begun is finished, so a batch begun just before the
          // budget ran out would overrun it by all of its searches.
          if (!Results[Picks[I]].Found || NowSeconds() >= S.Deadline) return;
          Refined[I] = SearchWordsAt(S, Picks[I], Effort, Phase);
        },
        S.Report);
  return Refined;
}
void Keep(std::vector<Candidate>& Results, std::int32_t Pick, const Candidate& Refined) {
  if (Refined.Found && Refined.Mean > Results[Pick].Mean + 1e-12) Results[Pick] = Refined;
}
void Refine(Solve& S, std::vector<Candidate>& Results, const std::vector<std::int32_t>& Picks,
            const SearchEffort& Effort, std::uint64_t Phase) {
  const std::vector<Candidate> Refined = SearchAgain(S, Results, Picks, Effort, Phase);
  for (std::size_t I = 0; I < Picks.size(); ++I) Keep(Results, Picks[I], Refined[I]);
}

// Whether the best square leads clearly. The lead is over the best other
// square: a tip standing twice in the text gives the same square at two
// positions.
bool ClearlyAhead(const std::vector<Candidate>& Results, const std::vector<std::int32_t>& Best) {
  const auto Count = static_cast<std::int32_t>(Results.size());
  std::int32_t Rival = 1;
  while (Rival < Count && Results[Best[Rival]].Found &&
         Results[Best[Rival]].Result.Square == Results[Best[0]].Result.Square)
    ++Rival;
  return Results[Best[0]].Found && (Rival == Count || !Results[Best[Rival]].Found ||
                                    Results[Best[0]].Mean - Results[Best[Rival]].Mean >= ClearLead);
}

// One tier of a mode's search (0 middle, 1 thorough, 2 and 3 hard) at the
// best positions of Results; false when the tier is not wanted.
bool SearchTier(Solve& S, std::vector<Candidate>& Results, std::int32_t Mode, std::int32_t Tier) {
  constexpr std::array<std::uint64_t, 4> TierPhase{5, 2, 6, 7};  // their searches' seeds
  const std::vector<std::int32_t> Best = Ranking(Results);
  const bool Clear = ClearlyAhead(Results, Best);
  const bool Short = S.N < ShortText;
  if (Tier >= 2 &&
      (Mode != 0 || !Results[Best[0]].Found ||
       Results[Best[0]].Reads >= (S.N < ShortestText ? ShortestHardBelow : HardBelow) || Clear ||
       (Tier == 3 && !Short)))
    return false;
  std::int32_t Wanted = ThoroughPositions;
  if (Tier == 0) Wanted = Short ? ShortMiddlePositions : MiddlePositions;
  if (Tier >= 2) Wanted = Short ? ShortHardPositions : HardPositions;
  const std::int32_t Count = Clear ? 1 : std::min(Wanted, S.PositionCount);
  const SearchEffort& Effort = Tier == 0 && Mode == 0 && !Short ? LongMiddleEffort
                               : Tier == 0                      ? MiddleEffort[Mode]
                               : Tier >= 2                      ? *S.Hard
                               : Mode == 0 && Short             ? *S.ShortThorough
                                                                : ThoroughEffort[Mode];
  std::vector<std::int32_t> Picks;
  for (std::int32_t K = 0; K < S.PositionCount && std::ssize(Picks) < Count; ++K) {
    const Candidate& C = Results[Best[K]];
    if (Tier < 2 && C.Found) {
      if (Results[Best[0]].Mean - C.Mean > TierWithin[Tier]) break;
      if (std::any_of(Picks.begin(), Picks.end(),
                      [&](std::int32_t P) { return Results[P].Result.Square == C.Result.Square; }))
        continue;
    }
    Picks.push_back(Best[K]);
  }
  // The middle and thorough tiers go a few positions at a time, best first.
  // They stop once one square leads clearly, and leave out the positions that
  // the squares found meanwhile have put too far behind. As many batches as
  // the threads can take are searched at once; a batch's squares then count
  // only if one batch at a time would have searched it, so that the outcome
  // does not depend on the threads.
  const auto Batch = static_cast<std::size_t>(Tier == 0   ? MiddleBatch
                                              : Tier == 1 ? ThoroughBatch
                                                          : std::max(1, Count));
  const std::size_t Wave =
      Batch * std::max<std::size_t>(1, static_cast<std::size_t>(S.Threads) / Batch);
  const std::uint64_t Phase = TierPhase[Tier] + 8 * static_cast<std::uint64_t>(Mode);
  std::size_t Last = Picks.size();  // the picks from here on are left out
  bool Stop = false;
  for (std::size_t From = 0; From < Last && !Stop; From += Wave) {
    const std::size_t To = std::min(Last, From + Wave);
    const std::vector<Candidate> Refined =
        SearchAgain(S, Results,
                    std::vector<std::int32_t>(Picks.begin() + static_cast<std::ptrdiff_t>(From),
                                              Picks.begin() + static_cast<std::ptrdiff_t>(To)),
                    Effort, Phase);
    for (std::size_t B = From; B < std::min(Last, To) && !Stop; B += Batch) {
      for (std::size_t I = B; I < std::min({Last, To, B + Batch}); ++I)
        Keep(Results, Picks[I], Refined[I - From]);
      const std::vector<std::int32_t> Now = Ranking(Results);
      Stop = ClearlyAhead(Results, Now);
      if (Stop || Tier >= 2 || !Results[Now[0]].Found) continue;
      const double Floor = Results[Now[0]].Mean - TierWithin[Tier];
      for (std::size_t I = B + Batch; I < Last; ++I)
        if (Results[Picks[I]].Found && Results[Picks[I]].Mean < Floor) {
          Last = I;
          break;
        }
    }
  }
  if (Tier >= 2)
    for (std::int32_t I : Picks) S.SearchedHard[I] = true;
  return true;
}

// A pass at every position briefly, then at the best few ever harder, with
// the first column held (Mode 0) or free (1). Returns the best score at word
// weight 1, or -1e300 when no word square reads as English at all.
double SearchMode(Solve& S, std::int32_t Mode) {
  std::vector<Candidate>& Results = S.ByMode[Mode];
  Results.resize(static_cast<std::size_t>(S.PositionCount));
  RunJobs(
      S.PositionCount, S.Threads,
      [&](std::int32_t I) {
        // A long text of thousands of positions, none of which reads, would
        // take its quick searches past the budget on one core; the best
        // ranked one is always searched.
        if (I > 0 && NowSeconds() >= S.Deadline) return;
        const SearchEffort& Effort =
            Mode == 0 && S.N >= ShortText ? LongQuickEffort : QuickEffort[Mode];
        Results[I] = SearchWordsAt(S, I, Effort, 1 + 8 * Mode);
      },
      S.Report);
  S.Tried = S.PositionCount;
  // A long text that no word square reads as English at all, but that reads
  // as English cell by cell, was enciphered with a square of other letters:
  // the cell search takes it from here. Read neither way, the quick searches
  // may have missed its square.
  double Letters = -1e300;
  for (const Candidate& C : Results)
    if (C.Found) Letters = std::max(Letters, LetterMean(C.Result));
  if (S.N >= LongText && Letters < EnglishLetters) {
    ReadFreely(S);
    if (S.ReadingLetters >= EnglishLetters) return -1e300;
  }
  // The best positions searched again, fewer at each tier and harder; a hard
  // tier only when nothing found yet reads like English, and on a short text,
  // whose search is cheap but least sure, a second one with other seeds if
  // still nothing does.
  for (std::int32_t Tier = 0; Tier < 4; ++Tier)
    if (!SearchTier(S, Results, Mode, Tier)) break;
  double Top = -1e300;
  for (const Candidate& C : Results)
    if (C.Found) Top = std::max(Top, TextMean(C.Result, 1.0));
  return Top;
}

// The word squares, each position's best of either mode.
std::vector<Candidate> SearchWordSquares(Solve& S) {
  // The free search only when no square with a word down its first column
  // reads well (and some word square reads at all): it costs as much again.
  const double Held = S.Held = SearchMode(S, 0);
  double HeldBest = -1e300, HeldReads = -1e300;
  for (const Candidate& C : S.ByMode[0])
    if (C.Found) {
      HeldBest = std::max(HeldBest, C.Mean);
      HeldReads = std::max(HeldReads, C.Reads);
    }
  const bool Free =
      Held < FreeSearchBelow || (S.N >= FreeSearchLetters && HeldReads < FreeRankBelow);
  std::vector<double>& Fit = S.Fit;
  Fit.resize(static_cast<std::size_t>(S.PositionCount));
  for (std::int32_t I = 0; I < S.PositionCount; ++I) Fit[I] = S.ByMode[0][I].Reads;
  if (Held > -1e299 && Free && NowSeconds() < S.Deadline) {
    SearchMode(S, 1);
    for (std::int32_t I = 0; I < S.PositionCount; ++I)
      Fit[I] = std::max(Fit[I], S.ByMode[1][I].Reads);
    // Its squares fit more freely, so they count only when clearly better.
    double FreeBest = -1e300;
    for (const Candidate& C : S.ByMode[1])
      if (C.Found) FreeBest = std::max(FreeBest, C.Mean);
    if (FreeBest < HeldBest + FreeLead)
      S.ByMode[1].assign(static_cast<std::size_t>(S.PositionCount), Candidate{});
  } else {
    S.ByMode[1].assign(static_cast<std::size_t>(S.PositionCount), Candidate{});
  }
  std::vector<Candidate> WordResults = S.ByMode[0];
  for (std::int32_t I = 0; I < S.PositionCount; ++I)
    for (std::int32_t Mode = 1; Mode < Modes; ++Mode)
      if (S.ByMode[Mode][I].Found &&
          (!WordResults[I].Found || S.ByMode[Mode][I].Mean > WordResults[I].Mean + 1e-12))
        WordResults[I] = S.ByMode[Mode][I];
  return WordResults;
}

// Fallback: a square of arbitrary letters. Solved first without the tip,
// which then goes where it agrees best with that reading. Best first.
std::vector<Candidate> SearchCellSquares(Solve& S) {
  ReadFreely(S);
  const std::vector<std::int32_t> Agreement = BestAgreeing(S);
  const auto Count = static_cast<std::int32_t>(Agreement.size());
  std::vector<Candidate> CellResults(Agreement.size());
  RunJobs(
      Count, S.Threads,
      [&](std::int32_t I) {
        const std::int32_t Position = S.Ranked[Agreement[I]].Position;
        Candidate& Result = CellResults[I];
        Result.Position = Position;
        CellLetters Fixed;
        if (!FixTipCells(S.Cells, S.TipCode, Position, Fixed)) return;
        const Excerpt Around = ExcerptFor(S.N, Position, S.TipLength);
        const std::span<const std::uint8_t> Window(S.Cells.data() + Around.Begin,
                                                   Around.End - Around.Begin);
        Result.Result = SearchCells(Window, Fixed, &S.Reading, 2, 200, JobSeed(S.Seed, Position, 4),
                                    S.Deadline, 0, Around.Begin > 0);
        Result.Found = true;
        Result.Mean = Result.Reads = Mean(Result.Result);
        NoteScore(S, Result.Mean);
      },
      S.Report);
  // Ranked with the cells' choices too, which the readings differ in.
  auto Whole = [](const Candidate& C) {
    return C.Found ? C.Result.Total + C.Result.Choices : -1e300;
  };
  std::stable_sort(CellResults.begin(), CellResults.end(),
                   [&](const Candidate& A, const Candidate& B) { return Whole(A) > Whole(B); });
  // The best reading then settles its rare letters on words as well.
  if (!CellResults.empty() && CellResults[0].Found && NowSeconds() < S.Deadline) {
    Candidate& Best = CellResults[0];
    CellLetters Fixed;
    FixTipCells(S.Cells, S.TipCode, Best.Position, Fixed);
    const CellLetters Letters = LettersOf(Best.Result.Square);
    const Excerpt Around = ExcerptFor(S.N, Best.Position, S.TipLength);
    const std::span<const std::uint8_t> Window(S.Cells.data() + Around.Begin,
                                               Around.End - Around.Begin);
    Best.Result =
        SearchCells(Window, Fixed, &Letters, 1, 0, 0, S.Deadline, CellWordWeight, Around.Begin > 0);
    Best.Mean = Best.Reads = Mean(Best.Result);
  }
  return CellResults;
}

// The best word square's reading, as the hard thresholds go by it.
double BestReads(const std::vector<Candidate>& WordResults,
                 const std::vector<std::int32_t>& Order) {
  return WordResults[Order[0]].Found ? WordResults[Order[0]].Reads : -1e300;
}

// On the shortest texts the first column decides the square: held to the
// right word, a search finds the rows at once, where the searches that move
// the column often settle on another. A narrow search under every column word
// the tip allows ranks the right one first or nearly, and the best few are
// then searched more fully, each under its column.
constexpr std::int32_t ScanColumnsTried = 3;
constexpr SearchEffort ScanEffort{.BeamWidth = 4, .Restarts = 1, .Kicks = 0, .ColumnWord = true};
// A short text's thorough search, lighter: its column stays where it is put.
constexpr SearchEffort ScanTopEffort = [] {
  SearchEffort Effort = ShortThoroughEffort;
  Effort.Restarts = 2;
  Effort.Kicks = 2;
  Effort.ColumnMoves = 0;
  Effort.Orders = 2;
  Effort.Readings = 1;
  Effort.ColumnBeams = 0;
  Effort.SpanLength = 0;
  return Effort;
}();
// Column words a job of the scan searches under.
constexpr std::int32_t ScanChunk = 64;
// When the scan's best square still scores under this (per quadgram, as
// ranked), the narrow search's best columns are searched again from the
// text's best reading as words under each, climbed on words too: the narrow
// search goes by letters, and ranks the true column of such a text far down
// where that reading puts it first. Fewer than half the texts score under
// it, so the median time stays that of a text without these searches.
constexpr double ReadScanBelow = -2.8;
constexpr std::int32_t ReadScanColumns = 256;
constexpr std::int32_t ScanPositions = 3;
// And when the best square of a text under 40 letters still scores under
// this after those, every other position gets the narrow scan and its best
// three columns the fuller search: the true position often ranks far down,
// while the narrow search there ranks the true column first or nearly.
constexpr double WideScanBelow = -2.9;
constexpr SearchEffort ReadScanEffort{.BeamWidth = 4,
                                      .Restarts = 1,
                                      .Kicks = 0,
                                      .WordWeight = RankingWordWeight,
                                      .ColumnWord = true,
                                      .Readings = 1,
                                      .ReadingWidth = 50};

void ScanColumnsAt(Solve& S, std::vector<Candidate>& WordResults, std::int32_t Rank,
                   std::uint64_t Phase, bool ReadScan = true) {
  const std::int32_t Position = S.Ranked[Rank].Position;
  CellLetters Fixed;
  if (!FixTipCells(S.Cells, S.TipCode, Position, Fixed)) return;
  // The words the tip's cells of the column allow; those that differ only in
  // rows the text leaves unused give one search, the first of them.
  std::array<bool, 8> Active{};
  for (std::uint8_t Cell : S.Cells) Active[Cell / 8] = true;
  std::vector<std::pair<std::uint64_t, std::int32_t>> Keyed;
  for (std::size_t W = 0; W < S.Words.Words.size(); ++W) {
    bool Fits = true;
    std::uint64_t Key = 0;
    for (int R = 0; R < 8 && Fits; ++R) {
      const int L = S.Words.Words[W][R] - 'a';
      Fits = Fixed[R * 8] < 0 || Fixed[R * 8] == L;
      Key = Key * 32 + (Active[R] ? static_cast<std::uint64_t>(L) + 1 : 0);
    }
    if (Fits) Keyed.emplace_back(Key, static_cast<std::int32_t>(W));
  }
  std::sort(Keyed.begin(), Keyed.end());
  std::vector<std::int32_t> Columns;
  for (std::size_t I = 0; I < Keyed.size(); ++I)
    if (I == 0 || Keyed[I].first != Keyed[I - 1].first) Columns.push_back(Keyed[I].second);
  auto Under = [&](std::int32_t W) {
    CellLetters Held = Fixed;
    for (int R = 0; R < 8; ++R) Held[R * 8] = static_cast<Letter>(S.Words.Words[W][R] - 'a');
    return Held;
  };
  auto SearchUnder = [&](std::int32_t W, const SearchEffort& Effort, std::uint64_t Of) {
    return SearchRowWords(S.Cells, Under(W), S.Words, Effort, JobSeed(S.Seed, Position, Of),
                          S.Deadline, nullptr, &S.Groups);
  };
  auto CandidateUnder = [&](std::int32_t W, const SearchEffort& Effort, std::uint64_t Of) {
    Candidate C;
    C.Position = Position;
    C.Result = SearchUnder(W, Effort, Of);
    C.Found = C.Result.Feasible;
    if (C.Found) {
      C.Mean = Mean(C.Result);
      C.Reads = TextMean(C.Result);
    }
    return C;
  };
  // Searches under the columns Picks[0..Wanted) in batches of ScanChunk, the
  // rest left out once one has no score or the budget is spent.
  auto SearchColumns = [&](const std::vector<std::int32_t>& Picks, std::int32_t Wanted,
                           const std::vector<double>& Scores, const SearchEffort& Effort,
                           std::uint64_t Of) {
    std::vector<Candidate> Found(static_cast<std::size_t>(Wanted));
    RunJobs((Wanted + ScanChunk - 1) / ScanChunk, S.Threads,
            [&](std::int32_t J) {
              for (std::int32_t K = J * ScanChunk; K < std::min(Wanted, (J + 1) * ScanChunk); ++K) {
                if (Scores[Picks[K]] < -1e299 || NowSeconds() >= S.Deadline) return;
                Found[K] = CandidateUnder(Columns[Picks[K]], Effort, Of);
              }
            },
            S.Report);
    return Found;
  };
  auto MeansOf = [](const std::vector<Candidate>& Found) {
    std::vector<double> Means(Found.size(), -1e300);
    for (std::size_t K = 0; K < Found.size(); ++K)
      if (Found[K].Found) Means[K] = Found[K].Mean;
    return Means;
  };
  const auto Count = static_cast<std::int32_t>(Columns.size());
  std::vector<std::int32_t> All(Columns.size());
  for (std::int32_t I = 0; I < Count; ++I) All[I] = I;
  const std::vector<double> Unscored(Columns.size(), 0.0);
  const std::vector<double> Narrow =
      MeansOf(SearchColumns(All, Count, Unscored, ScanEffort, Phase));
  const std::vector<std::int32_t> Best = RankBy(Count, [&](std::int32_t I) { return Narrow[I]; });
  // The three best of a ranking of the columns, searched more fully.
  auto SearchTop = [&](const std::vector<std::int32_t>& Ranked, const std::vector<double>& Scores,
                       std::uint64_t Of) {
    const auto Top =
        static_cast<std::int32_t>(std::min<std::size_t>(ScanColumnsTried, Ranked.size()));
    // One column a job: these searches take longest.
    std::vector<Candidate> Found(static_cast<std::size_t>(Top));
    RunJobs(
        Top, S.Threads,
        [&](std::int32_t K) {
          if (Scores[Ranked[K]] < -1e299 || NowSeconds() >= S.Deadline) return;
          Found[K] = CandidateUnder(Columns[Ranked[K]], ScanTopEffort, Of);
        },
        S.Report);
    for (const Candidate& C : Found) Keep(WordResults, Rank, C);
  };
  SearchTop(Best, Narrow, Phase + 1);
  NoteScore(S, WordResults[Rank].Mean);
  if (!ReadScan || !WordResults[Rank].Found || WordResults[Rank].Mean >= ReadScanBelow) return;
  const std::int32_t Again = std::min(ReadScanColumns, Count);
  const std::vector<Candidate> Read = SearchColumns(Best, Again, Narrow, ReadScanEffort, Phase + 2);
  for (const Candidate& C : Read) Keep(WordResults, Rank, C);
  // Read's scores by column, for the ranking of the columns it searched.
  std::vector<double> ReadScore(Columns.size(), -1e300);
  for (std::int32_t K = 0; K < Again; ++K)
    ReadScore[Best[K]] = Read[K].Found ? Read[K].Mean : -1e300;
  std::vector<std::int32_t> ReadBest(Best.begin(), Best.begin() + Again);
  std::stable_sort(ReadBest.begin(), ReadBest.end(),
                   [&](std::int32_t A, std::int32_t B) { return ReadScore[A] > ReadScore[B]; });
  SearchTop(ReadBest, ReadScore, Phase + 3);
  NoteScore(S, WordResults[Rank].Mean);
}

// When neither a word square nor a reading cell by cell reads like English,
// more hard rounds follow until one does or time runs out; positions ranked by
// Fit, which each round's squares raise. Order is WordResults' ranking.
void MoreHardRounds(Solve& S, std::vector<Candidate>& WordResults,
                    std::vector<std::int32_t>& Order) {
  std::vector<double>& Fit = S.Fit;
  const std::int32_t Wanted = S.N < ShortText ? ShortHardPositions : HardPositions;
  for (std::size_t Round = 0; Round < MoreHardPhases.size(); ++Round) {
    if (BestReads(WordResults, Order) >= (S.N < ShortestText ? ShortestHardBelow : HardBelow) ||
        NowSeconds() >= S.Deadline)
      break;
    std::vector<std::int32_t> Picks;
    for (std::int32_t I : RankBy(S.PositionCount, [&](std::int32_t P) { return Fit[P]; })) {
      if (static_cast<std::int32_t>(Picks.size()) >= Wanted) break;
      if (Round % 2 == 0 && S.SearchedHard[I]) continue;
      Picks.push_back(I);
    }
    Refine(S, WordResults, Picks, *S.Hard, MoreHardPhases[Round]);
    for (std::int32_t I : Picks) {
      S.SearchedHard[I] = true;
      Fit[I] = std::max(Fit[I], WordResults[I].Reads);
    }
    Order = Ranking(WordResults);
  }
}

// The searches that rank the positions find a position's square in only some
// of their runs, and when they miss, the position can rank too low for the
// hard rounds to reach it. So when a text of 40 letters or more still reads
// badly after the rounds and time is left (on many cores they end well within
// the budget), the whole search runs again with another seed, each position
// keeping its better square.
void SearchAgainWithOtherSeeds(Solve& S, std::vector<Candidate>& WordResults,
                               std::vector<std::int32_t>& Order) {
  auto ReadsBadly = [&] {
    const Candidate& Best = WordResults[Order[0]];
    return S.N < ShortText ? !Best.Found || Best.Mean < ShortAgainBelow
                           : BestReads(WordResults, Order) < HardBelow;
  };
  const std::int32_t Restarts = S.N < ShortText ? ShortRestarts : LongRestarts;
  for (std::int32_t Restart = 1; Restart <= Restarts; ++Restart) {
    if (!ReadsBadly() || NowSeconds() >= S.Deadline) break;
    const std::vector<double> Fit = S.Fit;
    const double Held = S.Held;
    S.Seed = S.Options.Seed + 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(Restart);
    const std::vector<Candidate> Again = SearchWordSquares(S);
    for (std::int32_t I = 0; I < S.PositionCount; ++I) {
      Keep(WordResults, I, Again[I]);
      S.Fit[I] = std::max(S.Fit[I], Fit[I]);
    }
    S.Held = std::max(S.Held, Held);
    Order = Ranking(WordResults);
    S.SearchedHard.assign(S.SearchedHard.size(), false);
    MoreHardRounds(S, WordResults, Order);
  }
  S.Seed = S.Options.Seed;
}

// The best Top word squares (one a position) climbed on the whole text, and
// ranked again among themselves, ahead of the rest.
void ClimbOnWholeText(Solve& S, std::vector<Candidate>& WordResults,
                      std::vector<std::int32_t>& Order, std::int32_t Top, double Deadline) {
  std::vector<std::int32_t> Picks;
  for (std::int32_t I : Order) {
    if (static_cast<std::int32_t>(Picks.size()) >= Top) break;
    const bool Taken = std::any_of(Picks.begin(), Picks.end(), [&](std::int32_t P) {
      return WordResults[P].Position == WordResults[I].Position;
    });
    if (WordResults[I].Found && !Taken) Picks.push_back(I);
  }
  std::vector<Candidate> Climbed(Picks.size());
  RunJobs(
      static_cast<std::int32_t>(Picks.size()), S.Threads,
      [&](std::int32_t K) {
        const Candidate& From = WordResults[Picks[K]];
        CellLetters Fixed;
        if (!FixTipCells(S.Cells, S.TipCode, From.Position, Fixed)) return;
        const CellLetters Letters = LettersOf(From.Result.Square);
        SearchEffort Effort = WholeTextEffort;
        Effort.ColumnWord = From.Result.ColumnHeld;
        Candidate& To = Climbed[K];
        To.Position = From.Position;
        To.Result = SearchRowWords(S.Cells, Fixed, S.Words, Effort,
                                   JobSeed(S.Seed, From.Position, 28), Deadline, &Letters);
        To.Found = To.Result.Feasible;
        if (To.Found) {
          To.Mean = Mean(To.Result);
          To.Reads = TextMean(To.Result);
        }
      },
      S.Report);
  for (std::size_t K = 0; K < Picks.size(); ++K)
    if (Climbed[K].Found) WordResults[Picks[K]] = Climbed[K];
  std::stable_sort(Picks.begin(), Picks.end(), [&](std::int32_t A, std::int32_t B) {
    return WordResults[A].Mean > WordResults[B].Mean;
  });
  std::vector<std::int32_t> Rest;
  for (std::int32_t I : Order)
    if (std::find(Picks.begin(), Picks.end(), I) == Picks.end()) Rest.push_back(I);
  Order = Picks;
  Order.insert(Order.end(), Rest.begin(), Rest.end());
}

// The same for the best Top squares of cells of a text longer than their
// stretch: a cell it leaves open may be used elsewhere.
void ClimbCellsOnWholeText(Solve& S, std::vector<Candidate>& CellResults, std::int32_t Top,
                           double Deadline) {
  const auto Count = std::min<std::int32_t>(Top, static_cast<std::int32_t>(CellResults.size()));
  RunJobs(
      Count, S.Threads,
      [&](std::int32_t K) {
        Candidate& C = CellResults[K];
        CellLetters Fixed;
        if (!C.Found || !FixTipCells(S.Cells, S.TipCode, C.Position, Fixed)) return;
        const CellLetters Letters = LettersOf(C.Result.Square);
        C.Result = SearchCells(S.Cells, Fixed, &Letters, 1, 0, 0, Deadline, CellWordWeight);
        C.Mean = C.Reads = Mean(C.Result);
      },
      S.Report);
}

// Last of all on a text under 80 letters, the best word square starts one
// more search from its own rows.
void PolishBest(Solve& S, std::vector<Candidate>& WordResults, std::vector<std::int32_t>& Order) {
  if (!WordResults[Order[0]].Found || NowSeconds() >= S.Deadline) return;
  const std::int32_t I = Order[0];
  const CellLetters Letters = LettersOf(WordResults[I].Result.Square);
  // In the square's own mode: the priors of a held column and of a free
  // one differ.
  SearchEffort Effort = PolishEffort;
  Effort.ColumnWord = WordResults[I].Result.ColumnHeld;
  // A text under 40 letters reads too many stretches about as well as
  // words: there the move found a wrong square that outscores the true one
  // and mended none.
  if (S.N < ShortestText) Effort.SpanLength = 0;
  Keep(WordResults, I, SearchWordsAt(S, I, Effort, 23, &Letters));
  Order = Ranking(WordResults);
}

}  // namespace

namespace autosolve {
const SearchEffort& LongTextMiddleEffort() { return LongMiddleEffort; }
const SearchEffort& LongTextHardEffort() { return LongHardEffort; }
const SearchEffort& ShortTextThoroughEffort() { return ShortThoroughEffort; }
}  // namespace autosolve

std::vector<AutoSolution> AutoSolve(std::string_view CipherDigits, std::string_view Tip,
                                    const Dictionary& Words, const SolveOptions& Options) {
  Solve S(Words, Options);
  S.Seed = Options.Seed;
  S.StartTime = NowSeconds();
  const double Budget =
      Options.TimeBudgetSeconds > 0 ? Options.TimeBudgetSeconds : DefaultBudgetSeconds;
  S.Deadline = S.StartTime + Budget;
  S.Threads = Options.Threads;
  if (S.Threads <= 0) S.Threads = static_cast<std::int32_t>(std::thread::hardware_concurrency());
  S.Threads = std::clamp(S.Threads, 1, 256);
  S.Report = [&S](std::int32_t Done) { ReportProgress(S, Done); };

  S.Cells = ParseCells(CipherDigits);
  S.TipCode = TipLetters(Tip.substr(0, std::min<std::size_t>(Tip.size(), 4096)));
  S.N = static_cast<std::int32_t>(S.Cells.size());
  S.TipLength = static_cast<std::int32_t>(S.TipCode.size());
  S.Ranked = RankTipPositions(S.Cells, S.TipCode);
  if (S.Ranked.empty()) return {};
  // A tip without letters constrains nothing: every position is the same.
  if (std::none_of(S.TipCode.begin(), S.TipCode.end(), [](Letter L) { return L >= 0; }))
    S.Ranked.resize(1);
  const std::int32_t ExcerptLength = std::min(S.N, WordExcerptCap);
  const auto MaxPositions = static_cast<std::size_t>(
      std::max<std::int64_t>(8, FirstPassLetters / std::max<std::int32_t>(1, ExcerptLength)));
  if (S.Ranked.size() > MaxPositions) S.Ranked.resize(MaxPositions);
  S.PositionCount = static_cast<std::int32_t>(S.Ranked.size());
  if (S.N <= WordExcerptCap) S.Groups = BuildRowGroups(Words, S.Cells);
  S.ShortThorough = S.N < ShortestText ? &ShortestThoroughEffort : &ShortThoroughEffort;
  S.Hard = S.N < ShortText ? S.ShortThorough : &LongHardEffort;
  S.Reading.fill(-1);

  // A long text reads well enough without the tip that the positions where it
  // agrees best are the ones worth searching; when that reading failed, every
  // position is.
  if (S.N >= LongText && S.PositionCount > LongTextPositions) ReadFreely(S);
  if (S.N >= LongText && S.PositionCount > LongTextPositions &&
      S.ReadingLetters >= TrustedReadingLetters) {
    const std::vector<std::int32_t> Order = AgreementOrder(S);
    std::vector<TipPlacement> Kept;
    Kept.reserve(static_cast<std::size_t>(LongTextPositions));
    for (std::int32_t K = 0; K < LongTextPositions; ++K) Kept.push_back(S.Ranked[Order[K]]);
    S.Ranked = std::move(Kept);
    S.PositionCount = LongTextPositions;
  }
  S.SearchedHard.assign(static_cast<std::size_t>(S.PositionCount), false);
  S.Readings.resize(static_cast<std::size_t>(S.PositionCount));

  std::vector<Candidate> WordResults = SearchWordSquares(S);
  std::vector<std::int32_t> Order = Ranking(WordResults);
  const double BestWordLetters =
      WordResults[Order[0]].Found ? LetterMean(WordResults[Order[0]].Result) : -1e300;

  std::vector<Candidate> CellResults;
  if (S.N >= 4 && BestWordLetters < EnglishLetters && NowSeconds() < S.Deadline)
    CellResults = SearchCellSquares(S);
  const bool CellsRead =
      !CellResults.empty() && CellResults[0].Found && CellResults[0].Mean >= HardBelow;
  // A long text read cell by cell can read nearly right although its square
  // is a word square, which the words agreeing best with that reading then
  // start a search for: also when the word searches gave up on the text, as
  // the quick ones sometimes all miss a square of a text over 250 letters.
  // There a middle search from the reading finds it, at a fraction of a hard
  // one's cost, which every square of random letters would pay.
  if (CellsRead && NowSeconds() < S.Deadline) {
    const Candidate& Cells = CellResults[0];
    const CellLetters Letters = LettersOf(Cells.Result.Square);
    const SearchEffort& Effort = S.Held > -1e299 ? *S.Hard : LongMiddleEffort;
    for (std::int32_t I = 0; I < S.PositionCount; ++I)
      if (S.Ranked[I].Position == Cells.Position) {
        Keep(WordResults, I, SearchWordsAt(S, I, Effort, 22, &Letters));
        Order = Ranking(WordResults);
        break;
      }
  } else if (S.Held <= -1e299 && S.ReadingLetters >= EnglishLetters && !CellResults.empty() &&
             NowSeconds() < S.Deadline) {
    // Nor did the cells read with the tip, but the text read without it
    // did: the words agreeing best with that reading, where it agrees best
    // with the tip.
    const std::vector<std::int32_t> Agreement = BestAgreeing(S);
    const auto Count = static_cast<std::int32_t>(Agreement.size());
    std::vector<Candidate> FromReading(Agreement.size());
    RunJobs(
        Count, S.Threads,
        [&](std::int32_t K) {
          FromReading[K] = SearchWordsAt(S, Agreement[K], LongMiddleEffort, 22, &S.Reading);
        },
        S.Report);
    for (std::int32_t K = 0; K < Count; ++K) Keep(WordResults, Agreement[K], FromReading[K]);
    Order = Ranking(WordResults);
  }
  if (S.Held > -1e299 && !CellsRead) MoreHardRounds(S, WordResults, Order);
  // A text of 40-79 letters has its best square mended before the restarts
  // judge it, which may take the rest of the budget, and again if they
  // found a better one.
  if (S.N >= ShortestText && S.N < ShortText && S.Held > -1e299) PolishBest(S, WordResults, Order);
  if (S.N >= ShortestText && S.Held > -1e299 && !CellsRead) {
    const std::int32_t Was = Order[0];
    const std::array<char, 64> Square = WordResults[Was].Result.Square;
    SearchAgainWithOtherSeeds(S, WordResults, Order);
    if (S.N < ShortText && (Order[0] != Was || WordResults[Order[0]].Result.Square != Square))
      PolishBest(S, WordResults, Order);
  }
  // A text under 40 letters then has every column tried at its best position,
  // and one of 40-79 letters while its best square still scores badly.
  if (S.N < ShortText && S.Held > -1e299 && WordResults[Order[0]].Found &&
      (S.N < ShortestText || WordResults[Order[0]].Mean < ShortAgainBelow) &&
      NowSeconds() < S.Deadline) {
    const std::int32_t Was = Order[0];
    const std::array<char, 64> Square = WordResults[Was].Result.Square;
    const std::vector<std::int32_t> Before = Order;
    ScanColumnsAt(S, WordResults, Order[0], 24);
    if (S.N < ShortestText && WordResults[Before[0]].Mean < ReadScanBelow)
      for (std::int32_t K = 1; K < std::min<std::int32_t>(ScanPositions, S.PositionCount); ++K)
        if (WordResults[Before[K]].Found) ScanColumnsAt(S, WordResults, Before[K], 24);
    Order = Ranking(WordResults);
    if (S.N < ShortestText && WordResults[Order[0]].Mean < WideScanBelow) {
      for (std::int32_t K = ScanPositions; K < S.PositionCount && NowSeconds() < S.Deadline; ++K)
        if (WordResults[Before[K]].Found) ScanColumnsAt(S, WordResults, Before[K], 24, false);
      Order = Ranking(WordResults);
    }
    if (S.N >= ShortestText && (Order[0] != Was || WordResults[Order[0]].Result.Square != Square))
      PolishBest(S, WordResults, Order);
  }
  if (S.N < ShortestText && S.Held > -1e299) PolishBest(S, WordResults, Order);

  // The squares to give out, climbed on the whole text, on which the two
  // kinds are then compared.
  const std::int32_t Top = std::max(1, Options.Top);
  const double ClimbDeadline = std::max(S.Deadline, NowSeconds()) + WholeTextSeconds;
  if (S.N > WordExcerptCap) ClimbOnWholeText(S, WordResults, Order, Top, ClimbDeadline);
  if (S.N > ExcerptCap) ClimbCellsOnWholeText(S, CellResults, Top, ClimbDeadline);
  // A cell-by-cell square has the freedom to fit short texts better than
  // English does, so it needs a clear margin over the best word square.
  std::vector<const Candidate*> Merged;
  const bool CellsFirst = !CellResults.empty() && CellResults[0].Found &&
                          CellResults[0].Mean > BestReads(WordResults, Order) + 0.1;
  auto AddWords = [&] {
    for (std::int32_t I : Order)
      if (WordResults[I].Found) Merged.push_back(&WordResults[I]);
  };
  auto AddCells = [&] {
    for (const Candidate& C : CellResults)
      if (C.Found) Merged.push_back(&C);
  };
  if (CellsFirst) {
    AddCells();
    AddWords();
  } else {
    AddWords();
    AddCells();
  }
  std::vector<AutoSolution> Solutions;
  std::vector<std::int32_t> Taken;
  for (const Candidate* C : Merged) {
    if (static_cast<std::int32_t>(Solutions.size()) >= Top) break;
    if (std::find(Taken.begin(), Taken.end(), C->Position) != Taken.end()) continue;
    Taken.push_back(C->Position);
    AutoSolution Solution;
    Solution.TipPosition = C->Position + 1;
    Solution.Score = C->Mean;
    Solution.Square = C->Result.Square;
    Solution.PlainText = Decipher(S.Cells, Solution.Square);
    Solutions.push_back(std::move(Solution));
  }
  ReportProgress(S, 0, true);
  return Solutions;
}

}  // namespace voredira
