// The screen model: see screen.h.
#include "support/screen.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace voredira::testing {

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

std::string Upper(std::string_view Text) {
  std::string Out(Text);
  for (char& C : Out) C = Upper(C);
  return Out;
}

std::string Lines(std::initializer_list<std::string_view> Replies) {
  std::string Out;
  for (std::string_view Reply : Replies) {
    Out += Reply;
    Out += '\n';
  }
  return Out;
}

std::string ShownTip(std::string_view Tip) {
  std::string Out(Tip);
  for (char& C : Out) {
    const unsigned char Code = static_cast<unsigned char>(C);
    if (Code < 32 || Code == 127) C = '?';
  }
  return Out;
}

std::size_t CellIndex(std::string_view Digram) {
  if (Digram.size() != 2 || Digram[0] < '1' || Digram[0] > '8' || Digram[1] < '1' ||
      Digram[1] > '8')
    throw std::invalid_argument("not a digram: " + Str(Digram));
  return static_cast<std::size_t>(8 * (Digram[0] - '1') + (Digram[1] - '1'));
}

std::string DigramOfCell(std::size_t Index) {
  return std::to_string(1 + Index / 8) + std::to_string(1 + Index % 8);
}

Counts DigramCounts(std::string_view Cipher) {
  Counts Tally{};
  for (std::size_t K = 0; K + 1 < Cipher.size(); K += 2) ++Tally[CellIndex(Cipher.substr(K, 2))];
  return Tally;
}

std::string Decipher(std::string_view Cipher, const Grid& Square) {
  std::string Plain;
  Plain.reserve(Cipher.size() / 2);
  for (std::size_t K = 0; K + 1 < Cipher.size(); K += 2)
    Plain += Lower(Square[CellIndex(Cipher.substr(K, 2))]);
  return Plain;
}

Grid EmptySquare() {
  Grid Square;
  Square.fill('.');
  return Square;
}

std::string SizeLine(std::size_t CipherDigits) {
  return Line(Str(kTitle) + "  " + Str(kLengthLabel) +
              Pad(static_cast<long long>(CipherDigits), 4) + Str(kSolutionLengthLabel) +
              Pad(static_cast<long long>(CipherDigits / 2), 3));
}

std::string OpenErrorLine(std::string_view FileName) {
  return Line(Str(kErrorOpening) + Str(FileName));
}

std::string BadLengthLine() { return Line(Str(kTitle) + "  " + Str(kBadLength)); }

std::string BadCharacterLine(long long Position) {
  return Line(Str(kTitle) + "  " + Str(kBadCharacter) + std::to_string(Position));
}

std::string SquareView(std::string_view Tip, const Grid& Square, const Counts& Tally,
                       std::string_view FileName) {
  std::string S = Line(Str(kTipLengthLabel) + Pad(static_cast<long long>(Tip.size()), 2) +
                       Str(kTipLabel) + Str(Tip));
  S += "  ";
  for (int N = 1; N <= 8; ++N) S += Pad(N, 3);
  S += "      ";
  for (int N = 1; N <= 8; ++N) S += Pad(N, 4);
  S += kCrLf;
  for (int R = 1; R <= 8; ++R) {
    S += std::to_string(R) + "  ";
    for (int C = 1; C <= 8; ++C)
      S += Pad(std::string_view(&Square[8 * (R - 1) + C - 1], 1), 2) + " ";
    S += "  " + std::to_string(R) + "    ";
    for (int C = 1; C <= 8; ++C) S += Pad(Tally[8 * (R - 1) + C - 1], 2) + "  ";
    if (R == 4) S += " " + Upper(FileName);
    S += kCrLf;
  }
  S += kCrLf;
  return S;
}

std::string TextView(std::string_view Cipher, std::string_view Plain) {
  const std::size_t Count = Plain.size();
  std::string S;
  for (std::size_t RowStart = 0; RowStart < Count; RowStart += 25) {
    const std::size_t RowEnd = std::min(Count, RowStart + 25);
    for (std::size_t K = RowStart; K < RowEnd; ++K) S += Str(Cipher.substr(2 * K, 2)) + " ";
    S += "  ";
    S += RowEnd - RowStart == 25 ? Pad(static_cast<long long>(RowEnd), 3) : std::to_string(RowEnd);
    S += kCrLf;
    for (std::size_t K = RowStart; K < RowEnd; ++K) S += std::string(1, Plain[K]) + "  ";
    S += kCrLf;
    S += kCrLf;
  }
  return S;
}

std::string PatternLine(std::string_view PatternWord) {
  return Line(Str(kPatternLabel) + Str(PatternWord));
}

std::string MatchLine(long long Position, std::string_view WindowPattern, long long Score) {
  return Line(Str(kMatchLabel) + Pad(Position, 3) + " " + Str(WindowPattern) + Str(kScoreLabel) +
              std::to_string(Score));
}

std::string SearchBlock(std::string_view PatternWord,
                        std::initializer_list<std::string_view> Matches) {
  std::string S = PatternLine(PatternWord);
  for (std::string_view M : Matches) S += M;
  return S + Str(kCrLf);
}

std::string NoMatchSearch(std::size_t TipLength) {
  return SearchBlock(std::string(TipLength > 1 ? TipLength - 1 : 0, '0'));
}

