// Benchmark of the automatic solver on puzzles it makes itself.
//
// Plaintexts come from the licence texts in /usr/share/common-licenses
// (Debian's base-files package), a corpus apart from the fortune cookies the
// English model was counted on. Squares are eight words of the word list
// whose first letters spell a ninth, or 64 random letters with all 26 present.
// Each class runs in a child process so that its peak memory is its own.
//
//   voredira_solve_bench [--count N] [--seed S] [--threads LIST] [--words FILE]
//                        [--licences DIR] [--classes LIST] [--verbose]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "autosolve/autosolve.h"
#include "autosolve/autosolve_parts.h"

namespace {

struct Rng {
  std::uint64_t State;
  explicit Rng(std::uint64_t Seed) : State(Seed * 0x9E3779B97F4A7C15ull + 12345) {}
  std::uint64_t Next() {
    std::uint64_t Z = (State += 0x9E3779B97F4A7C15ull);
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
    return Z ^ (Z >> 31);
  }
  std::size_t Below(std::size_t Bound) { return static_cast<std::size_t>(Next() % Bound); }
};

struct PuzzleClass {
  std::string Name;
  std::int32_t MinLetters;
  std::int32_t MaxLetters;
  bool RandomSquare;
};

const std::vector<PuzzleClass> Classes = {
    {"words-80-200", 80, 200, false},
    // Longer than the stretch around the tip that the searches read.
    {"words-201-1000", 201, 1000, false},
    {"words-40-79", 40, 79, false},
    {"words-30-39", 30, 39, false},
    {"random-300", 300, 300, true},
};

struct Puzzle {
  std::string Plain;
  std::string Digits;
  std::string Tip;
  std::array<char, 64> Square{};
};

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Bytes;
  Bytes << In.rdbuf();
  return Bytes.str();
}

std::vector<std::string> CorpusWords(const std::string& Directory) {
  std::set<std::string> Seen;
  std::vector<std::string> Paths;
  for (const auto& Entry : std::filesystem::directory_iterator(Directory)) {
    std::error_code Error;
    const auto Real = std::filesystem::canonical(Entry.path(), Error);
    if (Error || !std::filesystem::is_regular_file(Real)) continue;
    if (Seen.insert(Real.string()).second) Paths.push_back(Real.string());
  }
  std::sort(Paths.begin(), Paths.end());
  std::vector<std::string> Words;
  for (const std::string& Path : Paths) {
    std::string Word;
    for (char Byte : ReadFile(Path) + " ") {
      if (Byte >= 'A' && Byte <= 'Z') Byte = static_cast<char>(Byte - 'A' + 'a');
      if (Byte >= 'a' && Byte <= 'z') {
        Word += Byte;
      } else if (!Word.empty()) {
        Words.push_back(Word);
        Word.clear();
      }
    }
  }
  return Words;
}

Puzzle MakePuzzle(const PuzzleClass& Class, const std::vector<std::string>& Corpus,
                  const voredira::Dictionary& Words,
                  const std::array<std::vector<std::int32_t>, 26>& ByFirst, Rng& R) {
  for (;;) {
    Puzzle P;
    const std::int32_t Length =
        Class.MinLetters + static_cast<std::int32_t>(R.Below(
                               static_cast<std::size_t>(Class.MaxLetters - Class.MinLetters + 1)));
    std::size_t At = R.Below(Corpus.size());
    std::vector<std::string> Tips;
    while (static_cast<std::int32_t>(P.Plain.size()) < Length && At < Corpus.size()) {
      const std::string& W = Corpus[At++];
      if (W.size() >= 6 && static_cast<std::int32_t>(P.Plain.size() + W.size()) <= Length)
        Tips.push_back(W);
      P.Plain += W;
    }
    if (static_cast<std::int32_t>(P.Plain.size()) < Length || Tips.empty()) continue;
    P.Plain.resize(static_cast<std::size_t>(Length));
    P.Tip = Tips[R.Below(Tips.size())];
    bool Covered = false;
    for (int Try = 0; Try < 3000 && !Covered; ++Try) {
      if (Class.RandomSquare) {
        std::array<int, 64> Order;
        for (int I = 0; I < 64; ++I) Order[I] = I;
        for (int I = 63; I > 0; --I)
          std::swap(Order[I], Order[R.Below(static_cast<std::size_t>(I + 1))]);
        for (int I = 0; I < 64; ++I)
          P.Square[Order[I]] =
              static_cast<char>('a' + (I < 26 ? I : static_cast<int>(R.Below(26))));
      } else {
        const auto& Column = Words.Words[R.Below(Words.Words.size())];
        bool Ok = true;
        for (int Row = 0; Row < 8 && Ok; ++Row) {
          const auto& Choices = ByFirst[Column[Row] - 'a'];
          if (Choices.empty()) {
            Ok = false;
            break;
          }
          const auto& Word = Words.Words[Choices[R.Below(Choices.size())]];
          for (int C = 0; C < 8; ++C) P.Square[Row * 8 + C] = Word[C];
        }
        if (!Ok) continue;
      }
      Covered = std::all_of(P.Plain.begin(), P.Plain.end(), [&](char L) {
        return std::find(P.Square.begin(), P.Square.end(), L) != P.Square.end();
      });
    }
    if (!Covered) continue;
    for (char L : P.Plain) {
      std::vector<int> Cells;
      for (int I = 0; I < 64; ++I)
        if (P.Square[I] == L) Cells.push_back(I);
      const int Cell = Cells[R.Below(Cells.size())];
      P.Digits += static_cast<char>('1' + Cell / 8);
      P.Digits += static_cast<char>('1' + Cell % 8);
    }
    return P;
  }
}

