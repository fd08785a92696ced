// voredira-make-puzzle: writes a puzzle (ciphertext line, tip line) or a
// scripted session for it (the standard input of one run of the program).
// Deterministic: the same options give the same bytes, which the benchmark
// (bench/run.sh) and the example puzzle rely on.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "puzzle_gen.h"

namespace {

using namespace voredira_bench;

constexpr int kUndoCapacity = 200;  // the program's undo stack

const char* const kUsage =
    "usage: voredira-make-puzzle [options]\n"
    "  puzzle (default): line 1 the ciphertext digits, line 2 the tip\n"
    "    --digits N        number of ciphertext digits, even (default 32766)\n"
    "    --seed S          seed of text, key square and cell choice (default 20240611)\n"
    "    --tip WORD        the tip is WORD\n"
    "    --tip-at P        the tip is the plaintext from digram P (from 1) ...\n"
    "    --tip-length N    ... of N letters\n"
    "    --text TEXT       encipher TEXT (letters only; blanks are dropped) instead of\n"
    "                      generated text; --digits is then ignored\n"
    "    --key-words LIST  key square of eight 8-letter words, comma separated, row r =\n"
    "                      word r, instead of a random one\n"
    "    --plain-out FILE  also write the plaintext to FILE\n"
    "    --key-out FILE    also write the key square to FILE (8 lines of 8 letters)\n"
    "  session (--session): the replies of one run\n"
    "    --name NAME       the puzzle file name typed at the first prompt\n"
    "    --tip-at P        the reply to the tip position prompt\n"
    "    --assign K        K letter assignments (a digram of the text, its true letter)\n"
    "    --undo U          U undos mixed in among them\n"
    "    then \"-1\" at the digram prompt and an empty line for the wait for Enter\n"
    "  both: --out FILE    write to FILE instead of standard output\n"
    "  -h, --help          print this text and exit\n";

[[noreturn]] void Fail(const std::string& Message) {
  std::cerr << "voredira-make-puzzle: " << Message << "\n" << kUsage;
  std::exit(2);
}

long long ParseNumber(const std::string& Option, const std::string& Text) {
  std::size_t Used = 0;
  long long Value = 0;
  try {
    Value = std::stoll(Text, &Used, 10);
  } catch (const std::exception&) {
    Used = 0;
  }
  if (Used == 0 || Used != Text.size() || Value < 0)
    Fail(Option + " needs a number >= 0, not '" + Text + "'");
  return Value;
}

struct Options {
  long long Digits = 32766;
  std::uint64_t Seed = kDefaultSeed;
  std::optional<std::string> Tip;
  long long TipAt = 0;
  long long TipLength = -1;
  std::optional<std::string> Text;
  std::optional<std::string> KeyWords;
  std::string PlainOut, KeyOut, Out;
  bool Session = false;
  std::optional<std::string> Name;
  long long Assign = 0;
  long long Undo = 0;
};

Options ParseOptions(int Argc, char** Argv) {
  Options O;
  for (int I = 1; I < Argc; ++I) {
    const std::string Arg = Argv[I];
    if (Arg == "--help" || Arg == "-h") {
      std::cout << kUsage << std::flush;
      std::exit(std::cout ? 0 : 1);
    }
    if (Arg == "--session") {
      O.Session = true;
      continue;
    }
    // The options that take a value; anything else is a usage error.
    static const char* const kValued[] = {
        "--digits",    "--seed",    "--tip", "--tip-at", "--tip-length", "--text", "--key-words",
        "--plain-out", "--key-out", "--out", "--name",   "--assign",     "--undo"};
    bool Known = false;
    for (const char* Name : kValued) Known = Known || Arg == Name;
    if (!Known) {
      if (!Arg.empty() && Arg[0] == '-') Fail("unknown option " + Arg);
      Fail("unexpected argument " + Arg + " (every setting is an option)");
    }
    if (I + 1 >= Argc) Fail(Arg + " needs a value");
    const std::string Value = Argv[++I];
    if (Arg == "--digits")
      O.Digits = ParseNumber(Arg, Value);
    else if (Arg == "--seed")
      O.Seed = static_cast<std::uint64_t>(ParseNumber(Arg, Value));
    else if (Arg == "--tip")
      O.Tip = Value;
    else if (Arg == "--tip-at")
      O.TipAt = ParseNumber(Arg, Value);
    else if (Arg == "--tip-length")
      O.TipLength = ParseNumber(Arg, Value);
    else if (Arg == "--text")
      O.Text = Value;
    else if (Arg == "--key-words")
      O.KeyWords = Value;
    else if (Arg == "--plain-out")
      O.PlainOut = Value;
    else if (Arg == "--key-out")
      O.KeyOut = Value;
    else if (Arg == "--out")
      O.Out = Value;
    else if (Arg == "--name")
      O.Name = Value;
    else if (Arg == "--assign")
      O.Assign = ParseNumber(Arg, Value);
    else if (Arg == "--undo")
      O.Undo = ParseNumber(Arg, Value);
  }
  if (O.Digits % 2 != 0) Fail("--digits must be even");
  return O;
}

Puzzle BuildPuzzle(const Options& O) {
  Puzzle P;
  if (O.Text) {
    for (char C : *O.Text) {
      if (C == ' ') continue;
      if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
      if (C < 'a' || C > 'z') Fail(std::string("--text holds a non-letter: ") + C);
      P.Plain.push_back(C);
    }
  } else {
    P.Plain = EnglishText(static_cast<std::size_t>(O.Digits / 2), O.Seed);
  }
  try {
    if (O.KeyWords) {
      std::vector<std::string> Words;
      std::stringstream List(*O.KeyWords);
      for (std::string W; std::getline(List, W, ',');) Words.push_back(W);
      P.Key = KeySquareFromWords(Words);
    } else {
      P.Key = RandomKeySquare(O.Seed);
    }
    P.Cipher = Encipher(P.Plain, P.Key, O.Seed);
  } catch (const std::invalid_argument& E) {
    Fail(E.what());
  }
  return P;
}

// The plaintext tip of Length letters from digram At (from 1).
std::string TipFromText(const Puzzle& P, long long At, long long Length) {
  const long long Digrams = static_cast<long long>(P.Plain.size());
  if (At < 1 || Length < 0 || At + Length - 1 > Digrams) {
    Fail("the tip (--tip-at " + std::to_string(At) + ", --tip-length " + std::to_string(Length) +
         ") does not lie inside the " + std::to_string(Digrams) + " letters of the text");
  }
  return P.Plain.substr(static_cast<std::size_t>(At - 1), static_cast<std::size_t>(Length));
}

// The replies of a run: name, tip position, then the assignments with the
// undos spread among them at random. An undo comes only when an assignment
// is there to take back, and the stack never holds more than it can.
std::string SessionScript(const Options& O, const Puzzle& P) {
  if (!O.Name) Fail("--session needs --name");
  if (O.TipAt < 1) Fail("--session needs --tip-at");
  if (O.Undo > O.Assign) Fail("--undo cannot exceed --assign");
  if (O.Assign - O.Undo > kUndoCapacity)
    Fail("more assignments left standing than the undo stack holds");
  if (P.Plain.empty()) Fail("the text is empty");
  Rng R(StreamSeed(O.Seed, 4));
  std::string Script = *O.Name + "\n" + std::to_string(O.TipAt) + "\n";
  long long AssignLeft = O.Assign, UndoLeft = O.Undo, Depth = 0;
  while (AssignLeft + UndoLeft > 0) {
    bool UndoNow;
    if (Depth == 0)
      UndoNow = false;
    else if (Depth == kUndoCapacity || AssignLeft == 0)
      UndoNow = true;
    else
      UndoNow = R.Below(static_cast<std::uint64_t>(AssignLeft + UndoLeft)) <
                static_cast<std::uint64_t>(UndoLeft);
    if (UndoNow) {
      Script += "0\n";
      --UndoLeft;
      --Depth;
    } else {
      const std::size_t K = R.Below(P.Plain.size());
      Script.append(P.Cipher, 2 * K, 2);
      Script += "\n";
      Script.push_back(P.Plain[K]);
      Script += "\n";
      --AssignLeft;
      ++Depth;
    }
  }
  Script += "-1\n\n";
  return Script;
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
  if (Path.empty()) {
    std::cout.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    std::cout.flush();
    if (!std::cout) Fail("cannot write standard output");
    return;
  }
  std::ofstream File(Path, std::ios::binary | std::ios::trunc);
  File.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  File.close();
  if (!File) Fail("cannot write " + Path);
}

}  // namespace

int main(int Argc, char** Argv) {
  const Options O = ParseOptions(Argc, Argv);
  const Puzzle P = BuildPuzzle(O);

  if (!O.PlainOut.empty()) WriteFile(O.PlainOut, P.Plain + "\n");
  if (!O.KeyOut.empty()) {
    std::string Rows;
    for (int Row = 0; Row < kSide; ++Row) {
      Rows.append(P.Key.data() + Row * kSide, kSide);
      Rows += "\n";
    }
    WriteFile(O.KeyOut, Rows);
  }

  if (O.Session) {
    WriteFile(O.Out, SessionScript(O, P));
    return 0;
  }
  std::string Tip;
  if (O.Tip && O.TipLength >= 0) Fail("give either --tip or --tip-at with --tip-length");
  if (O.Tip)
    Tip = *O.Tip;
  else if (O.TipLength >= 0)
    Tip = TipFromText(P, O.TipAt, O.TipLength);
  else
    Fail("the puzzle needs --tip or --tip-at with --tip-length");
  WriteFile(O.Out, P.Cipher + "\n" + Tip + "\n");
  return 0;
}
