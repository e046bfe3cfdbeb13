#!/usr/bin/env bash
# Draws docs/fit.svg and docs/chords.svg from the programs' own output.
#   docs/figures.sh FITAB CHORDROOT [OUTPUT_DIR]
set -euo pipefail
fitab=$1
chordroot=$2
out=${3:-$(dirname "$0")}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$fitab" </dev/null >"$tmp/fitab.out"
"$chordroot" </dev/null >"$tmp/chordroot.out"

value() { awk -v label="$1" '$1 == label { v = $3 } END { print v }' "$2"; }
a=$(value a "$tmp/fitab.out")
b=$(value b "$tmp/fitab.out")
W=$(value W "$tmp/fitab.out")
steps=$(($(grep -c '^ W = ' "$tmp/fitab.out") - 1))  # a line per accepted step, and the final one
L1=$(value L1 "$tmp/chordroot.out")
V1=$(value 'V(L1)' "$tmp/chordroot.out")
# The right ends in turn: 6, then every chord point.
{ echo 6; awk '$1 == "L11" { print $3 }' "$tmp/chordroot.out"; } >"$tmp/ends"
last_chord=$(($(wc -l <"$tmp/ends") - 2))  # the last point draws no chord of its own

common='set terminal svg size 760,480 dynamic noenhanced font "sans,13" background rgb "white"
set border lw 1.2
set grid lc rgb "#dddddd"'

gnuplot <<GNUPLOT
$common
set output "$out/fit.svg"
set title "fitab: y = sin(a x^2) / (1 + b x) fitted to four points"
set xlabel "x"
set ylabel "y"
set xrange [0:1]
set yrange [0:1.3]
set key below
set samples 400
model(x, a, b) = sin(a*x**2) / (1 + b*x)
\$data << EOD
0.2 0.4
0.4 1
0.7 1
0.9 0.8
EOD
plot model(x, 2.1, -0.4) title "start: a = 2.1, b = -0.4" dt 2 lw 2 lc rgb "#888888", \
     model(x, $a, $b) title "after $steps accepted steps: a = $a, b = $b, W = $W" lw 2.5 lc rgb "#1f77b4", \
     \$data with points pt 7 ps 1.6 lc rgb "#d62728" title "data"
GNUPLOT

gnuplot <<GNUPLOT
$common
set output "$out/chords.svg"
set title "chordroot: chords on Pr_V with the left end fixed"
set xlabel "L"
set ylabel "Pr_V(L)"
set xrange [0:6.2]
set yrange [-0.6:1.5]
set key below
set samples 400
P(L) = 0.09375*L**2 - 0.825*L + 1.36125
set xzeroaxis lw 1.2 lc rgb "#444444"
set arrow from $L1, graph 0 to $L1, graph 1 nohead dt 3 lc rgb "#2ca02c"
set label sprintf("L1 = %s, V(L1) = %s", "$L1", "$V1") at $L1 + 0.08, 1.2 tc rgb "#2ca02c"
\$ends << EOD
$(cat "$tmp/ends")
EOD
plot P(x) title "Pr_V" lw 2.5 lc rgb "#1f77b4", \
     \$ends using (0):(P(0)):(\$1):(P(\$1) - P(0)) every ::0::$last_chord with vectors nohead lw 1 lc rgb "#ff7f0e" title "chords from the fixed left end", \
     \$ends using 1:(0) every ::1 with points pt 7 ps 1 lc rgb "#d62728" title "chord points", \
     '+' using (0):(P(0)) every ::0::0 with points pt 5 ps 1.4 lc rgb "#000000" title "fixed left end"
GNUPLOT
echo "wrote $out/fit.svg and $out/chords.svg"
