// Deterministic benchmark puzzles: English-like plaintext, a random 8x8 key
// square and a real encipherment through it. Shared by the puzzle generator
// and the micro-benchmarks so both measure the same kind of text.
//
// Every random choice comes from our own generator and our own bounded draw,
// never from <random> distributions, whose results differ between standard
// libraries: one seed gives the same bytes everywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace voredira_bench {

constexpr int kSide = 8;
constexpr int kCells = kSide * kSide;
constexpr std::uint64_t kDefaultSeed = 20240611;

// splitmix64: tiny, fast and fully specified.
class Rng {
 public:
  explicit Rng(std::uint64_t Seed) : State_(Seed) {}
  std::uint64_t Next() {
    std::uint64_t Z = (State_ += 0x9E3779B97F4A7C15ULL);
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBULL;
    return Z ^ (Z >> 31);
  }
  // Uniform in [0, N), by rejection so that no value is favoured.
  std::uint64_t Below(std::uint64_t N) {
    const std::uint64_t Limit = ~std::uint64_t{0} - (~std::uint64_t{0} % N);
    for (;;) {
      const std::uint64_t X = Next();
      if (X < Limit) return X % N;
    }
  }

 private:
  std::uint64_t State_;
};

// Separate streams for text, key and cell choice, so that a longer text is
// the shorter one continued: the first n digits of a puzzle do not depend on
// how many digits were asked for.
inline std::uint64_t StreamSeed(std::uint64_t Seed, std::uint64_t Stream) {
  Rng R(Seed ^ (Stream * 0xD1B54A32D192ED03ULL));
  return R.Next();
}

