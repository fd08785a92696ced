// The ciphertext in rows of 25 digrams with the plaintext under it. The view
// is laid out once per puzzle; each showing drops the current letters in.
#pragma once

namespace voredira {

void ShowText();

}  // namespace voredira
