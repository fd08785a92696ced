// Bytes as a fuzz target's failure message shows them: printable ASCII as it
// is, every other byte (and the backslash) as \xHH, cut after Max bytes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

inline std::string Show(std::string_view Bytes, std::size_t Max = 400) {
  std::string Out;
  for (unsigned char C : Bytes.substr(0, Max)) {
    if (C >= 32 && C < 127 && C != '\\') {
      Out += static_cast<char>(C);
    } else {
      char Buf[8];
      std::snprintf(Buf, sizeof Buf, "\\x%02X", C);
      Out += Buf;
    }
  }
  if (Bytes.size() > Max) Out += "...";
  return Out;
}
