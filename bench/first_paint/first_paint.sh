#!/usr/bin/env bash
# CPU time (user + system) of the program to its first painted view against
# a minimal Qt window's, on the headless screen, in interleaved pairs:
#
#   bench/first_paint/first_paint.sh BUILD_DIR [PAIRS]
#
# BUILD_DIR is a Release build holding shell/fablewick. The minimal window
# (first_paint_minimal.cpp) and the preloaded stop (first_paint_stop.cpp,
# which ends a program as its widget named "view" is first painted and
# prints the CPU time so far) are built into BUILD_DIR/first_paint. Each
# pair runs the program, then the minimal window, with a fresh home folder
# each (the same first start every time). Prints every pair, then the
# medians and the median of the pairs' ratios.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
pairs="${2:-15}"
out="$build/first_paint"
mkdir -p "$out"
qt="$(pkg-config --cflags --libs Qt6Widgets)"
c++ -O2 -fPIC -shared -std=c++20 -o "$out/libfirst_paint_stop.so" "$here/first_paint_stop.cpp" $qt
c++ -O2 -fPIC -std=c++20 -o "$out/first_paint_minimal" "$here/first_paint_minimal.cpp" $qt
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
run() {
    rm -rf "$home"/*
    mkdir -p "$home/config" "$home/data" "$home/docs"
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=offscreen \
        LD_PRELOAD="$out/libfirst_paint_stop.so" "$@" 2>/dev/null </dev/null
}
program=() minimal=()
for ((i = 1; i <= pairs; ++i)); do
    p="$(run "$build/shell/fablewick")"
    m="$(run "$out/first_paint_minimal")"
    program+=("$p") minimal+=("$m")
    echo "pair $i: program ${p} us, minimal ${m} us"
done
python3 - "${program[*]}" "${minimal[*]}" <<'PY'
import statistics, sys
p = [int(x) for x in sys.argv[1].split()]
m = [int(x) for x in sys.argv[2].split()]
print(f"median program {statistics.median(p)/1000:.1f} ms, minimal {statistics.median(m)/1000:.1f} ms, "
      f"ratio of medians {statistics.median(p)/statistics.median(m):.2f}, "
      f"median of pair ratios {statistics.median(a/b for a, b in zip(p, m)):.2f}")
PY