// Common English words, roughly by frequency; the draw below weights them by
// rank, so "the" and "of" come up far more often than "river".
inline constexpr std::string_view kWords[] = {
    "the",      "of",       "and",      "to",       "a",       "in",       "is",       "it",
    "you",      "that",     "he",       "was",      "for",     "on",       "are",      "with",
    "as",       "i",        "his",      "they",     "be",      "at",       "one",      "have",
    "this",     "from",     "or",       "had",      "by",      "not",      "word",     "but",
    "what",     "some",     "we",       "can",      "out",     "other",    "were",     "all",
    "there",    "when",     "up",       "use",      "your",    "how",      "said",     "an",
    "each",     "she",      "which",    "do",       "their",   "time",     "if",       "will",
    "way",      "about",    "many",     "then",     "them",    "write",    "would",    "like",
    "so",       "these",    "her",      "long",     "make",    "thing",    "see",      "him",
    "two",      "has",      "look",     "more",     "day",     "could",    "go",       "come",
    "did",      "number",   "sound",    "no",       "most",    "people",   "my",       "over",
    "know",     "water",    "than",     "call",     "first",   "who",      "may",      "down",
    "side",     "been",     "now",      "find",     "any",     "new",      "work",     "part",
    "take",     "get",      "place",    "made",     "live",    "where",    "after",    "back",
    "little",   "only",     "round",    "man",      "year",    "came",     "show",     "every",
    "good",     "me",       "give",     "our",      "under",   "name",     "very",     "through",
    "just",     "form",     "sentence", "great",    "think",   "say",      "help",     "low",
    "line",     "differ",   "turn",     "cause",    "much",    "mean",     "before",   "move",
    "right",    "boy",      "old",      "too",      "same",    "tell",     "does",     "set",
    "three",    "want",     "air",      "well",     "also",    "play",     "small",    "end",
    "put",      "home",     "read",     "hand",     "port",    "large",    "spell",    "add",
    "even",     "land",     "here",     "must",     "big",     "high",     "such",     "follow",
    "act",      "why",      "ask",      "men",      "change",  "went",     "light",    "kind",
    "off",      "need",     "house",    "picture",  "try",     "us",       "again",    "animal",
    "point",    "mother",   "world",    "near",     "build",   "self",     "earth",    "father",
    "head",     "stand",    "own",      "page",     "should",  "country",  "found",    "answer",
    "school",   "grow",     "study",    "still",    "learn",   "plant",    "cover",    "food",
    "sun",      "four",     "between",  "state",    "keep",    "eye",      "never",    "last",
    "let",      "thought",  "city",     "tree",     "cross",   "farm",     "hard",     "start",
    "might",    "story",    "saw",      "far",      "sea",     "draw",     "left",     "late",
    "run",      "while",    "press",    "close",    "night",   "real",     "life",     "few",
    "north",    "open",     "seem",     "together", "next",    "white",    "children", "begin",
    "got",      "walk",     "example",  "ease",     "paper",   "group",    "always",   "music",
    "those",    "both",     "mark",     "often",    "letter",  "until",    "mile",     "river",
    "car",      "feet",     "care",     "second",   "book",    "carry",    "took",     "science",
    "eat",      "room",     "friend",   "began",    "idea",    "fish",     "mountain", "stop",
    "once",     "base",     "hear",     "horse",    "cut",     "sure",     "watch",    "color",
    "face",     "wood",     "main",     "enough",   "plain",   "girl",     "usual",    "young",
    "ready",    "above",    "ever",     "red",      "list",    "though",   "feel",     "talk",
    "bird",     "soon",     "body",     "dog",      "family",  "direct",   "pose",     "leave",
    "song",     "measure",  "door",     "product",  "black",   "short",    "numeral",  "class",
    "wind",     "question", "happen",   "complete", "ship",    "area",     "half",     "rock",
    "order",    "fire",     "south",    "problem",  "piece",   "told",     "knew",     "pass",
    "since",    "top",      "whole",    "king",     "space",   "heard",    "best",     "hour",
    "better",   "true",     "during",   "hundred",  "five",    "remember", "step",     "early",
    "hold",     "west",     "ground",   "interest", "reach",   "fast",     "verb",     "sing",
    "listen",   "six",      "table",    "travel",   "less",    "morning",  "ten",      "simple",
    "several",  "vowel",    "toward",   "war",      "lay",     "against",  "pattern",  "slow",
    "center",   "love",     "person",   "money",    "serve",   "appear",   "road",     "map",
    "rain",     "rule",     "govern",   "pull",     "cold",    "notice",   "voice",    "unit",
    "power",    "town",     "fine",     "certain",  "fly",     "fall",     "lead",     "cry",
    "dark",     "machine",  "note",     "wait",     "plan",    "figure",   "star",     "box",
    "noun",     "field",    "rest",     "correct",  "able",    "pound",    "done",     "beauty",
    "drive",    "stood",    "contain",  "front",    "teach",   "week",     "final",    "gave",
    "green",    "oh",       "quick",    "develop",  "ocean",   "warm",     "free",     "minute",
    "strong",   "special",  "mind",     "behind",   "clear",   "tail",     "produce",  "fact",
    "street",   "inch",     "multiply", "nothing",  "course",  "stay",     "wheel",    "full",
    "force",    "blue",     "object",   "decide",   "surface", "deep",     "moon",     "island",
    "foot",     "system",   "busy",     "test",     "record",  "boat",     "common",   "gold",
    "possible", "plane",    "stead",    "dry",      "wonder",  "laugh",    "thousand", "ago",
    "ran",      "check",    "game",     "shape",    "equate",  "hot",      "miss",     "brought",
    "heat",     "snow",     "tire",     "bring",    "yes",     "distant",  "fill",     "east",
    "paint",    "language", "among",    "jump",     "quiet",   "zero",     "jazz",     "queen",
    "exact",    "puzzle",   "cipher",   "key",      "secret",
};

