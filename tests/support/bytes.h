// Test support: showing and comparing byte strings, and capturing what an
// in-process call writes to standard output. Shared by the unit suites and
// the end-to-end suites.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace voredira::testing {

// Text as it can be read in a failure message: CR, LF and backslash as \r,
// \n and \\, every other byte below 32 or from 127 as \xhh.
std::string Escaped(std::string_view Text);

// Whole-string comparison; on a mismatch it names the first differing offset
// and its line, both sizes, and the escaped bytes around that offset.
::testing::AssertionResult SameBytes(std::string_view Actual, std::string_view Expected);

// Output is Before, then the fatal report for Number: "Runtime error N at
// $XXXXXXXX", at least one trace line and an empty line, each ended by CR LF,
// and nothing after it. Addresses are masked in Output only, so Before is
// matched byte for byte.
::testing::AssertionResult EndsWithFatalReport(std::string_view Output, std::string_view Before,
                                               int Number);

// The work directory Dir holds exactly the files of Expected (name relative
// to Dir, and bytes), as Tree (support/screen.h) lists them.
::testing::AssertionResult TreeIs(const std::string& Dir,
                                  const std::map<std::string, std::string>& Expected);

// Binds the standard streams to memory with nothing to read, runs Body and
// returns every byte it wrote to standard output.
std::string CaptureOutput(const std::function<void()>& Body);

}  // namespace voredira::testing
