// End-to-end dialogue: the built program is run on fixture puzzles with a
// scripted standard input; standard output, the exit status and the solution
// file are compared byte for byte with what a small model of the screen
// layouts says they must be.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"
#include "support/process.h"

namespace {

using namespace voredira::testing;

// ---------------------------------------------------------------------------
// The program's fixed texts.

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kFilePrompt = "ENTER THE FILE NAME (\"-1\" to QUIT): ";
constexpr std::string_view kTipPrompt = " ENTER THE TIP POSITION DIGRAM # (\"-1\" to quit): ";
constexpr std::string_view kDigramPrompt =
    "ENTER THE CIPHER DIGRAM (TWO NUMBERS) (\"-1\" to QUIT, \"0\" to UNDO): ";
constexpr std::string_view kLetterPrompt = "ENTER THE PLAINTEXT LETTER (\"-1\" to quit): ";
constexpr std::string_view kTitle = "      VOREDIRA";
constexpr std::string_view kErrorOpening = " Error opening file ";
constexpr std::string_view kBadLength = "Bad input file length";
constexpr std::string_view kBadCharacter = "Bad input file character at position ";
constexpr std::string_view kLengthLabel = "Input string length = ";
constexpr std::string_view kSolutionLengthLabel = "  Solution length = ";
constexpr std::string_view kPatternLabel = "       Tip pattern word = ";
constexpr std::string_view kMatchLabel = " Tip match at digram #";
constexpr std::string_view kScoreLabel = " Score = ";
constexpr std::string_view kTipLengthLabel = "   Tip length = ";
constexpr std::string_view kTipLabel = ", Tip = ";
constexpr std::string_view kWritten = " Solution written to text file: ";
constexpr std::string_view kPressEnter = " Press <Enter>: ";
constexpr std::string_view kPushFull = "ERROR: Attempt to push an entry onto a full stack";
constexpr std::string_view kExitFull = "Exiting program because stack is full!";
constexpr std::string_view kPopEmpty = "ERROR: Attempt to pop an entry from an empty stack";
constexpr std::string_view kNoMoreUndos = "No more undos possible";
constexpr char kBell = '\a';

// The lengths the texts are known to have; a slip in typing them shows here.
static_assert(kFilePrompt.size() == 36);
static_assert(kTipPrompt.size() == 49);
static_assert(kDigramPrompt.size() == 67);
static_assert(kLetterPrompt.size() == 43);
static_assert(kTitle.size() == 14);
static_assert(kErrorOpening.size() == 20);
static_assert(kBadLength.size() == 21);
static_assert(kLengthLabel.size() == 22);
static_assert(kSolutionLengthLabel.size() == 20);
static_assert(kPatternLabel.size() == 26);
static_assert(kMatchLabel.size() == 22);
static_assert(kScoreLabel.size() == 9);
static_assert(kTipLengthLabel.size() == 16);
static_assert(kTipLabel.size() == 8);
static_assert(kWritten.size() == 32);
static_assert(kPressEnter.size() == 16);

// ---------------------------------------------------------------------------
// Small text helpers.

std::string Str(std::string_view Text) { return std::string(Text); }

std::string Pad(std::string_view Text, std::size_t Width) {
  std::string Out;
  if (Width > Text.size()) Out.assign(Width - Text.size(), ' ');
  Out += Text;
  return Out;
}

std::string Pad(long long Value, std::size_t Width) { return Pad(std::to_string(Value), Width); }

std::string Line(std::string_view Text) { return Str(Text) + Str(kCrLf); }

char Lower(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }
char Upper(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C; }

// Replies joined as the user types them: each line closed by LF.
std::string Lines(std::initializer_list<std::string_view> Replies) {
  std::string Out;
  for (std::string_view Reply : Replies) {
    Out += Reply;
    Out += '\n';
  }
  return Out;
}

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

// The search block of a tip whose letters are all different: no window can
// match, so the pattern word (all '0') is followed only by the empty line.
std::string NoMatchSearch(std::size_t TipLength) {
  return Line(Str(kPatternLabel) + std::string(TipLength > 1 ? TipLength - 1 : 0, '0')) + Line("");
}

const std::string kCipher60 =
    "374165411617488416281841654122361248181646348443261838336837447721843585854473843466138132162865547276458367281856476886";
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
  static const Puzzle P = MakePuzzle("rome.txt", kCipherRome, "Rome", NoMatchSearch(4), "romesol.txt");
  return P;
}

// ---------------------------------------------------------------------------
// A model of the screen: the solver state as the dialogue leaves it, and the
// bytes each event writes.

using Grid = std::array<char, 64>;

class Session {
 public:
  explicit Session(const Puzzle& P) : P_(P) { Square_.fill('\0'); }

  std::string Out;
  bool Closed = false;

  Session& FilePrompt() { return Add(kFilePrompt); }
  Session& TipPrompt() { return Add(kTipPrompt); }
  Session& DigramPrompt() { return Add(kDigramPrompt); }
  Session& LetterPrompt() { return Add(kLetterPrompt); }
  Session& Bell() {
    Out += kBell;
    return *this;
  }

  // Title and size line, the first square and text views and the search.
  Session& Loaded() {
    Loaded_ = true;
    Square_.fill('.');
    Out += Str(kTitle) + "  " + Str(kLengthLabel) + Pad(static_cast<long long>(P_.Cipher.size()), 4) +
           Str(kSolutionLengthLabel) + Pad(static_cast<long long>(P_.Cipher.size() / 2), 3) + Str(kCrLf);
    return Views().Add(P_.Search);
  }
  Session& OpenError() { return Add(Line(Str(kErrorOpening) + P_.FileName)); }
  Session& BadLength() { return Add(Line(Str(kTitle) + "  " + Str(kBadLength))); }
  Session& BadCharacter(int Position) {
    return Add(Line(Str(kTitle) + "  " + Str(kBadCharacter) + std::to_string(Position)));
  }

