#!/usr/bin/env python3
"""Mate positions from the engine's own games, for the mate tests.

Plays self-play games of the engine (the shipped INI file and book, so the
games start from varied book lines) at a fixed node count a move, and asks a
reference engine (Debian's stockfish) about every position: those where the
side to move mates in 2, 3 or 4 moves, and no quicker, are printed as
"FEN | N".

    tests/tools/collect_mates.py build/varnholt run GAMES NODES > mates.txt
"""
import subprocess
import sys

STOCKFISH = "/usr/games/stockfish"
REFERENCE_DEPTH = 16
# A mate the reference finds at that depth is not always its shortest: one it
# reports is searched again this deep, and then asked for a quicker mate
# (go mate N-1, bounded in time) until it finds none.
CONFIRM_DEPTH = 30
CANDIDATE_MOVES = 6
QUICKER_MATE_MS = 3000
MAX_PLIES = 300
# Short mates stand only in lopsided positions: the reference engine is
# asked only where the engine's own score says one side is well ahead.
LOPSIDED_CENTIPAWNS = 400


class Uci:
    def __init__(self, command, folder=None):
        self.p = subprocess.Popen(command, cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci")
        self.until("uciok")

    def send(self, text):
        self.p.stdin.write(text + "\n")
        self.p.stdin.flush()

    def until(self, prefix):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("engine ended")
            lines.append(line.strip())
            if line.startswith(prefix):
                return lines

    def go(self, moves, limit):
        self.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
        self.send("go " + limit)
        return self.until("bestmove")

    def fen(self, moves):
        self.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
        self.send("d")
        for line in self.until("Checkers"):
            if line.startswith("Fen: "):
                return line[5:]
        return None


def lopsided(lines):
    for line in reversed(lines):
        words = line.split()
        if "score" in words:
            at = words.index("score")
            return words[at + 1] == "mate" or abs(int(words[at + 2])) >= LOPSIDED_CENTIPAWNS
    return False


def mate_in(lines):
    for line in reversed(lines):
        words = line.split()
        if "score" in words:
            at = words.index("score")
            if words[at + 1] == "mate":
                return int(words[at + 2])
            return None
    return None


def shortest_mate(reference, moves):
    reference.send("ucinewgame")
    n = mate_in(reference.go(moves, "depth %d" % CONFIRM_DEPTH))
    while n is not None and n > 1:
        reference.send("ucinewgame")
        quicker = mate_in(reference.go(moves, "mate %d movetime %d" % (n - 1, QUICKER_MATE_MS)))
        if quicker is None or quicker <= 0 or quicker >= n:
            break
        n = quicker
    return n


def main():
    binary, folder, games, nodes = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    reference = Uci([STOCKFISH])
    seen = set()
    for game in range(games):
        engine = Uci([binary], folder)
        engine.send("ucinewgame")
        moves = []
        for _ in range(MAX_PLIES):
            reply = engine.go(moves, "nodes " + nodes)
            best = reply[-1].split()[1]
            if best in ("(none)", "0000"):
                break
            fen = reference.fen(moves)
            key = " ".join(fen.split()[:4])
            if key not in seen and lopsided(reply):
                seen.add(key)
                reference.send("ucinewgame")
                n = mate_in(reference.go(moves, "depth %d" % REFERENCE_DEPTH))
                if n is not None and 0 < n <= CANDIDATE_MOVES:
                    n = shortest_mate(reference, moves)
                if n is not None and 2 <= n <= 4:
                    print("%s | %d" % (fen, n), flush=True)
            moves.append(best)
        engine.send("quit")
        print("# game %d: %d plies" % (game + 1, len(moves)), file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
