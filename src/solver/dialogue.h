// The main flow and the solving dialogue that follows the loading.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace voredira {

std::int32_t AskTipPosition(std::string_view Prompt);
void PlaceTip();
std::string AskDigram(std::string_view Prompt);
[[noreturn]] void SolveLoop();

// Runs one whole dialogue on the bound standard streams from a fresh state
// and returns its exit status.
int RunProgram();

}  // namespace voredira
