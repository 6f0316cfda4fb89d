#!/usr/bin/env python3
"""Think times of the first engine from xboard -debug logs: from the last
line xboard sent it to its "move" line. usage: debug_think.py run*.debug"""
import re, sys, statistics
times = []
for path in sys.argv[1:]:
    last_sent = None
    for line in open(path, errors='replace'):
        m = re.match(r'(\d+) (>|<)first : (.*)', line)
        if not m: continue
        t, d, text = int(m.group(1)), m.group(2), m.group(3)
        if d == '>': last_sent = t
        elif text.startswith('move ') and last_sent is not None:
            times.append(t - last_sent); last_sent = None
thinking = [x for x in times if x >= 50]  # book moves come at once
print(f"moves {len(times)}, searched (>= 50 ms) {len(thinking)}: median {statistics.median(thinking)} ms, "
      f"max {max(thinking)} ms, min {min(thinking)} ms")
