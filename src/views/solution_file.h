// The solution file's name and content: the plaintext line, an empty line and
// the eight rows of the square, each cell followed by a blank. Writing it out
// and ending the run belong to the dialogue.
#pragma once

#include <string>
#include <string_view>

#include "model/solver_state.h"
#include "textio/text_stream.h"

namespace voredira {

// "sol" goes before the first ".txt" of the name's last component (the text
// after its last "/" or "\"), or in front of that component; cut to 255.
std::string SolutionNameFor(std::string_view FileName);
// Writes the solution of PlainText and Square to File.
void WriteSolution(OutputStream& File, std::string_view PlainText, const SquareGrid& Square);

}  // namespace voredira
