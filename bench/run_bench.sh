#!/usr/bin/env bash
# `make bench`: figures a reader can compare between builds. Perft and the
# signature searches run the real program; the micro-benchmarks follow.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/$build/varnholt"
data="$root/tests/data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$data"/*.fen "$work"/
cd "$work"

# Runs the program on console input; prints its output. No INI file here, so
# the default 4 MB table and no book: the searches below are the signature's.
run() { printf '%b' "$1" | "$program"; }

perft() {  # name, console set-up, depth, expected leaves
  local out nodes secs
  out=$(run "$2perft $3\nexit\n")
  nodes=$(sed -n 's/^Nodes: //p' <<<"$out")
  secs=$(sed -n 's/^Time: \([0-9.]*\) s.*/\1/p' <<<"$out")
  printf '%-28s %12s leaves %8.3f s %12.0f nodes/s %s\n' "perft $1 depth $3" "$nodes" "$secs" \
    "$(awk -v n="$nodes" -v s="$secs" 'BEGIN{print (s>0)? n/s : 0}')" \
    "$([ "$nodes" = "$4" ] && echo ok || echo "WRONG, expected $4")"
}

search() {  # name, console set-up
  local out line total secs
  out=$(run "$2on\noff\nexit\n")
  total=$(sed -n 's/.*Total nodes: \([0-9]*\)$/\1/p' <<<"$out")
  secs=$(sed -n 's/^Execution time: \([0-9.e+-]*\) seconds.*/\1/p' <<<"$out")
  printf '%-28s %12s nodes  %8.3f s %12.0f nodes/s\n' "search $1 depth 6" "$total" "$secs" \
    "$(awk -v n="$total" -v s="$secs" 'BEGIN{print (s>0)? n/s : 0}')"
}

echo "== perft (legal move tree leaves)"
perft initial "" 6 119060324
perft kiwipete 'load\nkiwipete.fen\n' 5 193690690

echo "== search signature (depth 6, console)"
start=$(date +%s.%N)
search bench 'bench\n'
search initial ''
search kiwipete 'load\nkiwipete.fen\n'
search rook_endgame 'load\nrook_endgame.fen\n'
search two_knights 'load\ntwo_knights.fen\n'
end=$(date +%s.%N)
awk -v a="$start" -v b="$end" 'BEGIN{printf "%-28s %8.3f s wall, all five searches\n", "signature total", b-a}'

echo "== peak memory of a search"
/usr/bin/time -f '%M' -o mem.txt bash -c "printf 'bench\non\noff\nexit\n' | '$program' >/dev/null"
printf '%-28s %12s KiB resident\n' "bench search" "$(cat mem.txt)"

echo "== micro-benchmarks"
"$root/$build/bench/varnholt_bench"
