// The text layer's streams: reading lines and integers, writing with field
// widths, files, delivery of output and the two ways the program ends.
#include "textio/text_stream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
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
#include <vector>

#include "support/bytes.h"
#include "support/process.h"

namespace voredira {
namespace {

using namespace std::string_literals;
using voredira::testing::EndsWithFatalReport;
using voredira::testing::Escaped;
using voredira::testing::MaskAddresses;
using voredira::testing::ReadFileBytes;
using voredira::testing::SameBytes;
using voredira::testing::WriteFileBytes;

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

// Runs Body where access can be refused: as is for an ordinary user, in a
// child process that has dropped to an unprivileged user when run as root.
// The result is Body's, or 253 to 255 when the child could not run it.
int WithoutPrivileges(const std::function<int()>& Body) {
  if (geteuid() != 0) return Body();
  std::fflush(nullptr);
  const pid_t Child = fork();
  if (Child < 0) return 253;
  if (Child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(254);
    _exit(Body());
  }
  int WaitStatus = 0;
  if (waitpid(Child, &WaitStatus, 0) != Child || !WIFEXITED(WaitStatus)) return 255;
  return WEXITSTATUS(WaitStatus);
}

class TextStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/voredira-textio-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr) << std::strerror(errno);
    Dir = Template;
  }

  void TearDown() override {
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
                     const std::function<void(TextStream&, const std::string&)>& Read) {
    Bind(Bytes);
    Read(StdIn(), "standard input");

    const std::string Path = PathOf("source.txt");
    WriteFileBytes(Path, Bytes);
    TextStream File;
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
std::vector<std::string> ReadAllLines(TextStream& S, int Bound) {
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
      {"123\x1a" "456\r\nTIP\r\n", {"123"}},
      {"\x1a" "abc\n", {}},
      {"a\r\x1a\nb", {"a"}},
      {"a\n\x1a", {"a"}},
      {"a\nb\x1a\x1a", {"a", "b"}},
  };
  for (const int Bound : {255, 0}) {
    for (const LinesCase& Case : Cases) {
      ForEachSource(Case.Input, [&](TextStream& S, const std::string& Source) {
        const std::vector<std::string> Lines = ReadAllLines(S, Bound);
        EXPECT_EQ(Lines, Case.Lines)
            << Source << (Bound ? ", ReadLine" : ", ReadLongLine") << ", input \""
            << Escaped(Case.Input) << "\": got " << Joined(Lines) << ", expected "
            << Joined(Case.Lines);
      });
    }
  }
}

TEST_F(TextStreamTest, EveryLaterReadFindsEndOfInputAfterCode26) {
  ForEachSource("ab\x1a" "cd\n12\nef\n", [&](TextStream& S, const std::string& Source) {
    SCOPED_TRACE(Source);
    EXPECT_EQ(ReadLine(S, 255), "ab");
    SkipRestOfLine(S);
    for (int Round = 0; Round < 3; ++Round) {
      EXPECT_TRUE(AtEndOfInput(S));
      EXPECT_EQ(ReadLine(S, 255), "");
      SkipRestOfLine(S);
      EXPECT_EQ(ReadLongLine(S), "");
      SkipRestOfLine(S);
      std::int32_t Value = -1;
      EXPECT_TRUE(ReadIntegerOrEnd(S, Value));
      EXPECT_EQ(Value, 0);
      EXPECT_EQ(ReadInteger(S), 0);
      SkipRestOfLine(S);
    }
  });
}

