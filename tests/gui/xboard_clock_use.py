#!/usr/bin/env python3
"""Clock use of the first engine from xboard -debug logs: for each of its
moves, the clock xboard last gave it ("time N", centiseconds) and the time
from xboard's last line to the engine's "move". usage: debug_clock.py run*.debug"""
import re, sys
worst = (0, None); lowest_after_41 = None; moves = 0; overs = 0
for path in sys.argv[1:]:
    clock = None; last_sent = None; n = 0
    for line in open(path, errors='replace'):
        m = re.match(r'(\d+) (>|<)first : (.*)', line)
        if not m: continue
        t, d, text = int(m.group(1)), m.group(2), m.group(3)
        if d == '>':
            last_sent = t
            if text.startswith('new'): n = 0
            tm = re.match(r'time (\d+)', text)
            if tm: clock = int(tm.group(1)) * 10
        elif text.startswith('move ') and last_sent is not None and clock:
            n += 1; moves += 1
            used = t - last_sent
            share = used / clock
            if share > worst[0]: worst = (share, (path.split('/')[-1], n, used, clock))
            if share > 0.25: overs += 1
            if n >= 41: lowest_after_41 = clock - used if lowest_after_41 is None else min(lowest_after_41, clock - used)
            last_sent = None
print(f"engine moves {moves}; largest share of its clock on one move {worst[0]:.1%} "
      f"(log, move, used ms, clock ms) {worst[1]}; moves over a quarter: {overs}; "
      f"lowest clock left after a move from move 41 on: {lowest_after_41} ms")
