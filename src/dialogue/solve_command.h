// voredira --solve: loads and checks the puzzle as the dialogue does, runs
// the automatic solver and prints its best solutions; with --write it also
// writes the solution file of the best one, as the dialogue would at a quit.
#pragma once

#include <cstdint>
#include <string>

namespace voredira {

int RunSolveCommand(const std::string& Puzzle, const std::string& Words, std::int32_t Top,
                    std::int32_t Threads, bool Write);

}  // namespace voredira
