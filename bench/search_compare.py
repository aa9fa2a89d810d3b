#!/usr/bin/env python3
"""`korvanel search` against `grep -i` on the catalogue file, whole processes.

The question a user asks from the shell, "which tape is it on?", answered by
the program and by the tool one would use without it: `korvanel search TERM`
on a full catalogue of 750 entries (the made-up catalogue of compare.py)
against `grep -i TERM videos.dat` on the same file, each from its spawn to
its exit (and the processor time it ran, which waiting for a processor on a
busy machine does not lengthen), run side by side in one run, each first in turn, with their output
going to a file (grep stops at the first match when it writes to /dev/null).
Both run under LC_ALL=C.UTF-8, and the lines they print are checked to be
the same entries. The program is the one of the Debian package (as
compare.py takes it) unless --program names another.

Beside them, `korvanel --version` and `grep --version`, which do nothing but
start and print a line: the share of each time that is the process's start
(the loader and the libraries), which a search cannot change.

Target, on the medians of at least 21 runs: the search at most 1.5 times
grep's time. The script prints the medians and the ratios, and exits with 1
when the target is missed.

Usage: bench/search_compare.py [--deb korvanel_VERSION_ARCH.deb]
                               [--program EXECUTABLE] [--runs 21] [--term night]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import compare

TARGET = 1.5


def timed(argv, env, cwd, out_path):
    """Seconds from the spawn to the exit, and the processor seconds the
    process ran (user and system); the exit status and the output."""
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.DEVNULL)
        _, wait_status, usage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(wait_status)
    with open(out_path, "rb") as f:
        return (seconds, usage.ru_utime + usage.ru_stime), proc.returncode, f.read()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--deb", default=None,
                        help="the korvanel package to take the program from (default: build it)")
    parser.add_argument("--program", default=None,
                        help="run this korvanel executable instead of the package's")
    parser.add_argument("--runs", type=int, default=21,
                        help="runs of each measurement (at least 21)")
    parser.add_argument("--entries", type=int, default=750, help="entries in the catalogue")
    parser.add_argument("--term", default="night", help="the word searched for")
    args = parser.parse_args()
    if args.runs < 21:
        parser.error("--runs: the medians are of at least 21 runs")
    if args.deb is not None:
        args.deb = os.path.abspath(args.deb)
    if args.program is not None:
        args.program = os.path.abspath(args.program)
    grep = shutil.which("grep")
    if grep is None:
        sys.exit("missing: grep")

    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8"}
    lines = compare.record_lines(args.entries)
    parent = os.environ.get("KORVANEL_BENCH_DIR") or os.getcwd()
    work = tempfile.mkdtemp(prefix="korvanel-search-", dir=parent)
    times = {"search": [], "grep": [], "version": [], "grep_version": []}
    try:
        if args.program is None:
            args.program = compare.packaged_program(args, here, work)
        with open(os.path.join(work, "videos.dat"), "wb") as f:
            f.write(compare.catalogue_bytes(lines))
        out = os.path.join(work, "out.txt")
        runs = [
            ("search", [args.program, "search", args.term]),
            ("grep", [grep, "-i", args.term, "videos.dat"]),
            ("version", [args.program, "--version"]),
            ("grep_version", [grep, "--version"]),
        ]
        # One untimed round, which also checks that both find the same entries.
        _, status, found = timed(runs[0][1], env, work, out)
        _, grep_status, grepped = timed(runs[1][1], env, work, out)
        if status != 0 or grep_status != 0:
            raise RuntimeError("nothing found for %r (search %d, grep %d)"
                               % (args.term, status, grep_status))
        titles = [line[6:] for line in grepped.split(b"\r\n") if line]
        if [line[20:] for line in found.splitlines()] != titles:
            raise RuntimeError("search and grep found different entries")
        for i in range(args.runs):
            for key, argv in runs[i % len(runs):] + runs[:i % len(runs)]:
                times[key].append(timed(argv, env, work, out)[0])
    finally:
        shutil.rmtree(work, ignore_errors=True)

    med = {key: statistics.median(run[0] for run in runs) for key, runs in times.items()}
    cpu = {key: statistics.median(run[1] for run in runs) for key, runs in times.items()}
    met = med["search"] / med["grep"] <= TARGET
    print("Whole processes, spawn to exit, medians of %d runs each, %d entries, %d found"
          % (args.runs, args.entries, len(titles)))
    print("%-38s %12s %12s %7s" % ("", "subject", "reference", "ratio"))
    print("%-38s %9.2f ms %9.2f ms %7.2f  target <= %.1f: %s"
          % ("korvanel search %s (grep -i)" % args.term, med["search"] * 1000,
             med["grep"] * 1000, med["search"] / med["grep"], TARGET, "met" if met else "MISSED"))
    print("%-38s %9.2f ms %9.2f ms %7.2f"
          % ("  the start alone (--version)", med["version"] * 1000, med["grep_version"] * 1000,
             med["version"] / med["grep_version"]))
    print("%-38s %9.2f ms %9.2f ms"
          % ("  the rest (search less start)", (med["search"] - med["version"]) * 1000,
             (med["grep"] - med["grep_version"]) * 1000))
    print("%-38s %9.2f ms %9.2f ms %7.2f"
          % ("processor time of the search (grep -i)", cpu["search"] * 1000, cpu["grep"] * 1000,
             cpu["search"] / cpu["grep"]))
    print("%-38s %9.2f ms %9.2f ms %7.2f"
          % ("  of the start alone (--version)", cpu["version"] * 1000,
             cpu["grep_version"] * 1000, cpu["version"] / cpu["grep_version"]))
    print()
    print("korvanel: %s" % args.program)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
