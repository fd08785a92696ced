#!/usr/bin/env bash
# The manual pages pass mandoc's lint with no finding of any level, render
# with every section they must have, and voredira-make-puzzle.1 names every
# option that the tool's own usage text lists.
#
#   tests/man_pages_test.sh SOURCE_DIR MAKE_PUZZLE_PROGRAM
set -uo pipefail
src="${1:?usage: man_pages_test.sh SOURCE_DIR MAKE_PUZZLE_PROGRAM}"
maker="${2:?usage: man_pages_test.sh SOURCE_DIR MAKE_PUZZLE_PROGRAM}"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The page as plain text: mandoc's overstrike (bold, underline) taken out.
render() { mandoc -Tascii "$1" | sed 's/.\x08//g'; }

command -v mandoc >/dev/null || { echo "FAIL: mandoc is not installed (Debian package mandoc)" >&2; exit 1; }

pages=("$src/man/voredira.1" "$src/man/voredira-make-puzzle.1")
for page in "${pages[@]}"; do
  [[ -f "$page" ]] || { fail "$page is missing"; continue; }
  findings="$(mandoc -Tlint -Wall "$page" 2>&1)"
  status=$?
  if [[ $status -ne 0 || -n "$findings" ]]; then
    fail "mandoc -Tlint $page (status $status):"
    printf '%s\n' "$findings" >&2
  fi
  text="$(render "$page")"
  sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO")
  [[ "$page" == */voredira.1 ]] && sections+=(FILES)
  for section in "${sections[@]}"; do
    grep -qx "$section" <<<"$text" || fail "$page renders without the section $section"
  done
done

# Every option of the puzzle maker's usage text is described in its page.
usage="$("$maker" --help)" || fail "$maker --help ended with status $?"
options="$(grep -o -- '--[a-z][a-z-]*' <<<"$usage" | sort -u)"
[[ $(wc -l <<<"$options") -ge 10 ]] || fail "$maker --help lists too few options: $options"
page_text="$(render "$src/man/voredira-make-puzzle.1")"
for option in $options; do
  grep -q -- "$option\b" <<<"$page_text" || fail "voredira-make-puzzle.1 does not describe $option"
done

if ((failures > 0)); then
  echo "man_pages_test: $failures failure(s)" >&2
  exit 1
fi
echo "man_pages_test: both pages lint clean; sections and options present"
