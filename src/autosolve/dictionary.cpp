// Word lists and the row candidates drawn from them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "autosolve/autosolve_parts.h"

namespace voredira {

Dictionary BuildDictionary(std::string_view WordListBytes) {
  Dictionary Result;
  std::unordered_set<std::uint64_t> Seen;
  std::size_t Start = 0;
  while (Start < WordListBytes.size()) {
    std::size_t End = WordListBytes.find('\n', Start);
    if (End == std::string_view::npos) End = WordListBytes.size();
    std::string_view Line = WordListBytes.substr(Start, End - Start);
    Start = End + 1;
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    if (Line.size() != 8) continue;
    std::array<char, 8> Word{};
    std::uint64_t Key = 0;
    bool Letters = true;
    for (std::size_t I = 0; I < 8; ++I) {
      char Byte = Line[I];
      if (Byte >= 'A' && Byte <= 'Z') Byte = static_cast<char>(Byte - 'A' + 'a');
      if (Byte < 'a' || Byte > 'z') {
        Letters = false;
        break;
      }
      Word[I] = Byte;
      Key = Key * 32 + static_cast<std::uint64_t>(Byte - 'a');
    }
    if (Letters && Seen.insert(Key).second) {
      Result.Words.push_back(Word);
      Result.Keys.push_back(Key);
    }
  }
  std::sort(Result.Keys.begin(), Result.Keys.end());
  return Result;
}

namespace autosolve {

LetterSets BuildLetterSets(const Dictionary& Words) {
  LetterSets Sets;
  Sets.Blocks = (Words.Words.size() + 63) / 64;
  Sets.Bits.assign(8 * 26 * Sets.Blocks, 0);
  for (std::size_t W = 0; W < Words.Words.size(); ++W)
    for (std::size_t P = 0; P < 8; ++P)
      Sets.Bits[(P * 26 + static_cast<std::size_t>(Words.Words[W][P] - 'a')) * Sets.Blocks +
                W / 64] |= 1ull << (W % 64);
  return Sets;
}

RowCandidates RowCandidatesFor(const Dictionary& Words, const std::array<Letter, 8>& Fixed,
                               const std::array<bool, 8>& KeyColumns) {
  // Key of the letters at the key columns, 5 bits a column, paired with the
  // word's index so that the first word of each key is kept.
  std::vector<std::pair<std::uint64_t, std::int32_t>> Keys;
  std::array<std::int32_t, 26> ByFirst{};
  for (std::size_t W = 0; W < Words.Words.size(); ++W) {
    const auto& Word = Words.Words[W];
    ++ByFirst[Word[0] - 'a'];
    bool Fits = true;
    std::uint64_t Key = 0;
    for (int C = 0; C < 8; ++C) {
      const int L = Word[C] - 'a';
      if (Fixed[C] >= 0 && Fixed[C] != L) {
        Fits = false;
        break;
      }
      Key = Key * 32 + (KeyColumns[C] ? static_cast<std::uint64_t>(L) : 0);
    }
    if (Fits) Keys.emplace_back(Key, static_cast<std::int32_t>(W));
  }
  std::sort(Keys.begin(), Keys.end());
  RowCandidates Result;
  for (std::size_t I = 0; I < Keys.size();) {
    // Words of one key fit the same fixed letters, since those stand in key
    // columns: they are all among Keys.
    std::size_t End = I + 1;
    while (End < Keys.size() && Keys[End].first == Keys[I].first) ++End;
    std::array<std::uint8_t, 8> Letters{};
    const auto& Word = Words.Words[Keys[I].second];
    for (int C = 0; C < 8; ++C)
      Letters[C] = KeyColumns[C] ? static_cast<std::uint8_t>(Word[C] - 'a') : 0;
    const double Share = KeyColumns[0] ? static_cast<double>(ByFirst[Word[0] - 'a'])
                                       : static_cast<double>(Words.Words.size());
    Result.Letters.push_back(Letters);
    Result.WordIndex.push_back(Keys[I].second);
    Result.Prior.push_back(static_cast<float>(std::log10(static_cast<double>(End - I) / Share)));
    I = End;
  }
  return Result;
}

RowGroups BuildRowGroups(const Dictionary& Words, std::span<const std::uint8_t> Cells) {
  RowGroups Groups;
  for (std::uint8_t Cell : Cells) Groups.Key[Cell / 8][Cell % 8] = true;
  std::array<Letter, 8> Open;
  Open.fill(-1);
  for (int R = 0; R < 8; ++R) {
    Groups.Key[R][0] = true;
    Groups.Rows[R] = RowCandidatesFor(Words, Open, Groups.Key[R]);
  }
  Groups.Sets = BuildLetterSets(Words);
  return Groups;
}

RowCandidates FilterCandidates(const RowCandidates& Groups, const std::array<Letter, 8>& Fixed) {
  RowCandidates Result;
  // The groups come sorted by their first letter, the key's first column: a
  // fixed one is a range of them.
  std::size_t Begin = 0, End = Groups.Letters.size();
  if (Fixed[0] >= 0) {
    const auto First = static_cast<std::uint8_t>(Fixed[0]);
    const auto From = Groups.Letters.begin();
    Begin =
        static_cast<std::size_t>(std::partition_point(From, Groups.Letters.end(),
                                                      [&](const auto& L) { return L[0] < First; }) -
                                 From);
    End = static_cast<std::size_t>(
        std::partition_point(From, Groups.Letters.end(),
                             [&](const auto& L) { return L[0] <= First; }) -
        From);
  }
  for (std::size_t G = Begin; G < End; ++G) {
    bool Fits = true;
    for (int C = 0; C < 8 && Fits; ++C)
      Fits = Fixed[C] < 0 || Groups.Letters[G][C] == static_cast<std::uint8_t>(Fixed[C]);
    if (!Fits) continue;
    Result.Letters.push_back(Groups.Letters[G]);
    Result.WordIndex.push_back(Groups.WordIndex[G]);
    Result.Prior.push_back(Groups.Prior[G]);
  }
  return Result;
}

}  // namespace autosolve
}  // namespace voredira