struct ClassFigures {
  std::int32_t Count = 0;
  std::int32_t Exact = 0;
  double Median = 0;
  double Worst = 0;
};

ClassFigures RunClass(const PuzzleClass& Class, std::int32_t Count, std::uint64_t Seed,
                      std::int32_t Threads, const std::vector<std::string>& Corpus,
                      const voredira::Dictionary& Words, bool Verbose) {
  std::array<std::vector<std::int32_t>, 26> ByFirst;
  for (std::size_t I = 0; I < Words.Words.size(); ++I)
    ByFirst[Words.Words[I][0] - 'a'].push_back(static_cast<std::int32_t>(I));
  Rng R(Seed * 1000003 + std::hash<std::string>{}(Class.Name) % 1000);
  ClassFigures Figures;
  std::vector<double> Times;
  // With --verbose, the misses by kind: the true square scoring better than
  // the one found (the search did not reach it), or not (the score prefers
  // the wrong one), and of the latter those wrong only near the text's ends,
  // where a cut-off word leaves its letters least settled.
  constexpr std::size_t EdgeLetters = 4;
  std::int32_t Unreached = 0, Preferred = 0, AtEdges = 0;
  for (std::int32_t I = 0; I < Count; ++I) {
    const Puzzle P = MakePuzzle(Class, Corpus, Words, ByFirst, R);
    voredira::SolveOptions Options;
    Options.Threads = Threads;
    Options.Seed = Seed + static_cast<std::uint64_t>(I);
    const auto Start = std::chrono::steady_clock::now();
    const auto Solutions = voredira::AutoSolve(P.Digits, P.Tip, Words, Options);
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    Times.push_back(Seconds);
    const bool Exact = !Solutions.empty() && Solutions[0].PlainText == P.Plain;
    Figures.Exact += Exact;
    ++Figures.Count;
    if (Verbose) {
      // A square's own score, as the solver would rank it: its words
      // searched with every used cell fixed (word squares), or its cells
      // scored (random squares).
      const auto Cells = voredira::autosolve::ParseCells(P.Digits);
      auto ScoreOf = [&](const auto& Square) {
        voredira::autosolve::CellLetters Fixed;
        Fixed.fill(-1);
        for (std::uint8_t Cell : Cells) Fixed[Cell] = static_cast<std::int8_t>(Square[Cell] - 'a');
        if (Class.RandomSquare)
          return voredira::autosolve::SearchCells(Cells, Fixed, nullptr, 1, 0, 1, 1e300);
        voredira::autosolve::SearchEffort Effort;
        Effort.ColumnWord = true;
        Effort.WordWeight = voredira::autosolve::RankingWordWeight;
        return voredira::autosolve::SearchRowWords(Cells, Fixed, Words, Effort, 1, 1e300);
      };
      const auto Truth = ScoreOf(P.Square);
      double TrueScore = voredira::autosolve::MeanQuadgramScore(P.Plain);
      if (Truth.Quadgrams > 0)
        TrueScore = (Truth.Total + voredira::autosolve::RankingWordWeight * Truth.Words +
                     Truth.Choices + Truth.Prior) /
                    Truth.Quadgrams;
      voredira::autosolve::SearchResult Got;
      if (!Solutions.empty()) Got = ScoreOf(Solutions[0].Square);
      std::printf(
          "%s #%d %s %.2fs len=%zu tip=%s at %zu, placed at %d, score=%.3f true=%.3f\n"
          "  letters true=%.1f got=%.1f, words true=%.1f got=%.1f, prior true=%.1f got=%.1f\n"
          "  true: %s\n  got:  %s\n  digits: %s\n  squares: true %.64s got %.64s\n",
          Class.Name.c_str(), I, Exact ? "ok " : "BAD", Seconds, P.Plain.size(), P.Tip.c_str(),
          P.Plain.find(P.Tip) + 1, Solutions.empty() ? 0 : Solutions[0].TipPosition,
          Solutions.empty() ? 0.0 : Solutions[0].Score, TrueScore, Truth.Total, Got.Total,
          Truth.Words, Got.Words, Truth.Prior, Got.Prior, P.Plain.c_str(),
          Solutions.empty() ? "(none)" : Solutions[0].PlainText.c_str(), P.Digits.c_str(),
          P.Square.data(), Solutions.empty() ? "(none)" : Solutions[0].Square.data());
      std::fflush(stdout);
      if (!Exact) {
        const double Found = Solutions.empty() ? -1e300 : Solutions[0].Score;
        if (TrueScore > Found) {
          ++Unreached;
        } else {
          ++Preferred;
          const std::string& Text = Solutions[0].PlainText;
          bool Inner = Text.size() != P.Plain.size();
          for (std::size_t K = EdgeLetters; !Inner && K + EdgeLetters < Text.size(); ++K)
            Inner = Text[K] != P.Plain[K];
          AtEdges += !Inner;
        }
      }
    }
  }
  if (Verbose)
    std::printf(
        "%s misses: %d the search did not reach (the true square scores better), %d the score "
        "prefers (%d of them wrong only in the first or last %zu letters)\n",
        Class.Name.c_str(), Unreached, Preferred, AtEdges, EdgeLetters);
  std::sort(Times.begin(), Times.end());
  if (!Times.empty()) {
    Figures.Median = Times[Times.size() / 2];
    Figures.Worst = Times.back();
  }
  return Figures;
}

