// The text layer's streams: reading lines and integers, writing with field
// widths, files and their safe replacement, delivery of output, signals and
// the two ways the program ends.
#include "textio/text_stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "support/bytes.h"
#include "support/process.h"

namespace voredira {
namespace {

using namespace std::string_literals;
using voredira::testing::EndsWithFatalReport;
using voredira::testing::Escaped;
using voredira::testing::ReadFileBytes;
using voredira::testing::SameBytes;
using voredira::testing::WriteFileBytes;

// --- one direction per stream ---------------------------------------------

static_assert(std::is_invocable_v<decltype(&ReadLine), InputStream&, int>);
static_assert(!std::is_invocable_v<decltype(&ReadLine), OutputStream&, int>);
static_assert(!std::is_invocable_v<decltype(&ReadLongLine), OutputStream&>);
static_assert(!std::is_invocable_v<decltype(&ReadInteger), OutputStream&, std::int32_t&>);
static_assert(!std::is_invocable_v<decltype(&SkipRestOfLine), OutputStream&>);
static_assert(!std::is_invocable_v<decltype(&AtEndOfInput), OutputStream&>);
static_assert(!std::is_invocable_v<decltype(&OpenForReading), OutputStream&, std::string_view>);
static_assert(
    std::is_invocable_v<decltype(&WriteText), OutputStream&, std::string_view, std::int64_t>);
static_assert(
    !std::is_invocable_v<decltype(&WriteText), InputStream&, std::string_view, std::int64_t>);
static_assert(!std::is_invocable_v<decltype(&WriteChar), InputStream&, char, std::int64_t>);
static_assert(
    !std::is_invocable_v<decltype(&WriteInteger), InputStream&, std::int64_t, std::int64_t>);
static_assert(!std::is_invocable_v<decltype(&EndLine), InputStream&>);
static_assert(!std::is_invocable_v<decltype(&CreateForWriting), InputStream&, std::string_view>);
static_assert(!std::is_copy_constructible_v<InputStream>);
static_assert(!std::is_copy_assignable_v<InputStream>);
static_assert(!std::is_copy_constructible_v<OutputStream>);
static_assert(!std::is_copy_assignable_v<OutputStream>);

// --- helpers -------------------------------------------------------------

std::string Shortened(std::string_view Text) {
  if (Text.size() <= 60) return Escaped(Text);
  return Escaped(Text.substr(0, 60)) + "... (" + std::to_string(Text.size()) + " bytes)";
}

// Runs Body; the status of the ProgramEnd it throws, or nothing.
template <typename F>
std::optional<int> EndStatusOf(F&& Body) {
  try {
    Body();
  } catch (const ProgramEnd& E) {
    return E.Status;
  }
  return std::nullopt;
}

// Runs Body; the signal of the ProgramInterrupted it throws, or nothing.
template <typename F>
std::optional<int> InterruptOf(F&& Body) {
  try {
    Body();
  } catch (const ProgramInterrupted& E) {
    return E.Signal;
  }
  return std::nullopt;
}

std::string WithBackslashes(std::string Path) {
  std::replace(Path.begin(), Path.end(), '/', '\\');
  return Path;
}

// A line whose bytes depend on their offset, so that a lost or repeated
// stretch of it shows.
std::string PatternLine(std::size_t Length) {
  std::string Line(Length, ' ');
  for (std::size_t I = 0; I < Length; ++I) Line[I] = static_cast<char>('a' + I % 26);
  return Line;
}

// Runs Body in a child process; its result, or 253 to 255 when the child
// could not run it.
int InChildProcess(const std::function<int()>& Body) {
  std::fflush(nullptr);
  const pid_t Child = fork();
  if (Child < 0) return 253;
  if (Child == 0) _exit(Body());
  int WaitStatus = 0;
  if (waitpid(Child, &WaitStatus, 0) != Child || !WIFEXITED(WaitStatus)) return 255;
  return WEXITSTATUS(WaitStatus);
}

// Runs Body where access can be refused: as is for an ordinary user, in a
// child process that has dropped to an unprivileged user when run as root.
// The result is Body's, or 253 to 255 when the child could not run it.
int WithoutPrivileges(const std::function<int()>& Body) {
  if (geteuid() != 0) return Body();
  return InChildProcess([&] {
    if (setgid(65534) != 0 || setuid(65534) != 0) return 254;
    return Body();
  });
}

// Names in Directory that a safe replace writes before the rename.
std::vector<std::string> TemporariesIn(const std::string& Directory) {
  std::vector<std::string> Found;
  DIR* D = opendir(Directory.c_str());
  if (D == nullptr) return {"(cannot list " + Directory + ")"};
  while (const dirent* Entry = readdir(D)) {
    if (std::strncmp(Entry->d_name, ".voredira-", 10) == 0) Found.push_back(Entry->d_name);
  }
  closedir(D);
  return Found;
}

struct stat StatOf(const std::string& Path) {
  struct stat Info {};
  EXPECT_EQ(stat(Path.c_str(), &Info), 0) << Path << ": " << std::strerror(errno);
  return Info;
}

bool IsSymlink(const std::string& Path) {
  struct stat Info {};
  return lstat(Path.c_str(), &Info) == 0 && S_ISLNK(Info.st_mode);
}

mode_t PermissionsOf(const std::string& Path) { return StatOf(Path).st_mode & 07777; }

// Records the signal as the program's own handler does, for the scope.
class RecordedSignal {
 public:
  explicit RecordedSignal(int Signal) : Signal_(Signal) {
    struct sigaction Action {};
    Action.sa_handler = [](int Number) { PendingSignal = Number; };
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = 0;  // no SA_RESTART: a waiting call returns EINTR
    sigaction(Signal_, &Action, &Saved_);
  }
  ~RecordedSignal() { sigaction(Signal_, &Saved_, nullptr); }
  RecordedSignal(const RecordedSignal&) = delete;
  RecordedSignal& operator=(const RecordedSignal&) = delete;

 private:
  int Signal_;
  struct sigaction Saved_ {};
};

class TextStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/voredira-textio-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr) << std::strerror(errno);
    Dir = Template;
  }

  void TearDown() override {
    HoldInterrupts(false);
    PendingSignal = 0;
    static std::string Idle;
    BindStandardStreamsToMemory("", &Idle);
    for (int Fd : OwnFds) close(Fd);
    std::error_code Ignored;
    std::filesystem::remove_all(Dir, Ignored);
  }

  void Bind(std::string Input) {
    In = std::move(Input);
    Out.clear();
    BindStandardStreamsToMemory(In, &Out);
  }

  // Ends the program in the ordinary way, so that standard output is written
  // out, and returns all that reached it.
  std::string Flushed() {
    EXPECT_EQ(EndStatusOf([] { EndProgram(0); }), std::optional<int>(0));
    return Out;
  }

  std::string PathOf(const std::string& Name) const { return Dir + "/" + Name; }

  int Own(int Fd) {
    EXPECT_GE(Fd, 0) << std::strerror(errno);
    OwnFds.push_back(Fd);
    return Fd;
  }

  // Runs Read once on standard input bound to memory and once on a file
  // opened by OpenForReading, both holding Bytes.
  void ForEachSource(const std::string& Bytes,
                     const std::function<void(InputStream&, const std::string&)>& Read) {
    Bind(Bytes);
    Read(StdIn(), "standard input");

    const std::string Path = PathOf("source.txt");
    WriteFileBytes(Path, Bytes);
    InputStream File;
    ASSERT_EQ(OpenForReading(File, Path), 0);
    Read(File, "file");
    CloseFile(File);
  }

  std::string Dir;
  std::string In;
  std::string Out;
  std::vector<int> OwnFds;
};

// Each line with ReadLine(Bound) + SkipRestOfLine, until the end of input.
std::vector<std::string> ReadAllLines(InputStream& S, int Bound) {
  std::vector<std::string> Lines;
  for (int Guard = 0; Guard < 1000 && !AtEndOfInput(S); ++Guard) {
    Lines.push_back(Bound > 0 ? ReadLine(S, Bound) : ReadLongLine(S));
    SkipRestOfLine(S);
  }
  return Lines;
}

std::string Joined(const std::vector<std::string>& Lines) {
  std::string Result = "[";
  for (std::size_t I = 0; I < Lines.size(); ++I)
    Result += (I ? ", \"" : "\"") + Shortened(Lines[I]) + "\"";
  return Result + "]";
}

const char* NameOf(IntegerReply Reply) {
  switch (Reply) {
    case IntegerReply::Number:
      return "Number";
    case IntegerReply::EndOfInput:
      return "EndOfInput";
    case IntegerReply::NotANumber:
      return "NotANumber";
  }
  return "?";
}

