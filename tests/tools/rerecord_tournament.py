#!/usr/bin/env python3
"""Re-records the figures a change of the tournament search moves.

A change of the tournament search's behaviour moves its node counts: the
two depth-6 signature tables, the bench counts and the golden transcripts
that show tournament searches. A new built-in net moves the net's bench
count and the UCI transcripts, whose searches use the net by default. This runs the program as the tests do and
writes the new figures into the tables and the bench file; the transcripts
are re-recorded by the tests themselves (UPDATE_GOLDEN=1). Read the diff
before committing it: only the figures the change meant to move may move.

    tests/tools/rerecord_tournament.py build

The classical signature (search_signature.txt) is never touched: a change
that moves it is a fault of the specified search, not a new figure.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "tests", "data")
TABLES = {
    "tournament_signature.txt": "#SEARCH_MODE tournament\n",
    "tapered_signature.txt": "#SEARCH_MODE tournament\n#TOURNAMENT_EVAL tapered\n",
}
# The tests whose golden transcripts hold tournament node counts.
GOLDEN_TESTS = "TournamentSearch.*:Uci.*:TaperedEval.*"
TOTALS = re.compile(r"Total ABnodes: (\d+), Total qnodes: (\d+), Total nodes: (\d+)")
# The console's iteration line: depth, time, nodes, capture nodes, total,
# score, then the line of play.
DEPTH_SIX = re.compile(r"^ 6  .*$", re.M)


def console_search(program, setup, ini):
    """The totals, score and line of the depth-6 search after `setup`."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "varnholt_5_00.ini"), "w") as f:
            f.write(ini)
        script = "bench\n" if setup == "bench" else ""
        if setup not in ("bench", "new"):
            shutil.copy(os.path.join(DATA, setup), folder)
            script = "load\n%s\n" % setup
        out = subprocess.run([program], input=script + "on\noff\nexit\n", cwd=folder,
                             capture_output=True, text=True, timeout=600).stdout
    totals = TOTALS.search(out)
    six = DEPTH_SIX.findall(out)
    if totals is None or not six:
        sys.exit("no depth-6 search in the output for set-up %s" % setup)
    fields = six[-1].split()
    return int(totals.group(1)), int(totals.group(2)), int(fields[5]), " ".join(fields[6:])


def rerecord_table(program, name, ini):
    path = os.path.join(DATA, name)
    rows = []
    for row in open(path).read().splitlines():
        if not row or row.startswith("#"):
            rows.append(row)
            continue
        fields = row.split()
        ab, q, score, line = console_search(program, fields[1], ini)
        rows.append("%-15s %-13s %-17d %-14d %-6d %s" % (fields[0], fields[1], ab, q, score, line))
    open(path, "w").write("\n".join(rows) + "\n")


def rerecord_bench(program):
    """Each row "<evaluation> <nodes>" gets the count of `bench <evaluation>`."""
    path = os.path.join(DATA, "bench_nodes.txt")
    rows = []
    for row in open(path).read().splitlines():
        if not row or row.startswith("#"):
            rows.append(row)
            continue
        eval_name = row.split()[0]
        out = subprocess.run([program, "bench", eval_name], cwd=tempfile.gettempdir(), capture_output=True,
                             text=True, timeout=600).stdout
        rows.append("%s %s" % (eval_name, out.strip().splitlines()[-1].split()[0]))
    open(path, "w").write("\n".join(rows) + "\n")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    build = os.path.abspath(build)
    program = os.path.join(build, "varnholt")
    for name, ini in TABLES.items():
        rerecord_table(program, name, ini)
    rerecord_bench(program)
    env = dict(os.environ, UPDATE_GOLDEN="1")
    subprocess.run([os.path.join(build, "tests", "varnholt_tests"), "--gtest_filter=" + GOLDEN_TESTS],
                   env=env, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
