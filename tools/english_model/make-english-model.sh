#!/bin/sh
# Regenerates src/autosolve/english_quadgrams.inc from English text shipped by
# Debian: the fortune cookie files of the fortunes and fortunes-min packages
# (BSD licence, see /usr/share/doc/fortunes/copyright; the ASCII-art file is
# left out, its letters are drawings) and the glosses of the wordnet-base
# package's data files (WordNet 3.0 licence, see
# /usr/share/doc/wordnet-base/copyright); and, for the plainer register of
# instructions and explanations, the prose of four manuals' HTML pages: the
# Debian Administrator's Handbook (package debian-handbook, GPL 2 or later or
# CC BY-SA 3.0, see /usr/share/doc/debian-handbook/copyright), the Debian
# Reference (debian-reference-en, GPL 2 or later, see
# /usr/share/doc/debian-reference-en/copyright), the Python 3.11 documentation
# (python3.11-doc, PSF licence, see /usr/share/doc/python3.11-doc/copyright;
# its licence page left out) and the PostgreSQL 15 documentation
# (postgresql-doc-15, PostgreSQL licence, see
# /usr/share/doc/postgresql-doc-15/copyright; its legal notice left out).
# The words of 5 letters or more of Debian's American English word list
# (package wamerican, see /usr/share/doc/wamerican/copyright) count as words
# even where those texts have them rarely or never. The word pairs come from
# the language model of pocketsphinx-en-us (below).
set -eu
Root=$(cd "$(dirname "$0")/../.." && pwd)
Tool=$(mktemp)
Dumper=$(mktemp)
Pairs=$(mktemp)
trap 'rm -f "$Tool" "$Dumper" "$Pairs"' EXIT
g++ -O2 -std=c++20 -o "$Tool" "$Root/tools/english_model/make_english_model.cpp"
# The word pairs come from CMU Sphinx's US English language model (Debian
# packages pocketsphinx-en-us, BSD-2 licence, see
# /usr/share/doc/pocketsphinx-en-us/copyright, and libsphinxbase-dev to read it).
# shellcheck disable=SC2046
g++ -O2 -std=c++20 -o "$Dumper" "$Root/tools/english_model/dump_word_pairs.cpp" \
  $(pkg-config --cflags --libs sphinxbase)
"$Dumper" /usr/share/pocketsphinx/model/en-us/en-us.lm.bin "$(nproc)" > "$Pairs"
Fortunes=$(ls /usr/share/games/fortunes/* | grep -v -e '\.' -e '/ascii-art$' | LC_ALL=C sort)
Handbook=/usr/share/doc/debian-handbook/html/en-US
Python=/usr/share/doc/python3.11/html
Reference=/usr/share/debian-reference
Postgres=/usr/share/doc/postgresql-doc-15/html
Pages=$( (ls "$Handbook"/*.html
  cd "$Python" && find tutorial howto reference faq using whatsnew library -name '*.html' |
    LC_ALL=C sort | sed "s|^|$Python/|"
  ls "$Postgres"/*.html | grep -v '/legalnotice\.html$'
  ls "$Reference"/*.en.html) | sed 's/^/--html /')
Comment="// English letter quadgrams, word counts and word pairs for the automatic
// solver.
// Sources: the fortune cookie files in /usr/share/games/fortunes of Debian's
// fortunes and fortunes-min packages (1:1.99.1), BSD licence (see
// /usr/share/doc/fortunes/copyright), all files but ascii-art; and the glosses
// in /usr/share/wordnet/data.{adj,adv,noun,verb} of Debian's wordnet-base
// package (1:3.0-37), WordNet 3.0 licence (see
// /usr/share/doc/wordnet-base/copyright); and the prose of the HTML pages
// of Debian's debian-handbook (11.20220922; GPL 2 or later or CC BY-SA 3.0, see
// /usr/share/doc/debian-handbook/copyright), python3.11-doc
// (3.11.2-6+deb12u9; PSF licence, see /usr/share/doc/python3.11-doc/copyright;
// licence page left out), postgresql-doc-15 (15.20-0+deb12u1; PostgreSQL
// licence, see /usr/share/doc/postgresql-doc-15/copyright; legal notice left
// out) and debian-reference-en (2.100; GPL 2 or later, see
// /usr/share/doc/debian-reference-en/copyright), licence boilerplate dropped.
// The words of 5 letters or more of /usr/share/dict/words (Debian's wamerican
// package, 2020.12.07-2; see /usr/share/doc/wamerican/copyright) count as seen
// at least once. The word pairs: those of CMU Sphinx's US English language
// model, /usr/share/pocketsphinx/model/en-us/en-us.lm.bin of Debian's
// pocketsphinx-en-us package (0.8+5prealpha+1-15), BSD licence (see
// /usr/share/doc/pocketsphinx-en-us/copyright).
// Regenerate with: tools/english_model/make-english-model.sh
"
# shellcheck disable=SC2086
"$Tool" "$Comment" $Fortunes \
  --gloss /usr/share/wordnet/data.adj --gloss /usr/share/wordnet/data.adv \
  --gloss /usr/share/wordnet/data.noun --gloss /usr/share/wordnet/data.verb \
  $Pages --vocabulary /usr/share/dict/words --pairs "$Pairs" \
  > "$Root/src/autosolve/english_quadgrams.inc"
