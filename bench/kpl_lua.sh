#!/bin/sh
# The script interpreter beside Lua 5.4 on the same six programs (bench/lua
# holds them in Lua; kpl_bench compiles them from their text), interleaved in
# one run: ROUNDS rounds of each program in KPL and then in Lua, CPU time of
# one thread. Each side gives the median of its repeated runs (kpl_bench the
# median of its repetitions, the Lua harness the median run). Prints each
# round with its ratio, then per program the median over the rounds of the
# milliseconds one run of the program takes in each and their ratio, the
# median of the rounds' ratios (the figure least moved by other load on the
# machine, as both sides of a round run at nearly the same moment) and the
# fastest round of each.
#
#   bench/kpl_lua.sh BUILD_DIR [ROUNDS]      (a Release build; ROUNDS default 5)
#
# `scripts/setup bench` installs lua5.4; LUA names another interpreter and its
# options (LUA='luajit -joff': LuaJIT's interpreter without its compiler).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: bench/kpl_lua.sh BUILD_DIR [ROUNDS]}
bench=$build/bench/kpl_bench
rounds=${2:-5}
LUA=${LUA:-lua5.4}
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT

# program in bench/lua, name in kpl_bench, units of work in one run
set -- loop:Loop:100000 fib:Recursion:1094550 array:Array:100000 grid:Grid:102400 calls:Calls:200000 \
  strings:Strings:100000
r=1
while [ "$r" -le "$rounds" ]; do
  for p in "$@"; do
    lua=${p%%:*}
    rest=${p#*:}
    name=${rest%%:*}
    units=${rest#*:}
    ns=$("$bench" --benchmark_filter="BM_Kpl$name\$" --benchmark_repetitions=5 --benchmark_min_time=0.1 2>/dev/null |
      awk -v n="$name" '$1 == n { print $2 }')
    kpl=$(awk -v ns="$ns" -v u="$units" 'BEGIN { printf "%.3f", ns * u / 1e6 }')
    ref=$(cd "$here/lua" && $LUA "$lua.lua" | sed -n 's/.*median_ms=\([0-9.]*\).*/\1/p')
    echo "round $r  $name  KPL $kpl ms  Lua $ref ms  ratio $(awk -v k="$kpl" -v l="$ref" 'BEGIN { printf "%.2f", k / l }')"
    echo "$name $kpl $ref" >>"$tmp"
  done
  r=$((r + 1))
done

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
least() { sort -n | head -n 1; }
printf '\n%-10s %11s %11s %6s %12s   %12s %12s %6s\n' program "KPL median" "Lua median" ratio "round ratio" "KPL fastest" "Lua fastest" ratio
for p in "$@"; do
  rest=${p#*:}
  name=${rest%%:*}
  k=$(awk -v n="$name" '$1 == n { print $2 }' "$tmp" | median)
  l=$(awk -v n="$name" '$1 == n { print $3 }' "$tmp" | median)
  q=$(awk -v n="$name" '$1 == n { printf "%.4f\n", $2 / $3 }' "$tmp" | median)
  k1=$(awk -v n="$name" '$1 == n { print $2 }' "$tmp" | least)
  l1=$(awk -v n="$name" '$1 == n { print $3 }' "$tmp" | least)
  awk -v n="$name" -v k="$k" -v l="$l" -v q="$q" -v k1="$k1" -v l1="$l1" \
    'BEGIN { printf "%-10s %11.3f %11.3f %6.2f %12.2f   %12.3f %12.3f %6.2f\n", n, k, l, k / l, q, k1, l1, k1 / l1 }'
done
echo "(milliseconds of CPU time per run of the program; round ratio: the median of the rounds' ratios)"
