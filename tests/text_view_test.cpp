// The text view: the ciphertext in rows of 25 digrams, the plaintext under
// it, the running digram count at the end of each ciphertext line.
#include "views/text_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/puzzle.h"
#include "model/solver_state.h"
#include "support/bytes.h"

namespace voredira {
namespace {

using voredira::testing::CaptureOutput;
using voredira::testing::SameBytes;

// Sets the members that loading would set from this ciphertext and plaintext.
void SetText(const std::string& Cipher, const std::string& Plain) {
  ResetState();
  SetUpPuzzle(Cipher, "");
  State.PlainText = Plain;
}

TEST(TextViewTest, WorkedExampleOf27Digrams) {
  SetText("114327623548112358741635824311672458314327861152135811", "house.h....e.oh....ou.h...h");
  const std::string Expected =
      "11 43 27 62 35 48 11 23 58 74 16 35 82 43 11 67 24 58 31 43 27 86 11 52 13    25\r\n"
      "h  o  u  s  e  .  h  .  .  .  .  e  .  o  h  .  .  .  .  o  u  .  h  .  .  \r\n"
      "\r\n"
      "58 11   27\r\n"
      ".  h  \r\n"
      "\r\n";
  EXPECT_TRUE(SameBytes(CaptureOutput(ShowText), Expected));
}

struct SmallCase {
  const char* Name;
  std::string Cipher;
  std::string Plain;
  std::string Expected;
};

TEST(TextViewTest, RowCountsAndTheLastRow) {
  const std::string Digits25 = "11121314151617182122232425262728313233343536373841";
  const std::string Plain25 = "abcdefghijklmnopqrstuvwxy";
  const std::string CipherLine25 =
      "11 12 13 14 15 16 17 18 21 22 23 24 25 26 27 28 31 32 33 34 35 36 37 38 41 ";
  const std::string PlainLine25 =
      "a  b  c  d  e  f  g  h  i  j  k  l  m  n  o  p  q  r  s  t  u  v  w  x  y  ";
  const SmallCase Cases[] = {
      {"no digrams print nothing", "", "", ""},
      {"five digrams: only a last row, count without a field", "1122334488", "ab.Xz",
       "11 22 33 44 88   5\r\n"
       "a  b  .  X  z  \r\n"
       "\r\n"},
      {"one digram", "87", "q", "87   1\r\nq  \r\n\r\n"},
      {"exactly 25 digrams: no last row", Digits25, Plain25,
       CipherLine25 + "   25\r\n" + PlainLine25 + "\r\n\r\n"},
      {"exactly 50 digrams: the count 50 in its field of 3", Digits25 + Digits25, Plain25 + Plain25,
       CipherLine25 + "   25\r\n" + PlainLine25 + "\r\n\r\n" + CipherLine25 + "   50\r\n" +
           PlainLine25 + "\r\n\r\n"},
      {"26 digrams: a last row of one", Digits25 + "88", Plain25 + ".",
       CipherLine25 + "   25\r\n" + PlainLine25 + "\r\n\r\n88   26\r\n.  \r\n\r\n"},
      {"49 digrams: a last row of 24", Digits25 + Digits25.substr(0, 48),
       Plain25 + Plain25.substr(0, 24),
       CipherLine25 + "   25\r\n" + PlainLine25 + "\r\n\r\n" + CipherLine25.substr(0, 72) +
           "  49\r\n" + PlainLine25.substr(0, 72) + "\r\n\r\n"},
  };
  for (const SmallCase& Case : Cases) {
    SetText(Case.Cipher, Case.Plain);
    EXPECT_TRUE(SameBytes(CaptureOutput(ShowText), Case.Expected)) << Case.Name;
  }
}

// The view of a long text, put together row by row from the column layout.
std::string ExpectedView(const std::string& Cipher, const std::string& Plain) {
  const std::size_t Count = Plain.size();
  std::string View;
  for (std::size_t First = 0; First < Count; First += 25) {
    const std::size_t Last = std::min(First + 25, Count);
    std::string CipherLine;
    std::string PlainLine;
    for (std::size_t K = First; K < Last; ++K) {
      CipherLine += Cipher.substr(2 * K, 2) + " ";
      PlainLine += std::string(1, Plain[K]) + "  ";
    }
    std::string Number = std::to_string(Last);
    if (Last - First == 25 && Number.size() < 3) Number.insert(0, 3 - Number.size(), ' ');
    View += CipherLine + "  " + Number + "\r\n" + PlainLine + "\r\n\r\n";
  }
  return View;
}

TEST(TextViewTest, CountsOfFourDigitsAndMoreWidenTheLine) {
  for (const std::int32_t Count : {1012, 100003}) {
    std::string Cipher;
    std::string Plain;
    for (std::int32_t K = 0; K < Count; ++K) {
      Cipher += static_cast<char>('1' + K % 8);
      Cipher += static_cast<char>('1' + (K / 8) % 8);
      Plain += static_cast<char>(K % 3 == 0 ? '.' : 'a' + K % 26);
    }
    SetText(Cipher, Plain);
    const std::string Output = CaptureOutput(ShowText);
    EXPECT_TRUE(SameBytes(Output, ExpectedView(Cipher, Plain))) << Count << " digrams";

    // Row 39 ends with 975 (80 characters), row 40 with 1000 (81 characters).
    const std::size_t Row39 = Output.find("975\r\n");
    ASSERT_NE(Row39, std::string::npos);
    EXPECT_EQ(Row39 + 3 - (Output.rfind("\r\n", Row39) + 2), 80u);
    const std::size_t Row40 = Output.find("  1000\r\n");
    ASSERT_NE(Row40, std::string::npos);
    EXPECT_EQ(Row40 + 6 - (Output.rfind("\r\n", Row40) + 2), 81u);
    const std::string LastCount = "  " + std::to_string(Count) + "\r\n";
    EXPECT_NE(Output.find(LastCount), std::string::npos) << "last row count " << Count;
  }
}

}  // namespace
}  // namespace voredira
