// The ciphertext in rows of 25 digrams with the plaintext under it.
#pragma once

namespace voredira {

void ShowText();

}  // namespace voredira
