// Fuzzes the integer syntax two ways: ParseIntegerToken on the raw bytes, and
// ReadInteger on the same bytes as standard input (blank skipping, the token
// cut at 255 characters, end of input, and a reply that is no number).
// Both are held against a deliberately plain reading of the rules written
// here.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "show_bytes.h"
#include "textio/integer_token.h"
#include "textio/text_stream.h"

namespace {

constexpr char kEndMark = 26;

int DigitOf(char C) {
  static const std::string_view Lower = "0123456789abcdef";
  static const std::string_view Upper = "0123456789ABCDEF";
  for (int I = 0; I < 16; ++I)
    if (C == Lower[I] || C == Upper[I]) return I;
  return -1;
}

// Sign, then the first matching prefix, then at least one digit of the base.
std::optional<std::int32_t> ReferenceParse(std::string_view T) {
  bool Negative = false;
  if (!T.empty() && (T[0] == '+' || T[0] == '-')) {
    Negative = T[0] == '-';
    T.remove_prefix(1);
  }
  struct Prefix {
    std::string_view Text;
    int Base;
  };
  static const Prefix Prefixes[] = {{"0x", 16}, {"0X", 16}, {"$", 16}, {"x", 16},
                                    {"X", 16},  {"%", 2},   {"&", 8}};
  int Base = 10;
  for (const Prefix& P : Prefixes) {
    if (T.substr(0, P.Text.size()) == P.Text) {
      Base = P.Base;
      T.remove_prefix(P.Text.size());
      break;
    }
  }
  if (T.empty()) return std::nullopt;
  // Any value above 2^32 is out of range for every base, so stop counting there.
  unsigned __int128 Magnitude = 0;
  for (char C : T) {
    const int D = DigitOf(C);
    if (D < 0 || D >= Base) return std::nullopt;
    Magnitude = Magnitude * Base + D;
    if (Magnitude > (static_cast<unsigned __int128>(1) << 33))
      Magnitude = static_cast<unsigned __int128>(1) << 33;
  }
  if (Base == 10) {
    const std::int64_t Signed =
        Negative ? -static_cast<std::int64_t>(Magnitude) : static_cast<std::int64_t>(Magnitude);
    if (Signed < INT32_MIN || Signed > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(Signed);
  }
  if (Magnitude > 0xFFFFFFFFu) return std::nullopt;
  std::uint32_t Bits = static_cast<std::uint32_t>(Magnitude);
  if (Negative) Bits = ~Bits + 1u;
  return static_cast<std::int32_t>(Bits);
}

// What ReadInteger must answer with Input as all of standard input: end of
// input, a number, or no number (nullopt as the value). Of a longer token
// only the first 255 characters are read.
struct Reading {
  voredira::IntegerReply Reply;
  std::optional<std::int32_t> Value;
};

Reading ReferenceRead(std::string_view Input) {
  using voredira::IntegerReply;
  auto InToken = [&](size_t I) {
    return I < Input.size() && static_cast<unsigned char>(Input[I]) > 32 && Input[I] != kEndMark;
  };
  size_t I = 0;
  while (I < Input.size() && static_cast<unsigned char>(Input[I]) <= 32 && Input[I] != kEndMark)
    ++I;
  if (I == Input.size() || Input[I] == kEndMark) return {IntegerReply::EndOfInput, std::nullopt};
  const size_t Start = I;
  while (InToken(I) && I - Start < 255) ++I;
  const std::optional<std::int32_t> Value = ReferenceParse(Input.substr(Start, I - Start));
  return {Value ? IntegerReply::Number : IntegerReply::NotANumber, Value};
}

const char* ReplyName(voredira::IntegerReply Reply) {
  switch (Reply) {
    case voredira::IntegerReply::Number:
      return "a number";
    case voredira::IntegerReply::EndOfInput:
      return "end of input";
    case voredira::IntegerReply::NotANumber:
      return "no number";
  }
  return "?";
}

[[noreturn]] void Fail(const char* What, std::string_view Input, const std::string& Detail) {
  std::fprintf(stderr, "%s on input \"%s\": %s\n", What, Show(Input, 300).c_str(), Detail.c_str());
  std::abort();
}

std::string Describe(const std::optional<std::int32_t>& V) {
  return V ? std::to_string(*V) : std::string("rejected");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);

  std::int32_t Parsed = 0;
  const bool Accepted = voredira::ParseIntegerToken(Bytes, Parsed);
  const std::optional<std::int32_t> Want = ReferenceParse(Bytes);
  const std::optional<std::int32_t> Got =
      Accepted ? std::optional<std::int32_t>(Parsed) : std::nullopt;
  if (Got != Want)
    Fail("ParseIntegerToken", Bytes, "gave " + Describe(Got) + ", expected " + Describe(Want));

  std::string Output;
  voredira::BindStandardStreamsToMemory(Bytes, &Output);
  const Reading Read = ReferenceRead(Bytes);
  std::int32_t Value = 0;
  const voredira::IntegerReply Reply = voredira::ReadInteger(voredira::StdIn(), Value);
  if (Reply != Read.Reply)
    Fail("ReadInteger", Bytes,
         std::string("answered ") + ReplyName(Reply) + ", expected " + ReplyName(Read.Reply));
  if (Reply == voredira::IntegerReply::Number && Value != *Read.Value)
    Fail("ReadInteger", Bytes,
         "gave " + std::to_string(Value) + ", expected " + Describe(Read.Value));
  if (!Output.empty()) Fail("ReadInteger", Bytes, "wrote " + Show(Output, 300));
  return 0;
}
