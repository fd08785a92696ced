// In-process micro-benchmarks of the two costs that matter at the largest
// puzzles: the tip search, run once per run over every window, and one
// redisplay (DecipherAll and both views), run after every letter and undo.
// Standard output is bound to memory and emptied on every iteration, so the
// numbers are the program's own work and not the terminal's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "model/puzzle.h"
#include "model/solver_state.h"
#include "model/tip_search.h"
#include "puzzle_gen.h"
#include "textio/text_stream.h"
#include "views/square_view.h"
#include "views/text_view.h"

namespace {

constexpr std::size_t kDigrams = 16383;  // 32766 digits, the largest puzzle the format was made for
constexpr std::size_t kTipAt = 1000;     // from 1

std::string Sink;

const voredira_bench::Puzzle& BenchPuzzle() {
  static const voredira_bench::Puzzle P =
      voredira_bench::MakePuzzle(kDigrams, voredira_bench::kDefaultSeed);
  return P;
}

// Sets the puzzle up on a fresh state, as loading does, with standard
// output bound to memory.
bool Load(const std::string& Tip) {
  voredira::ResetState();
  voredira::BindStandardStreamsToMemory("", &Sink);
  voredira::SetUpPuzzle(BenchPuzzle().Cipher, Tip);
  return voredira::State.DigramCount == static_cast<std::int32_t>(kDigrams);
}

void BM_ListTipMatches(benchmark::State& Bench) {
  const std::string Tip =
      BenchPuzzle().Plain.substr(kTipAt - 1, static_cast<std::size_t>(Bench.range(0)));
  if (!Load(Tip)) {
    Bench.SkipWithError("the puzzle did not load");
    return;
  }
  for (auto _ : Bench) {
    Sink.clear();
    voredira::ListTipMatches();
    benchmark::DoNotOptimize(Sink.data());
    benchmark::ClobberMemory();
  }
  Bench.SetItemsProcessed(Bench.iterations() * static_cast<std::int64_t>(kDigrams));
}
BENCHMARK(BM_ListTipMatches)
    ->ArgName("tip")
    ->Arg(1)
    ->Arg(10)
    ->Arg(64)
    ->Arg(255)
    ->Unit(benchmark::kMicrosecond);

// One redisplay with Arg(0) cells of the key square known (the rest '.').
void BM_Redisplay(benchmark::State& Bench) {
  if (!Load(BenchPuzzle().Plain.substr(kTipAt - 1, 10))) {
    Bench.SkipWithError("the puzzle did not load");
    return;
  }
  const auto Known = static_cast<int>(Bench.range(0));
  for (int Cell = 0; Cell < Known && Cell < voredira_bench::kCells; ++Cell) {
    voredira::State.Square[static_cast<std::size_t>(Cell)] =
        BenchPuzzle().Key[static_cast<std::size_t>(Cell)];
  }
  // The output buffer hands on its bytes when full, so the sink's total
  // trails the bytes written by less than one buffer: small against the
  // many redisplays of a run.
  std::int64_t Bytes = 0;
  Sink.clear();
  for (auto _ : Bench) {
    Bytes += static_cast<std::int64_t>(Sink.size());
    Sink.clear();
    voredira::DecipherAll();
    voredira::ShowSquare();
    voredira::ShowText();
    benchmark::DoNotOptimize(Sink.data());
    benchmark::ClobberMemory();
  }
  Bytes += static_cast<std::int64_t>(Sink.size());
  Bench.SetBytesProcessed(Bytes);
}
BENCHMARK(BM_Redisplay)->ArgName("known")->Arg(0)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_DecipherAll(benchmark::State& Bench) {
  if (!Load("")) {
    Bench.SkipWithError("the puzzle did not load");
    return;
  }
  voredira::State.Square = BenchPuzzle().Key;
  for (auto _ : Bench) {
    voredira::DecipherAll();
    benchmark::DoNotOptimize(voredira::State.PlainText.data());
    benchmark::ClobberMemory();
  }
  Bench.SetItemsProcessed(Bench.iterations() * static_cast<std::int64_t>(kDigrams));
}
BENCHMARK(BM_DecipherAll)->Unit(benchmark::kMicrosecond);

// The text view's first showing of a puzzle, which lays it out, against the
// showings after it, which only drop the letters in (BM_Redisplay).
void BM_TextViewLayOut(benchmark::State& Bench) {
  for (auto _ : Bench) {
    Bench.PauseTiming();
    Load("");
    Sink.clear();
    Bench.ResumeTiming();
    voredira::ShowText();
    benchmark::DoNotOptimize(Sink.data());
  }
}
BENCHMARK(BM_TextViewLayOut)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
