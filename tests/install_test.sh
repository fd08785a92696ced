#!/usr/bin/env bash
# `cmake --install` of the build tree into a temporary prefix puts every file
# where it belongs, and the installed programs run from there: the puzzle
# maker prints its usage, voredira quits cleanly at the first prompt and
# solves the installed example puzzle far enough to write its solution file.
#
#   tests/install_test.sh CMAKE_COMMAND BUILD_DIR SOURCE_DIR
set -uo pipefail
usage="usage: install_test.sh CMAKE_COMMAND BUILD_DIR SOURCE_DIR"
cmake="${1:?$usage}"
build="${2:?$usage}"
src="${3:?$usage}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install $build --prefix $prefix" >&2
  exit 1
fi

# GNUInstallDirs: bin, share/man/man1 and share/doc/voredira under the prefix.
doc="$prefix/share/doc/voredira"
for f in bin/voredira bin/voredira-make-puzzle; do
  [[ -x "$prefix/$f" ]] || fail "$f is not installed as an executable"
done
for f in share/man/man1/voredira.1 share/man/man1/voredira-make-puzzle.1; do
  cmp -s "$prefix/$f" "$src/man/${f##*/}" || fail "$f is missing or differs from man/${f##*/}"
done
for f in README.md LICENSE examples/puzzle.txt examples/README.md; do
  cmp -s "$doc/$f" "$src/$f" || fail "share/doc/voredira/$f is missing or differs from $f"
done

# The puzzle maker: usage on standard output, status 0.
help="$("$prefix/bin/voredira-make-puzzle" --help 2>"$work/help.err")"
status=$?
[[ $status -eq 0 ]] || fail "voredira-make-puzzle --help ended with status $status"
[[ "$help" == "usage: voredira-make-puzzle "* ]] || fail "voredira-make-puzzle --help printed: ${help:0:200}"
[[ ! -s "$work/help.err" ]] || fail "voredira-make-puzzle --help wrote on standard error: $(head -c 200 "$work/help.err")"

# voredira: -1 at the file-name prompt ends it at once, status 0, and the
# prompt is all that it writes.
mkdir "$work/run"
cd "$work/run" || exit 1
printf -- '-1\n' | "$prefix/bin/voredira" >quit.out 2>quit.err
status=$?
[[ $status -eq 0 ]] || fail "voredira quitting at the file-name prompt ended with status $status"
expected='ENTER THE FILE NAME ("-1" to QUIT): '
[[ "$(cat quit.out)" == "$expected" ]] || fail "voredira quitting at the first prompt printed: $(head -c 300 quit.out)"
[[ ! -s quit.err ]] || fail "voredira quitting at the first prompt wrote on standard error: $(head -c 200 quit.err)"
shopt -s nullglob dotglob
left=(*)
shopt -u nullglob dotglob
[[ ${#left[@]} -eq 2 ]] || fail "quitting at the first prompt left files: ${left[*]}"

# The installed example, the tip placed at digram 29, then quit: line 1 of
# the solution file holds the 74 digrams, the tip's letters from digram 29.
cp "$doc/examples/puzzle.txt" puzzle.txt
printf 'puzzle.txt\n29\n-1\n\n' | "$prefix/bin/voredira" >solve.out 2>solve.err
status=$?
[[ $status -eq 0 ]] || fail "voredira on the installed example ended with status $status"
if [[ -f puzzlesol.txt ]]; then
  line1="$(head -n 1 puzzlesol.txt | tr -d '\r')"
  [[ ${#line1} -eq 74 ]] || fail "puzzlesol.txt line 1 has ${#line1} characters, not 74: $line1"
  [[ "${line1:28:8}" == tomorrow ]] || fail "puzzlesol.txt line 1 lacks the tip at digram 29: $line1"
  [[ $(wc -l <puzzlesol.txt) -eq 10 ]] || fail "puzzlesol.txt has $(wc -l <puzzlesol.txt) lines, not 10"
else
  fail "voredira on the installed example wrote no puzzlesol.txt; output: $(tail -c 300 solve.out)"
fi
grep -q 'Solution written to text file: puzzlesol.txt' solve.out || fail "voredira did not name the solution file"

if ((failures > 0)); then
  echo "install_test: $failures failure(s)" >&2
  exit 1
fi
echo "install_test: every file installed; the installed programs run"
