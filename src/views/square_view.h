// The square under reconstruction beside the digram counts.
#pragma once

namespace voredira {

void ShowSquare();

}  // namespace voredira
