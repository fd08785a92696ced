// The end of every run past the file-name prompt: the solution file, its name
// on the console, the wait for Enter and exit status 0.
#pragma once

#include <string>
#include <string_view>

namespace voredira {

// "sol" goes before the first ".txt" of the name's last component (the text
// after its last "/" or "\"), or in front of that component; cut to 255.
std::string SolutionNameFor(std::string_view FileName);
[[noreturn]] void SaveAndQuit();

}  // namespace voredira
