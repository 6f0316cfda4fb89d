#!/usr/bin/env python3
"""Self-play through UCI with a wall clock per side, as a harness of a GUI
would keep it: each side's clock loses the time from "go" to "bestmove".
usage: uci_selfplay.py ENGINE DIR GAMES BASE_MS INC_MS [MAX_PLIES]"""
import subprocess, sys, time

def start(engine, cwd):
    p = subprocess.Popen([engine], cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    send(p, "uci"); wait(p, "uciok")
    send(p, "setoption name SearchMode value tournament")
    send(p, "isready"); wait(p, "readyok")
    return p

def send(p, line): p.stdin.write(line + "\n"); p.stdin.flush()

def wait(p, prefix):
    while True:
        line = p.stdout.readline()
        if not line: raise RuntimeError("engine ended")
        if line.startswith(prefix): return line.strip()

def game(engines, base, inc, max_plies, opening):
    clocks = [base, base]
    moves = list(opening)
    lowest = [base, base]
    for e in engines: send(e, "ucinewgame")
    while len(moves) < max_plies:
        s = len(moves) % 2
        e = engines[s]
        send(e, "position startpos" + (" moves " + " ".join(moves) if moves else ""))
        t0 = time.monotonic()
        send(e, f"go wtime {clocks[0]} btime {clocks[1]} winc {inc} binc {inc}")
        best = wait(e, "bestmove").split()[1]
        used = int((time.monotonic() - t0) * 1000)
        clocks[s] -= used
        lowest[s] = min(lowest[s], clocks[s])
        if clocks[s] < 0: return "flag", len(moves), lowest
        clocks[s] += inc
        if best in ("0000", "(none)"): return "end", len(moves), lowest
        moves.append(best)
    return "cap", len(moves), lowest

def main():
    engine, cwd, games, base, inc = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    max_plies = int(sys.argv[6]) if len(sys.argv) > 6 else 120
    openings = [["e2e4", "e7e5"], ["d2d4", "d7d5"], ["c2c4", "e7e5"], ["g1f3", "d7d5"], ["e2e4", "c7c5"]]
    engines = [start(engine, cwd), start(engine, cwd)]
    flags = 0
    for g in range(games):
        how, plies, lowest = game(engines, base, inc, max_plies, openings[g % len(openings)])
        flags += how == "flag"
        print(f"game {g+1}: {how} after {plies} plies, lowest clocks {lowest[0]} / {lowest[1]} ms", flush=True)
    for e in engines: send(e, "quit")
    print(f"{games} games, {flags} lost on time")
    sys.exit(1 if flags else 0)

main()