// A ReadInteger result as one comparable value.
struct Reply {
  IntegerReply Kind;
  std::int32_t Value;
  bool operator==(const Reply&) const = default;
};

void PrintTo(const Reply& R, std::ostream* Os) { *Os << NameOf(R.Kind) << " " << R.Value; }

Reply ReadReply(InputStream& S) {
  std::int32_t Value = 12345;
  const IntegerReply Kind = ReadInteger(S, Value);
  return {Kind, Value};
}

// --- lines of input ------------------------------------------------------

struct LinesCase {
  std::string Input;
  std::vector<std::string> Lines;
};

TEST_F(TextStreamTest, LineEndsAndCode26CutInputIntoTheSameLines) {
  const LinesCase Cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\rb", {"a", "b"}},  // a CR followed by other text ends the line there
      {"one\r\ntwo\rthree\nfour", {"one", "two", "three", "four"}},
      {"last line without end", {"last line without end"}},
      {"", {}},
      {"\n", {""}},
      {"\r\n", {""}},
      {"\r", {""}},
      {"x\t y \x01z\x7F\xFF\n", {"x\t y \x01z\x7F\xFF"}},
      {"\0nul\0\n"s, {"\0nul\0"s}},
      {"123\x1a"
       "456\r\nTIP\r\n",
       {"123"}},
      {"\x1a"
       "abc\n",
       {}},
      {"a\r\x1a\nb", {"a"}},
      {"a\n\x1a", {"a"}},
      {"a\nb\x1a\x1a", {"a", "b"}},
  };
  for (const int Bound : {255, 0}) {
    for (const LinesCase& Case : Cases) {
      ForEachSource(Case.Input, [&](InputStream& S, const std::string& Source) {
        const std::vector<std::string> Lines = ReadAllLines(S, Bound);
        EXPECT_EQ(Lines, Case.Lines) << Source << (Bound ? ", ReadLine" : ", ReadLongLine")
                                     << ", input \"" << Escaped(Case.Input) << "\": got "
                                     << Joined(Lines) << ", expected " << Joined(Case.Lines);
      });
    }
  }
}

TEST_F(TextStreamTest, EveryLaterReadFindsEndOfInputAfterCode26) {
  ForEachSource(
      "ab\x1a"
      "cd\n12\nef\n",
      [&](InputStream& S, const std::string& Source) {
        SCOPED_TRACE(Source);
        EXPECT_EQ(ReadLine(S, 255), "ab");
        SkipRestOfLine(S);
        for (int Round = 0; Round < 3; ++Round) {
          EXPECT_TRUE(AtEndOfInput(S));
          EXPECT_EQ(ReadLine(S, 255), "");
          SkipRestOfLine(S);
          EXPECT_EQ(ReadLongLine(S), "");
          SkipRestOfLine(S);
          EXPECT_EQ(ReadReply(S), (Reply{IntegerReply::EndOfInput, 0}));
          SkipRestOfLine(S);
        }
      });
}

TEST_F(TextStreamTest, EndOfInputGivesEmptyTextAndZeroWithoutError) {
  for (const std::string& Input : {""s, "\x1a"s}) {
    ForEachSource(Input, [&](InputStream& S, const std::string& Source) {
      SCOPED_TRACE(Source + ", input \"" + Escaped(Input) + "\"");
      const std::optional<int> Status = EndStatusOf([&] {
        SkipRestOfLine(S);  // the wait for Enter returns at once
        EXPECT_TRUE(AtEndOfInput(S));
        EXPECT_EQ(ReadLine(S, 255), "");
        SkipRestOfLine(S);
        EXPECT_EQ(ReadLongLine(S), "");
        SkipRestOfLine(S);
        EXPECT_EQ(ReadReply(S), (Reply{IntegerReply::EndOfInput, 0}));
        SkipRestOfLine(S);
      });
      EXPECT_EQ(Status, std::nullopt) << "end of input ended the program";
    });
    EXPECT_EQ(Flushed(), "") << "end of input wrote something";
  }
}

struct BoundCase {
  std::string Input;
  int Bound;
  std::string First;
  std::string Next;  // the line read after SkipRestOfLine
};

TEST_F(TextStreamTest, ReadLineCutsAtItsBoundAndSkipRestOfLineDiscardsTheRest) {
  const BoundCase Cases[] = {
      {"-1xyz\nnext\n", 2, "-1", "next"},
      {" -1\nnext\n", 2, " -", "next"},  // replies are not trimmed
      {"-1\r\nnext\r\n", 2, "-1", "next"},
      {"abc\r\nnext", 3, "abc", "next"},  // bound met just before the CR LF
      {"abc\rnext", 255, "abc", "next"},
      {"abcdef\rnext", 4, "abcd", "next"},
      {"ab\r\n", 1, "a", ""},
      {"\nnext", 5, "", "next"},
      {"\r\n\r\nnext", 5, "", ""},
      {"abc\x1a"
       "next\n",
       2, "ab", ""},
      {std::string(300, 'q') + "\r\nnext", 255, std::string(255, 'q'), "next"},
      {PatternLine(100000) + "\nnext\n", 255, PatternLine(255), "next"},
  };
  for (const BoundCase& Case : Cases) {
    ForEachSource(Case.Input, [&](InputStream& S, const std::string& Source) {
      const std::string Where = Source + ", bound " + std::to_string(Case.Bound) + ", input \"" +
                                Shortened(Case.Input) + "\"";
      EXPECT_TRUE(SameBytes(ReadLine(S, Case.Bound), Case.First)) << Where << ", first read";
      SkipRestOfLine(S);
      EXPECT_TRUE(SameBytes(ReadLine(S, 255), Case.Next)) << Where << ", next read";
    });
  }
}

TEST_F(TextStreamTest, ReadLongLineTakesAMegabyteLineWhole) {
  const std::string Long = PatternLine(std::size_t{1} << 20);
  ForEachSource(Long + "\r\ntail\r\n", [&](InputStream& S, const std::string& Source) {
    EXPECT_TRUE(SameBytes(ReadLongLine(S), Long)) << Source << ", long line";
    SkipRestOfLine(S);
    EXPECT_TRUE(SameBytes(ReadLongLine(S), "tail")) << Source << ", line after it";
    SkipRestOfLine(S);
    EXPECT_TRUE(AtEndOfInput(S)) << Source;
  });
}

// A file is read in pieces; a line end, a CR LF pair or code 26 falling on the
// edge of a piece must read as anywhere else.
TEST_F(TextStreamTest, LineEndsOnEveryPieceEdgeOfAFileReadAlike) {
  const std::size_t Edges[] = {128,   255,   256,   511,   512,   1023,   1024,
                               2048,  4095,  4096,  4097,  8191,  8192,   16384,
                               32767, 32768, 65535, 65536, 65537, 131072, 262144};
  const std::string Path = PathOf("edges.txt");
  for (const std::size_t Edge : Edges) {
    // The CR is the last byte before the edge and the LF the first after it.
    const std::string Line = PatternLine(Edge - 1);
    struct {
      std::string Bytes;
      std::vector<std::string> Lines;
    } const Shapes[] = {
        {Line + "\r\nnext\rlast", {Line, "next", "last"}},
        {Line + "\rnext\r\n", {Line, "next"}},
        {Line + "\r\r\nnext", {Line, "", "next"}},
        {Line + "\r\x1a"
                "next\n",
         {Line}},
        {PatternLine(Edge) + "\x1a"
                             "next\n",
         {PatternLine(Edge)}},
    };
    for (const auto& Shape : Shapes) {
      WriteFileBytes(Path, Shape.Bytes);
      for (const int Bound : {0, 255}) {
        InputStream File;
        ASSERT_EQ(OpenForReading(File, Path), 0);
        std::vector<std::string> Expected = Shape.Lines;
        if (Bound) {
          for (std::string& L : Expected) L = L.substr(0, 255);
        }
        const std::vector<std::string> Lines = ReadAllLines(File, Bound);
        EXPECT_EQ(Lines, Expected)
            << "edge " << Edge << (Bound ? ", ReadLine" : ", ReadLongLine") << ", bytes \""
            << Shortened(Shape.Bytes) << "\": got " << Joined(Lines);
        CloseFile(File);
      }
    }
  }
}

// --- integers ------------------------------------------------------------

struct IntegerCase {
  std::string Input;
  std::int32_t Value;
};

