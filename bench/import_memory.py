#!/usr/bin/env python3
"""Peak memory of `korvanel import` for the inputs that once took the most.

Each input is written to a scratch folder and imported by the built program,
a whole process, into an empty catalogue; its peak resident memory is the
kernel's count for the child (ru_maxrss from wait4). Printed as a table, with
the time each import took and how it ended. An import of any file within
the 100 MB the import reads stays under 64 MiB.

    bench/import_memory.py [path/to/korvanel]   (default: build/korvanel)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

LIMIT_MIB = 64


def inputs():
    """The inputs, each a name and a function writing it to a path, in
    pieces: this process stays small, since a child's peak counts the
    memory it had before it became the program."""
    def repeated(head, piece, count):
        def to(path):
            with open(path, "w", encoding="utf-8") as f:
                f.write(head)
                times = max(1, 1_000_000 // len(piece))  # about 1 MB at a time
                for _ in range(count // times):
                    f.write(piece * times)
                f.write(piece * (count % times))
        return to

    return [
        ("a 10 MB line of commas", repeated("", ",", 10_000_000)),
        ("100 MB of commas", repeated("", ",", 99_999_999)),
        ("10 MB of one-letter rows", repeated("volume,code,rating,title\n", "x\n", 5_000_000)),
        ("750 rows of the longest title (ASCII)",
         repeated("volume,code,rating,title\r\n", "1,AB,G," + "A" * 32767 + "\r\n", 750)),
        ("750 rows of the longest title (3-byte UTF-8)",
         repeated("volume,code,rating,title\r\n", "1,AB,G," + "\u2588" * 32767 + "\r\n", 750)),
    ]


def measure(program, folder, path):
    """Runs one import; its peak resident memory in MiB, seconds and status."""
    for name in ("videos.dat", "videos.dat.lock"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    shutil.rmtree(os.path.join(folder, "videos.dat.history"), ignore_errors=True)
    start = time.monotonic()
    child = subprocess.Popen([program, "import", path], cwd=folder,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_maxrss / 1024, time.monotonic() - start, child.returncode


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/korvanel")
    if not os.access(program, os.X_OK):
        sys.exit(f"no program at {program} (build it first)")
    worst = 0.0
    with tempfile.TemporaryDirectory(prefix="korvanel-import-memory-") as folder:
        print(f"{'input':<46} {'size':>9} {'peak':>10} {'time':>8}  status")
        for name, write in inputs():
            path = os.path.join(folder, "in.csv")
            write(path)
            size = os.path.getsize(path) / 1e6
            peak, seconds, status = measure(program, folder, path)
            worst = max(worst, peak)
            print(f"{name:<46} {size:>7.1f}MB {peak:>6.1f} MiB {seconds:>7.2f}s  {status}")
            os.remove(path)
    print(f"highest peak {worst:.1f} MiB (limit {LIMIT_MIB} MiB)")
    return 0 if worst < LIMIT_MIB else 1


if __name__ == "__main__":
    sys.exit(main())
