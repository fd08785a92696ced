#include "model/tip_search.h"

#include "model/solver_state.h"
#include "textio/text_stream.h"

namespace voredira {

char DistanceChar(std::int32_t D) {
  return D < 10 ? static_cast<char>('0' + D) : static_cast<char>((D + 55) & 0xFF);
}

std::string LetterPattern(std::string_view Text) {
  const std::int32_t N = static_cast<std::int32_t>(Text.size());
  std::string Pattern;
  for (std::int32_t I = 1; I < N; ++I) {
    std::int32_t D = 0;
    for (std::int32_t J = I + 1; J <= N; ++J) {
      if (Text[J - 1] == Text[I - 1]) {
        D = J - I;
        break;
      }
    }
    Pattern.push_back(DistanceChar(D));
  }
  return Pattern;
}

std::vector<std::uint8_t> RecurrenceDistances() {
  std::vector<std::uint8_t> Distances(static_cast<std::size_t>(State.DigramCount), 0);
  std::array<std::int32_t, kSquareSide * kSquareSide> Last{};
  for (std::int32_t K = State.DigramCount; K >= 1; --K) {
    const int Cell = DigramCell(K);
    if (Last[Cell] != 0 && Last[Cell] - K <= 255) {
      Distances[K - 1] = static_cast<std::uint8_t>(Last[Cell] - K);
    }
    Last[Cell] = K;
  }
  return Distances;
}

namespace {

// A pattern as the terminal gets it: a distance whose character is a control
// code (72 gives 127, 201 to 232 give 0 to 31) is shown as '?', so that a
// long tip cannot send escape sequences. The pattern itself is unchanged.
void WritePattern(OutputStream& Out, std::string_view Pattern) {
  std::string Shown(Pattern);
  for (char& C : Shown) {
    if (static_cast<unsigned char>(C) < 32 || C == 127) C = '?';
  }
  WriteText(Out, Shown);
}

// Distance from digram K to its next equal digram inside the window that
// ends at digram WindowEnd; 0 when it does not recur there.
std::int32_t DistanceInWindow(const std::vector<std::uint8_t>& Distances, std::int32_t K,
                              std::int32_t WindowEnd) {
  const std::int32_t D = Distances[K - 1];
  return D != 0 && K + D <= WindowEnd ? D : 0;
}

// Whether every recurrence inside the window falls on equal tip letters, and
// there is at least one; stops at the first that does not.
bool WindowMatches(const std::vector<std::uint8_t>& Distances, std::int32_t WindowStart) {
  const std::int32_t WindowEnd = WindowStart + State.TipLength - 1;
  const char* Tip = State.Tip.data();
  bool Matched = false;
  for (std::int32_t J = 1; J < State.TipLength; ++J) {
    const std::int32_t D = DistanceInWindow(Distances, WindowStart + J - 1, WindowEnd);
    if (D == 0) continue;
    if (Tip[J + D - 1] != Tip[J - 1]) return false;
    Matched = true;
  }
  return Matched;
}

}  // namespace

std::string DigramPattern(const std::vector<std::uint8_t>& Distances, std::int32_t WindowStart) {
  const std::int32_t WindowEnd = WindowStart + State.TipLength - 1;
  std::string Pattern;
  for (std::int32_t J = 1; J < State.TipLength; ++J) {
    const std::int32_t D = DistanceInWindow(Distances, WindowStart + J - 1, WindowEnd);
    Pattern.push_back(DistanceChar(D));
  }
  return Pattern;
}

std::int32_t PatternScore(std::string_view Pattern) {
  std::int32_t Score = 0;
  for (const char C : Pattern) Score += C != '0';
  return Score;
}

void ListTipMatches() {
  OutputStream& Out = StdOut();
  State.TipPatternWord = LetterPattern(State.Tip);
  WriteText(Out, "       Tip pattern word = ");
  WritePattern(Out, State.TipPatternWord);
  EndLine(Out);

  // Each digram's next occurrence is found once, so a window costs at most
  // TipLength steps and usually ends at its first mismatch.
  const std::vector<std::uint8_t> Distances = RecurrenceDistances();
  const std::int32_t LastStart = State.DigramCount - State.TipLength + 1;
  for (std::int32_t I = 1; I <= LastStart; ++I) {
    State.TipMatched = WindowMatches(Distances, I);
    if (!State.TipMatched) continue;
    State.WindowPattern = DigramPattern(Distances, I);
    WriteText(Out, " Tip match at digram #");
    WriteInteger(Out, I, 3);
    WriteText(Out, " ");
    WritePattern(Out, State.WindowPattern);
    WriteText(Out, " Score = ");
    WriteInteger(Out, PatternScore(State.WindowPattern));
    EndLine(Out);
  }
  EndLine(Out);
}

}  // namespace voredira