TEST_F(TextStreamTest, ReadIntegerAcceptsTheWholeTokenSyntax) {
  const std::int32_t Min = std::numeric_limits<std::int32_t>::min();
  const std::int32_t Max = std::numeric_limits<std::int32_t>::max();
  const IntegerCase Cases[] = {
      {"42", 42},
      {" \t  42", 42},
      {"\n\n\r\n\t 5", 5},  // empty lines do not answer: the read goes on
      {"\x01\x02\x1f 9", 9},
      {"\0 8"s, 8},
      {"12 34", 12},
      {"12\t34", 12},
      {"7\x01rest", 7},
      {"+7", 7},
      {"-7", -7},
      {"-0", 0},
      {"0", 0},
      {"007", 7},
      {"$1F", 31},
      {"0x1f", 31},
      {"x1F", 31},
      {"X1f", 31},
      {"0X1F", 31},
      {"%101", 5},
      {"&17", 15},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"$80000000", Min},
      {"2147483647", Max},
      {"-2147483648", Min},
      {"12\x1a"
       "34",
       12},
      // A token is at most 255 characters: what follows stays on the line.
      {std::string(254, '0') + "78", 7},
  };
  for (const IntegerCase& Case : Cases) {
    ForEachSource(Case.Input + "\r\n99\r\n", [&](InputStream& S, const std::string& Source) {
      const std::string Where = Source + ", input \"" + Shortened(Case.Input) + "\"";
      const std::optional<int> Status = EndStatusOf([&] {
        EXPECT_EQ(ReadReply(S), (Reply{IntegerReply::Number, Case.Value})) << Where;
        SkipRestOfLine(S);
        if (Case.Input.find('\x1a') == std::string::npos) {
          EXPECT_EQ(ReadReply(S), (Reply{IntegerReply::Number, 99}))
              << Where << ": the rest of the line was not discarded";
        } else {
          EXPECT_EQ(ReadReply(S), (Reply{IntegerReply::EndOfInput, 0}))
              << Where << ": read past code 26";
        }
        SkipRestOfLine(S);
      });
      EXPECT_EQ(Status, std::nullopt) << Where << ": the program ended";
    });
  }
}

// A rejected token is the caller's to answer: the program goes on, the value
// is 0, and what follows the token stays on the line for SkipRestOfLine.
TEST_F(TextStreamTest, ReadIntegerRejectsAnyOtherTokenAndLeavesTheRestOfTheLine) {
  struct {
    std::string Token;
    std::string Rest;  // what ReadLine finds after the rejected read
  } const Cases[] = {
      {"2147483648", " tail"},
      {"-2147483649", " tail"},
      {"12abc", " tail"},
      {"1.5", " tail"},
      {"abc", " tail"},
      {"-", " tail"},
      {"$", " tail"},
      {"0x", " tail"},
      {"- 5", " 5 tail"},
      {"+", " tail"},
      {"%2", " tail"},
      {"&8", " tail"},
      {"$G", " tail"},
      {"--5", " tail"},
      {"$100000000", " tail"},
      {"1,000", " tail"},
      {"%", " tail"},
      {"x", " tail"},
      {"\x7F"
       "5",
       " tail"},
      {"5\x80", " tail"},
      // Only 255 characters are taken; the rest of a long token stays.
      {std::string(255, 'z') + "yy", "yy tail"},
      {std::string(300, '1'), std::string(45, '1') + " tail"},
  };
  for (const auto& Case : Cases) {
    ForEachSource(
        "\r\n" + Case.Token + " tail\r\n7\r\n", [&](InputStream& S, const std::string& Source) {
          const std::string Where = Source + ", token \"" + Shortened(Case.Token) + "\"";
          const std::optional<int> Status = EndStatusOf([&] {
            EXPECT_EQ(ReadReply(S), (Reply{IntegerReply::NotANumber, 0})) << Where;
            EXPECT_TRUE(SameBytes(ReadLine(S, 255), Case.Rest)) << Where;
            SkipRestOfLine(S);
            EXPECT_EQ(ReadReply(S), (Reply{IntegerReply::Number, 7})) << Where << ": the next line";
          });
          EXPECT_EQ(Status, std::nullopt) << Where << ": the program ended";
        });
    EXPECT_EQ(Flushed(), "") << "token \"" << Shortened(Case.Token) << "\" wrote something";
  }
}

TEST_F(TextStreamTest, RejectedTokenIsLeftForSkipRestOfLineNotSkippedByTheRead) {
  // If the read skipped its line itself, SkipRestOfLine would drop "7".
  Bind("12abc more\r\n7\r\n");
  WriteText(StdOut(), "Title");
  EndLine(StdOut());
  WriteText(StdOut(), "Position? ");
  EXPECT_EQ(ReadReply(StdIn()), (Reply{IntegerReply::NotANumber, 0}));
  EXPECT_TRUE(SameBytes(Out, "Title\r\nPosition? ")) << "prompt out, and no report";
  SkipRestOfLine(StdIn());
  EXPECT_EQ(ReadReply(StdIn()), (Reply{IntegerReply::Number, 7}));
}

TEST_F(TextStreamTest, ReadIntegerTellsEndOfInputFromAValue) {
  struct {
    std::string Input;
    Reply Expected;
  } const Cases[] = {
      {"", {IntegerReply::EndOfInput, 0}},
      {" \r\n\t\r\n", {IntegerReply::EndOfInput, 0}},
      {"\x1a"
       "5\n",
       {IntegerReply::EndOfInput, 0}},
      {"\n \x1a 5", {IntegerReply::EndOfInput, 0}},
      {"0\n", {IntegerReply::Number, 0}},
      {" -3\n", {IntegerReply::Number, -3}},
      {"\n\n7", {IntegerReply::Number, 7}},
      {"$FF", {IntegerReply::Number, 255}},
      {"\n q", {IntegerReply::NotANumber, 0}},
  };
  for (const auto& Case : Cases) {
    ForEachSource(Case.Input, [&](InputStream& S, const std::string& Source) {
      EXPECT_EQ(ReadReply(S), Case.Expected)
          << Source << ", input \"" << Escaped(Case.Input) << "\"";
    });
  }
}

// --- writing ---------------------------------------------------------------

TEST_F(TextStreamTest, FieldWidthsPadOnTheLeftAndNeverCut) {
  struct {
    std::function<void(OutputStream&)> Write;
    std::string Expected;
    const char* What;
  } const Cases[] = {
      {[](OutputStream& S) { WriteText(S, "abc"); }, "abc", "text, no width"},
      {[](OutputStream& S) { WriteText(S, "abc", 0); }, "abc", "text, width 0"},
      {[](OutputStream& S) { WriteText(S, "abc", 2); }, "abc", "text, width 2"},
      {[](OutputStream& S) { WriteText(S, "abc", 3); }, "abc", "text, width 3"},
      {[](OutputStream& S) { WriteText(S, "abc", 5); }, "  abc", "text, width 5"},
      {[](OutputStream& S) { WriteText(S, "abc", -4); }, "abc", "text, width -4"},
      {[](OutputStream& S) { WriteText(S, "", 3); }, "   ", "empty text, width 3"},
      {[](OutputStream& S) { WriteText(S, "", 0); }, "", "empty text, width 0"},
      {[](OutputStream& S) { WriteText(S, " a ", 4); }, "  a ", "text with blanks, width 4"},
      {[](OutputStream& S) { WriteText(S, "abc", 300); }, std::string(297, ' ') + "abc",
       "text, width 300"},
      {[](OutputStream& S) { WriteText(S, std::string(400, 'w'), 10); }, std::string(400, 'w'),
       "400 characters, width 10"},
      {[](OutputStream& S) { WriteChar(S, 'x'); }, "x", "char, no width"},
      {[](OutputStream& S) { WriteChar(S, 'x', 0); }, "x", "char, width 0"},
      {[](OutputStream& S) { WriteChar(S, 'x', 1); }, "x", "char, width 1"},
      {[](OutputStream& S) { WriteChar(S, 'x', 2); }, " x", "char, width 2"},
      {[](OutputStream& S) { WriteChar(S, 'x', 5); }, "    x", "char, width 5"},
      {[](OutputStream& S) { WriteChar(S, 'x', -2); }, "x", "char, width -2"},
      {[](OutputStream& S) { WriteChar(S, '\0', 2); }, " \0"s, "NUL, width 2"},
      {[](OutputStream& S) { WriteInteger(S, -5, 3); }, " -5", "-5, width 3"},
      {[](OutputStream& S) { WriteInteger(S, 1234, 3); }, "1234", "1234, width 3"},
      {[](OutputStream& S) { WriteInteger(S, 7, 0); }, "7", "7, width 0"},
      {[](OutputStream& S) { WriteInteger(S, 7); }, "7", "7, no width"},
      {[](OutputStream& S) { WriteInteger(S, 0); }, "0", "0"},
      {[](OutputStream& S) { WriteInteger(S, 0, 4); }, "   0", "0, width 4"},
      {[](OutputStream& S) { WriteInteger(S, -1, 2); }, "-1", "-1, width 2"},
      {[](OutputStream& S) { WriteInteger(S, 42, -3); }, "42", "42, width -3"},
      {[](OutputStream& S) { WriteInteger(S, 100, 4); }, " 100", "100, width 4"},
      {[](OutputStream& S) { WriteInteger(S, 2147483647, 11); }, " 2147483647", "int32 max"},
      {[](OutputStream& S) { WriteInteger(S, -2147483648LL); }, "-2147483648", "int32 min"},
      {[](OutputStream& S) { WriteInteger(S, 20000, 3); }, "20000", "20000, width 3"},
      {[](OutputStream& S) { EndLine(S); }, "\r\n", "EndLine"},
      {[](OutputStream& S) {
         WriteText(S, "A", 2);
         EndLine(S);
         EndLine(S);
         WriteInteger(S, 3, 2);
         WriteChar(S, '.', 2);
       },
       " A\r\n\r\n 3 .", "a sequence"},
  };
  const std::string Path = PathOf("widths.txt");
  for (const auto& Case : Cases) {
    Bind("");
    Case.Write(StdOut());
    EXPECT_TRUE(SameBytes(Flushed(), Case.Expected)) << "standard output, " << Case.What;

    OutputStream File;
    CreateForWriting(File, Path);
    Case.Write(File);
    CloseFile(File);
    EXPECT_TRUE(SameBytes(ReadFileBytes(Path), Case.Expected)) << "file, " << Case.What;
  }
}

