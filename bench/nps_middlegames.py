#!/usr/bin/env python3
"""Nodes per second of the tournament search on the middlegames of `bench`,
with each evaluation in turn (interleaved, so a drift of the machine's speed
falls on both alike), and optionally of another UCI engine on the same
positions.

    bench/nps_middlegames.py [--engine build/varnholt] [--depth 14]
                             [--rounds 5] [--evals nnue,tapered]
                             [--other /usr/games/ethereal-chess]

Prints each run's figure, then each evaluation's median and the medians'
ratio to the first evaluation's.
"""
import argparse
import statistics
import subprocess
import sys

MIDDLEGAMES = [
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8",
    "r2q1rk1/1b2bppp/p2ppn2/1p6/3BP3/1BN5/PPPQ1PPP/2KR3R w - - 0 13",
]


def run(command, options, depth):
    """Searches every middlegame to the depth in one process; returns the
    nodes and the milliseconds the engine itself reports, summed."""
    lines = ["uci"] + ["setoption name %s value %s" % kv for kv in options] + ["isready"]
    for fen in MIDDLEGAMES:
        lines += ["ucinewgame", "position fen " + fen, "isready", "go depth %d" % depth]
    proc = subprocess.Popen([command], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                            cwd="/tmp")
    nodes = time_ms = 0
    sent = 0
    # Each search is sent only when the previous one has answered, so no
    # `go` waits in the pipe while another runs.
    def send_until_go():
        nonlocal sent
        while sent < len(lines):
            proc.stdin.write(lines[sent] + "\n")
            sent += 1
            if lines[sent - 1].startswith("go"):
                break
        proc.stdin.flush()
    send_until_go()
    last = None
    for line in proc.stdout:
        words = line.split()
        if words[:1] == ["info"] and "nodes" in words and "time" in words:
            last = (int(words[words.index("nodes") + 1]), int(words[words.index("time") + 1]))
        elif words[:1] == ["bestmove"]:
            nodes += last[0]
            time_ms += last[1]
            last = None
            if sent >= len(lines):
                break
            send_until_go()
    proc.stdin.write("quit\n")
    proc.stdin.flush()
    proc.wait()
    return nodes, time_ms


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", default="build/varnholt")
    parser.add_argument("--depth", type=int, default=14)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--evals", default="nnue,tapered")
    parser.add_argument("--other", default="")
    parser.add_argument("--other-depth", type=int, default=0)
    args = parser.parse_args()
    import os
    engine = os.path.abspath(args.engine)
    runs = {}
    for r in range(args.rounds):
        for name in args.evals.split(","):
            nodes, ms = run(engine, [("TournamentEval", name), ("OwnBook", "false"), ("Threads", "1")], args.depth)
            runs.setdefault(name, []).append(nodes * 1000 // max(ms, 1))
            print("round %d %s: %d nodes in %d ms, %d nps" % (r + 1, name, nodes, ms, runs[name][-1]), flush=True)
        if args.other:
            nodes, ms = run(args.other, [("Threads", "1")], args.other_depth or args.depth)
            runs.setdefault(args.other, []).append(nodes * 1000 // max(ms, 1))
            print("round %d %s: %d nodes in %d ms, %d nps" % (r + 1, args.other, nodes, ms, runs[args.other][-1]),
                  flush=True)
    first = statistics.median(runs[args.evals.split(",")[0]])
    for name, figures in runs.items():
        median = statistics.median(figures)
        print("%s: median %d nps (%d to %d), %.2f of the first" % (name, median, min(figures), max(figures),
                                                                  median / first))
    return 0


if __name__ == "__main__":
    sys.exit(main())
