#include "support/bytes.h"

#include <algorithm>
#include <cstddef>

#include "support/process.h"
#include "support/screen.h"
#include "textio/text_stream.h"

namespace voredira::testing {

std::string Escaped(std::string_view Text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string Shown;
  for (char C : Text) {
    const auto U = static_cast<unsigned char>(C);
    if (U == '\r') {
      Shown += "\\r";
    } else if (U == '\n') {
      Shown += "\\n";
    } else if (U == '\\') {
      Shown += "\\\\";
    } else if (U < 32 || U >= 127) {
      Shown += "\\x";
      Shown += kHex[U >> 4];
      Shown += kHex[U & 15];
    } else {
      Shown += C;
    }
  }
  return Shown;
}

::testing::AssertionResult SameBytes(std::string_view Actual, std::string_view Expected) {
  if (Actual == Expected) return ::testing::AssertionSuccess();
  std::size_t At = 0;
  while (At < Actual.size() && At < Expected.size() && Actual[At] == Expected[At]) ++At;
  const std::string_view Head = Expected.substr(0, At);
  const auto Line = 1 + std::count(Head.begin(), Head.end(), '\n');
  // From is at most At, and At is within both texts.
  const std::size_t From = At < 40 ? 0 : At - 40;
  return ::testing::AssertionFailure()
         << "first difference at offset " << At << " (line " << Line << "; actual " << Actual.size()
         << " bytes, expected " << Expected.size() << ")\n  actual:   \""
         << Escaped(Actual.substr(From, 100)) << "\"\n  expected: \""
         << Escaped(Expected.substr(From, 100)) << "\"";
}

::testing::AssertionResult EndsWithFatalReport(std::string_view Output, std::string_view Before,
                                               int Number) {
  const std::string Masked = MaskAddresses(Output);
  if (Masked.compare(0, Before.size(), Before) != 0)
    return SameBytes(std::string_view(Masked).substr(0, Before.size()), Before)
           << " (before the fatal report)";
  std::string_view Rest = std::string_view(Masked).substr(Before.size());
  const std::string First = "Runtime error " + std::to_string(Number) + " at $XXXXXXXX\r\n";
  if (Rest.substr(0, First.size()) != First)
    return ::testing::AssertionFailure()
           << "no report line \"" << Escaped(First) << "\": got \"" << Escaped(Rest) << "\"";
  Rest.remove_prefix(First.size());
  const std::string_view Trace = "  $XXXXXXXX\r\n";
  int TraceLines = 0;
  while (Rest.substr(0, Trace.size()) == Trace) {
    Rest.remove_prefix(Trace.size());
    ++TraceLines;
  }
  if (TraceLines == 0 || Rest != "\r\n")
    return ::testing::AssertionFailure() << TraceLines << " trace lines, then \"" << Escaped(Rest)
                                         << "\" where only an empty line may follow";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TreeIs(const std::string& Dir,
                                  const std::map<std::string, std::string>& Expected) {
  const auto Actual = Tree(Dir);
  std::string Problems;
  for (const auto& [Name, Bytes] : Expected) {
    auto Found = Actual.find(Name);
    if (Found == Actual.end()) {
      Problems += "\n  missing: " + Escaped(Name);
    } else if (auto Same = SameBytes(Found->second, Bytes); !Same) {
      Problems += "\n  " + Escaped(Name) + ": " + Same.message();
    }
  }
  for (const auto& [Name, Bytes] : Actual)
    if (!Expected.count(Name)) Problems += "\n  unexpected: " + Escaped(Name);
  if (Problems.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "work directory " << Dir << ":" << Problems;
}

std::string CaptureOutput(const std::function<void()>& Body) {
  // Standard output keeps its sink until the next bind, so the sink must
  // outlive this call.
  static std::string Sink;
  Sink.clear();
  BindStandardStreamsToMemory("", &Sink);
  Body();
  SkipRestOfLine(StdIn());  // a read writes out what standard output holds back
  return Sink;
}

}  // namespace voredira::testing