TEST_F(TextStreamTest, RingBellWritesCode7ToStandardOutput) {
  Bind("");
  WriteText(StdOut(), "Digram? ");
  RingBell();
  RingBell();
  WriteText(StdOut(), "Digram? ");
  EXPECT_TRUE(SameBytes(Flushed(),
                        "Digram? \x07\x07"
                        "Digram? "))
      << "bell";
}

TEST_F(TextStreamTest, FormatDecimalWritesTheDigitsWriteIntegerShows) {
  const std::int64_t Min = std::numeric_limits<std::int64_t>::min();
  const std::int64_t Max = std::numeric_limits<std::int64_t>::max();
  struct {
    std::int64_t Value;
    std::string Digits;
  } const Cases[] = {
      {0, "0"},
      {7, "7"},
      {-1, "-1"},
      {10, "10"},
      {-2147483648LL, "-2147483648"},
      {4294967295LL, "4294967295"},
      {Max, "9223372036854775807"},
      {Min, "-9223372036854775808"},  // 20 characters, the room it is given
  };
  for (const auto& Case : Cases) {
    char Room[20 + 4];
    std::memset(Room, '#', sizeof Room);
    const std::size_t N = FormatDecimal(Room, Case.Value);
    EXPECT_EQ(std::string(Room, N), Case.Digits) << Case.Value;
    EXPECT_EQ(std::string(Room + 20, 4), "####") << Case.Value << ": wrote past its room";
    Bind("");
    WriteInteger(StdOut(), Case.Value);
    EXPECT_EQ(Flushed(), Case.Digits) << "WriteInteger " << Case.Value;
  }
}

TEST_F(TextStreamTest, PromptReachesMemoryOutputBeforeTheReadReturns) {
  Bind("reply\r\n12\r\n");
  WriteText(StdOut(), "Name? ");
  EXPECT_EQ(ReadLine(StdIn(), 255), "reply");
  EXPECT_TRUE(SameBytes(Out, "Name? ")) << "after the first read";
  SkipRestOfLine(StdIn());
  WriteText(StdOut(), "Number? ");
  EXPECT_EQ(ReadReply(StdIn()), (Reply{IntegerReply::Number, 12}));
  EXPECT_TRUE(SameBytes(Out, "Name? Number? ")) << "after the second read";
  SkipRestOfLine(StdIn());
  WriteText(StdOut(), "Press Enter");
  SkipRestOfLine(StdIn());
  EXPECT_TRUE(SameBytes(Out, "Name? Number? Press Enter")) << "after the wait for Enter";
  WriteText(StdOut(), "bye");
  EndLine(StdOut());
  EXPECT_TRUE(SameBytes(Flushed(), "Name? Number? Press Enterbye\r\n")) << "at the end";
}