std::vector<std::string> SplitList(const std::string& Text) {
  std::vector<std::string> Items;
  std::stringstream In(Text);
  std::string Item;
  while (std::getline(In, Item, ','))
    if (!Item.empty()) Items.push_back(Item);
  return Items;
}

}  // namespace

int main(int Argc, char** Argv) {
  std::int32_t Count = 40;
  std::uint64_t Seed = 1;
  std::string ThreadList = "1,0";
  std::string WordsPath = "/usr/share/dict/words";
  std::string Licences = "/usr/share/common-licenses";
  std::string ClassList;
  bool Verbose = false;
  for (int I = 1; I < Argc; ++I) {
    const std::string Arg = Argv[I];
    auto Value = [&]() -> std::string {
      if (I + 1 >= Argc) {
        std::fprintf(stderr, "%s needs a value\n", Arg.c_str());
        std::exit(2);
      }
      return Argv[++I];
    };
    if (Arg == "--count")
      Count = std::atoi(Value().c_str());
    else if (Arg == "--seed")
      Seed = std::strtoull(Value().c_str(), nullptr, 10);
    else if (Arg == "--threads")
      ThreadList = Value();
    else if (Arg == "--words")
      WordsPath = Value();
    else if (Arg == "--licences")
      Licences = Value();
    else if (Arg == "--classes")
      ClassList = Value();
    else if (Arg == "--verbose")
      Verbose = true;
    else {
      std::fprintf(stderr, "unknown argument %s\n", Arg.c_str());
      return 2;
    }
  }
  const voredira::Dictionary Words = voredira::BuildDictionary(ReadFile(WordsPath));
  const std::vector<std::string> Corpus = CorpusWords(Licences);
  if (Words.Words.empty() || Corpus.empty()) {
    std::fprintf(stderr, "no words in %s or no text in %s\n", WordsPath.c_str(), Licences.c_str());
    return 1;
  }
  const std::vector<std::string> Wanted = SplitList(ClassList);
  std::printf("%d puzzles a class, seed %llu, %zu dictionary words, %zu corpus words\n", Count,
              static_cast<unsigned long long>(Seed), Words.Words.size(), Corpus.size());
  std::printf("%-14s %7s %6s %7s %8s %8s %9s\n", "class", "threads", "count", "exact", "median",
              "worst", "peak RSS");
  for (const std::string& ThreadText : SplitList(ThreadList)) {
    const std::int32_t Threads = std::atoi(ThreadText.c_str());
    for (const PuzzleClass& Class : Classes) {
      if (!Wanted.empty() && std::find(Wanted.begin(), Wanted.end(), Class.Name) == Wanted.end())
        continue;
      std::fflush(stdout);
      int Pipe[2];
      if (pipe(Pipe) != 0) return 1;
      const pid_t Child = fork();
      if (Child < 0) return 1;
      if (Child == 0) {
        close(Pipe[0]);
        const ClassFigures Figures = RunClass(Class, Count, Seed, Threads, Corpus, Words, Verbose);
        std::fflush(stdout);
        if (write(Pipe[1], &Figures, sizeof Figures) != static_cast<ssize_t>(sizeof Figures))
          _exit(1);
        _exit(0);
      }
      close(Pipe[1]);
      ClassFigures Figures;
      const bool Got =
          read(Pipe[0], &Figures, sizeof Figures) == static_cast<ssize_t>(sizeof Figures);
      close(Pipe[0]);
      int Status = 0;
      rusage Usage{};
      wait4(Child, &Status, 0, &Usage);
      if (!Got || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
        std::printf("%-14s failed\n", Class.Name.c_str());
        continue;
      }
      std::printf("%-14s %7s %6d %6.1f%% %7.2fs %7.2fs %6ld MB\n", Class.Name.c_str(),
                  Threads == 0 ? "all" : ThreadText.c_str(), Figures.Count,
                  Figures.Count ? 100.0 * Figures.Exact / Figures.Count : 0.0, Figures.Median,
                  Figures.Worst, Usage.ru_maxrss / 1024);
    }
  }
  return 0;
}
