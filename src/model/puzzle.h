// A puzzle in the solver state: the fresh state of a run, the checks of a
// ciphertext, the set-up from a ciphertext and a tip, and deciphering through
// the square. The dialogue reads the puzzle file and reports; this only sets up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace voredira {

// Puts the whole solver state back to its start: every member zero or empty,
// both files closed.
void ResetState();
// Position (from 1) of the first character that addresses no cell; 0 if none.
std::int32_t StrayCharacterPosition(std::string_view CipherText);
// The tip as the program keeps it: its first 255 characters, with every
// control character read as '?' so that none reaches the terminal.
std::string CleanTip(std::string_view Line);
// Sets up the state for a checked ciphertext (even length, digits 1 to 8
// only) and a tip: the lengths, the digram tally, an empty square and a
// plaintext of full stops.
void SetUpPuzzle(std::string CipherText, std::string_view Tip);
// How many puzzles have been set up so far; a view laid out once per puzzle
// tells a new one by it.
std::uint64_t PuzzleSetUpCount();
// Rebuilds PlainText from CipherText through Square.
void DecipherAll();

}  // namespace voredira
