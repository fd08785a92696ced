#include "textio/bounded_text.h"

#include <algorithm>

namespace voredira {

void AssignBounded(std::string& Dest, std::string_view Value, std::size_t Bound) {
  Dest.assign(Value.substr(0, Bound));
}

void InsertBounded(std::string& Dest, std::string_view Text, std::int64_t Position,
                   std::size_t Bound) {
  const std::int64_t Length = static_cast<std::int64_t>(Dest.size());
  const std::size_t At =
      static_cast<std::size_t>(std::clamp<std::int64_t>(Position, 1, Length + 1) - 1);
  std::string Joined;
  Joined.reserve(Dest.size() + Text.size());
  Joined.append(Dest, 0, At);
  Joined.append(Text);
  Joined.append(Dest, At);
  if (Joined.size() > Bound) Joined.resize(Bound);
  Dest = std::move(Joined);
}

std::int64_t FindText(std::string_view Needle, std::string_view Hay) {
  if (Needle.empty()) return 0;
  const std::size_t At = Hay.find(Needle);
  return At == std::string_view::npos ? 0 : static_cast<std::int64_t>(At) + 1;
}

std::string UpperText(std::string_view Text) {
  std::string Result(Text);
  for (char& C : Result) C = UpperChar(C);
  return Result;
}

}  // namespace voredira
