# The simulated frame's cost of the game (level 12) against the number of followers, 0 to 1,000,
# ours beside the straightforward settings, with the frame goals at 300 and 1,000 followers.
#   gnuplot -e "data='build/release/bench-results/frame-cost.dat'; out='docs/frame-cost.png'" bench/frame-cost.gp
if (!exists("data")) data = 'build/release/bench-results/frame-cost.dat'
if (!exists("out")) out = 'docs/frame-cost.png'
if (strstrt(GPVAL_TERMINALS, "pngcairo") > 0) {
    set terminal pngcairo size 900,560 enhanced font ",11"
} else {
    set terminal png size 900,560
}
set output out
set title "Simulation cost of one frame of the game (median single frame, one core)"
set xlabel "followers"
set ylabel "ms per frame"
set key top left
set grid
set xrange [0:1050]
set yrange [0:*]
set xtics 100
set datafile missing "NaN"
set style line 10 lc rgb "#2ca02c" pt 9 ps 2
$goals << EOD
300 0.25
1000 1.0
EOD
plot data using 1:2 with linespoints lw 2 pt 7 lc rgb "#1f77b4" title "game, ours", \
     data using 1:3 with linespoints lw 2 pt 5 dt 2 lc rgb "#d62728" title "game, straightforward settings", \
     $goals using 1:2 with points ls 10 title "goals: 0.25 ms at 300, 1.0 ms at 1,000"