  Session& TipAt(int Position) {
    for (std::size_t I = 0; I < P_.Tip.size(); ++I) Cell(Digram(Position + static_cast<int>(I))) = Lower(P_.Tip[I]);
    return Views();
  }

  // An accepted digram reply followed by an accepted letter.
  Session& Letter(std::string_view Digram, char Letter) {
    EXPECT_LT(Stack_.size(), 200u) << "script error: the stack is full";
    Stack_.push_back(Square_);
    Cell(Digram) = Lower(Letter);
    return Views();
  }
  // An accepted digram reply whose letter prompt is answered by "-1": the push
  // happens, the letter does not.
  Session& PushOnly() {
    Stack_.push_back(Square_);
    return *this;
  }

  Session& Undo() {
    if (Stack_.empty()) {
      Out += Line(kPopEmpty) + Line(kNoMoreUndos) + kBell;
    } else {
      Square_ = Stack_.back();
      Stack_.pop_back();
    }
    Out += kCrLf;
    return Views();
  }

  Session& StackFull() {
    EXPECT_EQ(Stack_.size(), 200u) << "script error: the stack is not full";
    return Add(Line(kPushFull) + Line(kExitFull));
  }

  Session& Closing() {
    Closed = true;
    return Add(Line(Str(kWritten) + P_.SolutionName) + Str(kPressEnter));
  }

  std::string SquareView() const {
    std::string S = Line(Str(kTipLengthLabel) + Pad(static_cast<long long>(P_.Tip.size()), 2) + Str(kTipLabel) + P_.Tip);
    S += "  ";
    for (int N = 1; N <= 8; ++N) S += Pad(N, 3);
    S += "      ";
    for (int N = 1; N <= 8; ++N) S += Pad(N, 4);
    S += kCrLf;
    const std::array<long long, 64> Tally = Counts();
    for (int R = 1; R <= 8; ++R) {
      S += std::to_string(R) + "  ";
      for (int C = 1; C <= 8; ++C) S += Pad(std::string_view(&Square_[8 * (R - 1) + C - 1], 1), 2) + " ";
      S += "  " + std::to_string(R) + "    ";
      for (int C = 1; C <= 8; ++C) S += Pad(Tally[8 * (R - 1) + C - 1], 2) + "  ";
      if (R == 4) {
        S += ' ';
        for (char Ch : P_.FileName) S += Upper(Ch);
      }
      S += kCrLf;
    }
    S += kCrLf;
    return S;
  }

  std::string TextView() const {
    const std::string Plain = PlainText();
    const std::size_t Count = Plain.size();
    std::string S;
    for (std::size_t RowStart = 0; RowStart < Count; RowStart += 25) {
      const std::size_t RowEnd = std::min(Count, RowStart + 25);
      for (std::size_t K = RowStart; K < RowEnd; ++K) S += P_.Cipher.substr(2 * K, 2) + " ";
      S += "  ";
      S += RowEnd - RowStart == 25 ? Pad(static_cast<long long>(RowEnd), 3) : std::to_string(RowEnd);
      S += kCrLf;
      for (std::size_t K = RowStart; K < RowEnd; ++K) S += std::string(1, Plain[K]) + "  ";
      S += kCrLf;
      S += kCrLf;
    }
    return S;
  }

  std::string PlainText() const {
    if (!Loaded_) return "";
    std::string Plain;
    for (std::size_t K = 0; K < P_.Cipher.size() / 2; ++K) Plain += Lower(CellOf(P_.Cipher.substr(2 * K, 2)));
    return Plain;
  }

  std::string SolutionBytes() const {
    std::string S = Line(PlainText()) + Str(kCrLf);
    for (int R = 0; R < 8; ++R) {
      for (int C = 0; C < 8; ++C) {
        S += Square_[8 * R + C];
        S += ' ';
      }
      S += kCrLf;
    }
    return S;
  }

  const Grid& Square() const { return Square_; }

 private:
  Session& Add(std::string_view Text) {
    Out += Text;
    return *this;
  }
  Session& Views() {
    Out += SquareView();
    Out += TextView();
    return *this;
  }
  std::string Digram(int Position) const { return P_.Cipher.substr(2 * static_cast<std::size_t>(Position - 1), 2); }
  static std::size_t Index(std::string_view D) {
    return static_cast<std::size_t>(8 * (D[0] - '1') + (D[1] - '1'));
  }
  char& Cell(std::string_view D) { return Square_.at(Index(D)); }
  char CellOf(std::string_view D) const { return Square_.at(Index(D)); }
  std::array<long long, 64> Counts() const {
    std::array<long long, 64> Tally{};
    if (!Loaded_) return Tally;
    for (std::size_t K = 0; K + 1 < P_.Cipher.size(); K += 2) ++Tally[Index(P_.Cipher.substr(K, 2))];
    return Tally;
  }

  const Puzzle& P_;
  Grid Square_;
  bool Loaded_ = false;
  std::vector<Grid> Stack_;
};

// ---------------------------------------------------------------------------
// Running a case.

struct Case {
  std::string Name;
  const Puzzle* P;
  std::string Input;
  std::function<void(Session&)> Expect;
  int FatalNumber = 0;  // the run must end with the fatal report of this number
};

std::set<std::string> Listing(const std::string& Dir) {
  std::set<std::string> Names;
  for (const auto& Entry : std::filesystem::recursive_directory_iterator(Dir))
    Names.insert(std::filesystem::relative(Entry.path(), Dir).string());
  return Names;
}