std::string ClosingLines(std::string_view SolutionName) {
  return Line(Str(kWritten) + Str(SolutionName)) + Str(kPressEnter);
}

std::string SolutionFileBytes(std::string_view Plain, const Grid& Square) {
  std::string S = Line(Plain) + Str(kCrLf);
  for (int R = 0; R < 8; ++R) {
    for (int C = 0; C < 8; ++C) {
      S += Square[8 * R + C];
      S += ' ';
    }
    S += kCrLf;
  }
  return S;
}

std::string SolveBlock(long long Rank, long long TipPosition, std::string_view Score,
                       const Grid& Square, std::string_view Plain) {
  std::string S = Line(" Solution " + std::to_string(Rank) + ": tip at digram # " +
                       std::to_string(TipPosition) + ", score = " + Str(Score));
  for (int R = 0; R < 8; ++R) S += Line("   " + std::string(&Square[8 * R], 8));
  return S + Line(Plain) + Str(kCrLf);
}

// ---------------------------------------------------------------------------

Screen::Screen(std::string FileName, std::string Cipher, std::string Tip)
    : FileName_(std::move(FileName)), Cipher_(std::move(Cipher)), Tip_(ShownTip(Tip)) {
  Square_.fill('\0');
  Search_ = NoMatchSearch(Tip_.size());
}

Screen& Screen::WithSearch(std::string Search) {
  Search_ = std::move(Search);
  return *this;
}

Screen& Screen::WithSolutionName(std::string Name) {
  SolutionName_ = std::move(Name);
  return *this;
}

Screen& Screen::Add(std::string_view Text) {
  Out += Text;
  return *this;
}

Screen& Screen::FilePrompt() { return Add(kFilePrompt); }
Screen& Screen::TipPrompt() { return Add(kTipPrompt); }
Screen& Screen::DigramPrompt() { return Add(kDigramPrompt); }
Screen& Screen::LetterPrompt() { return Add(kLetterPrompt); }
Screen& Screen::Bell() {
  Out += kBell;
  return *this;
}

Screen& Screen::Loaded() {
  Loaded_ = true;
  Square_ = EmptySquare();
  Out += SizeLine(Cipher_.size());
  return Views().Add(Search_);
}

Screen& Screen::OpenError() { return Add(OpenErrorLine(FileName_)); }
Screen& Screen::BadLength() { return Add(BadLengthLine()); }
Screen& Screen::BadCharacter(long long Position) { return Add(BadCharacterLine(Position)); }
Screen& Screen::PressEnter() { return Add(kPressEnter); }

Screen& Screen::TipAt(int Position) {
  for (std::size_t I = 0; I < Tip_.size(); ++I) {
    const std::size_t K = static_cast<std::size_t>(Position - 1) + I;
    Square_.at(CellIndex(std::string_view(Cipher_).substr(2 * K, 2))) = Lower(Tip_[I]);
  }
  return Views();
}

Screen& Screen::Letter(std::string_view Digram, char Letter) {
  Stack_.push_back(Square_);
  Square_.at(CellIndex(Digram)) = Lower(Letter);
  return Views();
}

Screen& Screen::PushOnly() {
  Stack_.push_back(Square_);
  return *this;
}

Screen& Screen::Undo() {
  if (Stack_.empty()) {
    Out += Line(kPopEmpty) + Line(kNoMoreUndos) + kBell;
  } else {
    Square_ = Stack_.back();
    Stack_.pop_back();
  }
  Out += kCrLf;
  return Views();
}

Screen& Screen::StackFull() { return Add(Line(kPushFull) + Line(kExitFull)); }

Screen& Screen::Closing() { return Closing(SolutionName_); }

Screen& Screen::Closing(std::string_view SolutionName) {
  Closed = true;
  return Add(ClosingLines(SolutionName));
}

std::string Screen::SquareView() const {
  return testing::SquareView(Tip_, Square_, Loaded_ ? DigramCounts(Cipher_) : Counts{}, FileName_);
}

std::string Screen::TextView() const { return testing::TextView(Cipher_, PlainText()); }

std::string Screen::PlainText() const { return Loaded_ ? Decipher(Cipher_, Square_) : ""; }

std::string Screen::SolutionBytes() const { return SolutionFileBytes(PlainText(), Square_); }

Screen& Screen::Views() {
  Out += SquareView();
  Out += TextView();
  return *this;
}

// ---------------------------------------------------------------------------

std::map<std::string, std::string> Tree(const std::string& Dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> Entries;
  for (auto It = fs::recursive_directory_iterator(Dir); It != fs::recursive_directory_iterator();
       ++It) {
    const std::string Rel = It->path().lexically_relative(Dir).string();
    if (It->is_symlink()) {
      Entries[Rel] = "<link to " + fs::read_symlink(It->path()).string() + ">";
    } else if (It->is_directory()) {
      Entries[Rel] = "<directory>";
    } else {
      std::ifstream In(It->path(), std::ios::binary);
      if (!In) throw std::runtime_error("cannot read " + It->path().string());
      Entries[Rel] =
          std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
  }
  return Entries;
}

}  // namespace voredira::testing
