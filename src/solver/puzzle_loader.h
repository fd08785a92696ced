// Start of a run: the file-name prompt, the puzzle file, the title and size
// line, and the set-up of the solver state from the ciphertext.
#pragma once

namespace voredira {

// Returns only when the puzzle is loaded; ends the program otherwise.
void LoadPuzzle();
// Rebuilds PlainText from CipherText through Square.
void DecipherAll();

}  // namespace voredira