std::string PrepareWorkDir(const Puzzle& P) {
  const std::string Dir = MakeTempDir();
  if (!P.Fixture.empty()) {
    const std::filesystem::path Target = std::filesystem::path(Dir) / P.Place;
    std::filesystem::create_directories(Target.parent_path());
    WriteFileBytes(Target.string(), ReadFileBytes(FixturePath(P.Fixture)));
  }
  return Dir;
}

void RunCase(const Case& C) {
  SCOPED_TRACE("case: " + C.Name);
  const std::string Dir = PrepareWorkDir(*C.P);
  const std::set<std::string> Before = Listing(Dir);
  Session S(*C.P);
  C.Expect(S);

  RunOptions Options;
  Options.WorkDir = Dir;
  Options.Input = C.Input;
  Options.TimeoutSeconds = 60;
  const RunResult R = RunProgramBinary(Options);

  ASSERT_FALSE(R.TimedOut) << "output so far: " << Escaped(R.Output.substr(0, 2000));
  ASSERT_EQ(R.Signal, 0);
  if (C.FatalNumber != 0) {
    EXPECT_EQ(R.Status, C.FatalNumber);
    EXPECT_TRUE(EndsWithFatalReport(R.Output, S.Out, C.FatalNumber));
  } else {
    EXPECT_EQ(R.Status, 0);
    EXPECT_TRUE(SameBytes(R.Output, S.Out));
  }

  std::set<std::string> Expected = Before;
  if (S.Closed) {
    const std::string Path = Dir + "/" + C.P->SolutionPath;
    Expected.insert(C.P->SolutionPath);
    if (FileExists(Path)) {
      EXPECT_TRUE(SameBytes(ReadFileBytes(Path), S.SolutionBytes())) << "solution file " << C.P->SolutionPath;
    } else {
      ADD_FAILURE() << "no solution file " << C.P->SolutionPath;
    }
  }
  EXPECT_EQ(Listing(Dir), Expected) << "files in the work directory";
}

void RunTable(const std::vector<Case>& Cases) {
  for (const Case& C : Cases) RunCase(C);
}