TEST_F(TextStreamTest, PromptReachesAFileOrPipeBeforeTheRead) {
  int InPipe[2];
  ASSERT_EQ(pipe(InPipe), 0);
  const int ReadEnd = Own(InPipe[0]);
  const int WriteEnd = InPipe[1];
  ASSERT_EQ(write(WriteEnd, "x\r\n", 3), 3);
  close(WriteEnd);
  const std::string OutPath = PathOf("stdout.txt");
  const int OutFd = Own(open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  BindStandardStreams(ReadEnd, OutFd);

  WriteText(StdOut(), "Name? ");
  EXPECT_EQ(ReadLine(StdIn(), 255), "x");
  EXPECT_TRUE(SameBytes(ReadFileBytes(OutPath), "Name? ")) << "file after the read";
  SkipRestOfLine(StdIn());
  WriteText(StdOut(), "end");
  EndLine(StdOut());
  EXPECT_EQ(EndStatusOf([] { EndProgram(0); }), std::optional<int>(0));
  EXPECT_TRUE(SameBytes(ReadFileBytes(OutPath), "Name? end\r\n")) << "file at the end";
}

TEST_F(TextStreamTest, ConsoleShowsEveryWriteAtOnce) {
  const int Master = posix_openpt(O_RDWR | O_NOCTTY);
  if (Master < 0) GTEST_SKIP() << "no pseudo terminal: " << std::strerror(errno);
  Own(Master);
  ASSERT_EQ(grantpt(Master), 0);
  ASSERT_EQ(unlockpt(Master), 0);
  const char* SlaveName = ptsname(Master);
  ASSERT_NE(SlaveName, nullptr);
  const int Slave = Own(open(SlaveName, O_RDWR | O_NOCTTY));
  termios Mode{};
  ASSERT_EQ(tcgetattr(Slave, &Mode), 0);
  cfmakeraw(&Mode);  // no line-end translation by the terminal
  ASSERT_EQ(tcsetattr(Slave, TCSANOW, &Mode), 0);
  int InPipe[2];
  ASSERT_EQ(pipe(InPipe), 0);
  Own(InPipe[0]);
  Own(InPipe[1]);
  BindStandardStreams(InPipe[0], Slave);

  const auto Shown = [&](std::size_t Want) {
    std::string Got;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (Got.size() < Want && std::chrono::steady_clock::now() < Deadline) {
      pollfd P{Master, POLLIN, 0};
      if (poll(&P, 1, 50) > 0) {
        char Buf[256];
        const ssize_t N = read(Master, Buf, sizeof Buf);
        if (N > 0) Got.append(Buf, static_cast<std::size_t>(N));
      }
    }
    return Got;
  };
  WriteText(StdOut(), "Digram? ", 9);
  EXPECT_TRUE(SameBytes(Shown(9), " Digram? ")) << "WriteText";
  RingBell();
  EXPECT_TRUE(SameBytes(Shown(1), "\x07")) << "RingBell";
  WriteInteger(StdOut(), -12, 4);
  EXPECT_TRUE(SameBytes(Shown(4), " -12")) << "WriteInteger";
  WriteChar(StdOut(), 'q', 2);
  EXPECT_TRUE(SameBytes(Shown(2), " q")) << "WriteChar";
  EndLine(StdOut());
  EXPECT_TRUE(SameBytes(Shown(2), "\r\n")) << "EndLine";
}

// On a console the LF after a CR may come much later, or never: the line
// ended by CR is handed over at once, and a late LF still belongs to it.
TEST_F(TextStreamTest, LineEndedByCrDoesNotWaitForTheNextByte) {
  int InPipe[2];
  ASSERT_EQ(pipe(InPipe), 0);
  const int ReadEnd = Own(InPipe[0]);
  int WriteEnd = InPipe[1];
  ASSERT_EQ(write(WriteEnd, "abc\r", 4), 4);
  const int OutFd = Own(open(PathOf("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  BindStandardStreams(ReadEnd, OutFd);

  std::atomic<bool> Done{false};
  std::string Line;
  std::thread Reader([&] {
    try {
      Line = ReadLine(StdIn(), 255);
      SkipRestOfLine(StdIn());
    } catch (const ProgramEnd&) {
    }
    Done = true;
  });
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!Done && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool Waited = !Done;
  ASSERT_EQ(write(WriteEnd, "\ndef\r\n", 6), 6);
  close(WriteEnd);
  Reader.join();

  EXPECT_FALSE(Waited) << "the read after \"abc\\r\" waited for another byte";
  EXPECT_EQ(Line, "abc");
  EXPECT_EQ(ReadLine(StdIn(), 255), "def") << "the LF after the CR was taken as an empty line";
}

// --- files -------------------------------------------------------------------

TEST_F(TextStreamTest, OpenForReadingReportsWhyItFailed) {
  std::filesystem::create_directories(PathOf("sub"));
  WriteFileBytes(PathOf("sub/there.txt"), "x\n");
  struct {
    std::string Name;
    std::uint16_t Number;
  } const Cases[] = {
      {PathOf("missing.txt"), kErrFileNotFound},
      {PathOf("sub/missing.txt"), kErrFileNotFound},
      {PathOf("nodir/there.txt"), kErrPathNotFound},
      {PathOf("nodir/deeper/there.txt"), kErrPathNotFound},
      {WithBackslashes(PathOf("sub\\missing.txt")), kErrFileNotFound},
      {WithBackslashes(PathOf("nodir\\there.txt")), kErrPathNotFound},
      {PathOf("sub/there.txt "), kErrFileNotFound},  // blanks are part of the name
      {PathOf(" sub/there.txt"), kErrPathNotFound},
  };
  for (const auto& Case : Cases) {
    Bind("");
    InputStream S;
    EXPECT_EQ(OpenForReading(S, Case.Name), Case.Number) << "\"" << Case.Name << "\"";
    EXPECT_FALSE(S.Open) << "\"" << Case.Name << "\"";
    // Nothing is left pending: the stream opens next time, nothing is written.
    ASSERT_EQ(OpenForReading(S, PathOf("sub/there.txt")), 0);
    EXPECT_EQ(ReadLongLine(S), "x");
    CloseFile(S);
    EXPECT_EQ(Flushed(), "") << "\"" << Case.Name << "\"";
  }
}

TEST_F(TextStreamTest, OpenForReadingADirectoryFails) {
  std::filesystem::create_directories(PathOf("folder"));
  for (const std::string& Name : {PathOf("folder"), PathOf("folder/"), Dir}) {
    InputStream S;
    EXPECT_NE(OpenForReading(S, Name), 0) << "\"" << Name << "\"";
    EXPECT_FALSE(S.Open) << "\"" << Name << "\"";
    DiscardStream(S);
  }
}

TEST_F(TextStreamTest, OpenForReadingRefusedAccessGives5) {
  const std::string Path = PathOf("locked.txt");
  WriteFileBytes(Path, "secret\n");
  ASSERT_EQ(chmod(Path.c_str(), 0), 0);
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  EXPECT_EQ(WithoutPrivileges([&] {
              InputStream S;
              const std::uint16_t Number = OpenForReading(S, Path);
              return S.Open ? 250 : Number;
            }),
            kErrAccessDenied);
}

TEST_F(TextStreamTest, BackslashSeparatesDirectoriesLikeSlash) {
  std::filesystem::create_directories(PathOf("a b/c"));
  WriteFileBytes(PathOf("a b/c/puz zle.txt"), "1234\r\nTIP\r\n");
  const std::string Slash = PathOf("a b/c/puz zle.txt");
  for (const std::string& Name :
       {Slash, WithBackslashes(Slash), Dir + "\\a b/c\\puz zle.txt", Dir + "/a b\\c/puz zle.txt"}) {
    InputStream S;
    ASSERT_EQ(OpenForReading(S, Name), 0) << "\"" << Name << "\"";
    EXPECT_TRUE(S.Open);
    EXPECT_EQ(ReadLongLine(S), "1234") << "\"" << Name << "\"";
    SkipRestOfLine(S);
    EXPECT_EQ(ReadLine(S, 255), "TIP") << "\"" << Name << "\"";
    CloseFile(S);
  }
  const std::string Created = WithBackslashes(PathOf("a b/c/out.txt"));
  OutputStream W;
  CreateForWriting(W, Created);
  WriteText(W, "via backslashes");
  CloseFile(W);
  EXPECT_EQ(ReadFileBytes(PathOf("a b/c/out.txt")), "via backslashes");
}

TEST_F(TextStreamTest, EmptyNameReadsStandardInput) {
  Bind("1234\r\nTIP\r\nafter\r\n");
  InputStream S;
  ASSERT_EQ(OpenForReading(S, ""), 0);
  EXPECT_EQ(ReadLongLine(S), "1234");
  SkipRestOfLine(S);
  EXPECT_EQ(ReadLine(S, 255), "TIP");
  SkipRestOfLine(S);
  CloseFile(S);  // leaves standard input open
  EXPECT_EQ(ReadLine(StdIn(), 255), "after");
}

TEST_F(TextStreamTest, EmptyNameWritesStandardOutput) {
  Bind("");
  WriteText(StdOut(), "before ");
  OutputStream S;
  CreateForWriting(S, "");
  WriteText(S, "through the stream");
  EndLine(S);
  CloseFile(S);  // leaves standard output open
  WriteText(StdOut(), "after");
  EXPECT_TRUE(SameBytes(Flushed(), "before through the stream\r\nafter")) << "standard output";
}

TEST_F(TextStreamTest, CloseFileWritesOutEverything) {
  const std::string Path = PathOf("big.txt");
  std::string Expected;
  OutputStream S;
  CreateForWriting(S, Path);
  for (int I = -1000; I < 60000; ++I) {
    WriteInteger(S, I, 6);
    WriteChar(S, static_cast<char>('a' + (I + 1000) % 26), 2);
    WriteText(S, "|", 0);
    EndLine(S);
    char Buf[32];
    std::snprintf(Buf, sizeof Buf, "%6d %c|\r\n", I, 'a' + (I + 1000) % 26);
    Expected += Buf;
  }
  const std::string Long = PatternLine(3 << 20);
  WriteText(S, Long);
  Expected += Long;
  CloseFile(S);
  const std::string Got = ReadFileBytes(Path);
  EXPECT_TRUE(SameBytes(Got, Expected)) << "file after CloseFile";
}

TEST_F(TextStreamTest, CreateForWritingInAMissingDirectoryEndsWith3) {
  for (const std::string& Name :
       {PathOf("nodir/puzzlesol.txt"), WithBackslashes(PathOf("nodir/deeper/puzzlesol.txt"))}) {
    Bind("");
    WriteText(StdOut(), "Saving");
    EndLine(StdOut());
    OutputStream S;
    const std::optional<int> Status = EndStatusOf([&] { CreateForWriting(S, Name); });
    EXPECT_EQ(Status, std::optional<int>(3)) << "\"" << Name << "\"";
    EXPECT_TRUE(EndsWithFatalReport(Out, "Saving\r\n", 3)) << Name;
    DiscardStream(S);
  }
}

TEST_F(TextStreamTest, CreateForWritingOverADirectoryEndsWithAnError) {
  std::filesystem::create_directories(PathOf("folder"));
  Bind("");
  OutputStream S;
  const std::optional<int> Status = EndStatusOf([&] { CreateForWriting(S, PathOf("folder")); });
  ASSERT_TRUE(Status.has_value()) << "a directory was opened for writing";
  EXPECT_NE(*Status, 0);
  DiscardStream(S);
}

// A directory that may not be written, and a file that may not be written
// in a directory that may: the replace would bypass the file's own rights.
TEST_F(TextStreamTest, CreateForWritingRefusedAccessEndsWith5) {
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  const std::string Locked = PathOf("locked");
  std::filesystem::create_directories(Locked);
  ASSERT_EQ(chmod(Locked.c_str(), 0555), 0);
  const std::string Shared = PathOf("shared");
  std::filesystem::create_directories(Shared);
  ASSERT_EQ(chmod(Shared.c_str(), 0777), 0);
  const std::string Existing = Shared + "/readonly.txt";
  WriteFileBytes(Existing, "keep\r\n");
  ASSERT_EQ(chmod(Existing.c_str(), 0444), 0);
  for (const std::string& Name : {Locked + "/sol.txt", Existing}) {
    EXPECT_EQ(WithoutPrivileges([&] {
                Bind("");
                OutputStream S;
                const std::optional<int> Status = EndStatusOf([&] { CreateForWriting(S, Name); });
                // A wrong report shows as a status no table number has.
                if (!EndsWithFatalReport(Out, "", 5)) return 251;
                return Status.value_or(252);
              }),
              kErrAccessDenied)
        << Name;
    EXPECT_EQ(TemporariesIn(Locked), std::vector<std::string>{}) << Name;
    EXPECT_EQ(TemporariesIn(Shared), std::vector<std::string>{}) << Name;
  }
  EXPECT_EQ(ReadFileBytes(Existing), "keep\r\n");
  EXPECT_EQ(PermissionsOf(Existing), 0444u);
  EXPECT_FALSE(voredira::testing::FileExists(Locked + "/sol.txt"));
  chmod(Locked.c_str(), 0755);
}

TEST_F(TextStreamTest, WritingAFullDiskEndsWith101AtCloseFileOrBefore) {
  struct {
    std::size_t Bytes;
  } const Sizes[] = {{5}, {1 << 20}};
  for (const auto& Size : Sizes) {
    Bind("");
    WriteText(StdOut(), "Solution in /dev/full");
    EndLine(StdOut());
    OutputStream S;
    const std::optional<int> Status = EndStatusOf([&] {
      CreateForWriting(S, "/dev/full");
      WriteText(S, PatternLine(Size.Bytes));
      EndLine(S);
      CloseFile(S);
    });
    EXPECT_EQ(Status, std::optional<int>(101)) << Size.Bytes << " bytes";
    EXPECT_TRUE(EndsWithFatalReport(Out, "Solution in /dev/full\r\n", 101))
        << Size.Bytes << " bytes";
    DiscardStream(S);
  }
}

// --- a closed stream is bound to nothing -----------------------------------

TEST_F(TextStreamTest, EmptyNameBindsTheStandardStreamsUntilCloseFile) {
  Bind("");
  OutputStream W;
  CreateForWriting(W, "");
  EXPECT_TRUE(W.Open);
  EXPECT_EQ(W.Standard, &StdOut());
  CloseFile(W);
  EXPECT_FALSE(W.Open);
  EXPECT_EQ(W.Standard, nullptr);

  InputStream R;
  ASSERT_EQ(OpenForReading(R, ""), 0);
  EXPECT_TRUE(R.Open);
  EXPECT_EQ(R.Standard, &StdIn());
  CloseFile(R);
  EXPECT_FALSE(R.Open);
  EXPECT_EQ(R.Standard, nullptr);
}

TEST_F(TextStreamTest, WritingAClosedStreamEndsWith101AndReachesNothing) {
  Bind("reply\n");
  OutputStream S;
  CreateForWriting(S, "");
  CloseFile(S);
  ASSERT_EQ(S.Standard, nullptr);
  EXPECT_EQ(EndStatusOf([&] { WriteText(S, "INJECTED"); }), std::optional<int>(101));
  EXPECT_TRUE(EndsWithFatalReport(Out, "", 101));
  EXPECT_EQ(ReadLine(StdIn(), 255), "reply");
  EXPECT_EQ(Out.find("INJECTED"), std::string::npos) << Escaped(Out);
}

TEST_F(TextStreamTest, ReadingAClosedStreamTakesNothingFromStandardInput) {
  Bind("reply\n");
  InputStream S;
  ASSERT_EQ(OpenForReading(S, ""), 0);
  CloseFile(S);
  std::string Got;
  EndStatusOf([&] { Got = ReadLine(S, 255); });
  EXPECT_EQ(Got, "");
  EXPECT_EQ(ReadLine(StdIn(), 255), "reply");
}

// --- descriptors that say EAGAIN ---------------------------------------------

// A non-blocking pipe that fills up: the layer waits for room and loses
// nothing, both for one large write and for the buffer written out piecewise.
TEST_F(TextStreamTest, WriteToAFullNonBlockingPipeWaitsAndDeliversEveryByte) {
  int P[2];
  ASSERT_EQ(pipe(P), 0);
  const int ReadEnd = Own(P[0]);
  int WriteEnd = P[1];
  ASSERT_GE(fcntl(WriteEnd, F_SETPIPE_SZ, 4096), 4096) << std::strerror(errno);
  ASSERT_EQ(fcntl(WriteEnd, F_SETFL, fcntl(WriteEnd, F_GETFL) | O_NONBLOCK), 0);
  BindStandardStreams(Own(open("/dev/null", O_RDONLY)), WriteEnd);

  std::string Received;
  std::thread Drainer([&] {
    // Late and in small pieces, so that the writer meets a full pipe.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    char Piece[1000];
    for (int Count = 0;; ++Count) {
      const ssize_t N = read(ReadEnd, Piece, sizeof Piece);
      if (N > 0) {
        Received.append(Piece, static_cast<std::size_t>(N));
      } else if (N == 0 || errno != EINTR) {
        return;
      }
      if (Count % 64 == 0) std::this_thread::yield();
    }
  });

  std::string Expected = PatternLine(std::size_t{1} << 20);
  const std::optional<int> Status = EndStatusOf([&] {
    WriteText(StdOut(), Expected);
    for (int I = 0; I < 30000; ++I) {
      WriteInteger(StdOut(), I, 7);
      EndLine(StdOut());
      char Line[16];
      std::snprintf(Line, sizeof Line, "%7d\r\n", I);
      Expected += Line;
    }
    EndProgram(0);
  });
  static std::string Idle;
  BindStandardStreamsToMemory("", &Idle);
  close(WriteEnd);
  Drainer.join();
  EXPECT_EQ(Status, std::optional<int>(0));
  EXPECT_TRUE(SameBytes(Received, Expected)) << "through the non-blocking pipe";
}

TEST_F(TextStreamTest, ReadFromAnEmptyNonBlockingPipeWaitsForTheLines) {
  int P[2];
  ASSERT_EQ(pipe(P), 0);
  const int ReadEnd = Own(P[0]);
  const int WriteEnd = P[1];
  ASSERT_EQ(fcntl(ReadEnd, F_SETFL, fcntl(ReadEnd, F_GETFL) | O_NONBLOCK), 0);
  BindStandardStreams(ReadEnd, Own(open(PathOf("stdout.txt").c_str(), O_WRONLY | O_CREAT, 0644)));

  std::thread Writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(write(WriteEnd, "first\r\nsecond\r", 14), 14);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(write(WriteEnd, "\n42 x\r\nthird", 12), 12);
    close(WriteEnd);
  });
  std::vector<std::string> Lines;
  Reply Number{};
  bool AtEnd = false;
  const std::optional<int> Status = EndStatusOf([&] {
    Lines.push_back(ReadLine(StdIn(), 255));
    SkipRestOfLine(StdIn());
    Lines.push_back(ReadLongLine(StdIn()));
    SkipRestOfLine(StdIn());
    Number = ReadReply(StdIn());
    SkipRestOfLine(StdIn());
    Lines.push_back(ReadLine(StdIn(), 255));
    SkipRestOfLine(StdIn());
    AtEnd = AtEndOfInput(StdIn());
  });
  Writer.join();
  EXPECT_EQ(Status, std::nullopt) << "EAGAIN ended the program";
  EXPECT_EQ(Lines, (std::vector<std::string>{"first", "second", "third"})) << Joined(Lines);
  EXPECT_EQ(Number, (Reply{IntegerReply::Number, 42}));
  EXPECT_TRUE(AtEnd);
}

// --- safe replacement of a file ---------------------------------------------

TEST_F(TextStreamTest, ReplacingAFileKeepsTheOldOneUntilCloseFileAndItsMode) {
  const std::string Path = PathOf("puzzlesol.txt");
  const std::string Old = std::string(5000, 'o') + "\r\nold\r\n";
  WriteFileBytes(Path, Old);
  ASSERT_EQ(chmod(Path.c_str(), 0640), 0);
  OutputStream S;
  CreateForWriting(S, Path);
  EXPECT_TRUE(S.Open);
  WriteText(S, "new");
  EndLine(S);
  EXPECT_TRUE(SameBytes(ReadFileBytes(Path), Old)) << "old file while the new one is written";
  EXPECT_EQ(TemporariesIn(Dir).size(), 1u) << "the new file is written beside the old one";
  CloseFile(S);
  EXPECT_FALSE(S.Open);
  EXPECT_TRUE(SameBytes(ReadFileBytes(Path), "new\r\n")) << "replaced file";
  EXPECT_EQ(PermissionsOf(Path), 0640u);
  EXPECT_TRUE(S_ISREG(StatOf(Path).st_mode));
  EXPECT_EQ(TemporariesIn(Dir), std::vector<std::string>{}) << "temporary left";
}

TEST_F(TextStreamTest, NewFileGetsTheModeTheUmaskAllows) {
  for (const mode_t Mask : {mode_t{022}, mode_t{027}, mode_t{077}, mode_t{0}}) {
    const mode_t Saved = umask(Mask);
    const std::string Path = PathOf("new" + std::to_string(Mask) + ".txt");
    OutputStream S;
    CreateForWriting(S, Path);
    WriteText(S, "fresh");
    CloseFile(S);
    umask(Saved);
    EXPECT_EQ(ReadFileBytes(Path), "fresh") << "umask " << Mask;
    EXPECT_EQ(PermissionsOf(Path), 0666u & ~Mask) << "umask 0" << std::oct << Mask;
  }
  EXPECT_EQ(TemporariesIn(Dir), std::vector<std::string>{});
}

TEST_F(TextStreamTest, ASymbolicLinkStaysAndItsTargetIsReplaced) {
  const mode_t Mask = umask(0);
  umask(Mask);
  std::filesystem::create_directories(PathOf("sub"));
  struct {
    std::string Link;
    std::string Points;  // what the link holds
    std::string Real;    // the file written
    bool Exists;         // the target exists before
  } const Cases[] = {
      {"link.txt", "real.txt", "real.txt", true},
      {"deep.txt", "sub/real.txt", "sub/real.txt", true},
      {"abs.txt", PathOf("absolute.txt"), "absolute.txt", true},
      {"chain.txt", "link.txt", "real.txt", true},  // a link to the first link
      {"dangling.txt", "sub/missing.txt", "sub/missing.txt", false},
  };
  for (const auto& Case : Cases) {
    const std::string Real = PathOf(Case.Real);
    if (Case.Exists) {
      WriteFileBytes(Real, "old " + Case.Link);
      ASSERT_EQ(chmod(Real.c_str(), 0604), 0);
    }
    const std::string Link = PathOf(Case.Link);
    ASSERT_EQ(symlink(Case.Points.c_str(), Link.c_str()), 0) << std::strerror(errno);
    OutputStream S;
    CreateForWriting(S, Link);
    WriteText(S, "new " + Case.Link);
    CloseFile(S);
    EXPECT_EQ(ReadFileBytes(Real), "new " + Case.Link) << Case.Link;
    EXPECT_TRUE(IsSymlink(Link)) << Case.Link << " is no longer a link";
    EXPECT_EQ(std::filesystem::read_symlink(Link).string(), Case.Points) << Case.Link;
    EXPECT_FALSE(IsSymlink(Real)) << Case.Link;
    EXPECT_EQ(PermissionsOf(Real), Case.Exists ? 0604u : 0666u & ~Mask) << Case.Link;
  }
  EXPECT_EQ(TemporariesIn(Dir), std::vector<std::string>{});
  EXPECT_EQ(TemporariesIn(PathOf("sub")), std::vector<std::string>{});
}

TEST_F(TextStreamTest, DevicesAndFifosAreWrittenInPlace) {
  const std::string ToNull = PathOf("null-link");
  ASSERT_EQ(symlink("/dev/null", ToNull.c_str()), 0);
  for (const std::string& Name : {"/dev/null"s, ToNull}) {
    OutputStream S;
    CreateForWriting(S, Name);
    WriteText(S, PatternLine(200000));
    CloseFile(S);
    EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode)) << Name;
  }
  EXPECT_TRUE(IsSymlink(ToNull));
  EXPECT_EQ(TemporariesIn("/dev"), std::vector<std::string>{});

  const std::string Fifo = PathOf("fifo");
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0) << std::strerror(errno);
  // A reader is there before the writer, so opening for writing never waits.
  const int Reader = Own(open(Fifo.c_str(), O_RDONLY | O_NONBLOCK));
  OutputStream S;
  CreateForWriting(S, Fifo);
  WriteText(S, "through the fifo");
  EndLine(S);
  CloseFile(S);
  char Got[64];
  const ssize_t N = read(Reader, Got, sizeof Got);
  EXPECT_EQ(std::string(Got, N > 0 ? static_cast<std::size_t>(N) : 0), "through the fifo\r\n");
  struct stat Info {};
  ASSERT_EQ(lstat(Fifo.c_str(), &Info), 0);
  EXPECT_TRUE(S_ISFIFO(Info.st_mode)) << "the FIFO was replaced";
  EXPECT_EQ(TemporariesIn(Dir), std::vector<std::string>{});
}

