#!/usr/bin/env bash
# Runs end-to-end dialogues (fixture puzzles, scripted standard input) with the
# program under valgrind, and fails on any valgrind error or leak. Each run
# must also end with its expected status and give the same output and files
# as the same dialogue without valgrind (fatal-report addresses masked).
# Builds its own unsanitized binary (valgrind cannot run sanitized code) in
# $VALGRIND_BUILD_DIR, default build/valgrind.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
started=$SECONDS

if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind-e2e: skipped: valgrind is not installed (Debian: apt-get install valgrind)"
  exit 0
fi
build="${VALGRIND_BUILD_DIR:-build/valgrind}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOREDIRA_SANITIZE=OFF -DVOREDIRA_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target voredira >/dev/null
bin="$(cd "$build" && pwd)/voredira"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fx=tests/fixtures
# 201 assignments: the undo stack fills and the run ends.
full_stack=$'1\r\n'
for _ in $(seq 201); do full_stack+=$'11\r\na\r\n'; done

# name | puzzle fixture (copied as p.txt, or "-") | standard input | expected status | how stdout is bound
cases=(
  "example session|examples/puzzle.txt|"$'p.txt\r\n0\r\n1\r\n11\r\nHello\r\n12\r\n?\r\nb\r\n0\r\n0\r\n0\r\n19\r\n-1\r\n\r\n'"|0|pipe"
  "quit at the file-name prompt|$fx/faults/puzzle.txt|"$'-1\r\n'"|0|pipe"
  "quit at the tip position prompt|$fx/faults/puzzle.txt|"$'p.txt\r\n-1\r\n\r\n'"|0|pipe"
  "letters, undo and quit at the letter prompt|$fx/faults/puzzle.txt|"$'p.txt\r\n  7 x\r\n12\r\nq\r\n88\r\nz\r\n0\r\n123\r\n-1\r\n\r\n'"|0|pipe"
  "full undo stack|$fx/faults/puzzle.txt|p.txt"$'\r\n'"$full_stack|0|pipe"
  "end of input at the digram prompt|$fx/faults/puzzle.txt|"$'p.txt\r\n7\r\n'"|0|pipe"
  "code 26 and lone CRs|$fx/faults/odd_bytes.txt|"$'p.txt\r1\r12\rQ\r\x1a-1\r\n'"|0|pipe"
  "a long ciphertext|$fx/faults/long.txt|"$'p.txt\r\n1246\r\n11\r\ns\r\n-1\r\n\r\n'"|0|pipe"
  "puzzle typed at standard input|-|"$'\r\n1122334455\r\nword\r\n2\r\n-1\r\n\r\n'"|0|pipe"
  "puzzle file missing|-|"$'missing.txt\r\n\r\n'"|0|pipe"
  "odd ciphertext length|$fx/faults/odd.txt|"$'p.txt\r\n\r\n'"|0|pipe"
  "stray character|$fx/faults/stray.txt|"$'p.txt\r\n\r\n'"|0|pipe"
  "tip position not a number|$fx/faults/puzzle.txt|"$'p.txt\r\n7x\r\n'"|106|pipe"
  "missing directory|-|"$'nowhere/p.txt\r\n'"|3|pipe"
  "disk full while saving|$fx/faults/puzzle.txt|"$'p.txt\r\n-1\r\n'"|101|full-solution"
  "standard output /dev/full|$fx/faults/puzzle.txt|"$'p.txt\r\n-1\r\n'"|101|dev-full"
  "standard output closed|$fx/faults/puzzle.txt|"$'p.txt\r\n-1\r\n'"|101|closed"
)

# Runs one dialogue in directory $1 with $2 as the program's command prefix.
run_case() {
  local dir="$1" prefix="$2" puzzle="$3" input="$4" stdout_mode="$5"
  mkdir -p "$dir/files"
  [ "$puzzle" = "-" ] || cp "$root/$puzzle" "$dir/files/p.txt"
  [ "$stdout_mode" = full-solution ] && ln -s /dev/full "$dir/files/psol.txt"
  printf '%s' "$input" >"$dir/stdin"
  local status=0
  case "$stdout_mode" in
    pipe | full-solution) (cd "$dir/files" && $prefix "$bin" <"$dir/stdin" 2>"$dir/stderr" | cat >"$dir/stdout"; exit "${PIPESTATUS[0]}") || status=$? ;;
    dev-full) (cd "$dir/files" && $prefix "$bin" <"$dir/stdin" >/dev/full 2>"$dir/stderr") || status=$? ;;
    closed) (cd "$dir/files" && $prefix "$bin" <"$dir/stdin" >&- 2>"$dir/stderr") || status=$? ;;
  esac
  echo "$status" >"$dir/status"
  [ -f "$dir/stdout" ] || : >"$dir/stdout"
  LC_ALL=C sed -E 's/\$[0-9A-F]{8}/$XXXXXXXX/g' "$dir/stdout" >"$dir/stdout.masked"
}

failures=0
n=0
pids=()
for entry in "${cases[@]}"; do
  n=$((n + 1))
  # The input holds line ends, so the fields are cut out by pattern.
  name="${entry%%|*}"
  rest="${entry#*|}"
  puzzle="${rest%%|*}"
  rest="${rest#*|}"
  mode="${rest##*|}"
  rest="${rest%|*}"
  expected="${rest##*|}"
  input="${rest%|*}"
  (
    run_case "$work/$n/plain" "" "$puzzle" "$input" "$mode"
    run_case "$work/$n/valgrind" "valgrind --error-exitcode=1 -q --leak-check=full --track-origins=yes" \
      "$puzzle" "$input" "$mode"
  ) &
  pids+=($!)
  printf '%s\n' "$name" >"$work/name-$n"
  printf '%s\n' "$expected" >"$work/expected-$n"
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

for i in $(seq "$n"); do
  name="$(cat "$work/name-$i")"
  expected="$(cat "$work/expected-$i")"
  plain="$work/$i/plain"
  vg="$work/$i/valgrind"
  problems=()
  [ "$(cat "$vg/status")" = 1 ] && problems+=("valgrind reported errors")
  [ -s "$vg/stderr" ] && problems+=("output on standard error: $(head -c 2000 "$vg/stderr")")
  [ "$(cat "$vg/status")" = "$expected" ] || problems+=("status $(cat "$vg/status") under valgrind, expected $expected")
  [ "$(cat "$plain/status")" = "$expected" ] || problems+=("status $(cat "$plain/status") without valgrind, expected $expected")
  cmp -s "$plain/stdout.masked" "$vg/stdout.masked" || problems+=("standard output differs under valgrind")
  diff -r --no-dereference "$plain/files" "$vg/files" >/dev/null || problems+=("files differ under valgrind")
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok    $name"
  else
    echo "FAIL  $name"
    printf '        %s\n' "${problems[@]}"
    failures=$((failures + 1))
  fi
done
echo "valgrind-e2e: $n dialogues, $failures failed, $((SECONDS - started)) s"
[ "$failures" -eq 0 ]
