#!/usr/bin/env python3
"""Short mates from the games of a self-play run, for the mate tests.

Takes the positions 3, 5 and 7 plies before each game's mate (the side to
move there is the one that mates), keeps those where Debian's stockfish
finds a mate in exactly 2, 3 or 4 moves within its node budget, and prints
them as "FEN | N", COUNT of each length in the order of the games (all of
them when COUNT is not given). Needs Debian's pgn-extract and stockfish.

    tests/tools/mates_from_games.py GAMES.pgn [COUNT] > mates.txt
"""
import re
import subprocess
import sys

PGN_EXTRACT = "/usr/games/pgn-extract"
STOCKFISH = "/usr/games/stockfish"
REFERENCE_NODES = 400000
PLIES_BEFORE_MATE = (3, 5, 7)
FEN_COMMENT = re.compile(r'\{\s*"?([^{}"]+/[^{}"]+ [wb] [^{}"]*?)"?\s*\}')


def candidates(pgn):
    """(FEN, moves to mate) of every mated game, in order, each FEN once."""
    text = subprocess.run([PGN_EXTRACT, "--fencomments", "-C", "-N", "-V", "-w5000", "-s", pgn],
                          capture_output=True, text=True, check=True).stdout
    seen = set()
    for game in text.split("[Event ")[1:]:
        if "checkmate" not in game and 'mates"' not in game:
            continue
        fens = FEN_COMMENT.findall(game)
        for back in PLIES_BEFORE_MATE:
            if len(fens) <= back:
                continue
            fen = fens[-1 - back].strip()
            if fen not in seen:
                seen.add(fen)
                yield fen, (back + 1) // 2


def reference_mate(engine, fen):
    """The mate in moves the reference finds for the side to move, or None."""
    engine.stdin.write("ucinewgame\nposition fen %s\ngo nodes %d\n" % (fen, REFERENCE_NODES))
    engine.stdin.flush()
    mate = None
    for line in engine.stdout:
        words = line.split()
        if words and words[0] == "bestmove":
            return mate
        if "score" in words:
            i = words.index("score")
            mate = int(words[i + 2]) if words[i + 1] == "mate" else None
    raise SystemExit("stockfish ended")


def main():
    if len(sys.argv) not in (2, 3):
        raise SystemExit(__doc__)
    wanted = int(sys.argv[2]) if len(sys.argv) == 3 else None
    engine = subprocess.Popen([STOCKFISH], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    engine.stdin.write("uci\nsetoption name Threads value 1\n")
    kept = {2: 0, 3: 0, 4: 0}
    for fen, moves in candidates(sys.argv[1]):
        if wanted is not None and kept[moves] >= wanted:
            if all(n >= wanted for n in kept.values()):
                break
            continue
        if reference_mate(engine, fen) == moves:
            kept[moves] += 1
            print("%s | %d" % (fen, moves), flush=True)
    engine.stdin.write("quit\n")
    engine.stdin.flush()
    engine.wait()


if __name__ == "__main__":
    main()
