#include "views/solution_file.h"

#include "textio/bounded_text.h"

namespace voredira {

std::string SolutionNameFor(std::string_view FileName) {
  // Only the last component is renamed, so the solution lands beside the
  // puzzle instead of in another (usually missing) directory.
  const std::size_t Slash = FileName.find_last_of("/\\");
  const std::size_t Base = Slash == std::string_view::npos ? 0 : Slash + 1;
  std::int64_t Position = FindText(".txt", FileName.substr(Base));
  if (Position == 0) Position = 1;
  std::string Name(FileName.substr(0, kTextBound));
  InsertBounded(Name, "sol", static_cast<std::int64_t>(Base) + Position);
  return Name;
}

void WriteSolution(OutputStream& File, std::string_view PlainText, const SquareGrid& Square) {
  WriteText(File, PlainText);
  EndLine(File);
  EndLine(File);
  for (int R = 0; R < kSquareSide; ++R) {
    char Row[2 * kSquareSide];
    for (int C = 0; C < kSquareSide; ++C) {
      Row[2 * C] = Square[R * kSquareSide + C];
      Row[2 * C + 1] = ' ';
    }
    WriteText(File, std::string_view(Row, sizeof Row));
    EndLine(File);
  }
}

}  // namespace voredira