// Sentence-like sequences, so the text also has the longer repeats of real
// prose and not only single words.
inline constexpr std::string_view kPhrases[] = {
    "the quick brown fox jumps over the lazy dog",
    "it was the best of times it was the worst of times",
    "we will meet at the old mill by the river at noon",
    "the letter was written in a secret hand",
    "bring the map and the key to the house on the hill",
    "there is no time like the present",
    "the ship will sail before the first light of morning",
    "keep the message hidden until the king returns",
    "all the children were in the school when the bell rang",
    "the army will march to the north at the end of the week",
    "she read the book from the first page to the last",
    "he said that the answer was under the stone",
    "the night was cold and the wind came from the sea",
    "the water in the river is deep and very cold",
    "a small boat waits at the east end of the island",
    "the people of the town did not know what to do",
    "send more men and horses as soon as you can",
    "the plan is simple and the time is short",
    "do not trust the man who carries the red book",
    "we found the gold in a box behind the door",
    "the enemy knows our code so we must change it",
    "every word of this letter is true",
    "the train leaves the city at six in the evening",
    "the queen has asked for a full report of the war",
    "there were three ships in the port and one was on fire",
    "the mountain road is closed because of the snow",
    "the doctor came to the house late in the night",
    "his father gave him an old watch made of gold",
    "a thousand men stood on the field before the battle",
    "the light in the window means that all is well",
    "the farmer looked at the sky and waited for rain",
    "the second part of the message is in the next letter",
    "they will cross the river when the moon is full",
    "the children played in the green field until dark",
    "wait for my signal before you open the gate",
    "the general has ordered the men to hold the bridge",
    "the music of the band could be heard across the town",
    "the last train to the south is the one we need",
    "my friend will give you the rest of the money",
    "we must leave the city before the sun comes up",
    "the exact position of the camp is on the map",
    "the enemy guards change at midnight",
    "no one must know where the papers are hidden",
    "the story of the old king is known in every land",
    "the birds flew south when the cold weather came",
    "the captain of the ship wrote in his log every day",
    "the road to the village runs along the river",
    "look for the house with the blue door",
    "the puzzle can be solved by anyone with patience",
    "the key to the cipher is a square of letters",
};

// Appends English-like words to Text until it holds at least Letters letters,
// then cuts it there: about one part in three phrases, the rest runs of
// words drawn by rank.
inline std::string EnglishText(std::size_t Letters, std::uint64_t Seed) {
  Rng R(StreamSeed(Seed, 1));
  constexpr std::size_t WordCount = sizeof kWords / sizeof kWords[0];
  constexpr std::size_t PhraseCount = sizeof kPhrases / sizeof kPhrases[0];
  // Zipf-like weights: the word of rank k weighs 1/(k + 3), as cumulative
  // integer sums; plain 1/k would make every sixth word "the".
  static const std::vector<std::uint64_t> Cumulative = [] {
    std::vector<std::uint64_t> C(WordCount);
    std::uint64_t Sum = 0;
    for (std::size_t K = 0; K < WordCount; ++K) {
      Sum += 1'000'000 / (K + 4);
      C[K] = Sum;
    }
    return C;
  }();
  auto DrawWord = [&]() -> std::string_view {
    const std::uint64_t X = R.Below(Cumulative.back());
    std::size_t Lo = 0, Hi = WordCount - 1;
    while (Lo < Hi) {
      const std::size_t Mid = (Lo + Hi) / 2;
      if (Cumulative[Mid] > X)
        Hi = Mid;
      else
        Lo = Mid + 1;
    }
    return kWords[Lo];
  };
  std::string Text;
  Text.reserve(Letters + 64);
  while (Text.size() < Letters) {
    if (R.Below(3) == 0) {
      for (const char C : kPhrases[R.Below(PhraseCount)]) {
        if (C != ' ') Text.push_back(C);
      }
    } else {
      for (std::uint64_t N = 4 + R.Below(10); N > 0; --N) Text += DrawWord();
    }
  }
  Text.resize(Letters);
  return Text;
}

// Key square, row after row; cell index 8(r-1)+(c-1) for row r, column c.
using KeySquare = std::array<char, kCells>;