// A write refused half way (the file size limit) leaves the old file whole.
TEST_F(TextStreamTest, FailedWriteEndsWith101AndLeavesTheOldFile) {
  const std::string Path = PathOf("puzzlesol.txt");
  const std::string Old = PatternLine(3000) + "\r\nold solution\r\n";
  WriteFileBytes(Path, Old);
  ASSERT_EQ(chmod(Path.c_str(), 0640), 0);
  struct {
    std::size_t Bytes;
    const char* When;
  } const Cases[] = {
      {5000, "at CloseFile"},     // held in the buffer until then
      {1 << 20, "at the write"},  // goes out directly
  };
  for (const auto& Case : Cases) {
    const int Result = InChildProcess([&] {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit Limit{1000, 1000};
      if (setrlimit(RLIMIT_FSIZE, &Limit) != 0) return 249;
      Bind("");
      std::optional<int> Status;
      {
        OutputStream S;
        Status = EndStatusOf([&] {
          CreateForWriting(S, Path);
          WriteText(S, PatternLine(Case.Bytes));
          CloseFile(S);
        });
      }
      if (!Status.has_value()) return 250;
      if (!EndsWithFatalReport(Out, "", 101)) return 251;
      return *Status;
    });
    EXPECT_EQ(Result, 101) << Case.When;
    EXPECT_TRUE(SameBytes(ReadFileBytes(Path), Old)) << Case.When;
    EXPECT_EQ(PermissionsOf(Path), 0640u) << Case.When;
    EXPECT_EQ(TemporariesIn(Dir), std::vector<std::string>{}) << Case.When;
  }
}

