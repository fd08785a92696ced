// The English letter model: the log10 probability of a letter given the three
// before it, smoothed from the quadgram counts of the generated table.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "autosolve/autosolve_parts.h"

namespace voredira::autosolve {
namespace {

#include "autosolve/english_quadgrams.inc"

constexpr std::size_t QuadgramCount = 26 * 26 * 26 * 26;

int DigitValue(char Digit) {
  if (Digit >= 'A' && Digit <= 'Z') return Digit - 'A';
  if (Digit >= 'a' && Digit <= 'z') return Digit - 'a' + 26;
  if (Digit >= '0' && Digit <= '9') return Digit - '0' + 52;
  return Digit == '+' ? 62 : 63;
}

std::vector<double> DecodeCounts() {
  std::vector<double> Counts(QuadgramCount, 0);
  const std::string_view Code(EnglishQuadgramCounts, sizeof EnglishQuadgramCounts - 1);
  std::size_t At = 0;
  auto Number = [&] {
    std::uint64_t Value = 0;
    while (At < Code.size()) {
      const int Digit = DigitValue(Code[At++]);
      Value = Value * 32 + static_cast<std::uint64_t>(Digit & 31);
      if (Digit < 32) break;
    }
    return Value;
  };
  std::int64_t Index = -1;
  while (At < Code.size()) {
    Index += static_cast<std::int64_t>(Number());
    const std::uint64_t Count = Number();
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
  auto Table = std::make_unique<float[]>(QuadgramCount);
  for (std::size_t I = 0; I < QuadgramCount; ++I) Table[I] = static_cast<float>(std::log10(P4[I]));
  return Table;
}

}  // namespace

const float* QuadgramTable() {
  static const std::unique_ptr<float[]> Table = BuildTable();
  return Table.get();
}

double QuadgramScore(std::span<const std::uint8_t> Letters) {
  const float* Table = QuadgramTable();
  double Total = 0;
  for (std::size_t I = 0; I + 3 < Letters.size(); ++I)
    Total +=
        Table[((Letters[I] * 26 + Letters[I + 1]) * 26 + Letters[I + 2]) * 26 + Letters[I + 3]];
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
