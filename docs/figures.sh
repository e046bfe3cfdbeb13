#!/bin/sh
# Draws docs/fit.svg and docs/chords.svg: numopt-plot on the csv of the
# default runs, as a user draws their own.
#   docs/figures.sh NUMOPT NUMOPT_PLOT [OUTPUT_DIR]
set -eu
numopt=$1
plot=$2
out=${3:-$(dirname "$0")}

if ! command -v gnuplot >/dev/null 2>&1; then
    echo "figures: gnuplot is not installed: install the Debian package gnuplot-nox (scripts/deps figures)" >&2
    exit 1
fi
"$numopt" fit --format=csv --grid=41 | "$plot" -o "$out/fit.svg"
"$numopt" chord --format=csv | "$plot" -o "$out/chords.svg"
echo "wrote $out/fit.svg and $out/chords.svg"
