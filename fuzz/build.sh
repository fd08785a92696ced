#!/usr/bin/env bash
# Builds the libFuzzer targets, with AddressSanitizer and UndefinedBehaviorSanitizer
# (a CMake build with -DVOREDIRA_FUZZ=ON and Clang, see fuzz/CMakeLists.txt),
# and their seed corpora (made from the test fixtures).
# Usage: fuzz/build.sh            build into $FUZZ_BUILD_DIR (default build/fuzz)
#        fuzz/build.sh --check    only tell whether clang with libFuzzer is here
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

find_cxx() {
  local c
  for c in ${FUZZ_CXX:-} clang++-14 clang++; do
    [ -n "$c" ] && command -v "$c" >/dev/null 2>&1 || continue
    # The compiler alone is not enough: the libFuzzer runtime must link.
    local probe
    probe="$(mktemp -d)"
    printf '%s\n' '#include <cstdint>' '#include <cstddef>' \
      'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$probe/p.cpp"
    if "$c" -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
      rm -rf "$probe"
      echo "$c"
      return 0
    fi
    rm -rf "$probe"
  done
  return 1
}

if ! cxx="$(find_cxx)"; then
  echo "fuzz: no clang++ with the libFuzzer runtime (Debian: apt-get install clang-14 libclang-rt-14-dev)" >&2
  exit 2
fi
[ "${1:-}" = "--check" ] && exit 0

build="${FUZZ_BUILD_DIR:-build/fuzz}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"
# The targets and the library they fuzz, instrumented: fuzz/CMakeLists.txt.
cmake -S "$root" -B "$build" -DVOREDIRA_FUZZ=ON -DCMAKE_CXX_COMPILER="$(command -v "$cxx")" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOREDIRA_WERROR=ON -DBUILD_TESTING=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" --target integer_token_fuzz program_fuzz

# Seeds. The program target's input: a mode byte (1: the harness types the
# name p.txt), the puzzle file, "@@@@", standard input.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/program" "$seeds/integer_token"
dialogues=(
  $'1\r\n11\r\na\r\n0\r\n-1\r\n\r\n'
  $'-1\r\n\r\n'
  $'x\r\n'
  $'2\r\n12\r\nHello\r\n21\r\n?\r\nb\r\n0\r\n0\r\n0\r\n-1\r\n'
  $'  7 x\r\n88\r\n-1\r\n'
  $'$1\r\n123\r\nq\r\n\x1a'
  $'\r\n\r\n0\r\n-12\r\n'
  $'1\n09\r0x\r\n19\r\n1\r\n\r\n 11\r\n11\r\n-1 \r\n7\r\n'
)
n=0
for puzzle in tests/fixtures/*.txt tests/fixtures/faults/*.txt examples/*.txt; do
  [ -f "$puzzle" ] || continue
  for d in "${dialogues[@]}"; do
    n=$((n + 1))
    { printf '\001'; cat "$puzzle"; printf '@@@@'; printf %s "$d"; } >"$seeds/program/seed-$n"
  done
  # The name typed in the input, and the puzzle typed at standard input.
  n=$((n + 1))
  { printf '\000'; cat "$puzzle"; printf '@@@@p.txt\r\n1\r\n11\r\nz\r\n-1\r\n'; } >"$seeds/program/seed-$n"
  n=$((n + 1))
  { printf '\000@@@@\r\n'; cat "$puzzle"; printf '1\r\n-1\r\n'; } >"$seeds/program/seed-$n"
done
printf '\000@@@@-1\r\n' >"$seeds/program/quit"
printf '\000@@@@missing.txt\r\n\r\n' >"$seeds/program/missing"
printf '\000@@@@\032' >"$seeds/program/end-at-name"
# 201 letters: the undo stack fills and ends the run.
if [ -f tests/fixtures/p60.txt ]; then
  { printf '\001'; cat tests/fixtures/p60.txt; printf '@@@@1\r\n'
    for _ in $(seq 201); do printf '11\r\na\r\n'; done; } >"$seeds/program/full-stack"
fi

tokens=('12 34' '+7' '-0' '$1F' '0x1f' 'x1F' 'X1f' '%101' '&17' '-$10' '$FFFFFFFF' '-$FFFFFFFF'
  '2147483647' '-2147483648' '2147483648' '-2147483649' '12abc' '1.5' 'abc' '-' '$' '0x' '- 5'
  $'\t\r\n 7' $'\x1a7' '' '0' '00000000000000000000001' '$100000000' '%11111111111111111111111111111111'
  '&37777777777' '+-1' '0X' '$-1' $'7\x1a')
n=0
for t in "${tokens[@]}"; do
  n=$((n + 1))
  printf %s "$t" >"$seeds/integer_token/seed-$n"
done
# A token longer than the 255 characters that the read takes.
printf '%0300d' 7 >"$seeds/integer_token/long"
echo "fuzz: built $build/integer_token_fuzz and $build/program_fuzz; seeds in $seeds"