// A random key square in which every letter stands at least once and the
// common letters several times (about in proportion to English frequency).
inline KeySquare RandomKeySquare(std::uint64_t Seed) {
  // Letter frequencies in English text, in hundredths of a percent.
  static constexpr int kFrequency[26] = {817, 149, 278, 425, 1270, 223, 202, 609, 697,
                                         15,  77,  403, 241, 675,  751, 193, 10,  599,
                                         633, 906, 276, 98,  236,  15,  197, 7};
  int Total = 0;
  for (const int F : kFrequency) Total += F;
  // One cell each, then the other 38 by largest remainder.
  constexpr int Spare = kCells - 26;
  int Count[26];
  int Remainder[26];
  int Given = 0;
  for (int L = 0; L < 26; ++L) {
    Count[L] = 1 + Spare * kFrequency[L] / Total;
    Remainder[L] = Spare * kFrequency[L] % Total;
    Given += Count[L];
  }
  while (Given < kCells) {
    int Best = 0;
    for (int L = 1; L < 26; ++L) {
      if (Remainder[L] > Remainder[Best]) Best = L;
    }
    ++Count[Best];
    Remainder[Best] = -1;
    ++Given;
  }
  KeySquare Key{};
  int Cell = 0;
  for (int L = 0; L < 26; ++L) {
    for (int N = 0; N < Count[L]; ++N) Key[Cell++] = static_cast<char>('a' + L);
  }
  Rng R(StreamSeed(Seed, 2));
  for (int I = kCells - 1; I > 0; --I) {
    const int J = static_cast<int>(R.Below(static_cast<std::uint64_t>(I) + 1));
    std::swap(Key[I], Key[J]);
  }
  return Key;
}

// The key square whose row r is word r; each word has 8 letters.
inline KeySquare KeySquareFromWords(const std::vector<std::string>& Words) {
  if (Words.size() != kSide) throw std::invalid_argument("the key needs 8 words");
  KeySquare Key{};
  for (int R = 0; R < kSide; ++R) {
    if (Words[R].size() != kSide)
      throw std::invalid_argument("key word not of 8 letters: " + Words[R]);
    for (int C = 0; C < kSide; ++C) {
      char Ch = Words[R][C];
      if (Ch >= 'A' && Ch <= 'Z') Ch = static_cast<char>(Ch - 'A' + 'a');
      if (Ch < 'a' || Ch > 'z')
        throw std::invalid_argument("key word with a non-letter: " + Words[R]);
      Key[R * kSide + C] = Ch;
    }
  }
  return Key;
}

// The two digits of each plaintext letter, through a cell holding it chosen
// at random among all cells that hold it.
inline std::string Encipher(std::string_view Plain, const KeySquare& Key, std::uint64_t Seed) {
  std::array<std::vector<int>, 26> CellsOf;
  for (int Cell = 0; Cell < kCells; ++Cell) CellsOf[Key[Cell] - 'a'].push_back(Cell);
  Rng R(StreamSeed(Seed, 3));
  std::string Digits;
  Digits.reserve(2 * Plain.size());
  for (const char C : Plain) {
    if (C < 'a' || C > 'z' || CellsOf[C - 'a'].empty()) {
      throw std::invalid_argument(std::string("letter not in the key square: ") + C);
    }
    const std::vector<int>& Cells = CellsOf[C - 'a'];
    const int Cell = Cells[R.Below(Cells.size())];
    Digits.push_back(static_cast<char>('1' + Cell / kSide));
    Digits.push_back(static_cast<char>('1' + Cell % kSide));
  }
  return Digits;
}

struct Puzzle {
  std::string Plain;
  KeySquare Key{};
  std::string Cipher;
};

// The benchmark puzzle of Digrams letters for a seed.
inline Puzzle MakePuzzle(std::size_t Digrams, std::uint64_t Seed) {
  Puzzle P;
  P.Plain = EnglishText(Digrams, Seed);
  P.Key = RandomKeySquare(Seed);
  P.Cipher = Encipher(P.Plain, P.Key, Seed);
  return P;
}

}  // namespace voredira_bench
