// End-to-end dialogue: the built program is run on fixture puzzles with a
// scripted standard input (and a command line); standard output, standard
// error, the exit status and the files left in the work directory are
// compared byte for byte with what the screen model says they must be.
//
// VOREDIRA_TEST_WRAPPER, if set, is a command put in front of the program
// (words split at blanks, e.g. "valgrind --error-exitcode=99 -q"); the
// timeouts then grow tenfold.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/command_line.h"
#include "support/bytes.h"
#include "support/process.h"
#include "support/screen.h"

namespace {

using namespace voredira::testing;

// ---------------------------------------------------------------------------
// Running the built program.

std::vector<std::string> TestWrapper() {
  std::vector<std::string> Words;
  const char* Text = std::getenv("VOREDIRA_TEST_WRAPPER");
  std::istringstream In(Text ? Text : "");
  for (std::string Word; In >> Word;) Words.push_back(Word);
  return Words;
}

int Scaled(int Seconds) { return TestWrapper().empty() ? Seconds : 10 * Seconds; }

// Runs the program in Dir with Input on standard input and Args after its
// name, standard error captured.
RunResult RunBuilt(const std::string& Dir, const std::string& Input,
                   const std::vector<std::string>& Args = {}, int TimeoutSeconds = 10,
                   const std::function<void(RunOptions&)>& Adjust = {}) {
  RunOptions Options;
  Options.WorkDir = Dir;
  Options.Input = Input;
  Options.Args = Args;
  Options.CaptureStderr = true;
  Options.Wrapper = TestWrapper();
  Options.TimeoutSeconds = Scaled(TimeoutSeconds);
  if (Adjust) Adjust(Options);
  return RunProgramBinary(Options);
}

std::string Describe(const RunResult& R) {
  return "status " + std::to_string(R.Status) + ", signal " + std::to_string(R.Signal) +
         (R.TimedOut ? ", timed out" : "") + ", stderr: " + Escaped(R.Errors.substr(0, 2000)) +
         ", output: " + Escaped(R.Output.substr(0, 300));
}

// Files of Dir against Expected: names, then bytes.
// ---------------------------------------------------------------------------
// Puzzles.

struct Puzzle {
  std::string Fixture;       // file under tests/fixtures, "" for none
  std::string Place;         // where it is copied in the work dir
  std::string FileName;      // the reply at the file-name prompt
  std::string Cipher;        // line 1 as the program must read it
  std::string Tip;           // line 2 as the program must read it
  std::string Search;        // the tip search block printed after the first views
  std::string SolutionName;  // as the closing line names it
  std::string SolutionPath;  // where it lands in the work dir
};

std::string FixturePath(const std::string& Name) { return SourceDir() + "/tests/fixtures/" + Name; }

const std::string kCipher60 =
    "3741654116174884162818416541223612481816463484432618383368374477218435858544738434661381321628"
    "65547276458367281856476886";
const std::string kCipherRome = "111221344556122334122188";

Puzzle MakePuzzle(std::string Fixture, std::string Cipher, std::string Tip, std::string Search,
                  std::string SolutionName) {
  Puzzle P;
  P.Fixture = Fixture;
  P.Place = Fixture;
  P.FileName = Fixture;
  P.Cipher = std::move(Cipher);
  P.Tip = std::move(Tip);
  P.Search = std::move(Search);
  P.SolutionName = SolutionName;
  P.SolutionPath = SolutionName;
  return P;
}

// 60 digrams (120 digits) with the tip HOUSE, whose digrams 4 to 8 are 41 16 17 48 84.
const Puzzle& P60() {
  static const Puzzle P = MakePuzzle("p60.txt", kCipher60, "HOUSE", NoMatchSearch(5), "p60sol.txt");
  return P;
}
const Puzzle& Rome() {
  static const Puzzle P =
      MakePuzzle("rome.txt", kCipherRome, "Rome", NoMatchSearch(4), "romesol.txt");
  return P;
}

Screen ScreenOf(const Puzzle& P) {
  Screen S(P.FileName, P.Cipher, P.Tip);
  S.WithSearch(P.Search).WithSolutionName(P.SolutionName);
  return S;
}

// ---------------------------------------------------------------------------
// Running a case.

struct Case {
  std::string Name;
  const Puzzle* P;
  std::string Input;
  std::function<void(Screen&)> Expect;
  int Status = 0;                      // the exit status
  bool Fatal = false;                  // the run ends with the fatal report of that number
  std::vector<std::string> Args = {};  // the command line after the program's name
  std::map<std::string, std::string> Files = {};  // more files in the work dir before the run
};

std::string PrepareWorkDir(const Puzzle& P) {
  const std::string Dir = MakeTempDir();
  if (!P.Fixture.empty()) {
    const std::filesystem::path Target = std::filesystem::path(Dir) / P.Place;
    std::filesystem::create_directories(Target.parent_path());
    WriteFileBytes(Target.string(), ReadFileBytes(FixturePath(P.Fixture)));
  }
  return Dir;
}

// Standard output and the status as the model says, nothing on standard
// error, and the work directory as before but for the solution file, which
// holds the model's square when the run closed with its line.
void RunCase(const Case& C, int TimeoutSeconds = 10) {
  SCOPED_TRACE("case: " + C.Name);
  const std::string Dir = PrepareWorkDir(*C.P);
  for (const auto& [Name, Bytes] : C.Files) WriteFileBytes(Dir + "/" + Name, Bytes);
  const std::map<std::string, std::string> Before = Tree(Dir);
  Screen S = ScreenOf(*C.P);
  C.Expect(S);

  const RunResult R = RunBuilt(Dir, C.Input, C.Args, TimeoutSeconds);
  ASSERT_FALSE(R.TimedOut) << Describe(R);
  ASSERT_EQ(R.Signal, 0) << Describe(R);
  EXPECT_EQ(R.Status, C.Status) << Describe(R);
  if (C.Fatal) {
    EXPECT_TRUE(EndsWithFatalReport(R.Output, S.Out, C.Status));
  } else {
    EXPECT_TRUE(SameBytes(R.Output, S.Out));
  }
  EXPECT_TRUE(SameBytes(R.Errors, ""));

  std::map<std::string, std::string> Expected = Before;
  if (S.Closed) Expected[C.P->SolutionPath] = S.SolutionBytes();
  EXPECT_TRUE(TreeIs(Dir, Expected));
}

void RunTable(const std::vector<Case>& Cases, int TimeoutSeconds = 10) {
  for (const Case& C : Cases) RunCase(C, TimeoutSeconds);
}

// Every case of a puzzle begins the same way.
std::function<void(Screen&)> AfterLoad(std::function<void(Screen&)> Rest) {
  return [Rest](Screen& S) {
    S.FilePrompt().Loaded();
    Rest(S);
  };
}

// ---------------------------------------------------------------------------
// Loading.

TEST(EndToEndLoad, SizeLineForShortEmptyAndLongCiphertexts) {
  // The literal lines first, then the whole run through the model.
  struct Row {
    std::string Name;
    std::string Cipher;
    std::string SizeLine;
  };
  std::string Long;
  for (int K = 0; K < 10000; ++K)
    Long += std::to_string(1 + K % 8) + std::to_string(1 + (K / 8) % 8);
  const std::vector<Row> Rows = {
      {"120 digits", kCipher60,
       "      VOREDIRA  Input string length =  120  Solution length =  60\r\n"},
      {"0 digits", "", "      VOREDIRA  Input string length =    0  Solution length =   0\r\n"},
      {"20000 digits", Long,
       "      VOREDIRA  Input string length = 20000  Solution length = 10000\r\n"},
  };
  for (const Row& Rw : Rows) {
    SCOPED_TRACE(Rw.Name);
    Puzzle P = MakePuzzle("", Rw.Cipher, "HOUSE", NoMatchSearch(5), "bigsol.txt");
    P.FileName = "big.txt";
    const std::string Dir = PrepareWorkDir(P);
    WriteFileBytes(Dir + "/big.txt", Rw.Cipher + "\r\nHOUSE\r\n");
    const RunResult R = RunBuilt(Dir, Lines({"big.txt", "-1"}));
    ASSERT_FALSE(R.TimedOut);
    EXPECT_EQ(R.Status, 0);
    EXPECT_TRUE(SameBytes(R.Output.substr(0, kFilePrompt.size() + Rw.SizeLine.size()),
                          Str(kFilePrompt) + Rw.SizeLine));

    Screen S = ScreenOf(P);
    S.FilePrompt().Loaded().TipPrompt().Closing();
    EXPECT_TRUE(SameBytes(R.Output, S.Out));
    EXPECT_TRUE(SameBytes(ReadFileBytes(Dir + "/bigsol.txt"), S.SolutionBytes()));
  }
}

// A 20000-digit ciphertext has counts of three digits, which push the rest of
// their row lines right, and text rows whose counts reach four digits.
TEST(EndToEndLoad, LongCiphertextViewsWidenTheirFields) {
  std::string Long;
  for (int K = 0; K < 10000; ++K)
    Long += std::to_string(1 + K % 8) + std::to_string(1 + (K / 8) % 8);
  Puzzle P = MakePuzzle("", Long, "HOUSE", NoMatchSearch(5), "bigsol.txt");
  P.FileName = "big.txt";
  const std::string Dir = PrepareWorkDir(P);
  WriteFileBytes(Dir + "/big.txt", Long + "\nHOUSE\n");
  const RunResult R = RunBuilt(Dir, Lines({"big.txt", "9996", "11", "q", "-1"}));
  Screen S = ScreenOf(P);
  S.FilePrompt()
      .Loaded()
      .TipPrompt()
      .TipAt(9996)
      .DigramPrompt()
      .LetterPrompt()
      .Letter("11", 'q')
      .DigramPrompt()
      .Closing();
  EXPECT_EQ(R.Status, 0);
  EXPECT_TRUE(SameBytes(R.Output, S.Out));
  // Columns 1 and 2 count 157, the others 156: "156  " takes the place of " 0  ".
  EXPECT_NE(
      R.Output.find(
          "\r\n1   .  .  .  .  .  .  .  .   1    157  157  156  156  156  156  156  156  \r\n"),
      std::string::npos);
  // The 40th text row ends with the four digits of 1000, the last with 10000.
  EXPECT_NE(R.Output.find("  1000\r\n"), std::string::npos);
  EXPECT_NE(R.Output.find("  10000\r\n"), std::string::npos);
  EXPECT_TRUE(SameBytes(ReadFileBytes(Dir + "/bigsol.txt"), S.SolutionBytes()));
}

Puzzle Rejected(std::string Fixture, std::string SolutionName) {
  return MakePuzzle(Fixture, "", "", "", SolutionName);
}

TEST(EndToEndLoad, PuzzleFilesOfEveryShape) {
  static const Puzzle Odd = Rejected("odd.txt", "oddsol.txt");
  static const Puzzle OddBlank = Rejected("oddblank.txt", "oddblanksol.txt");
  static const Puzzle OddStray = Rejected("oddstray.txt", "oddstraysol.txt");
  static const Puzzle Stray = Rejected("stray.txt", "straysol.txt");
  static const Puzzle StrayZero = Rejected("strayzero.txt", "strayzerosol.txt");
  static const Puzzle StrayBlanks = Rejected("strayblanks.txt", "strayblankssol.txt");
  static const Puzzle Empty = MakePuzzle("empty.txt", "", "", NoMatchSearch(0), "emptysol.txt");
  static const Puzzle EmptyLine =
      MakePuzzle("emptyline.txt", "", "HOUSE", NoMatchSearch(5), "emptylinesol.txt");
  static const Puzzle NoTip =
      MakePuzzle("notip.txt", kCipherRome, "", NoMatchSearch(0), "notipsol.txt");
  static const Puzzle NoTipNoEol =
      MakePuzzle("notipnoeol.txt", kCipherRome, "", NoMatchSearch(0), "notipnoeolsol.txt");
  // abcdefghij repeated: each of the first 245 kept letters recurs 10 later ('A').
  static const Puzzle LongTip = MakePuzzle(
      "longtip.txt", "1112213445",
      [] {
        std::string T;
        while (T.size() < 255) T += "abcdefghij";
        return T.substr(0, 255);
      }(),
      Line(Str(kPatternLabel) + std::string(245, 'A') + std::string(9, '0')) + Line(""),
      "longtipsol.txt");
  static const Puzzle Eof26 =
      MakePuzzle("eof26.txt", "11122134", "", NoMatchSearch(0), "eof26sol.txt");
  static const Puzzle AfterLine2 =
      MakePuzzle("afterline2.txt", "11223344", "AB", NoMatchSearch(2), "afterline2sol.txt");

  const std::vector<Case> Cases = {
      {"odd length", &Odd, Lines({"odd.txt"}),
       [](Screen& S) { S.FilePrompt().BadLength().PressEnter(); }, 1},
      {"24 digits and a blank", &OddBlank, Lines({"oddblank.txt"}),
       [](Screen& S) { S.FilePrompt().BadLength().PressEnter(); }, 1},
      {"odd length wins over a stray character", &OddStray, Lines({"oddstray.txt"}),
       [](Screen& S) { S.FilePrompt().BadLength().PressEnter(); }, 1},
      {"stray letter", &Stray, Lines({"stray.txt"}),
       [](Screen& S) { S.FilePrompt().BadCharacter(9).PressEnter(); }, 1},
      {"stray 0 before a 9", &StrayZero, Lines({"strayzero.txt"}),
       [](Screen& S) { S.FilePrompt().BadCharacter(7).PressEnter(); }, 1},
      {"two trailing blanks", &StrayBlanks, Lines({"strayblanks.txt"}),
       [](Screen& S) { S.FilePrompt().BadCharacter(25).PressEnter(); }, 1},
      {"empty file", &Empty, Lines({"empty.txt", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Closing(); })},
      // With no digram and no tip the one window start is 1.
      {"empty file accepts position 1 only", &Empty, Lines({"empty.txt", "0", "2", "1", "-1"}),
       AfterLoad([](Screen& S) {
         S.TipPrompt().Bell().TipPrompt().Bell().TipPrompt().TipAt(1).DigramPrompt().Closing();
       })},
      {"empty first line", &EmptyLine, Lines({"emptyline.txt", "1", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Bell().TipPrompt().Closing(); })},
      {"no second line", &NoTip, Lines({"notip.txt", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Closing(); })},
      {"no line end at all", &NoTipNoEol, Lines({"notipnoeol.txt", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Closing(); })},
      {"300-character tip cut to 255", &LongTip, Lines({"longtip.txt", "1", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Bell().TipPrompt().Closing(); })},
      {"code 26 ends the file inside line 1", &Eof26, Lines({"eof26.txt", "5", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().TipAt(5).DigramPrompt().Closing(); })},
      {"lines after the second are not read", &AfterLine2, Lines({"afterline2.txt", "3", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().TipAt(3).DigramPrompt().Closing(); })},
  };
  RunTable(Cases);
}

TEST(EndToEndLoad, LineEndsOfThePuzzleFileAndOfTheReplies) {
  static const Puzzle Crlf = P60();
  static const Puzzle Lf =
      MakePuzzle("p60lf.txt", kCipher60, "HOUSE", NoMatchSearch(5), "p60lfsol.txt");
  static const Puzzle Cr =
      MakePuzzle("p60cr.txt", kCipher60, "HOUSE", NoMatchSearch(5), "p60crsol.txt");
  static const Puzzle NoEol =
      MakePuzzle("p60noeol.txt", kCipher60, "HOUSE", NoMatchSearch(5), "p60noeolsol.txt");
  auto Script = AfterLoad([](Screen& S) {
    S.TipPrompt().TipAt(4).DigramPrompt().LetterPrompt().Letter("37", 't').DigramPrompt().Closing();
  });
  auto Joined = [](std::string_view Name, std::string_view End) {
    std::string In;
    for (std::string_view Reply : {Name, std::string_view("4"), std::string_view("37"),
                                   std::string_view("t"), std::string_view("-1")}) {
      In += Reply;
      In += End;
    }
    return In;
  };
  const std::vector<Case> Cases = {
      {"CR LF file, LF replies", &Crlf, Joined("p60.txt", "\n"), Script},
      {"LF file, CR LF replies", &Lf, Joined("p60lf.txt", "\r\n"), Script},
      {"CR file, CR replies", &Cr, Joined("p60cr.txt", "\r"), Script},
      {"file without a last line end, mixed replies", &NoEol, "p60noeol.txt\r4\r\n37\nt\r-1",
       Script},
  };
  RunTable(Cases);
}

TEST(EndToEndLoad, FileNameReplies) {
  static const Puzzle Missing = Rejected("", "missingsol.txt");
  static const Puzzle BlankMinusOne = Rejected("", "sol -1");
  static const Puzzle MinusOneBlank = Rejected("", "sol-1 ");
  static const Puzzle Directory = Rejected("", "solsub");
  static const Puzzle Slash = [] {
    Puzzle P = P60();
    P.Place = "sub/p60.txt";
    P.FileName = "sub/p60.txt";
    P.SolutionName = P.SolutionPath = "sub/p60sol.txt";
    return P;
  }();
  static const Puzzle Backslash = [] {
    Puzzle P = Slash;
    P.FileName = "sub\\p60.txt";
    P.SolutionName = "sub\\p60sol.txt";
    return P;
  }();
  // The empty reply reads the puzzle from standard input.
  static const Puzzle FromStdin = MakePuzzle("", kCipherRome, "Rome", NoMatchSearch(4), "sol");
  static const Puzzle NoFile = Rejected("", "");
  auto MissingPuzzle = [](Puzzle P, std::string Name) {
    P.FileName = std::move(Name);
    return P;
  };
  static const Puzzle MissingP = MissingPuzzle(Missing, "missing.txt");
  static const Puzzle BlankMinusOneP = MissingPuzzle(BlankMinusOne, " -1");
  static const Puzzle MinusOneBlankP = MissingPuzzle(MinusOneBlank, "-1 ");
  static const Puzzle NoDirP = MissingPuzzle(Missing, "nowhere/p60.txt");
  static const Puzzle DirectoryP = [] {
    Puzzle P = P60();
    P.Place = "sub/p60.txt";
    P.FileName = "sub";
    P.SolutionName = P.SolutionPath = "solsub";
    return P;
  }();

  const std::vector<Case> Cases = {
      {"-1 ends at once", &NoFile, Lines({"-1", "p60.txt"}), [](Screen& S) { S.FilePrompt(); }},
      {"-1 without a line end", &NoFile, "-1", [](Screen& S) { S.FilePrompt(); }},
      {"end of input before any byte", &NoFile, "", [](Screen& S) { S.FilePrompt(); }},
      {"code 26 before any byte", &NoFile,
       "\x1a"
       "p60.txt\n",
       [](Screen& S) { S.FilePrompt(); }},
      {"a missing file", &MissingP, Lines({"missing.txt"}),
       [](Screen& S) { S.FilePrompt().OpenError().PressEnter(); }, 1},
      {"-1 after a blank is a name", &BlankMinusOneP, Lines({" -1"}),
       [](Screen& S) { S.FilePrompt().OpenError().PressEnter(); }, 1},
      {"-1 before a blank is a name", &MinusOneBlankP, Lines({"-1 "}),
       [](Screen& S) { S.FilePrompt().OpenError().PressEnter(); }, 1},
      {"a missing directory", &NoDirP, Lines({"nowhere/p60.txt", ""}),
       [](Screen& S) { S.FilePrompt().OpenError().PressEnter(); }, 1},
      {"a directory", &DirectoryP, Lines({"sub"}),
       [](Screen& S) { S.FilePrompt().OpenError().PressEnter(); }, 1},
      {"a name with a directory part", &Slash, Lines({"sub/p60.txt", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Closing(); })},
      {"a backslash separates directories too", &Backslash, Lines({"sub\\p60.txt", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Closing(); })},
      {"the empty name reads standard input", &FromStdin,
       Lines({"", kCipherRome, "Rome", "3", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().TipAt(3).DigramPrompt().Closing(); })},
      {"the wait for Enter takes one line", &FromStdin,
       Lines({"", kCipherRome, "Rome", "-1", "whatever", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Closing(); })},
  };
  RunTable(Cases);
}

// ---------------------------------------------------------------------------
// The solution file.

// The bytes of a quit at the tip prompt, written out literally.
TEST(EndToEndSolution, BytesAfterAQuitAtTheTipPrompt) {
  std::string Dotted = std::string(60, '.') + "\r\n\r\n";
  for (int R = 0; R < 8; ++R) Dotted += ". . . . . . . . \r\n";
  const std::string Dir = PrepareWorkDir(P60());
  const RunResult R = RunBuilt(Dir, Lines({"p60.txt", "-1"}));
  EXPECT_EQ(R.Status, 0) << Describe(R);
  EXPECT_TRUE(R.Output.ends_with(" Solution written to text file: p60sol.txt\r\n Press <Enter>: "))
      << Escaped(R.Output.substr(R.Output.size() > 200 ? R.Output.size() - 200 : 0));
  ASSERT_TRUE(FileExists(Dir + "/p60sol.txt"));
  EXPECT_TRUE(SameBytes(ReadFileBytes(Dir + "/p60sol.txt"), Dotted));
}

// A puzzle that cannot be opened or is rejected: its reason, the wait for
// Enter, status 1, and no solution file made or changed, whether the name is
// typed or given on the command line.
TEST(EndToEndSolution, ARejectedPuzzleChangesNoFile) {
  static const Puzzle Missing = [] {
    Puzzle P = Rejected("", "notheresol.txt");
    P.FileName = "nothere.txt";
    return P;
  }();
  static const Puzzle Odd = Rejected("odd.txt", "oddsol.txt");
  static const Puzzle Stray = Rejected("stray.txt", "straysol.txt");
  const std::string Old = std::string(5000, 'Z') + "\r\nold\r\n";
  struct Kind {
    std::string Name;
    const Puzzle* P;
    std::function<void(Screen&)> Reason;
  };
  const std::vector<Kind> Kinds = {
      {"a missing file", &Missing, [](Screen& S) { S.OpenError(); }},
      {"an odd length", &Odd, [](Screen& S) { S.BadLength(); }},
      {"a stray character", &Stray, [](Screen& S) { S.BadCharacter(9); }},
  };
  std::vector<Case> Cases;
  for (const Kind& K : Kinds) {
    const std::string Name = K.P->FileName;
    const std::map<std::string, std::string> OldFile = {{K.P->SolutionPath, Old}};
    auto Typed = [Reason = K.Reason](Screen& S) {
      S.FilePrompt();
      Reason(S);
      S.PressEnter();
    };
    auto Given = [Reason = K.Reason](Screen& S) {
      Reason(S);
      S.PressEnter();
    };
    Cases.push_back({K.Name + ", Enter at the wait", K.P, Lines({Name, "", "-1"}), Typed, 1});
    Cases.push_back({K.Name + ", an old solution file kept",
                     K.P,
                     Lines({Name, ""}),
                     Typed,
                     1,
                     false,
                     {},
                     OldFile});
    Cases.push_back(
        {K.Name + ", end of input at the wait", K.P, Lines({Name}), Typed, 1, false, {}, OldFile});
    Cases.push_back({K.Name + ", no line end, end of input at the wait", K.P, Name, Typed, 1});
    Cases.push_back({K.Name + ", named on the command line",
                     K.P,
                     Lines({""}),
                     Given,
                     1,
                     false,
                     {Name},
                     OldFile});
    Cases.push_back(
        {K.Name + ", named on the command line, end of input", K.P, "", Given, 1, false, {Name}});
  }
  RunTable(Cases);
}

TEST(EndToEndSolution, AnExistingFileIsReplaced) {
  const std::string Dir = MakeTempDir();
  WriteFileBytes(Dir + "/p60.txt", ReadFileBytes(FixturePath("p60.txt")));
  WriteFileBytes(Dir + "/p60sol.txt", std::string(5000, 'Z') + "\r\nold\r\n");
  const RunResult R = RunBuilt(Dir, Lines({"p60.txt", "4", "37", "t", "-1"}));
  EXPECT_EQ(R.Status, 0);
  Screen S = ScreenOf(P60());
  S.FilePrompt()
      .Loaded()
      .TipPrompt()
      .TipAt(4)
      .DigramPrompt()
      .LetterPrompt()
      .Letter("37", 't')
      .DigramPrompt()
      .Closing();
  EXPECT_TRUE(SameBytes(R.Output, S.Out));
  // t at 37, the tip's h o u s e at 41 16 17 48 84: "the house" opens the text.
  const std::string File = ReadFileBytes(Dir + "/p60sol.txt");
  EXPECT_TRUE(SameBytes(File, S.SolutionBytes()));
  EXPECT_EQ(File.substr(0, 8), "th.house");
}

// A write that fails is the fatal stop 101: to a solution file that is a link
// to /dev/full, which stays a link, or to a standard output that is /dev/full
// or closed, before anything is read.
TEST(EndToEndSolution, AFailedWriteIsTheFatalStop) {
  const std::string Dir = PrepareWorkDir(P60());
  std::filesystem::create_symlink("/dev/full", Dir + "/p60sol.txt");
  const auto Before = Tree(Dir);
  const RunResult R = RunBuilt(Dir, Lines({"p60.txt", "-1", ""}));
  Screen S = ScreenOf(P60());
  S.FilePrompt().Loaded().TipPrompt();
  EXPECT_EQ(R.Status, 101) << Describe(R);
  EXPECT_TRUE(EndsWithFatalReport(R.Output, S.Out, 101));
  EXPECT_TRUE(TreeIs(Dir, Before));

  const std::vector<std::pair<std::string, std::function<void(RunOptions&)>>> Outputs = {
      {"standard output /dev/full", [](RunOptions& O) { O.StdoutPath = "/dev/full"; }},
      {"standard output closed", [](RunOptions& O) { O.CloseStdout = true; }},
  };
  for (const auto& [Name, Adjust] : Outputs) {
    SCOPED_TRACE(Name);
    const std::string Work = PrepareWorkDir(P60());
    const auto Files = Tree(Work);
    const RunResult F = RunBuilt(Work, Lines({"p60.txt", "-1", ""}), {}, 10, Adjust);
    ASSERT_FALSE(F.TimedOut) << Describe(F);
    EXPECT_EQ(F.Status, 101) << Describe(F);
    EXPECT_TRUE(SameBytes(F.Output, ""));
    EXPECT_TRUE(TreeIs(Work, Files));
  }
}

// The commands that write all their output at the end stop the same way
// when it cannot be written; a solution file --solve --write saved stays.
TEST(EndToEndSolution, AFailedWriteAtTheEndIsTheFatalStop) {
  const std::string Dir = MakeTempDir();
  // Digrams 11 12 13 14 15 under the tip "abcde", and words holding it.
  WriteFileBytes(Dir + "/p.txt", "1112131415\nabcde\n");
  WriteFileBytes(Dir + "/words.txt", "abcdefgh\nbcdefgha\n");
  const std::vector<std::vector<std::string>> Commands = {
      {"--help"},
      {"--version"},
      {"--solve", "--words", "words.txt", "p.txt"},
      {"--solve", "--write", "--words", "words.txt", "p.txt"},
  };
  const std::vector<std::pair<std::string, std::function<void(RunOptions&)>>> Outputs = {
      {"standard output /dev/full", [](RunOptions& O) { O.StdoutPath = "/dev/full"; }},
      {"standard output closed", [](RunOptions& O) { O.CloseStdout = true; }},
  };
  for (const auto& Args : Commands)
    for (const auto& [Name, Adjust] : Outputs) {
      SCOPED_TRACE(Args[0] + " " + Args.back() + ", " + Name);
      std::filesystem::remove(Dir + "/psol.txt");
      const RunResult R = RunBuilt(Dir, "", Args, 20, Adjust);
      ASSERT_FALSE(R.TimedOut) << Describe(R);
      EXPECT_EQ(R.Status, 101) << Describe(R);
      EXPECT_EQ(std::filesystem::exists(Dir + "/psol.txt"),
                std::find(Args.begin(), Args.end(), "--write") != Args.end());
    }
}

// ---------------------------------------------------------------------------
// The dialogue.

TEST(EndToEndDialogue, TipPositionReplies) {
  const Puzzle* P = &P60();
  // A token of 300 characters: its first 255 are read, too large for 32 bits.
  const std::string kCut300(300, '1');
  auto In = [](std::initializer_list<std::string_view> Replies) {
    std::string Out = "p60.txt\n";
    for (std::string_view R : Replies) Out += Str(R) + "\n";
    return Out;
  };
  const std::vector<Case> Cases = {
      {"1 is the first start", P, In({"1", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().TipAt(1).DigramPrompt().Closing(); })},
      {"56 is the last start", P, In({"56", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().TipAt(56).DigramPrompt().Closing(); })},
      {"0 and 57 ring the bell", P, In({"0", "57", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Bell().TipPrompt().Bell().TipPrompt().Closing(); })},
      {"-1 quits", P, In({"-1"}), AfterLoad([](Screen& S) { S.TipPrompt().Closing(); })},
      {"values outside 16 bits ring the bell", P,
       In({"65535", "-65535", "32767", "-32768", "2147483647", "-2", "-1"}),
       AfterLoad([](Screen& S) {
         S.TipPrompt();
         for (int I = 0; I < 6; ++I) S.Bell().TipPrompt();
         S.Closing();
       })},
      {"$FFFFFFFF is -1", P, In({"$FFFFFFFF"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Closing(); })},
      {"other radixes and a sign", P, In({"-0", "+7", "-1"}), AfterLoad([](Screen& S) {
         S.TipPrompt().Bell().TipPrompt().TipAt(7).DigramPrompt().Closing();
       })},
      {"hexadecimal", P, In({"$1F", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().TipAt(31).DigramPrompt().Closing(); })},
      {"blank lines are passed over without a new prompt", P, In({"", "   ", "\t", "  7", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().TipAt(7).DigramPrompt().Closing(); })},
      {"the rest of the line after the number is discarded", P, In({" 7 x", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().TipAt(7).DigramPrompt().Closing(); })},
      {"two numbers on a line: the first counts", P, In({"12 34", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().TipAt(12).DigramPrompt().Closing(); })},
      // A reply the integer syntax rejects is asked again, like a number out of range.
      {"7x is not a number", P, In({"7x", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Bell().TipPrompt().Closing(); })},
      {"a lone sign is not a number; the rest of its line is skipped", P, In({"- 5", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Bell().TipPrompt().Closing(); })},
      {"too large for 32 bits", P, In({"0", "4294967295", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Bell().TipPrompt().Bell().TipPrompt().Closing(); })},
      {"bad tokens, then a number", P, In({"29x", "#29", "2147483648", kCut300, "7", "-1"}),
       AfterLoad([](Screen& S) {
         S.TipPrompt();
         for (int I = 0; I < 4; ++I) S.Bell().TipPrompt();
         S.TipAt(7).DigramPrompt().Closing();
       })},
      {"bad tokens, then -1", P, In({"29x", "#29", "2147483648", kCut300, "-1"}),
       AfterLoad([](Screen& S) {
         S.TipPrompt();
         for (int I = 0; I < 4; ++I) S.Bell().TipPrompt();
         S.Closing();
       })},
      // The first 255 characters of a longer token are the reply; the rest of
      // its line goes.
      {"a 300-character token that reads 7", P,
       In({std::string(254, '0') + "7" + std::string(45, '0'), "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().TipAt(7).DigramPrompt().Closing(); })},
      {"bad tokens, then end of input", P, In({"29x", "#29 7"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Bell().TipPrompt().Bell().TipPrompt().Closing(); })},
      {"end of input at the prompt", P, In({}),
       AfterLoad([](Screen& S) { S.TipPrompt().Closing(); })},
      {"end of input while passing over blank lines", P, In({"", "  "}),
       AfterLoad([](Screen& S) { S.TipPrompt().Closing(); })},
      {"end of input after a rejected reply", P, In({"57"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Bell().TipPrompt().Closing(); })},
      {"code 26 is the end of input", P,
       In({"\x1a"
           "7",
           "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Closing(); })},
      {"a last reply without a line end", P, "p60.txt\n7",
       AfterLoad([](Screen& S) { S.TipPrompt().TipAt(7).DigramPrompt().Closing(); })},
  };
  RunTable(Cases);
}

TEST(EndToEndDialogue, TipLongerThanTheCiphertextAndEmptyTip) {
  static const Puzzle Short =
      MakePuzzle("short.txt", "11223344", "HOUSE", NoMatchSearch(5), "shortsol.txt");
  static const Puzzle NoTip =
      MakePuzzle("notip.txt", kCipherRome, "", NoMatchSearch(0), "notipsol.txt");
  const std::vector<Case> Cases = {
      {"no position fits a tip longer than the text", &Short,
       Lines({"short.txt", "1", "0", "2", "-1"}), AfterLoad([](Screen& S) {
         S.TipPrompt().Bell().TipPrompt().Bell().TipPrompt().Bell().TipPrompt().Closing();
       })},
      {"an empty tip accepts 13 of 12 digrams", &NoTip, Lines({"notip.txt", "14", "13", "-1"}),
       AfterLoad(
           [](Screen& S) { S.TipPrompt().Bell().TipPrompt().TipAt(13).DigramPrompt().Closing(); })},
      {"an empty tip accepts 1", &NoTip, Lines({"notip.txt", "1", "0", "-1"}),
       AfterLoad([](Screen& S) {
         S.TipPrompt().TipAt(1).DigramPrompt().Undo().DigramPrompt().Closing();
       })},
  };
  RunTable(Cases);
}

TEST(EndToEndDialogue, TipPlacement) {
  static const Puzzle Mixed =
      MakePuzzle("mixedtip.txt", "11223344", "A b?", NoMatchSearch(4), "mixedtipsol.txt");
  const std::vector<Case> Cases = {
      // 21 34 45 56: four cells; 21 and 34 recur at digrams 11 and 9.
      {"Rome on four cells", &Rome(), Lines({"rome.txt", "3", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().TipAt(3).DigramPrompt().Closing(); })},
      // 12 23 34 12: the first and fourth share a cell, which keeps e.
      {"Rome on a shared cell", &Rome(), Lines({"rome.txt", "7", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().TipAt(7).DigramPrompt().Closing(); })},
      {"a tip of a capital, a blank, a small letter and a mark", &Mixed,
       Lines({"mixedtip.txt", "1", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().TipAt(1).DigramPrompt().Closing(); })},
      {"the tip is not undone", &Rome(), Lines({"rome.txt", "3", "0", "-1"}),
       AfterLoad([](Screen& S) {
         S.TipPrompt().TipAt(3).DigramPrompt().Undo().DigramPrompt().Closing();
       })},
  };
  RunTable(Cases);

  // The model's squares, checked against the letters the placements must leave.
  Screen Four = ScreenOf(Rome());
  Four.FilePrompt().Loaded().TipAt(3);
  EXPECT_EQ(Four.PlainText(), "..rome..o.r.");
  Screen Shared = ScreenOf(Rome());
  Shared.FilePrompt().Loaded().TipAt(7);
  EXPECT_EQ(Shared.PlainText(), ".e.m..eome..");
}

TEST(EndToEndDialogue, DigramReplies) {
  const Puzzle* P = &P60();
  auto In = [](std::initializer_list<std::string_view> Replies) {
    std::string Out = "p60.txt\n4\n";
    for (std::string_view R : Replies) Out += Str(R) + "\n";
    return Out;
  };
  auto Start = [](std::function<void(Screen&)> Rest) {
    return AfterLoad([Rest](Screen& S) {
      S.TipPrompt().TipAt(4).DigramPrompt();
      Rest(S);
    });
  };
  const std::vector<Case> Cases = {
      {"123 is cut to 12", P, In({"123", "h", "-1"}),
       Start([](Screen& S) { S.LetterPrompt().Letter("12", 'h').DigramPrompt().Closing(); })},
      {"-1 quits", P, In({"-1"}), Start([](Screen& S) { S.Closing(); })},
      {"-12 quits", P, In({"-12"}), Start([](Screen& S) { S.Closing(); })},
      {"-1 and more quits", P, In({"-1xyz"}), Start([](Screen& S) { S.Closing(); })},
      {"0 undoes", P, In({"0", "-1"}), Start([](Screen& S) { S.Undo().DigramPrompt().Closing(); })},
      {"09 undoes", P, In({"09", "-1"}),
       Start([](Screen& S) { S.Undo().DigramPrompt().Closing(); })},
      {"0x undoes", P, In({"0x", "-1"}),
       Start([](Screen& S) { S.Undo().DigramPrompt().Closing(); })},
      {"replies that ring the bell", P,
       In({"19", "90", "1", "", " 12", "ab", "-2", "1 ", "-", "-1"}), Start([](Screen& S) {
         for (int I = 0; I < 9; ++I) S.Bell().DigramPrompt();
         S.Closing();
       })},
      // 88 does not occur: only the square view changes.
      {"a digram that does not occur", P, In({"88", "q", "-1"}),
       Start([](Screen& S) { S.LetterPrompt().Letter("88", 'q').DigramPrompt().Closing(); })},
      {"end of input", P, In({}), Start([](Screen& S) { S.Closing(); })},
      {"an empty line, then end of input", P, In({""}),
       Start([](Screen& S) { S.Bell().DigramPrompt().Closing(); })},
      {"code 26", P,
       In({"\x1a"
           "12",
           "h", "-1"}),
       Start([](Screen& S) { S.Closing(); })},
      {"a last reply without a line end", P, "p60.txt\n4\n12",
       Start([](Screen& S) { S.LetterPrompt().PushOnly().Closing(); })},
  };
  RunTable(Cases);
}

TEST(EndToEndDialogue, LetterReplies) {
  const Puzzle* P = &P60();
  auto In = [](std::initializer_list<std::string_view> Replies) {
    std::string Out = "p60.txt\n4\n37\n";
    for (std::string_view R : Replies) Out += Str(R) + "\n";
    return Out;
  };
  auto Start = [](std::function<void(Screen&)> Rest) {
    return AfterLoad([Rest](Screen& S) {
      S.TipPrompt().TipAt(4).DigramPrompt().LetterPrompt();
      Rest(S);
    });
  };
  const std::vector<Case> Cases = {
      {"Hello stores h", P, In({"Hello", "-1"}),
       Start([](Screen& S) { S.Letter("37", 'h').DigramPrompt().Closing(); })},
      {"a capital is stored small", P, In({"T", "-1"}),
       Start([](Screen& S) { S.Letter("37", 't').DigramPrompt().Closing(); })},
      {"replies that ring the bell", P,
       In({"7", "?", "", ".", "-1 ", "-1x", " a", "\xc3\xa9", "z", "-1"}), Start([](Screen& S) {
         for (int I = 0; I < 8; ++I) S.Bell().LetterPrompt();
         S.Letter("37", 'z').DigramPrompt().Closing();
       })},
      {"-1 quits without the letter", P, In({"-1"}),
       Start([](Screen& S) { S.PushOnly().Closing(); })},
      {"end of input", P, In({}), Start([](Screen& S) { S.PushOnly().Closing(); })},
      {"an empty line, then end of input", P, In({""}),
       Start([](Screen& S) { S.Bell().LetterPrompt().PushOnly().Closing(); })},
      {"a letter over a tip letter", P, "p60.txt\n4\n41\nw\n-1\n", AfterLoad([](Screen& S) {
         S.TipPrompt()
             .TipAt(4)
             .DigramPrompt()
             .LetterPrompt()
             .Letter("41", 'w')
             .DigramPrompt()
             .Closing();
       })},
      {"the same letter in two cells, and again in one", P, "p60.txt\n4\n37\nt\n65\nt\n65\nt\n-1\n",
       AfterLoad([](Screen& S) {
         S.TipPrompt().TipAt(4);
         S.DigramPrompt().LetterPrompt().Letter("37", 't');
         S.DigramPrompt().LetterPrompt().Letter("65", 't');
         S.DigramPrompt().LetterPrompt().Letter("65", 't');
         S.DigramPrompt().Closing();
       })},
  };
  RunTable(Cases);
}

TEST(EndToEndDialogue, UndoSequences) {
  const Puzzle* P = &P60();
  const std::vector<Case> Cases = {
      {"three letters, four undos", P,
       Lines({"p60.txt", "4", "37", "t", "65", "e", "22", "l", "0", "0", "0", "0", "-1"}),
       AfterLoad([](Screen& S) {
         S.TipPrompt().TipAt(4);
         S.DigramPrompt().LetterPrompt().Letter("37", 't');
         S.DigramPrompt().LetterPrompt().Letter("65", 'e');
         S.DigramPrompt().LetterPrompt().Letter("22", 'l');
         for (int I = 0; I < 4; ++I) S.DigramPrompt().Undo();
         S.DigramPrompt().Closing();
       })},
      {"a failed undo, a letter, two undos", P,
       Lines({"p60.txt", "4", "0", "37", "t", "0", "0", "-1"}), AfterLoad([](Screen& S) {
         S.TipPrompt().TipAt(4);
         S.DigramPrompt().Undo();
         S.DigramPrompt().LetterPrompt().Letter("37", 't');
         S.DigramPrompt().Undo().DigramPrompt().Undo();
         S.DigramPrompt().Closing();
       })},
      {"a rejected letter does not push twice", P,
       Lines({"p60.txt", "4", "37", "?", "t", "0", "0", "-1"}), AfterLoad([](Screen& S) {
         S.TipPrompt().TipAt(4);
         S.DigramPrompt().LetterPrompt().Bell().LetterPrompt().Letter("37", 't');
         S.DigramPrompt().Undo().DigramPrompt().Undo();
         S.DigramPrompt().Closing();
       })},
  };
  RunTable(Cases);
}

// Assignment number I goes to cell I mod 64, with letters a to z in turn.
std::string DigramOf(int I) { return std::to_string(1 + (I % 64) / 8) + std::to_string(1 + I % 8); }
char LetterOf(int I) { return static_cast<char>('a' + I % 26); }

TEST(EndToEndDialogue, FullUndoStack) {
  const Puzzle* P = &P60();
  std::string Fill = "p60.txt\n4\n";
  for (int I = 0; I < 200; ++I) Fill += DigramOf(I) + "\n" + LetterOf(I) + "\n";
  auto Filled = [](Screen& S) {
    S.TipPrompt().TipAt(4);
    for (int I = 0; I < 200; ++I) S.DigramPrompt().LetterPrompt().Letter(DigramOf(I), LetterOf(I));
  };
  const std::vector<Case> Cases = {
      {"200 assignments, then one more digram", P, Fill + Lines({"11", "x", "-1"}),
       AfterLoad([Filled](Screen& S) {
         Filled(S);
         S.DigramPrompt().StackFull().Closing();
       })},
      {"200, an undo, one more, then the next digram", P,
       Fill + Lines({"0", "57", "y", "11", "x", "-1"}), AfterLoad([Filled](Screen& S) {
         Filled(S);
         S.DigramPrompt().Undo();
         S.DigramPrompt().LetterPrompt().Letter("57", 'y');
         S.DigramPrompt().StackFull().Closing();
       })},
      {"200, then quit", P, Fill + Lines({"-1"}), AfterLoad([Filled](Screen& S) {
         Filled(S);
         S.DigramPrompt().Closing();
       })},
  };
  RunTable(Cases);
}

TEST(EndToEndDialogue, QuitAndEndOfInputAtEachPrompt) {
  const Puzzle* P = &P60();
  static const Puzzle NoFile = Rejected("p60.txt", "");
  const std::vector<Case> Cases = {
      {"-1 at the file-name prompt", &NoFile, Lines({"-1"}), [](Screen& S) { S.FilePrompt(); }},
      {"-1 at the tip position prompt", P, Lines({"p60.txt", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Closing(); })},
      {"-1 at the digram prompt", P, Lines({"p60.txt", "4", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().TipAt(4).DigramPrompt().Closing(); })},
      {"-1 at the letter prompt", P, Lines({"p60.txt", "4", "37", "-1"}), AfterLoad([](Screen& S) {
         S.TipPrompt().TipAt(4).DigramPrompt().LetterPrompt().PushOnly().Closing();
       })},
      {"end of input at the file-name prompt", &NoFile, "", [](Screen& S) { S.FilePrompt(); }},
      {"end of input at the tip position prompt", P, Lines({"p60.txt"}),
       AfterLoad([](Screen& S) { S.TipPrompt().Closing(); })},
      {"end of input at the digram prompt", P, Lines({"p60.txt", "4", "37", "t"}),
       AfterLoad([](Screen& S) {
         S.TipPrompt()
             .TipAt(4)
             .DigramPrompt()
             .LetterPrompt()
             .Letter("37", 't')
             .DigramPrompt()
             .Closing();
       })},
      {"end of input at the letter prompt", P, Lines({"p60.txt", "4", "37"}),
       AfterLoad([](Screen& S) {
         S.TipPrompt().TipAt(4).DigramPrompt().LetterPrompt().PushOnly().Closing();
       })},
  };
  RunTable(Cases);
}

TEST(EndToEndDialogue, TipSearchLines) {
  struct Row {
    std::string Name, Cipher, Tip, Search;
  };
  const std::string Label = Str(kPatternLabel);
  const std::vector<Row> Rows = {
      {"SEES over 15 26 26 15", "15262615", "SEES",
       Label + "310\r\n Tip match at digram #  1 310 Score = 2\r\n\r\n"},
      {"SEES over 15 26 27 15", "15262715", "SEES",
       Label + "310\r\n Tip match at digram #  1 300 Score = 1\r\n\r\n"},
      {"SEES over 15 26 26 26", "15262626", "SEES", Label + "310\r\n\r\n"},
      {"SEES over 12 12 13 12", "12121312", "SEES", Label + "310\r\n\r\n"},
      {"SEES over 11 22 33 44", "11223344", "SEES", Label + "310\r\n\r\n"},
      {"SEES over six digrams", "112233331144", "SEES",
       Label + "310\r\n Tip match at digram #  2 010 Score = 1\r\n\r\n"},
      {"Ss: case matters", "1212", "Ss", Label + "0\r\n\r\n"},
      {"one letter", "1212", "a", Label + "\r\n\r\n"},
  };
  for (const Row& Rw : Rows) {
    SCOPED_TRACE(Rw.Name);
    const Puzzle P = MakePuzzle("", Rw.Cipher, Rw.Tip, Rw.Search, "tsol.txt");
    Puzzle Named = P;
    Named.FileName = "t.txt";
    const std::string Dir = MakeTempDir();
    WriteFileBytes(Dir + "/t.txt", Rw.Cipher + "\n" + Rw.Tip + "\n");
    const RunResult R = RunBuilt(Dir, Lines({"t.txt", "-1"}));
    Screen S = ScreenOf(Named);
    S.FilePrompt().Loaded().TipPrompt().Closing();
    EXPECT_EQ(R.Status, 0);
    EXPECT_TRUE(SameBytes(R.Output, S.Out));
  }
}

// One view written out in full, so that the model above is anchored to the
// layouts themselves: the Rome puzzle after the tip at digram 3.
TEST(EndToEndDialogue, ViewsWrittenOutInFull) {
  const std::string Dir = PrepareWorkDir(Rome());
  const RunResult R = RunBuilt(Dir, Lines({"rome.txt", "3", "-1"}));
  EXPECT_EQ(R.Status, 0);
  const std::string Heading =
      "    1  2  3  4  5  6  7  8         1   2   3   4   5   6   7   8\r\n";
  auto Square = [&](std::array<const char*, 8> Cells) {
    const char* Counts[8] = {
        " 1   3   0   0   0   0   0   0  ", " 2   0   1   0   0   0   0   0  ",
        " 0   0   0   2   0   0   0   0  ", " 0   0   0   0   1   0   0   0  ",
        " 0   0   0   0   0   1   0   0  ", " 0   0   0   0   0   0   0   0  ",
        " 0   0   0   0   0   0   0   0  ", " 0   0   0   0   0   0   0   1  "};
    std::string S = "   Tip length =  4, Tip = Rome\r\n" + Heading;
    for (int Rw = 0; Rw < 8; ++Rw) {
      S += std::to_string(Rw + 1) + "  " + Cells[Rw] + "  " + std::to_string(Rw + 1) + "    " +
           Counts[Rw];
      if (Rw == 3) S += " ROME.TXT";
      S += "\r\n";
    }
    return S + "\r\n";
  };
  const char* Dots = " .  .  .  .  .  .  .  . ";
  const std::string Before = Square({Dots, Dots, Dots, Dots, Dots, Dots, Dots, Dots});
  const std::string After =
      Square({Dots, " r  .  .  .  .  .  .  . ", " .  .  .  o  .  .  .  . ",
              " .  .  .  .  m  .  .  . ", " .  .  .  .  .  e  .  . ", Dots, Dots, Dots});
  const std::string Text0 =
      "11 12 21 34 45 56 12 23 34 12 21 88   12\r\n.  .  .  .  .  .  .  .  .  .  .  .  \r\n\r\n";
  const std::string Text1 =
      "11 12 21 34 45 56 12 23 34 12 21 88   12\r\n.  .  r  o  m  e  .  .  o  .  r  .  \r\n\r\n";
  const std::string Expected =
      Str(kFilePrompt) + "      VOREDIRA  Input string length =   24  Solution length =  12\r\n" +
      Before + Text0 + "       Tip pattern word = 000\r\n\r\n" + Str(kTipPrompt) + After + Text1 +
      Str(kDigramPrompt) + " Solution written to text file: romesol.txt\r\n Press <Enter>: ";
  EXPECT_TRUE(SameBytes(R.Output, Expected));
  EXPECT_TRUE(
      SameBytes(ReadFileBytes(Dir + "/romesol.txt"),
                "..rome..o.r.\r\n\r\n. . . . . . . . \r\nr . . . . . . . \r\n. . . o . . . . \r\n"
                ". . . . m . . . \r\n. . . . . e . . \r\n. . . . . . . . \r\n. . . . . . . . \r\n"
                ". . . . . . . . \r\n"));
}

// The shipped example, solved to the end as a newcomer would: the tip at its
// place, then one letter for every digram the tip left unknown.
TEST(EndToEndDialogue, ShippedExampleSolvedToTheEnd) {
  const std::string Plain =
      "meetmeattheoldmillbytherivertomorrowatnoonandbringthemapandthekeycomealone";
  const std::string Example = ReadFileBytes(SourceDir() + "/examples/puzzle.txt");
  const std::string Cipher = Example.substr(0, Example.find('\n'));
  ASSERT_EQ(Cipher.size(), 2 * Plain.size());
  Puzzle P = MakePuzzle("", Cipher, "TOMORROW", "", "puzzlesol.txt");
  P.FileName = "puzzle.txt";
  const std::string Dir = MakeTempDir();
  WriteFileBytes(Dir + "/puzzle.txt", Example);

  Screen S = ScreenOf(P);
  S.FilePrompt().Loaded();
  const std::size_t SearchAt = S.Out.size();
  std::vector<std::string> Replies = {"puzzle.txt", "29"};
  S.TipPrompt().TipAt(29);
  std::set<std::string> Known;
  for (std::size_t K = 28; K < 36; ++K) Known.insert(Cipher.substr(2 * K, 2));
  for (std::size_t K = 0; K < Plain.size(); ++K) {
    const std::string Digram = Cipher.substr(2 * K, 2);
    if (!Known.insert(Digram).second) continue;
    Replies.push_back(Digram);
    Replies.push_back(std::string(1, Plain[K]));
    S.DigramPrompt().LetterPrompt().Letter(Digram, Plain[K]);
  }
  Replies.push_back("-1");
  S.DigramPrompt().Closing();
  ASSERT_EQ(S.PlainText(), Plain) << "the script leaves a digram unknown";

  std::string Input;
  for (const std::string& Reply : Replies) Input += Reply + "\r\n";
  const RunResult R = RunBuilt(Dir, Input, {}, 30);
  ASSERT_FALSE(R.TimedOut) << Describe(R);
  EXPECT_EQ(R.Status, 0);

  // The search block stands between the first views and the tip prompt; its
  // windows are the search suites' business, but the tip's own window, where
  // only 22 recurs (three digrams on, under o and o), must be among them.
  const std::size_t SearchEnd = R.Output.find(kTipPrompt, SearchAt);
  ASSERT_NE(SearchEnd, std::string::npos);
  const std::string Search = R.Output.substr(SearchAt, SearchEnd - SearchAt);
  EXPECT_TRUE(Search.starts_with(Str(kPatternLabel) + "0203100\r\n")) << Escaped(Search);
  EXPECT_NE(Search.find(Str(kMatchLabel) + " 29 0003000" + Str(kScoreLabel) + "1\r\n"),
            std::string::npos)
      << Escaped(Search);
  EXPECT_TRUE(Search.ends_with("\r\n\r\n")) << Escaped(Search);
  EXPECT_TRUE(SameBytes(R.Output.substr(0, SearchAt) + R.Output.substr(SearchEnd), S.Out));
  EXPECT_TRUE(SameBytes(ReadFileBytes(Dir + "/puzzlesol.txt"), S.SolutionBytes()));
  EXPECT_EQ(ReadFileBytes(Dir + "/puzzlesol.txt").substr(0, Plain.size() + 2), Plain + "\r\n");
}

// ---------------------------------------------------------------------------
// Control characters in the tip.

// No control character of the puzzle file reaches the terminal or the
// solution file: each is '?' in the tip line, the search, the square and the
// text (and, being one character, repeats like a letter in the search).
TEST(EndToEndDialogue, ControlCharactersOfTheTipShowAsQuestionMarks) {
  // Eight digrams that all differ, so that no window fits.
  const std::string Cipher = "1112131415161718";
  const std::string Tip("A\0\t\x1b[\x7f\a", 7);
  const std::string File = Cipher + "\r\n" + Tip + "\r\n";
  ASSERT_EQ(ShownTip(Tip), "A???[??");
  static const Puzzle Ctl = [&] {
    Puzzle P = MakePuzzle("", Cipher, Tip, SearchBlock("011201"), "ctlsol.txt");
    P.FileName = "ctl.txt";
    return P;
  }();
  const std::map<std::string, std::string> Files = {{"ctl.txt", File}};
  const std::vector<Case> Cases = {
      {"typed name, tip at 1, a letter",
       &Ctl,
       Lines({"ctl.txt", "1", "18", "z", "-1"}),
       AfterLoad([](Screen& S) {
         S.TipPrompt().TipAt(1).DigramPrompt().LetterPrompt().Letter("18", 'z');
         S.DigramPrompt().Closing();
       }),
       0,
       false,
       {},
       Files},
      {"tip at 2",
       &Ctl,
       Lines({"ctl.txt", "2", "-1"}),
       AfterLoad([](Screen& S) { S.TipPrompt().TipAt(2).DigramPrompt().Closing(); }),
       0,
       false,
       {},
       Files},
      {"named on the command line",
       &Ctl,
       Lines({"1", "-1"}),
       [](Screen& S) { S.Loaded().TipPrompt().TipAt(1).DigramPrompt().Closing(); },
       0,
       false,
       {"ctl.txt"},
       Files},
  };
  RunTable(Cases);

  // The model itself: the placed tip reads as the shown one.
  Screen Placed = ScreenOf(Ctl);
  Placed.FilePrompt().Loaded().TipAt(1);
  EXPECT_EQ(Placed.PlainText(), "a???[??.");
}

// No byte from 0 to 31 but CR, LF and the bell, and no 127, reaches the
// terminal from a puzzle file, also where the tip's letters repeat far apart
// (the pattern word codes a distance D of 10 or more by the byte D + 55, mod
// 256: 72 would be 127).
TEST(EndToEndDialogue, NoControlCharacterFromAFarRepeatInTheTip) {
  std::string Tip = "a";
  for (char C = '!'; Tip.size() < 72; ++C)
    if (C != 'a') Tip += C;
  Tip += 'a';
  ASSERT_EQ(Tip.size(), 73u);
  const std::string Dir = MakeTempDir();
  WriteFileBytes(Dir + "/far.txt", kCipher60 + "\r\n" + Tip + "\r\n");
  const RunResult R = RunBuilt(Dir, Lines({"far.txt", "-1"}));
  EXPECT_EQ(R.Status, 0) << Describe(R);
  for (std::size_t I = 0; I < R.Output.size(); ++I) {
    const unsigned char C = static_cast<unsigned char>(R.Output[I]);
    if ((C < 32 && C != '\r' && C != '\n' && C != '\a') || C == 127) {
      ADD_FAILURE() << "byte " << int(C) << " at offset " << I << ": "
                    << Escaped(R.Output.substr(I > 60 ? I - 60 : 0, 80));
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// The command line.

// voredira PUZZLE: the name answers the file-name prompt, which is not
// written; the rest goes on as if the name had been typed.
TEST(EndToEndCommandLine, APuzzleNameSkipsTheFilePrompt) {
  const Puzzle* P = &P60();
  static const Puzzle NoFile = Rejected("p60.txt", "");
  static const Puzzle Dash = [] {
    Puzzle D = P60();
    D.Place = D.FileName = "-p60.txt";
    D.SolutionName = D.SolutionPath = "-p60sol.txt";
    return D;
  }();
  static const Puzzle Long = [] {
    Puzzle L = Rejected("", "");
    L.FileName = std::string(251, 'n') + ".txt";
    return L;
  }();
  const std::vector<Case> Cases = {
      {"a letter, then -1",
       P,
       Lines({"4", "37", "t", "-1"}),
       [](Screen& S) {
         S.Loaded().TipPrompt().TipAt(4).DigramPrompt().LetterPrompt().Letter("37", 't');
         S.DigramPrompt().Closing();
       },
       0,
       false,
       {"p60.txt"}},
      {"end of input at the tip prompt",
       P,
       "",
       [](Screen& S) { S.Loaded().TipPrompt().Closing(); },
       0,
       false,
       {"p60.txt"}},
      {"-- -1 quits at once",
       &NoFile,
       Lines({"p60.txt", "4"}),
       [](Screen&) {},
       0,
       false,
       {"--", "-1"}},
      {"-- before a name that starts with '-'",
       &Dash,
       Lines({"-1"}),
       [](Screen& S) { S.Loaded().TipPrompt().Closing(); },
       0,
       false,
       {"--", "-p60.txt"}},
      {"255 characters are a name",
       &Long,
       "",
       [](Screen& S) { S.OpenError().PressEnter(); },
       1,
       false,
       {Long.FileName}},
  };
  RunTable(Cases);
}

TEST(EndToEndCommandLine, HelpVersionAndUsageErrors) {
  struct Row {
    std::string Name;
    std::vector<std::string> Args;
    int Status;
    std::string Stdout;
    std::string Problem;  // for a usage error: a word the one-line message must hold
  };
  const std::string Usage = voredira::UsageText();
  const std::string Version = Str(kVersionLine);
  const std::vector<Row> Rows = {
      {"-h", {"-h"}, 0, Usage, ""},
      {"--help", {"--help"}, 0, Usage, ""},
      {"-V", {"-V"}, 0, Version, ""},
      {"--version", {"--version"}, 0, Version, ""},
      {"an option after the name", {"p60.txt", "--version"}, 0, Version, ""},
      {"an unknown long option", {"--bogus"}, 2, "", "--bogus"},
      {"an unknown short option", {"-x", "p60.txt"}, 2, "", "-x"},
      // As with every getopt tool, a name starting with '-' needs "--" before it.
      {"-1 without --", {"-1"}, 2, "", "-1"},
      {"a missing value", {"--solve", "p60.txt", "--words"}, 2, "", "--words"},
      {"a missing value of --top", {"--solve", "--top"}, 2, "", "--top"},
      {"--top 0", {"--solve", "--top", "0", "p60.txt"}, 2, "", "'0'"},
      {"--top of a sign", {"--solve", "--top", "-", "p60.txt"}, 2, "", "'-'"},
      {"--threads below 1, too large to hold",
       {"--solve", "--threads", "-99999999999", "p60.txt"},
       2,
       "",
       "'-99999999999'"},
      {"--threads with a tail",
       {"--solve", "--threads", "99999999999x", "p60.txt"},
       2,
       "",
       "'99999999999x'"},
      {"a second name", {"p60.txt", "other.txt"}, 2, "", "other.txt"},
      {"a name of 256 characters", {std::string(252, 'n') + ".txt"}, 2, "", "255"},
      {"--solve without a name", {"--solve"}, 2, "", "--solve"},
      {"--write without --solve", {"--write", "p60.txt"}, 2, "", "--solve"},
  };
  for (const Row& Rw : Rows) {
    SCOPED_TRACE(Rw.Name);
    const std::string Dir = PrepareWorkDir(P60());
    const auto Before = Tree(Dir);
    const RunResult R = RunBuilt(Dir, Lines({"p60.txt", "-1"}), Rw.Args);
    ASSERT_FALSE(R.TimedOut) << Describe(R);
    EXPECT_EQ(R.Status, Rw.Status) << Describe(R);
    EXPECT_TRUE(SameBytes(R.Output, Rw.Stdout));
    if (Rw.Problem.empty()) {
      EXPECT_TRUE(SameBytes(R.Errors, ""));
    } else {
      // One line "voredira: <problem>", then the usage.
      const std::size_t End = R.Errors.find('\n');
      ASSERT_NE(End, std::string::npos) << Escaped(R.Errors);
      const std::string First = R.Errors.substr(0, End);
      EXPECT_TRUE(First.starts_with("voredira: ")) << Escaped(First);
      EXPECT_NE(First.find(Rw.Problem), std::string::npos) << Escaped(First);
      EXPECT_TRUE(SameBytes(R.Errors.substr(End + 1), Usage));
    }
    EXPECT_TRUE(TreeIs(Dir, Before));
  }
}

// --solve on a puzzle the dialogue rejects: the same reason, no wait, status
// 1; and a word list that cannot be read.
TEST(EndToEndCommandLine, SolveStopsOnARejectedPuzzleOrAMissingWordList) {
  struct Row {
    std::string Name;
    const Puzzle* P;
    std::vector<std::string> Args;
    std::string Stdout;
    bool WordListMessage;
  };
  static const Puzzle Odd = Rejected("odd.txt", "oddsol.txt");
  static const Puzzle Stray = Rejected("stray.txt", "straysol.txt");
  const std::vector<Row> Rows = {
      {"a missing file", &P60(), {"--solve", "nothere.txt"}, OpenErrorLine("nothere.txt"), false},
      {"an odd length", &Odd, {"--solve", "odd.txt"}, BadLengthLine(), false},
      {"a stray character",
       &Stray,
       {"--write", "stray.txt", "--solve"},
       BadCharacterLine(9),
       false},
      {"a missing word list",
       &P60(),
       {"--solve", "--words", "nowords", "p60.txt"},
       SizeLine(kCipher60.size()),
       true},
      {"a missing word list, --write",
       &P60(),
       {"--solve", "--write", "--words=nowords", "p60.txt"},
       SizeLine(kCipher60.size()),
       true},
  };
  for (const Row& Rw : Rows) {
    SCOPED_TRACE(Rw.Name);
    const std::string Dir = PrepareWorkDir(*Rw.P);
    if (!Rw.P->SolutionPath.empty()) WriteFileBytes(Dir + "/" + Rw.P->SolutionPath, "old\r\n");
    WriteFileBytes(Dir + "/p60sol.txt", "old\r\n");
    const auto Before = Tree(Dir);
    const RunResult R = RunBuilt(Dir, Lines({""}), Rw.Args);
    ASSERT_FALSE(R.TimedOut) << Describe(R);
    EXPECT_EQ(R.Status, 1) << Describe(R);
    EXPECT_TRUE(SameBytes(R.Output, Rw.Stdout));
    if (Rw.WordListMessage) {
      EXPECT_TRUE(R.Errors.starts_with("voredira: ")) << Escaped(R.Errors);
      EXPECT_NE(R.Errors.find("nowords"), std::string::npos) << Escaped(R.Errors);
      EXPECT_TRUE(R.Errors.ends_with("\n")) << Escaped(R.Errors);
    } else {
      EXPECT_TRUE(SameBytes(R.Errors, ""));
    }
    EXPECT_TRUE(TreeIs(Dir, Before));
  }
}

// A tip that contradicts a repeated digram at every position: no solution,
// a message on standard error, status 1, and no file written even with --write.
TEST(EndToEndCommandLine, SolveWithATipThatFitsNowhere) {
  const std::string Dir = MakeTempDir();
  // 11 12 11 12 with the tip abc: both windows of three digrams repeat their
  // first digram under a and c.
  WriteFileBytes(Dir + "/nowhere.txt", "11121112\r\nabc\r\n");
  WriteFileBytes(Dir + "/words.txt", "abcdefgh\nbcdefgha\n");
  const auto Before = Tree(Dir);
  // Counts too large to hold ask for as many as there can be: no usage error.
  for (const std::vector<std::string>& Counts :
       {std::vector<std::string>{}, {"--top", "99999999999999", "--threads", "99999999999"}}) {
    std::vector<std::string> Args = {"--solve", "--write", "--words", "words.txt"};
    Args.insert(Args.end(), Counts.begin(), Counts.end());
    Args.push_back("nowhere.txt");
    const RunResult R = RunBuilt(Dir, "", Args);
    ASSERT_FALSE(R.TimedOut) << Describe(R);
    EXPECT_EQ(R.Status, 1) << Describe(R);
    EXPECT_TRUE(SameBytes(R.Output, SizeLine(8)));
    EXPECT_TRUE(SameBytes(R.Errors, "voredira: the tip fits nowhere in the ciphertext\n"));
    EXPECT_TRUE(TreeIs(Dir, Before));
  }
}

// A tip without a letter fixes no cell: --solve says so before it reads the
// word list (there is none here), with status 1 and nothing written.
TEST(EndToEndCommandLine, SolveWithATipOfNoLetters) {
  const std::string Dir = MakeTempDir();
  const std::string Message =
      "voredira: the tip (line 2 of the puzzle file) has no letters; --solve needs a word of "
      "the plaintext\n";
  for (const char* Tip : {"", "   ", "1234-'"}) {
    WriteFileBytes(Dir + "/notip.txt", std::string("11121314\n") + Tip + "\n");
    const auto Before = Tree(Dir);
    const RunResult R =
        RunBuilt(Dir, "", {"--solve", "--write", "--words", "missing.txt", "notip.txt"});
    ASSERT_FALSE(R.TimedOut) << Describe(R);
    EXPECT_EQ(R.Status, 1) << Describe(R) << " tip \"" << Tip << '"';
    EXPECT_TRUE(SameBytes(R.Output, SizeLine(8))) << Tip;
    EXPECT_TRUE(SameBytes(R.Errors, Message)) << Tip;
    EXPECT_TRUE(TreeIs(Dir, Before)) << Tip;
  }
}

// A signal stops a search at once: --solve keeps the usual signals, so the
// run ends by the signal, prints nothing more and writes nothing. (A search
// that held the signal back would finish, print and write the file.) SIGTERM,
// since a shell starts a background job with SIGINT ignored.
TEST(EndToEndCommandLine, SolveStopsAtOnceOnASignal) {
  if (!FileExists("/usr/share/dict/words"))
    GTEST_SKIP() << "no /usr/share/dict/words (Debian: apt-get install wamerican)";
  const std::string Dir = MakeTempDir();
  WriteFileBytes(Dir + "/puzzle.txt", ReadFileBytes(SourceDir() + "/examples/puzzle.txt"));
  const auto Before = Tree(Dir);
  // The search takes seconds; the signal comes a tenth of a second in.
  const RunResult R = RunBuilt(
      Dir, "", {"--solve", "--write", "--threads", "1", "puzzle.txt"}, 20, [](RunOptions& Options) {
        Options.Wrapper = {"/bin/sh", "-c", "\"$0\" \"$@\" & sleep 0.1; kill -TERM $!; wait $!"};
      });
  ASSERT_FALSE(R.TimedOut) << Describe(R);
  EXPECT_EQ(R.Status, 128 + SIGTERM) << Describe(R);
  // Standard output is a pipe here: the load line may still be held back.
  EXPECT_EQ(R.Output.find("Solution 1"), std::string::npos) << Describe(R);
  EXPECT_TRUE(TreeIs(Dir, Before));
}

// The shipped example solved by --solve --write, then the same square typed
// into the dialogue: both solution files are the same bytes.
TEST(EndToEndCommandLine, SolveWriteOfTheShippedExampleMatchesTheDialogue) {
  if (!FileExists("/usr/share/dict/words"))
    GTEST_SKIP() << "no /usr/share/dict/words (Debian: apt-get install wamerican)";
  const std::string Example = ReadFileBytes(SourceDir() + "/examples/puzzle.txt");
  const std::string Cipher = Example.substr(0, Example.find('\n'));
  const std::string SolveDir = MakeTempDir();
  WriteFileBytes(SolveDir + "/puzzle.txt", Example);
  const RunResult Solved = RunBuilt(SolveDir, "", {"--solve", "--write", "puzzle.txt"}, 120);
  ASSERT_FALSE(Solved.TimedOut) << Describe(Solved);
  ASSERT_EQ(Solved.Status, 0) << Describe(Solved);

  // The printed solution: its heading, eight rows of letters and the plaintext.
  const std::string Heading = " Solution 1: tip at digram # ";
  const std::size_t At = SizeLine(Cipher.size()).size();
  ASSERT_TRUE(Solved.Output.starts_with(SizeLine(Cipher.size()) + Heading))
      << Escaped(Solved.Output);
  const std::size_t Comma = Solved.Output.find(", score = ", At);
  const std::size_t HeadEnd = Solved.Output.find("\r\n", At);
  ASSERT_TRUE(Comma != std::string::npos && HeadEnd != std::string::npos && Comma < HeadEnd);
  const int Position =
      std::stoi(Solved.Output.substr(At + Heading.size(), Comma - At - Heading.size()));
  const std::string Score = Solved.Output.substr(Comma + 10, HeadEnd - Comma - 10);
  Grid Square{};
  for (int R = 0; R < 8; ++R) {
    const std::string Row = Solved.Output.substr(HeadEnd + 2 + 13 * R, 13);
    ASSERT_TRUE(Row.starts_with("   ") && Row.ends_with("\r\n")) << Escaped(Row);
    std::copy(Row.begin() + 3, Row.begin() + 11, Square.begin() + 8 * R);
  }
  const std::string Plain = Decipher(Cipher, Square);
  EXPECT_EQ(Plain.substr(static_cast<std::size_t>(Position - 1), 8), "tomorrow");
  EXPECT_TRUE(SameBytes(Solved.Output, SizeLine(Cipher.size()) +
                                           SolveBlock(1, Position, Score, Square, Plain) +
                                           Line(Str(kWritten) + "puzzlesol.txt")));
  EXPECT_TRUE(SameBytes(Solved.Errors, ""));
  EXPECT_TRUE(
      SameBytes(ReadFileBytes(SolveDir + "/puzzlesol.txt"), SolutionFileBytes(Plain, Square)));

  // The dialogue: the tip where --solve put it, then every cell's letter.
  const std::string TypedDir = MakeTempDir();
  WriteFileBytes(TypedDir + "/puzzle.txt", Example);
  std::string Input = Lines({"puzzle.txt", std::to_string(Position)});
  for (std::size_t Cell = 0; Cell < 64; ++Cell) {
    if ((Square[Cell] < 'a' || Square[Cell] > 'z') && (Square[Cell] < 'A' || Square[Cell] > 'Z'))
      continue;
    Input += Lines({DigramOfCell(Cell), std::string(1, Square[Cell])});
  }
  Input += Lines({"-1"});
  const RunResult Typed = RunBuilt(TypedDir, Input, {}, 60);
  ASSERT_FALSE(Typed.TimedOut) << Describe(Typed);
  EXPECT_EQ(Typed.Status, 0) << Describe(Typed);
  EXPECT_TRUE(Typed.Output.ends_with(ClosingLines("puzzlesol.txt")));
  EXPECT_TRUE(SameBytes(ReadFileBytes(TypedDir + "/puzzlesol.txt"),
                        ReadFileBytes(SolveDir + "/puzzlesol.txt")));
}

}  // namespace