// Every case of a puzzle begins the same way.
std::function<void(Session&)> AfterLoad(std::function<void(Session&)> Rest) {
  return [Rest](Session& S) {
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
  for (int K = 0; K < 10000; ++K) Long += std::to_string(1 + K % 8) + std::to_string(1 + (K / 8) % 8);
  const std::vector<Row> Rows = {
      {"120 digits", kCipher60, "      VOREDIRA  Input string length =  120  Solution length =  60\r\n"},
      {"0 digits", "", "      VOREDIRA  Input string length =    0  Solution length =   0\r\n"},
      {"20000 digits", Long, "      VOREDIRA  Input string length = 20000  Solution length = 10000\r\n"},
  };
  for (const Row& Rw : Rows) {
    SCOPED_TRACE(Rw.Name);
    Puzzle P = MakePuzzle("", Rw.Cipher, "HOUSE", NoMatchSearch(5), "bigsol.txt");
    P.FileName = "big.txt";
    const std::string Dir = PrepareWorkDir(P);
    WriteFileBytes(Dir + "/big.txt", Rw.Cipher + "\r\nHOUSE\r\n");
    RunOptions Options;
    Options.WorkDir = Dir;
    Options.Input = Lines({"big.txt", "-1"});
    const RunResult R = RunProgramBinary(Options);
    ASSERT_FALSE(R.TimedOut);
    EXPECT_EQ(R.Status, 0);
    EXPECT_TRUE(SameBytes(R.Output.substr(0, kFilePrompt.size() + Rw.SizeLine.size()), Str(kFilePrompt) + Rw.SizeLine));

    Session S(P);
    S.FilePrompt().Loaded().TipPrompt().Closing();
    EXPECT_TRUE(SameBytes(R.Output, S.Out));
    EXPECT_TRUE(SameBytes(ReadFileBytes(Dir + "/bigsol.txt"), S.SolutionBytes()));
  }
}

// A 20000-digit ciphertext has counts of three digits, which push the rest of
// their row lines right, and text rows whose counts reach four digits.
TEST(EndToEndLoad, LongCiphertextViewsWidenTheirFields) {
  std::string Long;
  for (int K = 0; K < 10000; ++K) Long += std::to_string(1 + K % 8) + std::to_string(1 + (K / 8) % 8);
  Puzzle P = MakePuzzle("", Long, "HOUSE", NoMatchSearch(5), "bigsol.txt");
  P.FileName = "big.txt";
  const std::string Dir = PrepareWorkDir(P);
  WriteFileBytes(Dir + "/big.txt", Long + "\nHOUSE\n");
  RunOptions Options;
  Options.WorkDir = Dir;
  Options.Input = Lines({"big.txt", "9996", "11", "q", "-1"});
  const RunResult R = RunProgramBinary(Options);
  Session S(P);
  S.FilePrompt().Loaded().TipPrompt().TipAt(9996).DigramPrompt().LetterPrompt().Letter("11", 'q').DigramPrompt().Closing();
  EXPECT_EQ(R.Status, 0);
  EXPECT_TRUE(SameBytes(R.Output, S.Out));
  // Columns 1 and 2 count 157, the others 156: "156  " takes the place of " 0  ".
  EXPECT_NE(R.Output.find("\r\n1   .  .  .  .  .  .  .  .   1    157  157  156  156  156  156  156  156  \r\n"),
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
  static const Puzzle EmptyLine = MakePuzzle("emptyline.txt", "", "HOUSE", NoMatchSearch(5), "emptylinesol.txt");
  static const Puzzle NoTip = MakePuzzle("notip.txt", kCipherRome, "", NoMatchSearch(0), "notipsol.txt");
  static const Puzzle NoTipNoEol = MakePuzzle("notipnoeol.txt", kCipherRome, "", NoMatchSearch(0), "notipnoeolsol.txt");
  // abcdefghij repeated: each of the first 245 kept letters recurs 10 later ('A').
  static const Puzzle LongTip =
      MakePuzzle("longtip.txt", "1112213445", [] {
        std::string T;
        while (T.size() < 255) T += "abcdefghij";
        return T.substr(0, 255);
      }(), Line(Str(kPatternLabel) + std::string(245, 'A') + std::string(9, '0')) + Line(""), "longtipsol.txt");
  static const Puzzle Eof26 = MakePuzzle("eof26.txt", "11122134", "", NoMatchSearch(0), "eof26sol.txt");
  static const Puzzle AfterLine2 = MakePuzzle("afterline2.txt", "11223344", "AB", NoMatchSearch(2), "afterline2sol.txt");

  const std::vector<Case> Cases = {
      {"odd length", &Odd, Lines({"odd.txt"}), [](Session& S) { S.FilePrompt().BadLength().Closing(); }},
      {"24 digits and a blank", &OddBlank, Lines({"oddblank.txt"}),
       [](Session& S) { S.FilePrompt().BadLength().Closing(); }},
      {"odd length wins over a stray character", &OddStray, Lines({"oddstray.txt"}),
       [](Session& S) { S.FilePrompt().BadLength().Closing(); }},
      {"stray letter", &Stray, Lines({"stray.txt"}), [](Session& S) { S.FilePrompt().BadCharacter(9).Closing(); }},
      {"stray 0 before a 9", &StrayZero, Lines({"strayzero.txt"}),
       [](Session& S) { S.FilePrompt().BadCharacter(7).Closing(); }},
      {"two trailing blanks", &StrayBlanks, Lines({"strayblanks.txt"}),
       [](Session& S) { S.FilePrompt().BadCharacter(25).Closing(); }},
      {"empty file", &Empty, Lines({"empty.txt", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().Closing(); })},
      // With no digram and no tip the one window start is 1.
      {"empty file accepts position 1 only", &Empty, Lines({"empty.txt", "0", "2", "1", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().Bell().TipPrompt().Bell().TipPrompt().TipAt(1).DigramPrompt().Closing(); })},
      {"empty first line", &EmptyLine, Lines({"emptyline.txt", "1", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().Bell().TipPrompt().Closing(); })},
      {"no second line", &NoTip, Lines({"notip.txt", "-1"}), AfterLoad([](Session& S) { S.TipPrompt().Closing(); })},
      {"no line end at all", &NoTipNoEol, Lines({"notipnoeol.txt", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().Closing(); })},
      {"300-character tip cut to 255", &LongTip, Lines({"longtip.txt", "1", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().Bell().TipPrompt().Closing(); })},
      {"code 26 ends the file inside line 1", &Eof26, Lines({"eof26.txt", "5", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(5).DigramPrompt().Closing(); })},
      {"lines after the second are not read", &AfterLine2, Lines({"afterline2.txt", "3", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(3).DigramPrompt().Closing(); })},
  };
  RunTable(Cases);
}

TEST(EndToEndLoad, LineEndsOfThePuzzleFileAndOfTheReplies) {
  static const Puzzle Crlf = P60();
  static const Puzzle Lf = MakePuzzle("p60lf.txt", kCipher60, "HOUSE", NoMatchSearch(5), "p60lfsol.txt");
  static const Puzzle Cr = MakePuzzle("p60cr.txt", kCipher60, "HOUSE", NoMatchSearch(5), "p60crsol.txt");
  static const Puzzle NoEol = MakePuzzle("p60noeol.txt", kCipher60, "HOUSE", NoMatchSearch(5), "p60noeolsol.txt");
  auto Script = AfterLoad([](Session& S) {
    S.TipPrompt().TipAt(4).DigramPrompt().LetterPrompt().Letter("37", 't').DigramPrompt().Closing();
  });
  auto Joined = [](std::string_view Name, std::string_view End) {
    std::string In;
    for (std::string_view Reply : {Name, std::string_view("4"), std::string_view("37"), std::string_view("t"),
                                   std::string_view("-1")}) {
      In += Reply;
      In += End;
    }
    return In;
  };
  const std::vector<Case> Cases = {
      {"CR LF file, LF replies", &Crlf, Joined("p60.txt", "\n"), Script},
      {"LF file, CR LF replies", &Lf, Joined("p60lf.txt", "\r\n"), Script},
      {"CR file, CR replies", &Cr, Joined("p60cr.txt", "\r"), Script},
      {"file without a last line end, mixed replies", &NoEol, "p60noeol.txt\r4\r\n37\nt\r-1", Script},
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
  static const Puzzle DirectoryP = [] {
    Puzzle P = P60();
    P.Place = "sub/p60.txt";
    P.FileName = "sub";
    P.SolutionName = P.SolutionPath = "solsub";
    return P;
  }();

  const std::vector<Case> Cases = {
      {"-1 ends at once", &NoFile, Lines({"-1", "p60.txt"}), [](Session& S) { S.FilePrompt(); }},
      {"-1 without a line end", &NoFile, "-1", [](Session& S) { S.FilePrompt(); }},
      {"end of input before any byte", &NoFile, "", [](Session& S) { S.FilePrompt(); }},
      {"code 26 before any byte", &NoFile, "\x1a" "p60.txt\n", [](Session& S) { S.FilePrompt(); }},
      {"a missing file", &MissingP, Lines({"missing.txt"}), [](Session& S) { S.FilePrompt().OpenError().Closing(); }},
      {"-1 after a blank is a name", &BlankMinusOneP, Lines({" -1"}),
       [](Session& S) { S.FilePrompt().OpenError().Closing(); }},
      {"-1 before a blank is a name", &MinusOneBlankP, Lines({"-1 "}),
       [](Session& S) { S.FilePrompt().OpenError().Closing(); }},
      {"a directory", &DirectoryP, Lines({"sub"}), [](Session& S) { S.FilePrompt().OpenError().Closing(); }},
      {"a name with a directory part", &Slash, Lines({"sub/p60.txt", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().Closing(); })},
      {"a backslash separates directories too", &Backslash, Lines({"sub\\p60.txt", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().Closing(); })},
      {"the empty name reads standard input", &FromStdin, Lines({"", kCipherRome, "Rome", "3", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(3).DigramPrompt().Closing(); })},
      {"the wait for Enter takes one line", &FromStdin, Lines({"", kCipherRome, "Rome", "-1", "whatever", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().Closing(); })},
  };
  RunTable(Cases);
}

// ---------------------------------------------------------------------------
// The solution file.

TEST(EndToEndSolution, BytesAfterAFailedAndAfterASuccessfulLoad) {
  // Both written out literally: a failed load leaves every cell code 0.
  std::string FailedRows;
  for (int R = 0; R < 8; ++R) FailedRows += std::string("\0 \0 \0 \0 \0 \0 \0 \0 \r\n", 18);
  std::string Dotted = std::string(60, '.') + "\r\n\r\n";
  for (int R = 0; R < 8; ++R) Dotted += ". . . . . . . . \r\n";
  struct Row {
    std::string Name, Fixture, Input, SolutionName, Bytes;
  };
  const std::vector<Row> Rows = {
      {"failed open", "", Lines({"nothere.txt"}), "nothere" "sol.txt", "\r\n\r\n" + FailedRows},
      {"odd length", "odd.txt", Lines({"odd.txt"}), "oddsol.txt", "\r\n\r\n" + FailedRows},
      {"quit at the tip prompt", "p60.txt", Lines({"p60.txt", "-1"}), "p60sol.txt", Dotted},
  };
  for (const Row& Rw : Rows) {
    SCOPED_TRACE(Rw.Name);
    const std::string Dir = MakeTempDir();
    if (!Rw.Fixture.empty()) WriteFileBytes(Dir + "/" + Rw.Fixture, ReadFileBytes(FixturePath(Rw.Fixture)));
    RunOptions Options;
    Options.WorkDir = Dir;
    Options.Input = Rw.Input;
    const RunResult R = RunProgramBinary(Options);
    EXPECT_EQ(R.Status, 0);
    const std::string Closing = Line(Str(kWritten) + Rw.SolutionName) + Str(kPressEnter);
    EXPECT_TRUE(R.Output.size() >= Closing.size() && R.Output.substr(R.Output.size() - Closing.size()) == Closing)
        << Escaped(R.Output.substr(R.Output.size() > 200 ? R.Output.size() - 200 : 0));
    ASSERT_TRUE(FileExists(Dir + "/" + Rw.SolutionName));
    EXPECT_TRUE(SameBytes(ReadFileBytes(Dir + "/" + Rw.SolutionName), Rw.Bytes));
  }
}

TEST(EndToEndSolution, AnExistingFileIsReplaced) {
  const std::string Dir = MakeTempDir();
  WriteFileBytes(Dir + "/p60.txt", ReadFileBytes(FixturePath("p60.txt")));
  WriteFileBytes(Dir + "/p60sol.txt", std::string(5000, 'Z') + "\r\nold\r\n");
  RunOptions Options;
  Options.WorkDir = Dir;
  Options.Input = Lines({"p60.txt", "4", "37", "t", "-1"});
  const RunResult R = RunProgramBinary(Options);
  EXPECT_EQ(R.Status, 0);
  Session S(P60());
  S.FilePrompt().Loaded().TipPrompt().TipAt(4).DigramPrompt().LetterPrompt().Letter("37", 't').DigramPrompt().Closing();
  EXPECT_TRUE(SameBytes(R.Output, S.Out));
  // t at 37, the tip's h o u s e at 41 16 17 48 84: "the house" opens the text.
  const std::string File = ReadFileBytes(Dir + "/p60sol.txt");
  EXPECT_TRUE(SameBytes(File, S.SolutionBytes()));
  EXPECT_EQ(File.substr(0, 8), "th.house");
}

// ---------------------------------------------------------------------------
// The dialogue.

TEST(EndToEndDialogue, TipPositionReplies) {
  const Puzzle* P = &P60();
  auto In = [](std::initializer_list<std::string_view> Replies) {
    std::string Out = "p60.txt\n";
    for (std::string_view R : Replies) Out += Str(R) + "\n";
    return Out;
  };
  const std::vector<Case> Cases = {
      {"1 is the first start", P, In({"1", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(1).DigramPrompt().Closing(); })},
      {"56 is the last start", P, In({"56", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(56).DigramPrompt().Closing(); })},
      {"0 and 57 ring the bell", P, In({"0", "57", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().Bell().TipPrompt().Bell().TipPrompt().Closing(); })},
      {"-1 quits", P, In({"-1"}), AfterLoad([](Session& S) { S.TipPrompt().Closing(); })},
      {"values outside 16 bits ring the bell", P, In({"65535", "-65535", "32767", "-32768", "2147483647", "-2", "-1"}),
       AfterLoad([](Session& S) {
         S.TipPrompt();
         for (int I = 0; I < 6; ++I) S.Bell().TipPrompt();
         S.Closing();
       })},
      {"$FFFFFFFF is -1", P, In({"$FFFFFFFF"}), AfterLoad([](Session& S) { S.TipPrompt().Closing(); })},
      {"other radixes and a sign", P, In({"-0", "+7", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().Bell().TipPrompt().TipAt(7).DigramPrompt().Closing(); })},
      {"hexadecimal", P, In({"$1F", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(31).DigramPrompt().Closing(); })},
      {"blank lines are passed over without a new prompt", P, In({"", "   ", "\t", "  7", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(7).DigramPrompt().Closing(); })},
      {"the rest of the line after the number is discarded", P, In({" 7 x", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(7).DigramPrompt().Closing(); })},
      {"two numbers on a line: the first counts", P, In({"12 34", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(12).DigramPrompt().Closing(); })},
      {"7x is not a number", P, In({"7x", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt(); }), 106},
      {"a lone sign is not a number", P, In({"- 5", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt(); }), 106},
      {"too large for 32 bits", P, In({"0", "4294967295", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().Bell().TipPrompt(); }), 106},
      {"end of input at the prompt", P, In({}), AfterLoad([](Session& S) { S.TipPrompt().Closing(); })},
      {"end of input while passing over blank lines", P, In({"", "  "}),
       AfterLoad([](Session& S) { S.TipPrompt().Closing(); })},
      {"end of input after a rejected reply", P, In({"57"}),
       AfterLoad([](Session& S) { S.TipPrompt().Bell().TipPrompt().Closing(); })},
      {"code 26 is the end of input", P, In({"\x1a" "7", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().Closing(); })},
      {"a last reply without a line end", P, "p60.txt\n7",
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(7).DigramPrompt().Closing(); })},
  };
  RunTable(Cases);
}

TEST(EndToEndDialogue, TipLongerThanTheCiphertextAndEmptyTip) {
  static const Puzzle Short = MakePuzzle("short.txt", "11223344", "HOUSE", NoMatchSearch(5), "shortsol.txt");
  static const Puzzle NoTip = MakePuzzle("notip.txt", kCipherRome, "", NoMatchSearch(0), "notipsol.txt");
  const std::vector<Case> Cases = {
      {"no position fits a tip longer than the text", &Short, Lines({"short.txt", "1", "0", "2", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().Bell().TipPrompt().Bell().TipPrompt().Bell().TipPrompt().Closing(); })},
      {"an empty tip accepts 13 of 12 digrams", &NoTip, Lines({"notip.txt", "14", "13", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().Bell().TipPrompt().TipAt(13).DigramPrompt().Closing(); })},
      {"an empty tip accepts 1", &NoTip, Lines({"notip.txt", "1", "0", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(1).DigramPrompt().Undo().DigramPrompt().Closing(); })},
  };
  RunTable(Cases);
}

TEST(EndToEndDialogue, TipPlacement) {
  static const Puzzle Mixed = MakePuzzle("mixedtip.txt", "11223344", "A b?", NoMatchSearch(4), "mixedtipsol.txt");
  const std::vector<Case> Cases = {
      // 21 34 45 56: four cells; 21 and 34 recur at digrams 11 and 9.
      {"Rome on four cells", &Rome(), Lines({"rome.txt", "3", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(3).DigramPrompt().Closing(); })},
      // 12 23 34 12: the first and fourth share a cell, which keeps e.
      {"Rome on a shared cell", &Rome(), Lines({"rome.txt", "7", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(7).DigramPrompt().Closing(); })},
      {"a tip of a capital, a blank, a small letter and a mark", &Mixed, Lines({"mixedtip.txt", "1", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(1).DigramPrompt().Closing(); })},
      {"the tip is not undone", &Rome(), Lines({"rome.txt", "3", "0", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(3).DigramPrompt().Undo().DigramPrompt().Closing(); })},
  };
  RunTable(Cases);

  // The model's squares, checked against the letters the placements must leave.
  Session Four(Rome());
  Four.FilePrompt().Loaded().TipAt(3);
  EXPECT_EQ(Four.PlainText(), "..rome..o.r.");
  Session Shared(Rome());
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
  auto Start = [](std::function<void(Session&)> Rest) {
    return AfterLoad([Rest](Session& S) {
      S.TipPrompt().TipAt(4).DigramPrompt();
      Rest(S);
    });
  };
  const std::vector<Case> Cases = {
      {"123 is cut to 12", P, In({"123", "h", "-1"}),
       Start([](Session& S) { S.LetterPrompt().Letter("12", 'h').DigramPrompt().Closing(); })},
      {"-1 quits", P, In({"-1"}), Start([](Session& S) { S.Closing(); })},
      {"-12 quits", P, In({"-12"}), Start([](Session& S) { S.Closing(); })},
      {"-1 and more quits", P, In({"-1xyz"}), Start([](Session& S) { S.Closing(); })},
      {"0 undoes", P, In({"0", "-1"}), Start([](Session& S) { S.Undo().DigramPrompt().Closing(); })},
      {"09 undoes", P, In({"09", "-1"}), Start([](Session& S) { S.Undo().DigramPrompt().Closing(); })},
      {"0x undoes", P, In({"0x", "-1"}), Start([](Session& S) { S.Undo().DigramPrompt().Closing(); })},
      {"replies that ring the bell", P, In({"19", "90", "1", "", " 12", "ab", "-2", "1 ", "-", "-1"}),
       Start([](Session& S) {
         for (int I = 0; I < 9; ++I) S.Bell().DigramPrompt();
         S.Closing();
       })},
      // 88 does not occur: only the square view changes.
      {"a digram that does not occur", P, In({"88", "q", "-1"}),
       Start([](Session& S) { S.LetterPrompt().Letter("88", 'q').DigramPrompt().Closing(); })},
      {"end of input", P, In({}), Start([](Session& S) { S.Closing(); })},
      {"an empty line, then end of input", P, In({""}), Start([](Session& S) { S.Bell().DigramPrompt().Closing(); })},
      {"code 26", P, In({"\x1a" "12", "h", "-1"}), Start([](Session& S) { S.Closing(); })},
      {"a last reply without a line end", P, "p60.txt\n4\n12",
       Start([](Session& S) { S.LetterPrompt().PushOnly().Closing(); })},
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
  auto Start = [](std::function<void(Session&)> Rest) {
    return AfterLoad([Rest](Session& S) {
      S.TipPrompt().TipAt(4).DigramPrompt().LetterPrompt();
      Rest(S);
    });
  };
  const std::vector<Case> Cases = {
      {"Hello stores h", P, In({"Hello", "-1"}), Start([](Session& S) { S.Letter("37", 'h').DigramPrompt().Closing(); })},
      {"a capital is stored small", P, In({"T", "-1"}), Start([](Session& S) { S.Letter("37", 't').DigramPrompt().Closing(); })},
      {"replies that ring the bell", P, In({"7", "?", "", ".", "-1 ", "-1x", " a", "\xc3\xa9", "z", "-1"}),
       Start([](Session& S) {
         for (int I = 0; I < 8; ++I) S.Bell().LetterPrompt();
         S.Letter("37", 'z').DigramPrompt().Closing();
       })},
      {"-1 quits without the letter", P, In({"-1"}), Start([](Session& S) { S.PushOnly().Closing(); })},
      {"end of input", P, In({}), Start([](Session& S) { S.PushOnly().Closing(); })},
      {"an empty line, then end of input", P, In({""}),
       Start([](Session& S) { S.Bell().LetterPrompt().PushOnly().Closing(); })},
      {"a letter over a tip letter", P, "p60.txt\n4\n41\nw\n-1\n",
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(4).DigramPrompt().LetterPrompt().Letter("41", 'w').DigramPrompt().Closing(); })},
      {"the same letter in two cells, and again in one", P, "p60.txt\n4\n37\nt\n65\nt\n65\nt\n-1\n",
       AfterLoad([](Session& S) {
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
      {"three letters, four undos", P, Lines({"p60.txt", "4", "37", "t", "65", "e", "22", "l", "0", "0", "0", "0", "-1"}),
       AfterLoad([](Session& S) {
         S.TipPrompt().TipAt(4);
         S.DigramPrompt().LetterPrompt().Letter("37", 't');
         S.DigramPrompt().LetterPrompt().Letter("65", 'e');
         S.DigramPrompt().LetterPrompt().Letter("22", 'l');
         for (int I = 0; I < 4; ++I) S.DigramPrompt().Undo();
         S.DigramPrompt().Closing();
       })},
      {"a failed undo, a letter, two undos", P, Lines({"p60.txt", "4", "0", "37", "t", "0", "0", "-1"}),
       AfterLoad([](Session& S) {
         S.TipPrompt().TipAt(4);
         S.DigramPrompt().Undo();
         S.DigramPrompt().LetterPrompt().Letter("37", 't');
         S.DigramPrompt().Undo().DigramPrompt().Undo();
         S.DigramPrompt().Closing();
       })},
      {"a rejected letter does not push twice", P, Lines({"p60.txt", "4", "37", "?", "t", "0", "0", "-1"}),
       AfterLoad([](Session& S) {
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
  auto Filled = [](Session& S) {
    S.TipPrompt().TipAt(4);
    for (int I = 0; I < 200; ++I) S.DigramPrompt().LetterPrompt().Letter(DigramOf(I), LetterOf(I));
  };
  const std::vector<Case> Cases = {
      {"200 assignments, then one more digram", P, Fill + Lines({"11", "x", "-1"}),
       AfterLoad([Filled](Session& S) {
         Filled(S);
         S.DigramPrompt().StackFull().Closing();
       })},
      {"200, an undo, one more, then the next digram", P, Fill + Lines({"0", "57", "y", "11", "x", "-1"}),
       AfterLoad([Filled](Session& S) {
         Filled(S);
         S.DigramPrompt().Undo();
         S.DigramPrompt().LetterPrompt().Letter("57", 'y');
         S.DigramPrompt().StackFull().Closing();
       })},
      {"200, then quit", P, Fill + Lines({"-1"}),
       AfterLoad([Filled](Session& S) {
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
      {"-1 at the file-name prompt", &NoFile, Lines({"-1"}), [](Session& S) { S.FilePrompt(); }},
      {"-1 at the tip position prompt", P, Lines({"p60.txt", "-1"}), AfterLoad([](Session& S) { S.TipPrompt().Closing(); })},
      {"-1 at the digram prompt", P, Lines({"p60.txt", "4", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(4).DigramPrompt().Closing(); })},
      {"-1 at the letter prompt", P, Lines({"p60.txt", "4", "37", "-1"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(4).DigramPrompt().LetterPrompt().PushOnly().Closing(); })},
      {"end of input at the file-name prompt", &NoFile, "", [](Session& S) { S.FilePrompt(); }},
      {"end of input at the tip position prompt", P, Lines({"p60.txt"}),
       AfterLoad([](Session& S) { S.TipPrompt().Closing(); })},
      {"end of input at the digram prompt", P, Lines({"p60.txt", "4", "37", "t"}),
       AfterLoad([](Session& S) {
         S.TipPrompt().TipAt(4).DigramPrompt().LetterPrompt().Letter("37", 't').DigramPrompt().Closing();
       })},
      {"end of input at the letter prompt", P, Lines({"p60.txt", "4", "37"}),
       AfterLoad([](Session& S) { S.TipPrompt().TipAt(4).DigramPrompt().LetterPrompt().PushOnly().Closing(); })},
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
    RunOptions Options;
    Options.WorkDir = Dir;
    Options.Input = Lines({"t.txt", "-1"});
    const RunResult R = RunProgramBinary(Options);
    Session S(Named);
    S.FilePrompt().Loaded().TipPrompt().Closing();
    EXPECT_EQ(R.Status, 0);
    EXPECT_TRUE(SameBytes(R.Output, S.Out));
  }
}

// One view written out in full, so that the model above is anchored to the
// layouts themselves: the Rome puzzle after the tip at digram 3.
TEST(EndToEndDialogue, ViewsWrittenOutInFull) {
  const std::string Dir = PrepareWorkDir(Rome());
  RunOptions Options;
  Options.WorkDir = Dir;
  Options.Input = Lines({"rome.txt", "3", "-1"});
  const RunResult R = RunProgramBinary(Options);
  EXPECT_EQ(R.Status, 0);
  const std::string Heading = "    1  2  3  4  5  6  7  8         1   2   3   4   5   6   7   8\r\n";
  auto Square = [&](std::array<const char*, 8> Cells) {
    const char* Counts[8] = {" 1   3   0   0   0   0   0   0  ", " 2   0   1   0   0   0   0   0  ",
                             " 0   0   0   2   0   0   0   0  ", " 0   0   0   0   1   0   0   0  ",
                             " 0   0   0   0   0   1   0   0  ", " 0   0   0   0   0   0   0   0  ",
                             " 0   0   0   0   0   0   0   0  ", " 0   0   0   0   0   0   0   1  "};
    std::string S = "   Tip length =  4, Tip = Rome\r\n" + Heading;
    for (int Rw = 0; Rw < 8; ++Rw) {
      S += std::to_string(Rw + 1) + "  " + Cells[Rw] + "  " + std::to_string(Rw + 1) + "    " + Counts[Rw];
      if (Rw == 3) S += " ROME.TXT";
      S += "\r\n";
    }
    return S + "\r\n";
  };
  const char* Dots = " .  .  .  .  .  .  .  . ";
  const std::string Before = Square({Dots, Dots, Dots, Dots, Dots, Dots, Dots, Dots});
  const std::string After = Square({Dots, " r  .  .  .  .  .  .  . ", " .  .  .  o  .  .  .  . ",
                                    " .  .  .  .  m  .  .  . ", " .  .  .  .  .  e  .  . ", Dots, Dots, Dots});
  const std::string Text0 = "11 12 21 34 45 56 12 23 34 12 21 88   12\r\n.  .  .  .  .  .  .  .  .  .  .  .  \r\n\r\n";
  const std::string Text1 = "11 12 21 34 45 56 12 23 34 12 21 88   12\r\n.  .  r  o  m  e  .  .  o  .  r  .  \r\n\r\n";
  const std::string Expected = Str(kFilePrompt) +
                               "      VOREDIRA  Input string length =   24  Solution length =  12\r\n" + Before + Text0 +
                               "       Tip pattern word = 000\r\n\r\n" + Str(kTipPrompt) + After + Text1 +
                               Str(kDigramPrompt) + " Solution written to text file: romesol.txt\r\n Press <Enter>: ";
  EXPECT_TRUE(SameBytes(R.Output, Expected));
  EXPECT_TRUE(SameBytes(ReadFileBytes(Dir + "/romesol.txt"),
                        "..rome..o.r.\r\n\r\n. . . . . . . . \r\nr . . . . . . . \r\n. . . o . . . . \r\n"
                        ". . . . m . . . \r\n. . . . . e . . \r\n. . . . . . . . \r\n. . . . . . . . \r\n"
                        ". . . . . . . . \r\n"));
}

// The shipped example, solved to the end as a newcomer would: the tip at its
// place, then one letter for every digram the tip left unknown.
TEST(EndToEndDialogue, ShippedExampleSolvedToTheEnd) {
  const std::string Plain = "meetmeattheoldmillbytherivertomorrowatnoonandbringthemapandthekeycomealone";
  const std::string Example = ReadFileBytes(SourceDir() + "/examples/puzzle.txt");
  const std::string Cipher = Example.substr(0, Example.find('\n'));
  ASSERT_EQ(Cipher.size(), 2 * Plain.size());
  Puzzle P = MakePuzzle("", Cipher, "TOMORROW", "", "puzzlesol.txt");
  P.FileName = "puzzle.txt";
  const std::string Dir = MakeTempDir();
  WriteFileBytes(Dir + "/puzzle.txt", Example);

  Session S(P);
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

  RunOptions Options;
  Options.WorkDir = Dir;
  for (const std::string& Reply : Replies) Options.Input += Reply + "\r\n";
  const RunResult R = RunProgramBinary(Options);
  ASSERT_FALSE(R.TimedOut);
  EXPECT_EQ(R.Status, 0);

  // The search block stands between the first views and the tip prompt; its
  // windows are the search suites' business, but the tip's own window, where
  // only 22 recurs (three digrams on, under o and o), must be among them.
  const std::size_t SearchEnd = R.Output.find(kTipPrompt, SearchAt);
  ASSERT_NE(SearchEnd, std::string::npos);
  const std::string Search = R.Output.substr(SearchAt, SearchEnd - SearchAt);
  EXPECT_TRUE(Search.starts_with(Str(kPatternLabel) + "0203100\r\n")) << Escaped(Search);
  EXPECT_NE(Search.find(Str(kMatchLabel) + " 29 0003000" + Str(kScoreLabel) + "1\r\n"), std::string::npos)
      << Escaped(Search);
  EXPECT_TRUE(Search.ends_with("\r\n\r\n")) << Escaped(Search);
  EXPECT_TRUE(SameBytes(R.Output.substr(0, SearchAt) + R.Output.substr(SearchEnd), S.Out));
  EXPECT_TRUE(SameBytes(ReadFileBytes(Dir + "/puzzlesol.txt"), S.SolutionBytes()));
  EXPECT_EQ(ReadFileBytes(Dir + "/puzzlesol.txt").substr(0, Plain.size() + 2), Plain + "\r\n");
}

}  // namespace
