#!/usr/bin/env bash
# Usage: analysis_screenshot.sh ENGINE_CMD ENGINE_DIR OUT.png [seconds]
# Starts xboard with a real window on a private Xvfb in Analysis mode and
# takes a screenshot after the engine has thought for a while.
set -u
CMD=$1; DIR=$2; OUT=$3; WAIT=${4:-10}
DISP=:$((90 + RANDOM % 9))
H=$(mktemp -d)
Xvfb $DISP -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & XPID=$!
sleep 1
HOME=$H DISPLAY=$DISP setsid /usr/games/xboard -fcp "$CMD" -fd "$DIR" -initialMode Analysis \
  -saveSettingsOnExit false -soundProgram "" -soundMove "" -popupExitMessage false -showThinking true >$H/xboard.log 2>&1 & BPID=$!
sleep "$WAIT"
DISPLAY=$DISP import -window root "$OUT"
kill -- -$BPID 2>/dev/null; kill $BPID 2>/dev/null; sleep 0.5; kill $XPID
cat $H/xboard.log | tail -5
rm -rf "$H"
