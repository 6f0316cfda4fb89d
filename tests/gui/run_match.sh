#!/usr/bin/env bash
# Plays complete games between Varnholt and Fairy-Max in Debian's xboard,
# headless under Xvfb, one xboard per game, colours alternating: Varnholt
# speaks xboard itself, then UCI through Debian's polyglot. Fails unless
# every game ends by mate, a draw rule or the opponent's resignation: no
# illegal move, no loss on time, no false claim, no engine that died.
#
#   run_match.sh PROGRAM RUN_FOLDER OUTPUT_FOLDER
#
# PROGRAM is the varnholt binary; RUN_FOLDER holds the INI file and the book;
# OUTPUT_FOLDER is emptied, then keeps each game's PGN, xboard's debug log and
# its output, and the engine's exit codes, for a look after a failure.
#
# Exit codes: 0 all games sound, 1 a fault, 77 (skipped) when xboard, Xvfb,
# polyglot or the opponent is not installed, outside CI only.
set -u

if [ $# -ne 3 ]; then
  echo "usage: $0 PROGRAM RUN_FOLDER OUTPUT_FOLDER" >&2
  exit 2
fi
program=$(realpath "$1")
run_folder=$(realpath "$2")
out=$3

readonly XBOARD=/usr/games/xboard
readonly OPPONENT=/usr/games/fairymax
readonly POLYGLOT=/usr/games/polyglot
readonly SKIPPED=77
# One game, engine start-up included; the longest real game takes a third.
readonly GAME_SECONDS=240
readonly DISPLAY_WAIT_SECONDS=20
# Each game: the protocol Varnholt speaks, its colour, then xboard's
# time-control options.
readonly GAMES=(
  "xboard|white|-tc 0:10 -inc 0.1"
  "xboard|black|-mps 40 -tc 0:15"
  "uci|white|-tc 0:10 -inc 0.1"
  "uci|black|-mps 40 -tc 0:15"
)

xvfb_pid=""
xboard_pid=""

note() { echo "run_match: $*"; }

cleanup() {
  # xboard runs in a session of its own, with both engines in its process
  # group: ending the group ends exactly what this script started.
  if [ -n "$xboard_pid" ] && kill -0 "$xboard_pid" 2>/dev/null; then
    kill -TERM -- "-$xboard_pid" 2>/dev/null
    sleep 1
    kill -KILL -- "-$xboard_pid" 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT

check_tools() {
  local missing=()
  for tool in "$XBOARD" "$OPPONENT" "$POLYGLOT" "$(command -v Xvfb || echo Xvfb)"; do
    [ -x "$tool" ] || missing+=("$tool")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "${CI:-}" = "true" ]; then
    note "missing in CI: ${missing[*]}"
    exit 1
  fi
  note "skipped, not installed: ${missing[*]} (apt-get install xboard xvfb fairymax polyglot)"
  exit "$SKIPPED"
}

# The book named in the INI file, or the engine's default.
book_name() {
  local name
  name=$(sed -n 's/^#OPENING_BOOK_FILENAME[[:space:]]\{1,\}\([^[:space:]]\{1,\}\).*/\1/p' \
    "$1/varnholt_5_00.ini" 2>/dev/null | head -n 1)
  echo "${name:-iccf10k.vbk}"
}

# The engine's working folder: a copy of the run folder. xboard takes an
# engine line with "not found" in it for a failed start, and the engine says
# "Book file ... not found." without its book: an empty book (the bare
# header) stands in until the build provides the real one.
prepare_engine_folder() {
  local dir=$out/varnholt
  mkdir -p "$dir"
  cp -R "$run_folder"/. "$dir"/
  local book
  book=$(book_name "$dir")
  if [ ! -e "$dir/$book" ]; then
    note "no book $book in $run_folder: playing with an empty one"
    printf '[Book IO Version: 3.00]' >"$dir/$book"
  fi
}

# Engine wrappers: xboard starts a command in a folder. Varnholt's wrapper
# records each start and exit code, so a crash shows even when xboard reports
# it as a loss on time or not at all. For the UCI games polyglot, itself an
# xboard engine to xboard, starts that wrapper and speaks UCI to it.
write_wrappers() {
  cat >"$out/varnholt.sh" <<EOF
#!/bin/sh
cd '$out/varnholt' || exit 127
echo start >>'$out/engine-exits.log'
'$program'
status=\$?
echo "exit \$status" >>'$out/engine-exits.log'
exit \$status
EOF
  cat >"$out/varnholt-uci.sh" <<EOF
#!/bin/sh
cd '$out/varnholt' || exit 127
exec '$POLYGLOT' -noini -ec '$out/varnholt.sh' -ed '$out/varnholt'
EOF
  cat >"$out/fairymax.sh" <<EOF
#!/bin/sh
cd '$out/fairymax' || exit 127
exec '$OPPONENT'
EOF
  chmod +x "$out/varnholt.sh" "$out/varnholt-uci.sh" "$out/fairymax.sh"
  mkdir -p "$out/fairymax"
}

start_display() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" 2>"$out/xvfb.log" &
  xvfb_pid=$!
  local waited=0
  while [ ! -s "$out/display" ]; do
    if [ $waited -ge $((DISPLAY_WAIT_SECONDS * 10)) ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
      note "Xvfb did not start; see $out/xvfb.log"
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  display=":$(head -n 1 "$out/display")"
}

# Runs one game in xboard; returns 1 when xboard failed or ran out of time.
play_game() {
  local dir=$1 protocol=$2 colour=$3 control=$4
  mkdir -p "$dir"
  local engine=$out/varnholt.sh
  [ "$protocol" = uci ] && engine=$out/varnholt-uci.sh
  local first_plays_black=false
  [ "$colour" = black ] && first_plays_black=true
  # shellcheck disable=SC2086  # the control is a list of options
  (
    cd "$dir" || exit 1
    exec env HOME="$out/home" LC_ALL=C DISPLAY="$display" setsid "$XBOARD" -noGUI \
      -fcp "$engine" -fd "$out/varnholt" -scp "$out/fairymax.sh" -sd "$out/fairymax" \
      $control -firstPlaysBlack "$first_plays_black" -matchGames 1 \
      -ponderNextMove false -autoCallFlag true -popupExitMessage false -popupMoveErrors false \
      -saveSettingsOnExit false -soundProgram "" -soundMove "" \
      -testClaims true -checkMates true -materialDraws true \
      -saveGameFile game.pgn -debugMode true
  ) >"$dir/xboard.out" 2>&1 </dev/null &
  xboard_pid=$!
  local start=$SECONDS
  while kill -0 "$xboard_pid" 2>/dev/null; do
    # xboard does not exit when an engine fails to start: it waits.
    if grep -q "Failed to start" "$dir/xboard.out" 2>/dev/null; then
      note "an engine did not start: $(grep -m 1 "Failed to start" "$dir/xboard.out")"
      cleanup_game
      return 1
    fi
    if [ $((SECONDS - start)) -ge $GAME_SECONDS ]; then
      note "game still running after $GAME_SECONDS s: stopped"
      cleanup_game
      return 1
    fi
    sleep 0.5
  done
  wait "$xboard_pid"
  xboard_pid=""
  note "game took $((SECONDS - start)) s"
  return 0
}

cleanup_game() {
  kill -TERM -- "-$xboard_pid" 2>/dev/null
  sleep 1
  kill -KILL -- "-$xboard_pid" 2>/dev/null
  wait "$xboard_pid" 2>/dev/null
  xboard_pid=""
}

# The last comment before the result that ends the movetext, and the result.
termination() { tr '\n' ' ' <"$1" | grep -o '{[^{}]*}[[:space:]]*\(1-0\|0-1\|1/2-1/2\|\*\)[[:space:]]*$'; }

# Judges one saved game; prints why it is unsound and returns 1, or 0.
judge_game() {
  local dir=$1 colour=$2
  local pgn=$dir/game.pgn
  if [ ! -s "$pgn" ]; then
    echo "no game saved"
    return 1
  fi
  if [ "$(grep -c '^\[Result ' "$pgn")" -ne 1 ]; then
    echo "expected exactly one game in the PGN"
    return 1
  fi
  local ending
  ending=$(termination "$pgn")
  if [ -z "$ending" ]; then
    echo "no termination comment before the result"
    return 1
  fi
  local opponent_colour=White
  [ "$colour" = white ] && opponent_colour=Black
  if grep -qi 'illegal\|invalid\|forfeit\|false\|on time\|error\|exit\|crash\|disconnect' <<<"$ending"; then
    echo "ended badly: $ending"
    return 1
  fi
  if grep -qi 'resign' <<<"$ending" && ! grep -qi "$opponent_colour resigns" <<<"$ending"; then
    echo "Varnholt resigned, which it never does: $ending"
    return 1
  fi
  if ! grep -qi 'mate\|repetition\|fifty\|50.move\|insufficient\|material\|resigns' <<<"$ending" ||
    grep -q '\*[[:space:]]*$' <<<"$ending"; then
    echo "not a normal end of game: $ending"
    return 1
  fi
  if grep -q 'Illegal move' "$dir/xboard.out"; then
    echo "xboard saw an illegal move: $(grep -m 1 'Illegal move' "$dir/xboard.out")"
    return 1
  fi
  echo "$(grep '^\[Result ' "$pgn") $ending"
  return 0
}

count_lines() { grep -c "$1" "$out/engine-exits.log" 2>/dev/null || true; }

# Every start of the engine must have ended with exit code 0 ("quit"). xboard
# may exit before the engine it told to quit: give the last one a moment.
judge_exits() {
  local starts exits clean waited=0
  while :; do
    starts=$(count_lines '^start$')
    exits=$(count_lines '^exit ')
    [ "${starts:-0}" -eq "${exits:-0}" ] || [ $waited -ge 50 ] && break
    sleep 0.1
    waited=$((waited + 1))
  done
  clean=$(count_lines '^exit 0$')
  if [ "${starts:-0}" -eq 0 ] || [ "${starts:-0}" -ne "${exits:-0}" ] || [ "${exits:-0}" -ne "${clean:-0}" ]; then
    note "engine starts ${starts:-0}, exits ${exits:-0}, of them with code 0: ${clean:-0}"
    cat "$out/engine-exits.log" 2>/dev/null
    return 1
  fi
  note "engine started $starts times, every run ended with exit code 0"
  return 0
}

show_failure() {
  local dir=$1
  note "---- $dir/game.pgn"
  cat "$dir/game.pgn" 2>/dev/null
  note "---- last lines of $dir/xboard.debug"
  tail -n 60 "$dir/xboard.debug" 2>/dev/null
  note "---- $dir/xboard.out"
  cat "$dir/xboard.out" 2>/dev/null
}

main() {
  check_tools
  rm -rf "$out"
  mkdir -p "$out/home"
  out=$(realpath "$out")
  prepare_engine_folder
  write_wrappers
  start_display
  local failed=0 number=0 started=$SECONDS
  for game in "${GAMES[@]}"; do
    number=$((number + 1))
    local protocol=${game%%|*} rest=${game#*|}
    local colour=${rest%%|*} control=${rest#*|}
    local dir=$out/game$number
    note "game $number: Varnholt $colour over $protocol, $control"
    local verdict
    if ! play_game "$dir" "$protocol" "$colour" "$control"; then
      failed=1
      show_failure "$dir"
      continue
    fi
    if verdict=$(judge_game "$dir" "$colour"); then
      note "game $number: $verdict"
    else
      note "game $number FAILED: $verdict"
      show_failure "$dir"
      failed=1
    fi
  done
  judge_exits || failed=1
  note "all games took $((SECONDS - started)) s; files in $out"
  return $failed
}

main
