#!/usr/bin/env bash
# Builds the program (release) and starts it in the folder this script was
# started from, so that puzzle names are found there and solutions land
# beside them. Arguments go to the program: ./run.sh mine.txt
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
# The dialogue needs only the compiler and CMake; --solve reads Debian's word list.
"$root/scripts/ensure-deps.sh" wamerican
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build/release" --target voredira -j"$(nproc)" >/dev/null
exec "$root/build/release/voredira" "$@"
