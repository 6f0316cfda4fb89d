#!/usr/bin/env bash
# `make bench`: figures a reader can compare between builds. Perft and the
# signature searches run the real program; the micro-benchmarks follow.
#
#   bench/run_bench.sh [build-dir]
#   COMPARE=/path/to/other/varnholt bench/run_bench.sh   (an older build, say)
#
# Times are CPU seconds (user + system) of the whole run, which other work on
# the machine disturbs less than the clock on the wall; each figure is the
# best of REPEAT runs (default 3). With COMPARE set, every row is run with
# both programs, alternately, and their ratio printed. When Debian's
# stockfish is installed, its `go perft 6` is timed alongside as a yardstick.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/$build/varnholt"
other=${COMPARE:-}
repeat=${REPEAT:-3}
data="$root/tests/data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$data"/*.fen "$work"/
cd "$work"

# Runs a program on console input; leaves its output in out.txt and prints
# its CPU seconds. No INI file here, so the default 4 MB table and no book:
# the searches below are the signature's.
cpu_run() {  # program, input
  printf '%b' "$2" >in.txt
  /usr/bin/time -f '%U %S' -o time.txt "$1" <in.txt >out.txt
  awk '{printf "%.3f", $1 + $2}' time.txt
}

best_of() {  # runner, its arguments -> best CPU seconds over $repeat runs; out.txt kept
  local best="" t
  for _ in $(seq "$repeat"); do
    t=$("$@")
    best=$(awk -v a="$t" -v b="${best:-$t}" 'BEGIN{print (a < b) ? a : b}')
  done
  echo "$best"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b > 0) printf "%.3f", a / b; else print "-" }'; }

row() {  # label, input, figure-extracting command, expected figure or ""
  local secs figure mark="" other_secs
  secs=$(best_of cpu_run "$program" "$2")
  last_secs=$secs
  figure=$(eval "$3")
  if [ -n "$4" ]; then mark=$([ "$figure" = "$4" ] && echo ok || echo "WRONG, expected $4"); fi
  printf '%-26s %12s %9.3f s %12.0f /s %s\n' "$1" "$figure" "$secs" \
    "$(awk -v n="$figure" -v s="$secs" 'BEGIN{print (s > 0) ? n / s : 0}')" "$mark"
  if [ -n "$other" ]; then
    other_secs=$(best_of cpu_run "$other" "$2")
    printf '%-26s %12s %9.3f s   this/compared %s\n' "  compared build" "$(eval "$3")" \
      "$other_secs" "$(ratio "$secs" "$other_secs")"
  fi
}

perft_nodes='sed -n "s/^Nodes: //p" out.txt'
search_nodes='sed -n "s/.*Total nodes: \([0-9]*\)$/\1/p" out.txt'

echo "== perft (legal move tree leaves; CPU seconds, best of $repeat)"
row "perft initial depth 6" 'perft 6\nexit\n' "$perft_nodes" 119060324
perft6=$last_secs
row "perft kiwipete depth 5" 'load\nkiwipete.fen\nperft 5\nexit\n' "$perft_nodes" 193690690
if [ -x /usr/games/stockfish ]; then
  printf 'position startpos\ngo perft 6\nquit\n' >sf.txt
  sf_best=""
  for _ in $(seq "$repeat"); do
    /usr/bin/time -f '%U %S' -o time.txt /usr/games/stockfish <sf.txt >/dev/null
    t=$(awk '{printf "%.3f", $1 + $2}' time.txt)
    sf_best=$(awk -v a="$t" -v b="${sf_best:-$t}" 'BEGIN{print (a < b) ? a : b}')
  done
  printf '%-26s %12s %9.3f s   varnholt/stockfish %s\n' "stockfish go perft 6" 119060324 \
    "$sf_best" "$(ratio "$perft6" "$sf_best")"
fi

echo "== search signatures (depth 6, console; CPU seconds of the run, best of $repeat)"
# The rows and their node totals come from the signature test's tables, one
# per search; the tournament search's rows run with an INI file choosing it.
signature_rows() {  # table file, label
  local signatures sig name setup ab q input
  mapfile -t signatures < <(grep -v '^#' "$data/$1" | grep -v '^ *$')
  for sig in "${signatures[@]}"; do
    read -r name setup ab q _ <<<"$sig"
    case $setup in
      bench) input='bench\n' ;;
      new) input='' ;;
      *) input="load\n$setup\n" ;;
    esac
    row "$2 $name depth 6" "${input}on\noff\nexit\n" "$search_nodes" $((ab + q))
  done
}
signature_rows search_signature.txt search
# An older build may not know the tournament search: these rows are not
# compared.
printf '#SEARCH_MODE tournament\n' >varnholt_5_00.ini
compared=$other
other=""
signature_rows tournament_signature.txt tournament
other=$compared
rm varnholt_5_00.ini
# The tapered evaluation's signature, with an INI file choosing it.
printf '#SEARCH_MODE tournament\n#TOURNAMENT_EVAL tapered\n' >varnholt_5_00.ini
other=""
signature_rows tapered_signature.txt tapered
other=$compared
rm varnholt_5_00.ini

echo "== tournament search, nodes per second with each evaluation (UCI, go nodes from five positions; best of $repeat)"
# The benchmark position (the console's "bench"), the initial position and
# the test files: a million nodes each, so that the searches, not the
# start-up, take the time. Not compared: an older build may not have the
# option.
tnodes=1000000
positions=("fen 1rb2rk1/p4ppp/1p1qp1n1/3n2N1/2pP4/2P3P1/PPQ2PBP/R1B1R1K1 w - - 0 1" "startpos"
  "fen $(head -n 1 kiwipete.fen)" "fen $(head -n 1 rook_endgame.fen)" "fen $(head -n 1 two_knights.fen)")

# The engine reads its input while it searches, and `quit` ends a search:
# each `go` is sent once the last one has answered with its bestmove.
uci_cpu_run() {  # program, evaluation -> CPU seconds
  rm -f in.fifo && mkfifo in.fifo && : >out.txt
  /usr/bin/time -f '%U %S' -o time.txt "$1" <in.fifo >out.txt &
  local pid=$! searched=0 p
  exec 3>in.fifo
  printf 'uci\nsetoption name OwnBook value false\nsetoption name SearchMode value tournament\n' >&3
  printf 'setoption name TournamentEval value %s\n' "$2" >&3
  for p in "${positions[@]}"; do
    printf 'ucinewgame\nposition %s\ngo nodes %s\n' "$p" "$tnodes" >&3
    searched=$((searched + 1))
    while [ "$(grep -c '^bestmove' out.txt 2>/dev/null)" -lt "$searched" ] && kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  done
  printf 'quit\n' >&3
  exec 3>&-
  wait "$pid"
  awk '{printf "%.3f", $1 + $2}' time.txt
}

for evaluation in classic tapered; do
  best=$(best_of uci_cpu_run "$program" "$evaluation")
  printf '%-26s %12s %9.3f s %12.0f /s %s\n' "tournament, $evaluation eval" "$((tnodes * ${#positions[@]}))" \
    "$best" "$(awk -v n="$((tnodes * ${#positions[@]}))" -v s="$best" 'BEGIN{print (s > 0) ? n / s : 0}')" \
    "($(grep -c '^bestmove' out.txt) searches)"
done

all='bench\non\noff\nnew\non\noff\nload\nkiwipete.fen\non\noff\nload\nrook_endgame.fen\non\noff\nload\ntwo_knights.fen\non\noff\nexit\n'
row "all five in one run" "$all" "$search_nodes | awk '{n += \$1} END {print n}'" ""

echo "== depth finished in 1 s on the bench position (wall clock, 64 MB table)"
if [ -x "$root/$build/bench/varnholt_depth" ]; then
  for mode in classic tournament; do
    printf '%-26s %12s\n' "$mode search" "$("$root/$build/bench/varnholt_depth" "$mode" 1000 | tail -n 1 | cut -d' ' -f1)"
  done
fi

echo "== peak memory of a search"
/usr/bin/time -f '%M' -o mem.txt "$program" <<<$'bench\non\noff\nexit' >/dev/null
printf '%-26s %12s KiB resident\n' "bench search" "$(cat mem.txt)"

echo "== micro-benchmarks"
if [ -x "$root/$build/bench/varnholt_bench" ]; then
  "$root/$build/bench/varnholt_bench"
else
  echo "(not built: Google Benchmark was not found)"
fi