TEST_F(TextStreamTest, EndOfInputGivesEmptyTextAndZeroWithoutError) {
  for (const std::string& Input : {""s, "\x1a"s}) {
    ForEachSource(Input, [&](TextStream& S, const std::string& Source) {
      SCOPED_TRACE(Source + ", input \"" + Escaped(Input) + "\"");
      const std::optional<int> Status = EndStatusOf([&] {
        SkipRestOfLine(S);  // the wait for Enter returns at once
        EXPECT_TRUE(AtEndOfInput(S));
        EXPECT_EQ(ReadLine(S, 255), "");
        SkipRestOfLine(S);
        EXPECT_EQ(ReadLongLine(S), "");
        SkipRestOfLine(S);
        EXPECT_EQ(ReadInteger(S), 0);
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
      {"abc\x1a" "next\n", 2, "ab", ""},
      {std::string(300, 'q') + "\r\nnext", 255, std::string(255, 'q'), "next"},
      {PatternLine(100000) + "\nnext\n", 255, PatternLine(255), "next"},
  };
  for (const BoundCase& Case : Cases) {
    ForEachSource(Case.Input, [&](TextStream& S, const std::string& Source) {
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
  ForEachSource(Long + "\r\ntail\r\n", [&](TextStream& S, const std::string& Source) {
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
  const std::size_t Edges[] = {128,  255,  256,  511,   512,   1023,  1024,  2048,  4095,
                               4096, 4097, 8191, 8192,  16384, 32767, 32768, 65535, 65536,
                               65537, 131072, 262144};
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
        {Line + "\r\x1a" "next\n", {Line}},
        {PatternLine(Edge) + "\x1a" "next\n", {PatternLine(Edge)}},
    };
    for (const auto& Shape : Shapes) {
      WriteFileBytes(Path, Shape.Bytes);
      for (const int Bound : {0, 255}) {
        TextStream File;
        ASSERT_EQ(OpenForReading(File, Path), 0);
        std::vector<std::string> Expected = Shape.Lines;
        if (Bound) {
          for (std::string& L : Expected) L = L.substr(0, 255);
        }
        const std::vector<std::string> Lines = ReadAllLines(File, Bound);
        EXPECT_EQ(Lines, Expected) << "edge " << Edge << (Bound ? ", ReadLine" : ", ReadLongLine")
                                   << ", bytes \"" << Shortened(Shape.Bytes) << "\": got "
                                   << Joined(Lines);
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
      {"12\x1a" "34", 12},
      // A token is at most 255 characters: what follows stays on the line.
      {std::string(254, '0') + "78", 7},
  };
  for (const IntegerCase& Case : Cases) {
    ForEachSource(Case.Input + "\r\n99\r\n", [&](TextStream& S, const std::string& Source) {
      const std::string Where = Source + ", input \"" + Shortened(Case.Input) + "\"";
      const std::optional<int> Status = EndStatusOf([&] {
        EXPECT_EQ(ReadInteger(S), Case.Value) << Where;
        SkipRestOfLine(S);
        if (Case.Input.find('\x1a') == std::string::npos) {
          EXPECT_EQ(ReadInteger(S), 99) << Where << ": the rest of the line was not discarded";
        } else {
          EXPECT_EQ(ReadInteger(S), 0) << Where << ": read past code 26";
        }
        SkipRestOfLine(S);
      });
      EXPECT_EQ(Status, std::nullopt) << Where << ": the program ended";
    });
  }
}

TEST_F(TextStreamTest, ReadIntegerEndsTheProgramWith106AfterAllEarlierOutput) {
  const std::string Rejected[] = {
      "2147483648", "-2147483649", "12abc", "1.5", "abc", "-",    "$",     "0x",
      "- 5",        "+",           "%2",    "&8",  "$G",  "--5",  "$100000000",
      "1,000",      "%",           "x",     "\x7F" "5",
  };
  for (const std::string& Token : Rejected) {
    const std::string Where = "token \"" + Escaped(Token) + "\"";
    Bind("\r\n" + Token + " tail\r\n7\r\n");
    WriteText(StdOut(), "Title");
    EndLine(StdOut());
    WriteText(StdOut(), "Position? ");
    const std::optional<int> Status = EndStatusOf([] {
      ReadInteger(StdIn());
      SkipRestOfLine(StdIn());
    });
    ASSERT_TRUE(Status.has_value()) << Where << ": accepted";
    EXPECT_EQ(*Status, 106) << Where;
    EXPECT_TRUE(EndsWithFatalReport(Out, "Title\r\nPosition? ", 106)) << Where;
  }
}

TEST_F(TextStreamTest, ReadIntegerFromAFileRejectsWith106Too) {
  const std::string Path = PathOf("numbers.txt");
  WriteFileBytes(Path, "12abc\r\n");
  Bind("");
  TextStream File;
  ASSERT_EQ(OpenForReading(File, Path), 0);
  EXPECT_EQ(EndStatusOf([&] { ReadInteger(File); }), std::optional<int>(106));
  EXPECT_TRUE(EndsWithFatalReport(Out, "", 106)) << "file";
  DiscardStream(File);
}

TEST_F(TextStreamTest, ReadIntegerOrEndTellsEndOfInputFromAValue) {
  struct {
    std::string Input;
    bool AtEnd;
    std::int32_t Value;
  } const Cases[] = {
      {"", true, 0},       {" \r\n\t\r\n", true, 0}, {"\x1a" "5\n", true, 0},
      {"\n \x1a 5", true, 0}, {"0\n", false, 0},      {" -3\n", false, -3},
      {"\n\n7", false, 7},    {"$FF", false, 255},
  };
  for (const auto& Case : Cases) {
    ForEachSource(Case.Input, [&](TextStream& S, const std::string& Source) {
      std::int32_t Value = 12345;
      EXPECT_EQ(ReadIntegerOrEnd(S, Value), Case.AtEnd)
          << Source << ", input \"" << Escaped(Case.Input) << "\"";
      EXPECT_EQ(Value, Case.Value) << Source << ", input \"" << Escaped(Case.Input) << "\"";
    });
  }
}

// --- writing ---------------------------------------------------------------

TEST_F(TextStreamTest, FieldWidthsPadOnTheLeftAndNeverCut) {
  struct {
    std::function<void(TextStream&)> Write;
    std::string Expected;
    const char* What;
  } const Cases[] = {
      {[](TextStream& S) { WriteText(S, "abc"); }, "abc", "text, no width"},
      {[](TextStream& S) { WriteText(S, "abc", 0); }, "abc", "text, width 0"},
      {[](TextStream& S) { WriteText(S, "abc", 2); }, "abc", "text, width 2"},
      {[](TextStream& S) { WriteText(S, "abc", 3); }, "abc", "text, width 3"},
      {[](TextStream& S) { WriteText(S, "abc", 5); }, "  abc", "text, width 5"},
      {[](TextStream& S) { WriteText(S, "abc", -4); }, "abc", "text, width -4"},
      {[](TextStream& S) { WriteText(S, "", 3); }, "   ", "empty text, width 3"},
      {[](TextStream& S) { WriteText(S, "", 0); }, "", "empty text, width 0"},
      {[](TextStream& S) { WriteText(S, " a ", 4); }, "  a ", "text with blanks, width 4"},
      {[](TextStream& S) { WriteText(S, "abc", 300); }, std::string(297, ' ') + "abc",
       "text, width 300"},
      {[](TextStream& S) { WriteText(S, std::string(400, 'w'), 10); }, std::string(400, 'w'),
       "400 characters, width 10"},
      {[](TextStream& S) { WriteChar(S, 'x'); }, "x", "char, no width"},
      {[](TextStream& S) { WriteChar(S, 'x', 0); }, "x", "char, width 0"},
      {[](TextStream& S) { WriteChar(S, 'x', 1); }, "x", "char, width 1"},
      {[](TextStream& S) { WriteChar(S, 'x', 2); }, " x", "char, width 2"},
      {[](TextStream& S) { WriteChar(S, 'x', 5); }, "    x", "char, width 5"},
      {[](TextStream& S) { WriteChar(S, 'x', -2); }, "x", "char, width -2"},
      {[](TextStream& S) { WriteChar(S, '\0', 2); }, " \0"s, "NUL, width 2"},
      {[](TextStream& S) { WriteInteger(S, -5, 3); }, " -5", "-5, width 3"},
      {[](TextStream& S) { WriteInteger(S, 1234, 3); }, "1234", "1234, width 3"},
      {[](TextStream& S) { WriteInteger(S, 7, 0); }, "7", "7, width 0"},
      {[](TextStream& S) { WriteInteger(S, 7); }, "7", "7, no width"},
      {[](TextStream& S) { WriteInteger(S, 0); }, "0", "0"},
      {[](TextStream& S) { WriteInteger(S, 0, 4); }, "   0", "0, width 4"},
      {[](TextStream& S) { WriteInteger(S, -1, 2); }, "-1", "-1, width 2"},
      {[](TextStream& S) { WriteInteger(S, 42, -3); }, "42", "42, width -3"},
      {[](TextStream& S) { WriteInteger(S, 100, 4); }, " 100", "100, width 4"},
      {[](TextStream& S) { WriteInteger(S, 2147483647, 11); }, " 2147483647", "int32 max"},
      {[](TextStream& S) { WriteInteger(S, -2147483648LL); }, "-2147483648", "int32 min"},
      {[](TextStream& S) { WriteInteger(S, 20000, 3); }, "20000", "20000, width 3"},
      {[](TextStream& S) { EndLine(S); }, "\r\n", "EndLine"},
      {[](TextStream& S) {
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

    TextStream File;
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
  EXPECT_TRUE(SameBytes(Flushed(), "Digram? \x07\x07" "Digram? ")) << "bell";
}

// --- delivery of output ----------------------------------------------------

TEST_F(TextStreamTest, PromptReachesMemoryOutputBeforeTheReadReturns) {
  Bind("reply\r\n12\r\n");
  WriteText(StdOut(), "Name? ");
  EXPECT_EQ(ReadLine(StdIn(), 255), "reply");
  EXPECT_TRUE(SameBytes(Out, "Name? ")) << "after the first read";
  SkipRestOfLine(StdIn());
  WriteText(StdOut(), "Number? ");
  EXPECT_EQ(ReadInteger(StdIn()), 12);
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
    TextStream S;
    EXPECT_EQ(OpenForReading(S, Case.Name), Case.Number) << "\"" << Case.Name << "\"";
    EXPECT_EQ(S.Mode, StreamMode::Closed) << "\"" << Case.Name << "\"";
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
    TextStream S;
    EXPECT_NE(OpenForReading(S, Name), 0) << "\"" << Name << "\"";
    EXPECT_EQ(S.Mode, StreamMode::Closed) << "\"" << Name << "\"";
    DiscardStream(S);
  }
}

TEST_F(TextStreamTest, OpenForReadingRefusedAccessGives5) {
  const std::string Path = PathOf("locked.txt");
  WriteFileBytes(Path, "secret\n");
  ASSERT_EQ(chmod(Path.c_str(), 0), 0);
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  EXPECT_EQ(WithoutPrivileges([&] {
              TextStream S;
              const std::uint16_t Number = OpenForReading(S, Path);
              return S.Mode == StreamMode::Closed ? Number : 250;
            }),
            kErrAccessDenied);
}

TEST_F(TextStreamTest, BackslashSeparatesDirectoriesLikeSlash) {
  std::filesystem::create_directories(PathOf("a b/c"));
  WriteFileBytes(PathOf("a b/c/puz zle.txt"), "1234\r\nTIP\r\n");
  const std::string Slash = PathOf("a b/c/puz zle.txt");
  for (const std::string& Name :
       {Slash, WithBackslashes(Slash), Dir + "\\a b/c\\puz zle.txt", Dir + "/a b\\c/puz zle.txt"}) {
    TextStream S;
    ASSERT_EQ(OpenForReading(S, Name), 0) << "\"" << Name << "\"";
    EXPECT_EQ(S.Mode, StreamMode::Reading);
    EXPECT_EQ(ReadLongLine(S), "1234") << "\"" << Name << "\"";
    SkipRestOfLine(S);
    EXPECT_EQ(ReadLine(S, 255), "TIP") << "\"" << Name << "\"";
    CloseFile(S);
  }
  const std::string Created = WithBackslashes(PathOf("a b/c/out.txt"));
  TextStream W;
  CreateForWriting(W, Created);
  WriteText(W, "via backslashes");
  CloseFile(W);
  EXPECT_EQ(ReadFileBytes(PathOf("a b/c/out.txt")), "via backslashes");
}

TEST_F(TextStreamTest, EmptyNameReadsStandardInput) {
  Bind("1234\r\nTIP\r\nafter\r\n");
  TextStream S;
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
  TextStream S;
  CreateForWriting(S, "");
  WriteText(S, "through the stream");
  EndLine(S);
  CloseFile(S);  // leaves standard output open
  WriteText(StdOut(), "after");
  EXPECT_TRUE(SameBytes(Flushed(), "before through the stream\r\nafter")) << "standard output";
}

TEST_F(TextStreamTest, CreateForWritingEmptiesAnExistingFileAtOnce) {
  const std::string Path = PathOf("puzzlesol.txt");
  WriteFileBytes(Path, std::string(5000, 'o') + "\r\nold\r\n");
  TextStream S;
  CreateForWriting(S, Path);
  EXPECT_EQ(S.Mode, StreamMode::Writing);
  EXPECT_EQ(ReadFileBytes(Path), "") << "old content still there before the first write";
  WriteText(S, "new");
  EndLine(S);
  CloseFile(S);
  EXPECT_EQ(S.Mode, StreamMode::Closed);
  EXPECT_TRUE(SameBytes(ReadFileBytes(Path), "new\r\n")) << "replaced file";
}

TEST_F(TextStreamTest, CloseFileWritesOutEverything) {
  const std::string Path = PathOf("big.txt");
  std::string Expected;
  TextStream S;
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
    TextStream S;
    const std::optional<int> Status = EndStatusOf([&] { CreateForWriting(S, Name); });
    EXPECT_EQ(Status, std::optional<int>(3)) << "\"" << Name << "\"";
    EXPECT_TRUE(EndsWithFatalReport(Out, "Saving\r\n", 3)) << Name;
    DiscardStream(S);
  }
}

TEST_F(TextStreamTest, CreateForWritingOverADirectoryEndsWithAnError) {
  std::filesystem::create_directories(PathOf("folder"));
  Bind("");
  TextStream S;
  const std::optional<int> Status = EndStatusOf([&] { CreateForWriting(S, PathOf("folder")); });
  ASSERT_TRUE(Status.has_value()) << "a directory was opened for writing";
  EXPECT_NE(*Status, 0);
  DiscardStream(S);
}

TEST_F(TextStreamTest, CreateForWritingRefusedAccessEndsWith5) {
  const std::string Locked = PathOf("locked");
  std::filesystem::create_directories(Locked);
  ASSERT_EQ(chmod(Locked.c_str(), 0555), 0);
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  const std::string Existing = PathOf("readonly.txt");
  WriteFileBytes(Existing, "keep\r\n");
  ASSERT_EQ(chmod(Existing.c_str(), 0444), 0);
  for (const std::string& Name : {Locked + "/sol.txt", Existing}) {
    EXPECT_EQ(WithoutPrivileges([&] {
                Bind("");
                TextStream S;
                const std::optional<int> Status =
                    EndStatusOf([&] { CreateForWriting(S, Name); });
                // A wrong report shows as a status no table number has.
                const std::string Masked = MaskAddresses(Out);
                if (Masked.rfind("Runtime error 5 at $XXXXXXXX\r\n  $XXXXXXXX\r\n", 0) != 0)
                  return 251;
                return Status.value_or(252);
              }),
              kErrAccessDenied)
        << Name;
  }
  EXPECT_EQ(ReadFileBytes(Existing), "keep\r\n");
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
    TextStream S;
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

// --- the end of the program ---------------------------------------------------

TEST_F(TextStreamTest, EndProgramWritesOutStandardOutputAndEndsWithItsStatus) {
  for (const int Code : {0, 1, 106, 255}) {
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
  for (const unsigned Number : {2u, 3u, 5u, 101u, 106u, 203u, 1u, 300u, 263u, 65535u}) {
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
    const char* Name = Target == Full ? "/dev/full" : Target == BrokenPipe ? "broken pipe" : "closed";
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
