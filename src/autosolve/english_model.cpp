// The English model: the log10 probability of a letter given the three before
// it, smoothed from the quadgram counts of the generated table, and the
// frequencies of common words and of which word follows which.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "autosolve/autosolve_parts.h"

namespace voredira::autosolve {
namespace {

#include "autosolve/english_quadgrams.inc"

constexpr std::size_t QuadgramCount = 26 * 26 * 26 * 26;
constexpr std::size_t TableSize = 27 * 27 * 27 * 27;

int DigitValue(char Digit) {
  if (Digit >= 'A' && Digit <= 'Z') return Digit - 'A';
  if (Digit >= 'a' && Digit <= 'z') return Digit - 'a' + 26;
  if (Digit >= '0' && Digit <= '9') return Digit - '0' + 52;
  return Digit == '+' ? 62 : 63;
}

// Numbers coded in base-64 characters, high digit first, of which the upper
// 32 mean "more digits follow".
struct CodedNumbers {
  std::string_view Code;
  std::size_t At = 0;
  bool More() const { return At < Code.size(); }
  std::uint64_t Next() {
    std::uint64_t Value = 0;
    while (At < Code.size()) {
      const int Digit = DigitValue(Code[At++]);
      Value = Value * 32 + static_cast<std::uint64_t>(Digit & 31);
      if (Digit < 32) break;
    }
    return Value;
  }
};

std::vector<double> DecodeCounts() {
  std::vector<double> Counts(QuadgramCount, 0);
  CodedNumbers Code{std::string_view(EnglishQuadgramCounts, sizeof EnglishQuadgramCounts - 1)};
  std::int64_t Index = -1;
  while (Code.More()) {
    Index += static_cast<std::int64_t>(Code.Next());
    const std::uint64_t Count = Code.Next();
    if (Index >= 0 && static_cast<std::size_t>(Index) < QuadgramCount)
      Counts[static_cast<std::size_t>(Index)] = static_cast<double>(Count);
  }
  return Counts;
}

// Witten-Bell interpolation: an order's estimate leans on the one below in
// proportion to how many different letters its history has been seen before.
// Lower orders' counts are the quadgram counts summed over the letters they
// drop.
void Interpolate(const std::vector<double>& Counts, std::vector<double>& Lower,
                 std::size_t Contexts, std::vector<double>& Result) {
  // Counts: n-grams as Contexts x 26; Lower: the (n-1)-gram conditional
  // probabilities as (Contexts / 26) x 26, indexed by the history's tail.
  Result.assign(Counts.size(), 0);
  for (std::size_t H = 0; H < Contexts; ++H) {
    double Seen = 0, Types = 0;
    for (std::size_t D = 0; D < 26; ++D) {
      Seen += Counts[H * 26 + D];
      Types += Counts[H * 26 + D] > 0;
    }
    const std::size_t Tail = H % (Contexts / 26 == 0 ? 1 : Contexts / 26);
    for (std::size_t D = 0; D < 26; ++D) {
      const double Below = Lower[Tail * 26 + D];
      Result[H * 26 + D] = Seen > 0 ? (Counts[H * 26 + D] + Types * Below) / (Seen + Types) : Below;
    }
  }
}

std::unique_ptr<float[]> BuildTable() {
  const std::vector<double> Four = DecodeCounts();
  std::vector<double> Three(26 * 26 * 26, 0), Two(26 * 26, 0), One(26, 0);
  for (std::size_t I = 0; I < QuadgramCount; ++I) {
    Three[I % (26 * 26 * 26)] += Four[I];
    Two[I % (26 * 26)] += Four[I];
    One[I % 26] += Four[I];
  }
  double Total = 0;
  for (double C : One) Total += C;
  std::vector<double> P1(26);
  for (std::size_t D = 0; D < 26; ++D) P1[D] = (One[D] + 1) / (Total + 26);
  std::vector<double> P2, P3, P4;
  Interpolate(Two, P1, 26, P2);
  Interpolate(Three, P2, 26 * 26, P3);
  Interpolate(Four, P3, 26 * 26 * 26, P4);
  // An unknown letter cuts the context short: the letter is scored on the
  // known ones right before it, and an unknown letter itself scores nothing.
  auto Table = std::make_unique<float[]>(TableSize);
  for (std::size_t A = 0; A < 27; ++A)
    for (std::size_t B = 0; B < 27; ++B)
      for (std::size_t C = 0; C < 27; ++C)
        for (std::size_t D = 0; D < 27; ++D) {
          double P = 1;
          if (D == Unknown)
            P = 1;
          else if (C == Unknown)
            P = P1[D];
          else if (B == Unknown)
            P = P2[C * 26 + D];
          else if (A == Unknown)
            P = P3[(B * 26 + C) * 26 + D];
          else
            P = P4[((A * 26 + B) * 26 + C) * 26 + D];
          Table[((A * 27 + B) * 27 + C) * 27 + D] = static_cast<float>(std::log10(P));
        }
  return Table;
}

// The word list as a trie of WordNode. Twelve bytes a node keep it to about
// 2 MB, where a table of 26 links a node took eight times as much and missed
// the cache at most steps.
using WordTrie = std::vector<WordNode>;
struct Built {
  WordTrie Trie;
  std::vector<std::int32_t> NodeOfRank;  // each listed word's node
};

// Tries are built as lists of siblings first, then laid out breadth first
// with each node's children in letter order: a table of 26 links a node
// would take eight times the finished trie's memory while it is built.
struct Building {
  std::int32_t FirstChild = 0;  // 0 for none: the root is nobody's child
  std::int32_t NextSibling = 0;
  float WordLog = 0;
  std::int32_t Rank = -1;  // the word's place in the model's list
  std::uint8_t Letter = 0;
};

std::size_t ChildOf(std::vector<Building>& Nodes, std::size_t Node, std::uint8_t L) {
  std::size_t Previous = 0;
  auto At = static_cast<std::size_t>(Nodes[Node].FirstChild);
  while (At != 0 && Nodes[At].Letter != L) {
    Previous = At;
    At = static_cast<std::size_t>(Nodes[At].NextSibling);
  }
  if (At != 0) return At;
  At = Nodes.size();
  Nodes.push_back({0, 0, 0, -1, L});
  (Previous == 0 ? Nodes[Node].FirstChild : Nodes[Previous].NextSibling) =
      static_cast<std::int32_t>(At);
  return At;
}

// The trie laid out, and each of its nodes' building node.
std::pair<WordTrie, std::vector<std::size_t>> LayOut(const std::vector<Building>& Nodes) {
  WordTrie Trie;
  Trie.reserve(Nodes.size());
  std::vector<std::size_t> Queue{0};  // building node numbers, in their new order
  Queue.reserve(Nodes.size());
  for (std::size_t New = 0; New < Queue.size(); ++New) {
    const Building& Old = Nodes[Queue[New]];
    std::array<std::size_t, 26> ByLetter{};
    for (auto C = static_cast<std::size_t>(Old.FirstChild); C != 0;
         C = static_cast<std::size_t>(Nodes[C].NextSibling))
      ByLetter[Nodes[C].Letter] = C;
    WordNode Node;
    Node.WordLog = Old.WordLog;
    Node.First = static_cast<std::int32_t>(Queue.size());
    for (std::uint32_t L = 0; L < 26; ++L)
      if (ByLetter[L] != 0) {
        Node.Children |= 1u << L;
        Queue.push_back(ByLetter[L]);
      }
    Trie.push_back(Node);
  }
  return {std::move(Trie), std::move(Queue)};
}

Built BuildTrie() {
  std::vector<Building> Nodes(1);
  const std::string_view Code(EnglishWordCounts, sizeof EnglishWordCounts - 1);
  std::size_t At = 0;
  std::int32_t Ranks = 0;
  while (At < Code.size()) {
    std::size_t Node = 0;
    while (At < Code.size() && Code[At] >= 'a' && Code[At] <= 'z')
      Node = ChildOf(Nodes, Node, static_cast<std::uint8_t>(Code[At++] - 'a'));
    std::uint64_t Count = 0;
    while (At < Code.size() && Code[At] >= '0' && Code[At] <= '9')
      Count = Count * 10 + static_cast<std::uint64_t>(Code[At++] - '0');
    while (At < Code.size() && Code[At] == ' ') ++At;
    if (Node > 0 && Count > 0) {
      Nodes[Node].WordLog = static_cast<float>(
          std::log10(static_cast<double>(Count) / static_cast<double>(EnglishWordTotal)));
      Nodes[Node].Rank = Ranks;
    }
    ++Ranks;
  }
  Built Result;
  std::vector<std::size_t> From;
  std::tie(Result.Trie, From) = LayOut(Nodes);
  Result.NodeOfRank.assign(static_cast<std::size_t>(Ranks), 0);
  for (std::size_t New = 0; New < From.size(); ++New)
    if (const std::int32_t Rank = Nodes[From[New]].Rank; Rank >= 0)
      Result.NodeOfRank[static_cast<std::size_t>(Rank)] = static_cast<std::int32_t>(New);
  return Result;
}

const Built& Words() {
  static const Built Made = BuildTrie();
  return Made;
}
const WordTrie& Trie() { return Words().Trie; }

}  // namespace

std::span<const WordNode> WordNodes() { return Trie(); }

namespace {
// Per trie node, log10 of the probability that a word begins with its
// letters: the text's last letters may be the start of a word cut off.
const std::vector<float>& StartLogs() {
  static const std::vector<float> Logs = [] {
    const WordTrie& T = Trie();
    std::vector<double> Mass(T.size(), 0);
    for (std::size_t I = T.size(); I-- > 0;) {
      double Sum = T[I].WordLog < 0 ? std::pow(10.0, static_cast<double>(T[I].WordLog)) : 0;
      const auto Children = static_cast<std::size_t>(CountBits(T[I].Children));
      for (std::size_t C = 0; C < Children; ++C)
        Sum += Mass[static_cast<std::size_t>(T[I].First) + C];
      Mass[I] = Sum;
    }
    std::vector<float> Result(T.size());
    for (std::size_t I = 0; I < T.size(); ++I)
      Result[I] = Mass[I] > 0 ? static_cast<float>(std::log10(Mass[I])) : -1e30f;
    return Result;
  }();
  return Logs;
}
}  // namespace

// The words' last letters backwards, up to WordEdgeLength of them, as a
// trie, and per node log10 of the probability that a word ends with its
// letters: the text's first letters may be the end of a word cut off.
struct EndTrie {
  WordTrie Trie;
  std::vector<float> Logs;
};
const EndTrie& Ends() {
  static const EndTrie Made = [] {
    const WordTrie& T = Trie();
    std::vector<Building> Nodes(1);
    std::vector<double> Mass(1, 0);
    // Depth first over the words, Path the letters down to the node.
    struct Visit {
      std::int32_t Node;
      std::size_t Depth;
      std::uint8_t Letter;
    };
    std::vector<Visit> Stack{{0, 0, 0}};
    std::vector<std::uint8_t> Path;
    while (!Stack.empty()) {
      const Visit V = Stack.back();
      Stack.pop_back();
      Path.resize(V.Depth);
      if (V.Depth > 0) Path.back() = V.Letter;
      const WordNode& Word = T[static_cast<std::size_t>(V.Node)];
      if (Word.WordLog < 0) {
        const double P = std::pow(10.0, static_cast<double>(Word.WordLog));
        std::size_t Node = 0;
        for (std::size_t K = 1; K <= std::min<std::size_t>(Path.size(), WordEdgeLength); ++K) {
          Node = ChildOf(Nodes, Node, Path[Path.size() - K]);
          Mass.resize(Nodes.size(), 0);
          Mass[Node] += P;
        }
      }
      std::int32_t Child = Word.First;
      for (std::uint32_t Bits = Word.Children; Bits != 0; Bits &= Bits - 1)
        Stack.push_back({Child++, V.Depth + 1, static_cast<std::uint8_t>(std::countr_zero(Bits))});
    }
    EndTrie Result;
    std::vector<std::size_t> From;
    std::tie(Result.Trie, From) = LayOut(Nodes);
    Result.Logs.resize(From.size());
    for (std::size_t New = 0; New < From.size(); ++New)
      Result.Logs[New] =
          Mass[From[New]] > 0 ? static_cast<float>(std::log10(Mass[From[New]])) : -1e30f;
    return Result;
  }();
  return Made;
}

constexpr double RepeatedWordLift = -0.5;

const WordPairs& WordPairModel() {
  // A table of a language model's pairs (below), or of pairs counted in the
  // model's texts, smoothed by Witten-Bell: after word v, P(w | v) = (c(v w)
  // + T(v) P(w)) / (c(v) + T(v)), c(v) the words seen after v and T(v) how
  // many different ones. Its log is WordLog(w) + log(T / (c + T)), the share
  // left to unseen pairs, plus log(1 + c(v w) / (T P(w))) for a listed pair.
  static const WordPairs Model = [] {
    const Built& W = Words();
    const std::size_t Listed = W.NodeOfRank.size();
    WordPairs Pairs;
    Pairs.Backoff.assign(W.Trie.size(), 0);
    std::vector<std::pair<std::uint64_t, float>> Lifts;
    if constexpr (EnglishPairsOfLanguageModel) {
      // The language model's own: after word v, log10 P(w | v) where the
      // pair is listed, else v's backoff weight plus w's own probability.
      // On the trie's own WordLog of w that is the weight, or for a listed
      // pair the weight plus the pair's lift over the weight and w's own.
      std::vector<double> Own(Listed, 0);
      CodedNumbers Weights{std::string_view(EnglishWordFollowers, sizeof EnglishWordFollowers - 1)};
      for (std::size_t R = 0; R < Listed && Weights.More(); ++R) {
        const std::uint64_t Weight = Weights.Next();
        Own[R] = -static_cast<double>(Weights.Next()) / 1000;
        if (Weight > 0)
          Pairs.Backoff[static_cast<std::size_t>(W.NodeOfRank[R])] =
              static_cast<float>(std::min((100.0 - static_cast<double>(Weight - 1)) / 1000, -1e-4));
      }
      CodedNumbers Code{std::string_view(EnglishWordPairs, sizeof EnglishWordPairs - 1)};
      std::int64_t Index = -1;
      while (Code.More()) {
        Index += static_cast<std::int64_t>(Code.Next());
        const double Log = -static_cast<double>(Code.Next()) / 1000;
        const auto First = static_cast<std::size_t>(Index) / Listed;
        const auto Second = static_cast<std::size_t>(Index) % Listed;
        if (First >= Listed) continue;
        const std::int32_t From = W.NodeOfRank[First], To = W.NodeOfRank[Second];
        const float Back = Pairs.Backoff[static_cast<std::size_t>(From)];
        if (Back == 0) continue;
        // The language model lists a word after itself about as likely as
        // the word alone ("and and" -1.92 against -1.62 for "and"), as
        // speech has it; written English seldom does ("it is is to" is no
        // English, "offer to sell, sell" is), so those pairs score about a
        // third as likely as a pair it does not list.
        const double Lift = From == To ? RepeatedWordLift : Log - Back - Own[Second];
        Lifts.emplace_back(PairKey(From, To), static_cast<float>(Lift));
      }
    } else {
      std::vector<double> Different(Listed, 0);
      CodedNumbers Followers{
          std::string_view(EnglishWordFollowers, sizeof EnglishWordFollowers - 1)};
      for (std::size_t R = 0; R < Listed && Followers.More(); ++R) {
        Different[R] = static_cast<double>(Followers.Next());
        const auto Seen = static_cast<double>(Followers.Next());
        if (Different[R] > 0)
          Pairs.Backoff[static_cast<std::size_t>(W.NodeOfRank[R])] =
              static_cast<float>(std::log10(Different[R] / (Seen + Different[R])));
      }
      CodedNumbers Code{std::string_view(EnglishWordPairs, sizeof EnglishWordPairs - 1)};
      std::int64_t Index = -1;
      while (Code.More()) {
        Index += static_cast<std::int64_t>(Code.Next());
        const auto Count = static_cast<double>(Code.Next());
        const auto First = static_cast<std::size_t>(Index) / Listed;
        const auto Second = static_cast<std::size_t>(Index) % Listed;
        if (First >= Listed || Different[First] <= 0) continue;
        const std::int32_t From = W.NodeOfRank[First], To = W.NodeOfRank[Second];
        const double P =
            std::pow(10.0, static_cast<double>(W.Trie[static_cast<std::size_t>(To)].WordLog));
        Lifts.emplace_back(PairKey(From, To),
                           static_cast<float>(std::log10(1 + Count / (Different[First] * P))));
      }
    }
    std::size_t Slots = 1;
    while (Slots < 2 * Lifts.size()) Slots *= 2;
    Pairs.Keys.assign(Slots, 0);
    Pairs.Lifts.assign(Slots, 0);
    Pairs.Mask = Slots - 1;
    Pairs.Listed.assign(std::size_t{1} << ListedWordBits, 0);
    for (const auto& [Key, Lift] : Lifts) {
      Pairs.Listed[ListedWord(Key)] |= ListedBits(Key);
      std::size_t Slot = PairSlot(Key, Pairs.Mask);
      while (Pairs.Keys[Slot] != 0 && Pairs.Keys[Slot] != Key) Slot = (Slot + 1) & Pairs.Mask;
      Pairs.Keys[Slot] = Key;
      Pairs.Lifts[Slot] = Lift;
    }
    Pairs.Ceiling = Pairs.Backoff;
    for (std::size_t Slot = 0; Slot < Pairs.Keys.size(); ++Slot)
      if (const std::uint64_t Key = Pairs.Keys[Slot]; Key != 0) {
        const auto First = static_cast<std::size_t>(Key >> 32);
        Pairs.Ceiling[First] =
            std::max(Pairs.Ceiling[First], Pairs.Backoff[First] + Pairs.Lifts[Slot]);
      }
    return Pairs;
  }();
  return Model;
}

double WordEndLog(std::span<const std::uint8_t> Letters) {
  const EndTrie& E = Ends();
  if (Letters.empty() || Letters.size() > static_cast<std::size_t>(WordEdgeLength)) return -1e30;
  std::int32_t Node = 0;
  for (std::size_t K = Letters.size(); K-- > 0;) {
    if (Letters[K] >= 26) return -1e30;
    Node = WordChild(E.Trie[static_cast<std::size_t>(Node)], Letters[K]);
    if (Node == 0) return -1e30;
  }
  return E.Logs[static_cast<std::size_t>(Node)];
}

namespace {
// A word cut off at the text's end, after the word before it: the words the
// model lists after that word, in the trie's depth-first order, so that those
// a cut word's letters begin stand together, with running sums of what each
// adds to its share over the backoff.
struct CutAfter {
  std::vector<std::int32_t> Pre;     // per trie node, its place depth first
  std::vector<std::int32_t> Past;    // per node, one past its subtree's last place
  std::vector<std::uint32_t> Begin;  // per first word, where its followers begin (one more)
  std::vector<std::int32_t> Place;   // per follower, its Pre
  std::vector<double> Sums;          // per follower, the running sum of P(w) (10^Lift - 1)
};
const CutAfter& CutFollowers() {
  static const CutAfter Made = [] {
    const WordTrie& T = Trie();
    const WordPairs& Pairs = WordPairModel();
    CutAfter C;
    C.Pre.assign(T.size(), 0);
    C.Past.assign(T.size(), 0);
    std::int32_t Next = 0;
    std::vector<std::pair<std::int32_t, bool>> Stack{{0, false}};
    while (!Stack.empty()) {
      const auto [Node, Done] = Stack.back();
      Stack.pop_back();
      if (Done) {
        C.Past[static_cast<std::size_t>(Node)] = Next;
        continue;
      }
      C.Pre[static_cast<std::size_t>(Node)] = Next++;
      Stack.emplace_back(Node, true);
      const WordNode& W = T[static_cast<std::size_t>(Node)];
      const auto Children = CountBits(W.Children);
      for (std::int32_t K = Children; K-- > 0;) Stack.emplace_back(W.First + K, false);
    }
    // The pairs by first word, then each word's followers in order.
    C.Begin.assign(T.size() + 1, 0);
    for (const std::uint64_t Key : Pairs.Keys)
      if (Key != 0) ++C.Begin[static_cast<std::size_t>(Key >> 32) + 1];
    for (std::size_t I = 1; I < C.Begin.size(); ++I) C.Begin[I] += C.Begin[I - 1];
    std::vector<std::pair<std::int32_t, double>> Followers(C.Begin.back());
    std::vector<std::uint32_t> Filled(C.Begin.begin(), C.Begin.end() - 1);
    for (std::size_t Slot = 0; Slot < Pairs.Keys.size(); ++Slot)
      if (const std::uint64_t Key = Pairs.Keys[Slot]; Key != 0) {
        const auto Second = static_cast<std::size_t>(Key & 0xFFFFFFFFu);
        const double P = std::pow(10.0, static_cast<double>(T[Second].WordLog));
        Followers[Filled[static_cast<std::size_t>(Key >> 32)]++] = {
            C.Pre[Second], P * (std::pow(10.0, static_cast<double>(Pairs.Lifts[Slot])) - 1)};
      }
    C.Place.resize(Followers.size());
    C.Sums.resize(Followers.size());
    for (std::size_t Word = 0; Word < T.size(); ++Word) {
      const auto From = Followers.begin() + C.Begin[Word];
      const auto To = Followers.begin() + C.Begin[Word + 1];
      std::sort(From, To);
      double Run = 0;
      for (auto F = From; F != To; ++F) {
        const auto At = static_cast<std::size_t>(F - Followers.begin());
        Run += F->second;
        C.Place[At] = F->first;
        C.Sums[At] = Run;
      }
    }
    return C;
  }();
  return Made;
}
// log10 of the probability that the word after Word (a trie node, 0 for
// none) begins with the letters of node Prefix, whose words have StartLog.
double CutLog(std::int32_t Word, std::int32_t Prefix, double StartLog) {
  if (Word == 0) return StartLog;
  const WordPairs& Pairs = WordPairModel();
  const double Back = Pairs.Backoff[static_cast<std::size_t>(Word)];
  if (Back == 0) return StartLog;
  const CutAfter& C = CutFollowers();
  const auto From = C.Place.begin() + C.Begin[static_cast<std::size_t>(Word)];
  const auto To = C.Place.begin() + C.Begin[static_cast<std::size_t>(Word) + 1];
  const auto Lo = std::lower_bound(From, To, C.Pre[static_cast<std::size_t>(Prefix)]);
  const auto Hi = std::lower_bound(Lo, To, C.Past[static_cast<std::size_t>(Prefix)]);
  double Extra = 0;
  if (Hi > Lo) {
    const auto At = static_cast<std::size_t>(Hi - C.Place.begin()) - 1;
    Extra =
        C.Sums[At] - (Lo > From ? C.Sums[static_cast<std::size_t>(Lo - C.Place.begin()) - 1] : 0);
  }
  // The listed pairs' lifts below the backoff can take away nearly all of
  // the prefix's words; a thousandth of their share is left at least.
  const double Mass = std::pow(10.0, StartLog);
  return Back + std::log10(std::max(Mass + Extra, 1e-3 * Mass));
}

// The score WordScore gives Letters, worked out. Traced: each reading also
// keeps where it came from, for ReadingWords, and the words' logs come from
// Logs (one per trie node) in place of the trie's own.
struct Untraced {};
struct Traced {
  std::int32_t At = -1;  // the text position it came from, -1 for none
  std::int32_t Slot = 0;
};
template <bool Traces>
double ReadAsWords(std::span<const std::uint8_t> Letters, bool CutAtStart,
                   const float* Logs = nullptr, std::vector<std::int32_t>* Words = nullptr) {
  // The best reading of the text as a run of known words and unknown letters,
  // each word scored on the one before it; a stretch at the end (and at the
  // start of a stretch from inside the text) may be the part of a word cut
  // off. Each text position keeps its best few readings,
  // one per last word (0 for none), not every word: the best reading through
  // a position nearly always comes from one of them.
  constexpr auto EdgeLength = static_cast<std::size_t>(WordEdgeLength);
  constexpr std::size_t Keep = 4;
  using From = std::conditional_t<Traces, Traced, Untraced>;
  struct Reach {
    double Score;
    std::int32_t Word;
    [[no_unique_address]] From Back;
  };
  struct Readings {
    std::array<Reach, Keep> Of;
    std::size_t Count = 0;
    void Offer(double Score, std::int32_t Word, From Back) {
      std::size_t Worst = 0;
      for (std::size_t K = 0; K < Count; ++K) {
        if (Of[K].Word == Word) {
          if (Score > Of[K].Score) Of[K] = {Score, Word, Back};
          return;
        }
        if (Of[K].Score < Of[Worst].Score) Worst = K;
      }
      if (Count < Keep)
        Of[Count++] = {Score, Word, Back};
      else if (Score > Of[Worst].Score)
        Of[Worst] = {Score, Word, Back};
    }
    std::size_t BestSlot() const {
      std::size_t Top = 0;
      for (std::size_t K = 1; K < Count; ++K)
        if (Of[K].Score > Of[Top].Score) Top = K;
      return Top;
    }
    double Best() const { return Count > 0 ? Of[BestSlot()].Score : -1e300; }
  };
  auto Back = [](std::size_t At, std::size_t Slot) {
    if constexpr (Traces)
      return Traced{static_cast<std::int32_t>(At), static_cast<std::int32_t>(Slot)};
    else
      return Untraced{};
  };
  const WordTrie& T = Trie();
  const WordPairs& Pairs = WordPairModel();
  const std::size_t N = Letters.size();
  // The searches score texts of a few hundred letters at most, many times
  // over: those keep their table on the stack.
  constexpr std::size_t StackLetters = 256;
  std::array<Readings, StackLetters + 1> Near;
  std::vector<Readings> Far;
  if (N > StackLetters) Far.resize(N + 1);
  Readings* const At = N > StackLetters ? Far.data() : Near.data();
  for (std::size_t I = 0; I <= N; ++I) At[I].Count = 0;
  At[0].Offer(0, 0, From{});
  for (std::size_t I = 1; CutAtStart && I <= std::min(N, EdgeLength); ++I)
    At[I].Offer(std::max(static_cast<double>(I) * WordEdgeLetter, WordEndLog(Letters.first(I))), 0,
                From{});
  for (std::size_t I = 0; I < N; ++I) {
    const Readings& Before = At[I];
    if (Before.Count == 0) continue;
    const std::size_t Top = Before.BestSlot();
    At[I + 1].Offer(Before.Of[Top].Score + WordUnknownLetter, 0, Back(I, Top));
    // The most each reading can score with any word after it.
    std::array<double, Keep> Ceilings{};
    for (std::size_t K = 0; K < Before.Count; ++K)
      Ceilings[K] =
          Before.Of[K].Score +
          (Before.Of[K].Word == 0
               ? 0.0
               : static_cast<double>(Pairs.Ceiling[static_cast<std::size_t>(Before.Of[K].Word)]));
    std::int32_t Node = 0;
    for (std::size_t J = I; J < N && Letters[J] < 26; ++J) {
      Node = WordChild(T[static_cast<std::size_t>(Node)], Letters[J]);
      if (Node == 0) break;
      const float Own = T[static_cast<std::size_t>(Node)].WordLog;
      if (Own >= 0) continue;
      const float Log = Traces ? Logs[Node] : Own;
      double Score = -1e300;
      std::size_t Via = 0;
      for (std::size_t K = 0; K < Before.Count; ++K) {
        // A reading whose best pair cannot beat the best so far is passed
        // over without looking its pair up.
        if (Ceilings[K] <= Score) continue;
        if (const double S = Before.Of[K].Score + PairLog(Pairs, Before.Of[K].Word, Node);
            S > Score) {
          Score = S;
          Via = K;
        }
      }
      At[J + 1].Offer(Score + Log, Node, Back(I, Via));
    }
  }
  std::size_t EndAt = N;
  std::size_t EndSlot = At[N].BestSlot();
  double Result = At[N].Best();
  auto Take = [&](double Score, std::size_t Position, std::size_t Slot) {
    if (Score <= Result) return;
    Result = Score;
    EndAt = Position;
    EndSlot = Slot;
  };
  const std::vector<float>& Starts = StartLogs();
  for (std::size_t Tail = 1; Tail <= std::min(N, EdgeLength); ++Tail) {
    if (At[N - Tail].Count == 0) continue;
    double Cut = static_cast<double>(Tail) * WordEdgeLetter;
    std::int32_t Node = 0;
    for (std::size_t J = N - Tail; J < N; ++J) {
      Node = Letters[J] < 26 ? WordChild(T[static_cast<std::size_t>(Node)], Letters[J]) : 0;
      if (Node == 0) break;
    }
    const Readings& Before = At[N - Tail];
    if (Node == 0) {
      const std::size_t Top = Before.BestSlot();
      Take(Before.Of[Top].Score + Cut, N - Tail, Top);
      continue;
    }
    // A word cut off scores as likely as the words it begins, and likelier
    // when the word before makes them so ("to enable us", not "is"). Not
    // less likely: a text that ends on a whole word, which the pairs do not
    // list after the one before ("warranty constitutes"), then still reads
    // as well as it did alone.
    const double Start = Starts[static_cast<std::size_t>(Node)];
    for (std::size_t K = 0; K < Before.Count; ++K)
      Take(Before.Of[K].Score + std::max({Cut, Start, CutLog(Before.Of[K].Word, Node, Start)}),
           N - Tail, K);
  }
  if constexpr (Traces) {
    if (Words != nullptr) {
      Words->clear();
      for (auto Position = static_cast<std::int32_t>(EndAt),
                Slot = static_cast<std::int32_t>(EndSlot);
           Position >= 0 && At[Position].Count > 0;) {
        const Reach& R = At[Position].Of[static_cast<std::size_t>(Slot)];
        if (R.Word != 0) Words->push_back(R.Word);
        Position = R.Back.At;
        Slot = R.Back.Slot;
      }
      std::reverse(Words->begin(), Words->end());
    }
  }
  return Result;
}
}  // namespace

double WordScore(std::span<const std::uint8_t> Letters, bool CutAtStart) {
  // The searches score the same texts many times over: a climb that ends
  // where an earlier one did tries the same rows again, and about half the
  // texts scored in a search have been scored before. Each thread keeps the
  // last scores it computed, keyed by two independent hashes of the text.
  struct Memo {
    std::uint64_t First = 0;
    std::uint64_t Second = 0;
    double Score = 0;
  };
  constexpr std::size_t MemoSlots = 4096;
  thread_local std::vector<Memo> Memos(MemoSlots);
  std::uint64_t First = 0xCBF29CE484222325ull ^ (Letters.size() << 1 | (CutAtStart ? 1 : 0));
  std::uint64_t Second = 0x9E3779B97F4A7C15ull + Letters.size();
  for (std::uint8_t L : Letters) {
    First = (First ^ L) * 0x100000001B3ull;
    Second = (Second + L + 1) * 0xBF58476D1CE4E5B9ull;
    Second ^= Second >> 29;
  }
  // An odd first hash: an empty slot (zeros) matches no text.
  First |= 1;
  Memo& Slot = Memos[(First >> 20) % MemoSlots];
  if (Slot.First == First && Slot.Second == Second) return Slot.Score;
  Slot = {First, Second, ReadAsWords<false>(Letters, CutAtStart)};
  return Slot.Score;
}

std::span<const float> OwnWordLogs() {
  static const std::vector<float> Logs = [] {
    const WordTrie& T = Trie();
    std::vector<float> Own(T.size());
    for (std::size_t I = 0; I < T.size(); ++I) Own[I] = T[I].WordLog;
    return Own;
  }();
  return Logs;
}

std::vector<std::int32_t> ReadingWords(std::span<const std::uint8_t> Letters, bool CutAtStart) {
  std::vector<std::int32_t> Words;
  ReadAsWords<true>(Letters, CutAtStart, OwnWordLogs().data(), &Words);
  return Words;
}

double WordScoreWith(std::span<const std::uint8_t> Letters, bool CutAtStart,
                     std::span<const float> Logs) {
  return ReadAsWords<true>(Letters, CutAtStart, Logs.data());
}

const float* QuadgramTable() {
  static const std::unique_ptr<float[]> Table = BuildTable();
  return Table.get();
}

const float* QuadgramTableLast(int Place) {
  static const std::array<std::unique_ptr<float[]>, 3> Moved = [] {
    const float* Table = QuadgramTable();
    std::array<std::unique_ptr<float[]>, 3> Tables;
    for (int P = 0; P < 3; ++P) {
      Tables[P] = std::make_unique<float[]>(TableSize);
      const std::array<std::size_t, 4> Step{LastStride(P, 0), LastStride(P, 1), LastStride(P, 2),
                                            LastStride(P, 3)};
      std::size_t I = 0;
      for (std::size_t A = 0; A < 27; ++A)
        for (std::size_t B = 0; B < 27; ++B)
          for (std::size_t C = 0; C < 27; ++C)
            for (std::size_t D = 0; D < 27; ++D)
              Tables[P][A * Step[0] + B * Step[1] + C * Step[2] + D * Step[3]] = Table[I++];
    }
    return Tables;
  }();
  return Place == 3 ? QuadgramTable() : Moved[static_cast<std::size_t>(Place)].get();
}

const std::int16_t* QuadgramTableKnown() {
  static const std::unique_ptr<std::int16_t[]> Known = [] {
    const float* Table = QuadgramTable();
    auto Units = std::make_unique<std::int16_t[]>(QuadgramCount);
    for (std::size_t I = 0; I < QuadgramCount; ++I) {
      const double Value =
          std::round(Table[QuadIndex(I / (26 * 26 * 26), I / (26 * 26) % 26, I / 26 % 26, I % 26)] *
                     QuadgramUnit);
      Units[I] = static_cast<std::int16_t>(std::clamp(Value, -32768.0, 0.0));
    }
    return Units;
  }();
  return Known.get();
}

double QuadgramScore(std::span<const std::uint8_t> Letters) {
  const float* Table = QuadgramTable();
  double Total = 0;
  for (std::size_t I = 0; I + 3 < Letters.size(); ++I)
    Total += Table[QuadIndex(Letters[I], Letters[I + 1], Letters[I + 2], Letters[I + 3])];
  return Total;
}

double StartScore(std::span<const std::uint8_t> Letters) {
  const float* Table = QuadgramTable();
  double Total = 0;
  std::array<std::size_t, 4> Context{Unknown, Unknown, Unknown, Unknown};
  for (std::size_t I = 0; I < std::min<std::size_t>(3, Letters.size()); ++I) {
    Context = {Context[1], Context[2], Context[3], Letters[I]};
    Total += Table[QuadIndex(Context[0], Context[1], Context[2], Context[3])];
  }
  return Total;
}

double MeanQuadgramScore(std::string_view Text) {
  std::vector<std::uint8_t> Letters;
  for (char Byte : Text) {
    if (Byte >= 'a' && Byte <= 'z') Letters.push_back(static_cast<std::uint8_t>(Byte - 'a'));
    if (Byte >= 'A' && Byte <= 'Z') Letters.push_back(static_cast<std::uint8_t>(Byte - 'A'));
  }
  if (Letters.size() < 4) return 0;
  return QuadgramScore(Letters) / static_cast<double>(Letters.size() - 3);
}

}  // namespace voredira::autosolve