TEST_F(TextStreamTest, DiscardStreamRemovesTheTemporaryAndKeepsTheOldFile) {
  const std::string Path = PathOf("puzzlesol.txt");
  WriteFileBytes(Path, "old\r\n");
  for (const bool Explicit : {true, false}) {
    const char* How = Explicit ? "DiscardStream" : "end of scope";
    {
      OutputStream S;
      CreateForWriting(S, Path);
      WriteText(S, PatternLine(100000));  // partly out in the temporary already
      EXPECT_EQ(TemporariesIn(Dir).size(), 1u) << How;
      if (Explicit) {
        DiscardStream(S);
        EXPECT_FALSE(S.Open);
        EXPECT_EQ(TemporariesIn(Dir), std::vector<std::string>{}) << How;
      }
    }
    EXPECT_EQ(ReadFileBytes(Path), "old\r\n") << How;
    EXPECT_EQ(TemporariesIn(Dir), std::vector<std::string>{}) << How;
  }
}

// --- IsSameFile ----------------------------------------------------------------

TEST_F(TextStreamTest, IsSameFileComparesTheFileNotTheName) {
  const std::string Read = PathOf("read.txt");
  WriteFileBytes(Read, "1234\r\n");
  WriteFileBytes(PathOf("other.txt"), "1234\r\n");  // same bytes, other file
  std::filesystem::create_directories(PathOf("sub"));
  ASSERT_EQ(link(Read.c_str(), PathOf("hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("read.txt", PathOf("soft.txt").c_str()), 0);
  struct {
    std::string Name;
    bool Same;
  } const Cases[] = {
      {Read, true},
      {PathOf("hard.txt"), true},
      {PathOf("soft.txt"), true},
      {PathOf("sub/../read.txt"), true},
      {WithBackslashes(Read), true},
      {PathOf("other.txt"), false},
      {PathOf("missing.txt"), false},
      {PathOf("sub"), false},
      {"", false},
      {Read + "\0x"s, false},
  };
  InputStream S;
  ASSERT_EQ(OpenForReading(S, Read), 0);
  for (const auto& Case : Cases) {
    EXPECT_EQ(IsSameFile(S, Case.Name), Case.Same) << "\"" << Escaped(Case.Name) << "\"";
  }
  EXPECT_EQ(ReadLongLine(S), "1234") << "IsSameFile moved the stream";

  Bind("");
  InputStream Standard;
  ASSERT_EQ(OpenForReading(Standard, ""), 0);
  for (const std::string& Name : {Read, "/dev/stdin"s, ""s}) {
    EXPECT_FALSE(IsSameFile(Standard, Name)) << "standard input, \"" << Name << "\"";
  }
  CloseFile(S);
  EXPECT_FALSE(IsSameFile(S, Read)) << "closed stream";
}

// --- signals ------------------------------------------------------------------

TEST_F(TextStreamTest, PendingSignalInterruptsEveryRead) {
  const std::function<void(InputStream&)> Reads[] = {
      [](InputStream& S) { ReadLine(S, 255); }, [](InputStream& S) { ReadLongLine(S); },
      [](InputStream& S) { ReadReply(S); },     [](InputStream& S) { SkipRestOfLine(S); },
      [](InputStream& S) { AtEndOfInput(S); },
  };
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (std::size_t Read = 0; Read < std::size(Reads); ++Read) {
      ForEachSource("line\r\n", [&](InputStream& S, const std::string& Source) {
        const std::string Where =
            Source + ", read " + std::to_string(Read) + ", signal " + std::to_string(Signal);
        PendingSignal = Signal;
        EXPECT_EQ(InterruptOf([&] { Reads[Read](S); }), std::optional<int>(Signal)) << Where;
        PendingSignal = 0;
        EXPECT_EQ(ReadLine(S, 255), "line") << Where << ": the interrupted read took input";
      });
    }
  }
}

TEST_F(TextStreamTest, PendingSignalStillShowsThePromptBeforeTheInterruptedRead) {
  Bind("reply\r\n");
  WriteText(StdOut(), "Name? ");
  PendingSignal = SIGINT;
  EXPECT_EQ(InterruptOf([] { ReadLine(StdIn(), 255); }), std::optional<int>(SIGINT));
  EXPECT_TRUE(SameBytes(Out, "Name? "));
}

TEST_F(TextStreamTest, HeldInterruptsLetReadsAndReportsGoOn) {
  Bind("line\r\n12\r\n");
  PendingSignal = SIGINT;
  HoldInterrupts(true);
  std::optional<int> Signal = InterruptOf([&] {
    EXPECT_EQ(ReadLine(StdIn(), 255), "line");
    SkipRestOfLine(StdIn());
    EXPECT_EQ(ReadReply(StdIn()), (Reply{IntegerReply::Number, 12}));
    WriteText(StdOut(), "Saving");
    EndLine(StdOut());
    EXPECT_EQ(EndStatusOf([] { FatalIoError(kErrWriteFailed); }), std::optional<int>(101));
  });
  EXPECT_EQ(Signal, std::nullopt);
  EXPECT_TRUE(EndsWithFatalReport(Out, "Saving\r\n", 101));

  HoldInterrupts(false);
  Signal = InterruptOf([] { ReadLine(StdIn(), 255); });
  EXPECT_EQ(Signal, std::optional<int>(SIGINT)) << "after HoldInterrupts(false)";
}

TEST_F(TextStreamTest, FatalIoErrorWithAPendingSignalInterruptsInsteadOfReporting) {
  Bind("");
  WriteText(StdOut(), "held back");
  PendingSignal = SIGHUP;
  EXPECT_EQ(InterruptOf([] { FatalIoError(kErrWriteFailed); }), std::optional<int>(SIGHUP));
  // A failed write (here: to a closed stream) goes the same way.
  OutputStream Closed;
  EXPECT_EQ(InterruptOf([&] { WriteText(Closed, "x"); }), std::optional<int>(SIGHUP));
  // A write that succeeds is no place to act on a signal.
  EXPECT_EQ(InterruptOf([] { WriteText(StdOut(), " more"); }), std::nullopt);
  EXPECT_EQ(Out, "") << "the report was written";
  PendingSignal = 0;
  EXPECT_TRUE(SameBytes(Flushed(), "held back more")) << "no report";
}

// A signal that arrives while the read waits for input ends the wait.
TEST_F(TextStreamTest, SignalDuringAWaitForInputInterruptsTheRead) {
  const RecordedSignal Recorder(SIGUSR1);
  for (const bool NonBlocking : {false, true}) {
    const char* Kind = NonBlocking ? "non-blocking pipe" : "blocking pipe";
    int P[2];
    ASSERT_EQ(pipe(P), 0);
    const int ReadEnd = Own(P[0]);
    const int WriteEnd = Own(P[1]);
    if (NonBlocking) {
      ASSERT_EQ(fcntl(ReadEnd, F_SETFL, O_NONBLOCK), 0);
    }
    BindStandardStreams(ReadEnd, Own(open("/dev/null", O_WRONLY)));
    PendingSignal = 0;

    std::atomic<bool> Returned{false};
    std::atomic<bool> Released{false};
    const pthread_t Main = pthread_self();
    std::thread Sender([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      pthread_kill(Main, SIGUSR1);
      // A read that does not return is released, so the test ends anyway.
      for (int I = 0; I < 30 && !Returned; ++I)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!Returned) {
        Released = true;
        EXPECT_EQ(write(WriteEnd, "late\n", 5), 5);
      }
    });
    std::string Line;
    const std::optional<int> Signal = InterruptOf([&] { Line = ReadLine(StdIn(), 255); });
    Returned = true;
    Sender.join();
    EXPECT_EQ(Signal, std::optional<int>(SIGUSR1)) << Kind << ": read \"" << Line << "\"";
    // FAULT: on a non-blocking descriptor the read waits in poll(), which is
    // restarted after EINTR without looking at PendingSignal, so the signal
    // is acted on only once input arrives.
    EXPECT_FALSE(Released) << Kind << ": the read went on waiting after the signal";
    PendingSignal = 0;
  }
}

// --- the end of the program ---------------------------------------------------

TEST_F(TextStreamTest, EndProgramWritesOutStandardOutputAndEndsWithItsStatus) {
  for (const int Code : {0, 1, 2, 255}) {
    Bind("line\r\n");
    EXPECT_EQ(ReadLine(StdIn(), 255), "line");
    SkipRestOfLine(StdIn());
    WriteText(StdOut(), "held back");
    EndLine(StdOut());
    EXPECT_EQ(EndStatusOf([&] { EndProgram(Code); }), std::optional<int>(Code));
    EXPECT_TRUE(SameBytes(Out, "held back\r\n")) << "status " << Code;
  }
}

TEST_F(TextStreamTest, FatalIoErrorReportsAfterAllEarlierOutput) {
  for (const unsigned Number : {2u, 3u, 5u, 101u, 203u, 1u, 100u, 300u, 263u, 65535u}) {
    const std::string Where = "number " + std::to_string(Number);
    Bind("line\r\n");
    WriteText(StdOut(), "Name? ");
    EXPECT_EQ(ReadLine(StdIn(), 255), "line");
    SkipRestOfLine(StdIn());
    WriteText(StdOut(), "held back", 10);
    EndLine(StdOut());
    const std::optional<int> Status =
        EndStatusOf([&] { FatalIoError(static_cast<std::uint16_t>(Number)); });
    ASSERT_TRUE(Status.has_value()) << Where;
    // The exit status is the low 8 bits of the number.
    EXPECT_EQ(*Status & 0xFF, static_cast<int>(Number & 0xFF)) << Where;
    EXPECT_TRUE(EndsWithFatalReport(Out, "Name?  held back\r\n", Number)) << Where;
  }
}

// Standard output that cannot take bytes: the first write-out fails with 101
// (the report is lost), while a failure at the very end keeps the status.
TEST_F(TextStreamTest, FailingStandardOutputEndsWith101) {
  const auto SavedPipe = std::signal(SIGPIPE, SIG_IGN);
  enum Kind { Full, BrokenPipe, Closed };
  for (const Kind Target : {Full, BrokenPipe, Closed}) {
    const char* Name = Target == Full         ? "/dev/full"
                       : Target == BrokenPipe ? "broken pipe"
                                              : "closed";
    const auto MakeOutput = [&]() -> int {
      if (Target == Full) return Own(open("/dev/full", O_WRONLY));
      if (Target == BrokenPipe) {
        int P[2];
        EXPECT_EQ(pipe(P), 0);
        close(P[0]);
        return Own(P[1]);
      }
      // A descriptor number that nothing has open.
      constexpr int Unused = 987;
      EXPECT_EQ(fcntl(Unused, F_GETFD), -1);
      return Unused;
    };
    const auto MakeInput = [&]() {
      int P[2];
      EXPECT_EQ(pipe(P), 0);
      EXPECT_EQ(write(P[1], "reply\n", 6), 6);
      close(P[1]);
      return Own(P[0]);
    };
    {
      BindStandardStreams(MakeInput(), MakeOutput());
      const std::optional<int> Status = EndStatusOf([] {
        WriteText(StdOut(), "Name? ");
        ReadLine(StdIn(), 255);
      });
      EXPECT_EQ(Status, std::optional<int>(101)) << Name << ", prompt before a read";
    }
    {
      BindStandardStreams(MakeInput(), MakeOutput());
      const std::optional<int> Status = EndStatusOf([] {
        WriteText(StdOut(), "bye");
        EndLine(StdOut());
        EndProgram(0);
      });
      EXPECT_EQ(Status, std::optional<int>(0)) << Name << ", output at EndProgram";
    }
    {
      BindStandardStreams(MakeInput(), MakeOutput());
      const std::optional<int> Status = EndStatusOf([] {
        WriteText(StdOut(), "some output");
        FatalIoError(kErrPathNotFound);
      });
      EXPECT_EQ(Status, std::optional<int>(3)) << Name << ", report lost";
    }
  }
  static std::string Idle;
  BindStandardStreamsToMemory("", &Idle);
  std::signal(SIGPIPE, SavedPipe);
}

}  // namespace
}  // namespace voredira
