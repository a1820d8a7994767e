# The simulated frame's cost against the number of followers, ours beside the straightforward
# settings, for the game's level and for the benchmark stage.
#   gnuplot -e "data='build/release/bench-results/frame-cost.dat'; out='docs/frame-cost.png'" bench/frame-cost.gp
if (!exists("data")) data = 'build/release/bench-results/frame-cost.dat'
if (!exists("out")) out = 'docs/frame-cost.png'
if (strstrt(GPVAL_TERMINALS, "pngcairo") > 0) {
    set terminal pngcairo size 900,560 enhanced font ",11"
} else {
    set terminal png size 900,560
}
set output out
set title "Simulation cost of one frame (median single frame, one core)"
set xlabel "followers"
set ylabel "ms per frame"
set key top left
set grid
set xrange [0:400]
set yrange [0:*]
set xtics 50
set datafile missing "NaN"
plot data using 1:2 with linespoints lw 2 pt 7 lc rgb "#1f77b4" title "game, ours", \
     data using 1:3 with linespoints lw 2 pt 5 dt 2 lc rgb "#1f77b4" title "game, straightforward", \
     data using 1:4 with linespoints lw 2 pt 7 lc rgb "#d62728" title "benchmark stage, ours", \
     data using 1:5 with linespoints lw 2 pt 5 dt 2 lc rgb "#d62728" title "benchmark stage, straightforward", \
     1.0 with lines lw 1 lc rgb "#2ca02c" title "1 ms at 300 (goal)"
