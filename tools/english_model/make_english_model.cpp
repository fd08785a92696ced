// Builds the solver's English model from text files: the counts of letter
// quadgrams, sparse and coded compactly, and the counts of the words seen at
// least MinWordCount times or listed in a word list, with the pairs of those
// words seen in a row at least MinPairCount times, written as a C++ include
// to standard output. The solver derives its smoothed probabilities from them.
//
//   make_english_model OUTPUT_COMMENT FILE...
//
// Letters are folded to lower case and everything else is dropped, so words
// run together as they do in a ciphertext's plaintext; quadgrams do not cross
// a fortune separator line ("%") or a file boundary, nor do word pairs.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr int MinWordCount = 4;
// Word pairs seen this often are listed; a rarer pair costs what an unseen
// one does.
constexpr std::uint64_t MinPairCount = 3;
// A word list's words this long or longer count as words of English even
// where the texts have them rarely or not at all; shorter ones would read too
// much of any text as words.
constexpr std::size_t VocabularyLength = 5;
constexpr char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Words: runs of letters, lower-cased, an apostrophe inside dropped ("don't"
// is "dont", as it reads in a ciphertext's plaintext). Pairs: two words in a
// row within one paragraph (a fortune separator line "%" ends one), whatever
// stands between them, as a plaintext runs on across punctuation.
using WordCounts = std::map<std::string, std::uint64_t>;
using PairCounts = std::unordered_map<std::string, std::uint64_t>;
void CountWords(const std::string& Bytes, WordCounts& Words, PairCounts& Pairs) {
  std::string Word, Previous;
  auto End = [&] {
    if (!Word.empty() && Word.size() <= 20) {
      ++Words[Word];
      if (!Previous.empty()) ++Pairs[Previous + ' ' + Word];
      Previous = Word;
    } else if (!Word.empty()) {
      Previous.clear();
    }
    Word.clear();
  };
  std::size_t LineStart = 0;
  for (std::size_t At = 0; At <= Bytes.size(); ++At) {
    auto Byte = static_cast<unsigned char>(At < Bytes.size() ? Bytes[At] : '\n');
    if (Byte == '\n') {
      End();
      const std::string_view Line(Bytes.data() + LineStart, At - LineStart);
      if (Line == "%" || Line == "%\r") Previous.clear();
      LineStart = At + 1;
      continue;
    }
    if (Byte >= 'A' && Byte <= 'Z') Byte = static_cast<unsigned char>(Byte - 'A' + 'a');
    if (Byte >= 'a' && Byte <= 'z')
      Word += static_cast<char>(Byte);
    else if (Byte != '\'' || Word.empty())
      End();
  }
}

// The glosses of a WordNet data file (after " | " on a synset line; the
// licence at its head is indented), one a paragraph.
std::string Glosses(const std::string& Bytes) {
  std::istringstream Lines(Bytes);
  std::string Line, Result;
  while (std::getline(Lines, Line)) {
    if (Line.rfind("  ", 0) == 0) continue;
    const std::size_t Bar = Line.find(" | ");
    if (Bar == std::string::npos) continue;
    Result += Line.substr(Bar + 3);
    Result += "\n%\n";
  }
  return Result;
}

// The prose of an HTML page, one paragraph a fortune: code, tables, scripts
// and navigation dropped with their contents, tags and entities made blanks,
// and paragraphs of under six words (headings, menus) or of licence
// boilerplate left out.
std::string HtmlProse(const std::string& Bytes) {
  std::string Lower = Bytes;
  for (char& C : Lower)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  auto IsNameChar = [](char C) {
    return (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' || C == '_';
  };
  static const char* const Dropped[] = {"script", "style", "pre", "code", "head", "nav", "table"};
  static const char* const Blocks[] = {"p",  "div", "h1", "h2", "h3", "h4", "h5",
                                       "h6", "li",  "dt", "dd", "br", "tr"};
  std::string Text;
  std::size_t At = 0;
  while (At < Bytes.size()) {
    if (Bytes[At] == '&') {
      const std::size_t End = Bytes.find(';', At);
      if (End != std::string::npos && End - At <= 10) {
        const std::string Name = Lower.substr(At + 1, End - At - 1);
        char C = ' ';
        if (Name == "amp") C = '&';
        if (Name == "quot") C = '"';
        if (Name == "apos" || Name == "#39") C = '\'';
        if (Name.size() > 1 && Name[0] == '#' && Name[1] != 'x') {
          const long Code = std::strtol(Name.c_str() + 1, nullptr, 10);
          if (Code > 32 && Code < 127) C = static_cast<char>(Code);
        }
        Text += C;
        At = End + 1;
        continue;
      }
    }
    if (Bytes[At] != '<') {
      Text += Bytes[At++];
      continue;
    }
    std::size_t NameEnd = At + 1;
    while (NameEnd < Lower.size() && IsNameChar(Lower[NameEnd])) ++NameEnd;
    const std::string Name = Lower.substr(At + 1, NameEnd - At - 1);
    const std::size_t Close = Lower.find('>', At);
    if (Close == std::string::npos) break;
    bool Skip = false;
    for (const char* D : Dropped)
      if (Name == D) {
        const std::size_t End = Lower.find("</" + Name + ">", Close);
        At = End == std::string::npos ? Bytes.size() : End + Name.size() + 3;
        Skip = true;
      }
    if (Skip) {
      Text += ' ';
      continue;
    }
    bool Block = false;
    for (const char* B : Blocks) Block |= Name == B;
    Text += Block ? "\n%\n" : " ";
    At = Close + 1;
  }
  static const char* const Boilerplate[] = {"without any warranty", "redistribute it",
                                            "received a copy", "public license as published",
                                            "permission is granted"};
  std::string Result, Paragraph;
  std::istringstream Lines(Text + "\n%\n");
  std::string Line;
  while (std::getline(Lines, Line)) {
    if (Line != "%") {
      Paragraph += ' ';
      Paragraph += Line;
      continue;
    }
    std::istringstream Split(Paragraph);
    std::string Word, Joined;
    int Count = 0;
    while (Split >> Word) {
      Joined += (Count++ ? " " : "") + Word;
    }
    std::string Folded = Joined;
    for (char& C : Folded)
      if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    bool Keep = Count >= 6;
    for (const char* B : Boilerplate) Keep &= Folded.find(B) == std::string::npos;
    if (Keep) Result += Joined + "\n%\n";
    Paragraph.clear();
  }
  return Result;
}

void CountText(const std::string& Bytes, std::vector<std::uint64_t>& Counts, std::uint64_t& Total) {
  std::istringstream Lines(Bytes);
  std::string Line;
  std::uint32_t Recent = 0;
  int Run = 0;
  while (std::getline(Lines, Line)) {
    if (Line == "%" || Line == "%\r") {
      Run = 0;
      continue;
    }
    for (unsigned char Byte : Line) {
      int Letter = -1;
      if (Byte >= 'a' && Byte <= 'z') Letter = Byte - 'a';
      if (Byte >= 'A' && Byte <= 'Z') Letter = Byte - 'A';
      if (Letter < 0) continue;
      Recent = (Recent * 26 + static_cast<std::uint32_t>(Letter)) % (26 * 26 * 26 * 26);
      if (++Run >= 4) {
        ++Counts[Recent];
        ++Total;
      }
    }
  }
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc < 3) {
    std::fprintf(stderr, "usage: make_english_model COMMENT FILE...\n");
    return 2;
  }
  std::vector<std::uint64_t> Counts(26 * 26 * 26 * 26, 0);
  std::uint64_t Total = 0;
  WordCounts Words;
  PairCounts Pairs;
  std::vector<std::string> Vocabulary;
  std::string PairsPath;
  for (int I = 2; I < Argc; ++I) {
    // "--gloss FILE": a WordNet data file, of which only the glosses count;
    // "--html FILE": a page of documentation, of which only the prose counts;
    // "--vocabulary FILE": a word list, one word a line, whose words count as
    // seen at least once.
    // "--pairs FILE": the word pairs of a language model, as dump_word_pairs
    // prints them, in place of the pairs counted here.
    if (std::string(Argv[I]) == "--pairs" && I + 1 < Argc) {
      PairsPath = Argv[++I];
      continue;
    }
    if (std::string(Argv[I]) == "--vocabulary" && I + 1 < Argc) {
      std::ifstream List(Argv[++I]);
      if (!List) {
        std::fprintf(stderr, "cannot read %s\n", Argv[I]);
        return 1;
      }
      std::string Word;
      while (std::getline(List, Word))
        if (Word.size() >= VocabularyLength && Word.size() <= 20 &&
            Word.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
          Vocabulary.push_back(Word);
      continue;
    }
    const bool Gloss = std::string(Argv[I]) == "--gloss" && I + 1 < Argc;
    const bool Html = std::string(Argv[I]) == "--html" && I + 1 < Argc;
    if (Gloss || Html) ++I;
    std::ifstream In(Argv[I], std::ios::binary);
    if (!In) {
      std::fprintf(stderr, "cannot read %s\n", Argv[I]);
      return 1;
    }
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    std::string Text = Bytes.str();
    if (Gloss) Text = Glosses(Text);
    if (Html) Text = HtmlProse(Text);
    CountText(Text, Counts, Total);
    CountWords(Text, Words, Pairs);
  }
  // Sparse counts: for each quadgram seen, the gap from the previous one seen
  // and its count, each a number in base-32 digits, high first, where a digit
  // of the upper half of the alphabet says more digits follow.
  std::string Coded;
  auto Number = [&](std::uint64_t Value) {
    char Groups[16];
    int Count = 0;
    do {
      Groups[Count++] = static_cast<char>(Value & 31);
      Value >>= 5;
    } while (Value > 0);
    while (Count-- > 0) Coded += Digits[Groups[Count] + (Count > 0 ? 32 : 0)];
  };
  // Coded printed as the C string Name, in lines of 96 characters.
  auto PrintCoded = [&](const char* Name) {
    std::printf("constexpr const char %s[] =\n", Name);
    for (std::size_t At = 0; At < Coded.size(); At += 96)
      std::printf("    \"%s\"\n", Coded.substr(At, 96).c_str());
    std::printf("    ;\n");
  };
  // Sorted (index, value) pairs coded as each index's gap from the one
  // before and the value.
  auto CodeGaps = [&](const std::vector<std::pair<std::uint64_t, std::uint64_t>>& Entries) {
    Coded.clear();
    std::int64_t Before = -1;
    for (const auto& [Index, Value] : Entries) {
      Number(static_cast<std::uint64_t>(static_cast<std::int64_t>(Index) - Before));
      Number(Value);
      Before = static_cast<std::int64_t>(Index);
    }
  };
  std::int64_t Previous = -1;
  std::uint64_t Seen = 0;
  for (std::size_t I = 0; I < Counts.size(); ++I) {
    if (Counts[I] == 0) continue;
    Number(static_cast<std::uint64_t>(static_cast<std::int64_t>(I) - Previous));
    Number(Counts[I]);
    Previous = static_cast<std::int64_t>(I);
    ++Seen;
  }

  std::printf("%s", Argv[1]);
  std::printf("// %llu quadgrams counted, %llu distinct. Each seen quadgram (index\n",
              static_cast<unsigned long long>(Total), static_cast<unsigned long long>(Seen));
  std::printf("// ((a*26+b)*26+c)*26+d) is coded as its index gap from the previous one and\n");
  std::printf("// its count, numbers in base-64 characters of which the upper 32 mean 'more\n");
  std::printf("// digits follow'. Generated file; do not edit.\n\n");
  PrintCoded("EnglishQuadgramCounts");
  std::printf("\n");

  // Words seen at least MinWordCount times, and the word list's with their
  // counts (at least one), most frequent first, each followed by its count in
  // decimal and a space.
  std::vector<std::pair<std::uint64_t, std::string>> Frequent;
  std::uint64_t WordTotal = 0;
  for (const auto& [Word, Count] : Words) WordTotal += Count;
  for (const std::string& Word : Vocabulary) Words.try_emplace(Word, 0);
  std::sort(Vocabulary.begin(), Vocabulary.end());
  for (const auto& [Word, Count] : Words)
    if (Count >= MinWordCount || std::binary_search(Vocabulary.begin(), Vocabulary.end(), Word))
      Frequent.emplace_back(std::max<std::uint64_t>(Count, 1), Word);
  std::sort(Frequent.begin(), Frequent.end(), [](const auto& A, const auto& B) {
    return A.first != B.first ? A.first > B.first : A.second < B.second;
  });
  std::printf(
      "// %zu words, those seen at least %d times and the word list's of %zu letters or more,\n"
      "// of %llu words counted.\n",
      Frequent.size(), MinWordCount, VocabularyLength, static_cast<unsigned long long>(WordTotal));
  std::printf("constexpr unsigned long long EnglishWordTotal = %llu;\n",
              static_cast<unsigned long long>(WordTotal));
  std::printf("constexpr const char EnglishWordCounts[] =\n");
  std::string Line;
  for (const auto& [Count, Word] : Frequent) {
    Line += Word + std::to_string(Count) + " ";
    if (Line.size() > 90) {
      std::printf("    \"%s\"\n", Line.c_str());
      Line.clear();
    }
  }
  if (!Line.empty()) std::printf("    \"%s\"\n", Line.c_str());
  std::printf("    ;\n");

  // Per word in that order, how many words followed it and how many different
  // ones (Witten-Bell's counts for the word after it); then the pairs of
  // listed words seen at least MinPairCount times, by index first * words +
  // second, coded as the quadgrams are.
  std::map<std::string, std::size_t> Rank;
  for (std::size_t R = 0; R < Frequent.size(); ++R) Rank[Frequent[R].second] = R;
  // The word tables: the followers' numbers, already in Coded, then the
  // pairs, each after its comment.
  auto PrintPairTables = [&](bool OfLanguageModel, const char* FollowersNote,
                             const std::vector<std::pair<std::uint64_t, std::uint64_t>>& Entries,
                             const std::string& PairsNote) {
    std::printf("\n%s", FollowersNote);
    std::printf("constexpr bool EnglishPairsOfLanguageModel = %s;\n",
                OfLanguageModel ? "true" : "false");
    PrintCoded("EnglishWordFollowers");
    std::printf("\n");
    CodeGaps(Entries);
    std::printf("%s", PairsNote.c_str());
    PrintCoded("EnglishWordPairs");
  };
  if (!PairsPath.empty()) {
    // Per word in that order, two numbers: 0 for a word the language model
    // lacks, else 1 + 100 - 1000 log10 of its backoff weight (which may be a
    // little over 0) and -1000 log10 of its own probability; then its listed
    // pairs of words above, by index first * words + second, each with -1000
    // log10 P(second | first), coded as the quadgrams are.
    std::ifstream Dump(PairsPath);
    if (!Dump) {
      std::fprintf(stderr, "cannot read %s\n", PairsPath.c_str());
      return 1;
    }
    std::vector<std::int64_t> Weight(Frequent.size(), -1), Own(Frequent.size(), 0);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Known;
    std::string Kind, A, B;
    double Value = 0;
    while (Dump >> Kind) {
      if (Kind == "B")
        Dump >> A >> B >> Value;
      else
        Dump >> A >> Value;
      const auto First = Rank.find(A);
      if (First == Rank.end()) continue;
      const auto Milli = static_cast<std::int64_t>(std::llround(-1000 * Value));
      if (Kind == "U") Own[First->second] = Milli;
      if (Kind == "W") Weight[First->second] = 100 + Milli;
      if (Kind != "B") continue;
      const auto Second = Rank.find(B);
      if (Second != Rank.end())
        Known.emplace_back(First->second * Frequent.size() + Second->second,
                           static_cast<std::uint64_t>(Milli));
    }
    std::sort(Known.begin(), Known.end());
    Coded.clear();
    for (std::size_t R = 0; R < Frequent.size(); ++R) {
      const bool Listed = Weight[R] >= 0;
      Number(Listed ? static_cast<std::uint64_t>(1 + Weight[R]) : 0);
      Number(Listed ? static_cast<std::uint64_t>(Own[R]) : 0);
    }
    PrintPairTables(
        true,
        "// Each word above, in its order, in the language model: 0 for none, else\n"
        "// 1 + 100 - 1000 log10 of its backoff weight and -1000 log10 of its own\n"
        "// probability, coded as the quadgrams are.\n",
        Known,
        "// " + std::to_string(Known.size()) +
            " pairs of those words that the language model lists, by index\n// first * " +
            std::to_string(Frequent.size()) +
            " + second, each with -1000 log10 P(second | first), coded as\n// the quadgrams "
            "are.\n");
    return 0;
  }
  std::vector<std::uint64_t> Followed(Frequent.size(), 0), Followers(Frequent.size(), 0);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> Listed;
  for (const auto& [Pair, Count] : Pairs) {
    const std::size_t Blank = Pair.find(' ');
    const auto First = Rank.find(Pair.substr(0, Blank));
    if (First == Rank.end()) continue;
    Followed[First->second] += Count;
    ++Followers[First->second];
    const auto Second = Rank.find(Pair.substr(Blank + 1));
    if (Second != Rank.end() && Count >= MinPairCount)
      Listed.emplace_back(First->second * Frequent.size() + Second->second, Count);
  }
  std::sort(Listed.begin(), Listed.end());
  Coded.clear();
  for (std::size_t R = 0; R < Frequent.size(); ++R) {
    Number(Followers[R]);
    Number(Followed[R]);
  }
  PrintPairTables(false,
                  "// How many words followed each word above, in its order, and how many\n"
                  "// different ones, coded as the quadgrams are.\n",
                  Listed,
                  "// " + std::to_string(Listed.size()) +
                      " pairs of those words seen in a row at least " +
                      std::to_string(MinPairCount) + " times, by index\n// first * " +
                      std::to_string(Frequent.size()) + " + second, coded as the quadgrams are.\n");
  return 0;
}
