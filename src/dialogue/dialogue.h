// The dialogue: the file-name prompt and the load, the tip placement, the
// solving loop, the solution file at the end, and what a signal does. The
// top layer over the model and the views.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace voredira {

// Opens the puzzle file Name, checks it and sets up the state, writing the
// load lines; false, with the reason written, when the puzzle is rejected.
bool OpenPuzzle(std::string_view Name);
// Asks for the puzzle file name (unless Name is given), opens and checks the
// puzzle and sets up the state; returns only when the puzzle is loaded.
void LoadPuzzle(const std::string* Name);
std::int32_t AskTipPosition(std::string_view Prompt);
void PlaceTip();
std::string AskDigram(std::string_view Prompt);
[[noreturn]] void SolveLoop();
// Writes the solution file, names it, waits for Enter and ends with status 0.
[[noreturn]] void SaveAndQuit();
// Writes the solution file of the current state, replacing the old one only
// once complete; it never overwrites the puzzle itself.
void WriteSolutionFile();

// SIGINT, SIGTERM and SIGHUP are recorded, to be acted on by the dialogue.
void InstallSignalHandlers();

// Runs one whole dialogue on the bound standard streams from a fresh state
// and returns its exit status. Name, if given, answers the file-name prompt.
int RunProgram(const std::string* Name = nullptr);

}  // namespace voredira
