#!/bin/sh
# Regenerates src/autosolve/english_quadgrams.inc from the fortune cookie files
# of Debian's fortunes and fortunes-min packages (BSD licence, see
# /usr/share/doc/fortunes/copyright). The ASCII-art file is left out: its
# letters are drawings, not English.
set -eu
Root=$(cd "$(dirname "$0")/../.." && pwd)
Tool=$(mktemp)
trap 'rm -f "$Tool"' EXIT
g++ -O2 -std=c++20 -o "$Tool" "$Root/tools/english_model/make_english_model.cpp"
Files=$(ls /usr/share/games/fortunes/* | grep -v -e '\.' -e '/ascii-art$' | LC_ALL=C sort)
Comment="// English letter quadgrams for the automatic solver.
// Source: the fortune cookie files in /usr/share/games/fortunes of Debian's
// fortunes and fortunes-min packages (1:1.99.1), BSD licence (see
// /usr/share/doc/fortunes/copyright), all files but ascii-art.
// Regenerate with: tools/english_model/make-english-model.sh
"
# shellcheck disable=SC2086
"$Tool" "$Comment" $Files > "$Root/src/autosolve/english_quadgrams.inc"
