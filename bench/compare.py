#!/usr/bin/env python3
"""Whole-process figures for Korvanel, each beside a familiar program.

The figures are those of the package a distribution ships: the program is
the one in the Debian package as dpkg-buildpackage makes it (built from a
fresh copy of the tree by scripts/package.sh, or the .deb given with --deb),
with every hardening flag, stripped; the bare baseline is compiled with the
same flags from dpkg-buildflags and stripped as dh_strip strips. Two
comparisons, run side by side in one run, several times each:

  1. Start to the first complete menu frame: Korvanel with a full catalogue
     of 750 entries (chime off) against `dialog --menu` with the same ten
     lines and against a bare C++ ncurses program drawing one line, linked
     the same way (bench/bare_curses.cpp, built with the benchmarks), all in
     a pseudo-terminal of 80x25 with TERM=xterm-256color. Each is spawned as
     a shell spawns a program, and the three starts run back to back, each
     program first in turn. A frame is complete when the read that brought
     the last menu line and the line drawn below it (Korvanel: the version
     notice; dialog: its Cancel button), or the bare program's one line,
     returns.
  2. A title sort of a 750-entry file: through Korvanel (option 7, choice 1,
     from the key to the menu drawn again after the save and restart)
     against `LC_ALL=C sort -s` of the same record lines by the same key
     (from character 7 to the end of the line), from start to exit.

Peak memory comes from separate runs, so that the timed runs carry nothing
extra: at the menu, the process's own peak (VmHWM) read once its first frame
is complete and it waits for a key; for the whole run, to its exit, from
/usr/bin/time -v. Korvanel ends through an exception, whose unwinding pages
in the C++ library's unwind tables, so its whole-run peak is above its peak
at the menu; the bare program and dialog end without one. The script prints
the medians, the ratios and the targets, and exits with 1 when a target is
missed.

Targets, on the medians of at least 21 runs: the first frame at most 1.0
times dialog's (Debian's own build) and 1.1 times the bare program's; peak
memory at the menu at most 1.1 times the bare program's. The bare program's
own ratio to dialog is printed beside them: it is the share of the C++
runtime (the loader's relocation of the shared libstdc++), which no code of
the program's can remove.

Usage: bench/compare.py [--deb korvanel_VERSION_ARCH.deb] [--runs 21]
                        [--program EXECUTABLE]
"""

import argparse
import fcntl
import os
import re
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

MENU_LINES = [
    "Search by Title",
    "Search by Volume Number",
    "Search by Type Code",
    "Search by Movie Rating",
    "Display List of Titles",
    "Send next output to (Printer/File)",
    "Sort File by...",
    "Add a NEW Title",
    "Edit/Delete an Entry",
    "Quit",
]

# What each program writes last when its first frame is complete, in order.
KORVANEL_FRAME = [rb"10 Quit", rb"version 2\.2"]
DIALOG_FRAME = [rb"Quit", rb"Cancel"]
BARE_FRAME = [rb"bare curses: one line"]
SORT_SCREEN = [rb"Sort by\.\.\.", rb"2  Tape Volume Number"]

SENTINEL = b"  000000Begin"
CODES = [b"CM", b"CD", b"DR", b"AV", b"FA", b"SF", b"HL", b"ED", b"HM", b"CH", b"TH", b"MU"]
WORDS = (
    "Night Summer Return Empire Star Island River Road Kings Lost City Dark Last Secret "
    "Garden Winter Ghost Train Mountain Castle Heart Storm Wild Blue Silver Long Great "
    "Little Journey Holiday Family Music Dragon Forest Ocean Moon Fire Christmas Birthday "
    "Wedding alien zulu mystery comedy Sea Treasure Valley Home"
).split()

# Escape and control sequences a terminal program writes, removed before the
# texts of a frame are looked for.
ESCAPES = re.compile(
    rb"\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b[()*+][0-9A-Za-z]"
    rb"|\x1b[=>78cDEHM]|[\x0e\x0f]"
)


class Lcg:
    """A fixed generator, so every run gets the same catalogue."""

    def __init__(self, seed):
        self.s = seed

    def below(self, n):
        self.s = (self.s * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return (self.s >> 33) % n


def record_lines(count):
    """The record lines of a made-up catalogue, in no order."""
    g = Lcg(20240607)
    lines = []
    for i in range(count):
        if i > 0 and i % 20 == 0:
            title = lines[g.below(i)][6:]
        else:
            roll = g.below(10)
            prefix = "The " if roll < 3 else "A " if roll == 3 else ""
            words = []
            for _ in range(1 + g.below(4)):
                words.append(WORDS[g.below(len(WORDS))])
            title = (prefix + " ".join(words)).encode()
        volume = b"%3d" % (1 + g.below(300))
        code = CODES[g.below(len(CODES))]
        rating = b"%d" % g.below(6)
        lines.append(volume + code + rating + title)
    return lines


def catalogue_bytes(lines):
    return b"".join(line + b"\r\n" for line in [SENTINEL] + lines)


def title_sorted(lines):
    return sorted(lines, key=lambda line: line[6:])


def strip(data):
    return ESCAPES.sub(b"", data)


def found_in_order(data, markers, start=0):
    """Whether the markers occur in the terminal text in this order."""
    text = strip(data[start:])
    pos = 0
    for marker in markers:
        m = re.compile(marker).search(text, pos)
        if m is None:
            return False
        pos = m.end()
    return True


class Terminal:
    """A program running in a pseudo-terminal of 25 rows by 80 columns.

    The program is started as a shell starts one (subprocess spawns it with
    vfork and exec), so the time measured is its own; pty.fork would add
    the few milliseconds a copy of the Python interpreter takes to reach exec
    in the child. The terminal is the program's standard input, output and
    error, in a session of its own.
    """

    def __init__(self, argv, env, cwd):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.start = time.perf_counter()
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, cwd=cwd,
                                     env=env, start_new_session=True)
        os.close(slave)
        self.pid = self.proc.pid
        self.fd = master
        self.output = b""
        self.last_read = self.start
        self.status = None

    def read_some(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            raise EOFError("the program closed its terminal")
        self.last_read = time.perf_counter()
        self.output += chunk
        return True

    def wait_for(self, markers, start=0, timeout=20.0):
        """Reads until the markers have been written; the moment they were.

        That is the moment the read that brought the last of them returned:
        the time this script then takes to look through the text (more for
        a full screen than for one line) is its own, not the program's.
        """
        called = time.perf_counter()
        deadline = called + timeout
        while not found_in_order(self.output, markers, start):
            if time.perf_counter() > deadline:
                raise TimeoutError("no %r on the terminal" % (markers,))
            self.read_some(0.5)
        return max(self.last_read, called)

    def send(self, data):
        os.write(self.fd, data)

    def finish(self, timeout=20.0):
        """Reads until the program has ended; its exit status."""
        deadline = time.perf_counter() + timeout
        while self.status is None:
            if self.proc.poll() is not None:
                self.status = self.proc.returncode
                break
            if time.perf_counter() > deadline:
                self.proc.kill()
                self.proc.wait()
                raise TimeoutError("the program did not end")
            try:
                self.read_some(0.05)
            except EOFError:
                pass
        os.close(self.fd)
        return self.status


def packaged_program(args, here, work):
    """The program from the Debian package, extracted into the work folder;
    the package is built first when none is given."""
    deb = args.deb
    if deb is None:
        out = os.path.join(work, "package")
        subprocess.run(["bash", os.path.join(here, "..", "scripts", "package.sh"), out],
                       check=True, stdout=subprocess.DEVNULL)
        debs = [name for name in os.listdir(out)
                if name.startswith("korvanel_") and name.endswith(".deb")]
        if len(debs) != 1:
            raise RuntimeError("package.sh made no korvanel package in " + out)
        deb = os.path.join(out, debs[0])
    root = os.path.join(work, "root")
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    return os.path.join(root, "usr", "bin", "korvanel")


def package_flags(here):
    """The compiler and linker flags the package is built with: those of
    dpkg-buildflags under the maintainer options of debian/rules."""
    env = dict(os.environ)
    with open(os.path.join(here, "..", "debian", "rules")) as f:
        for line in f:
            m = re.match(r"export\s+DEB_BUILD_MAINT_OPTIONS\s*=\s*(.*)", line)
            if m:
                env["DEB_BUILD_MAINT_OPTIONS"] = m.group(1).strip()
    flags = {}
    for name in ("CPPFLAGS", "CXXFLAGS", "LDFLAGS"):
        out = subprocess.run(["dpkg-buildflags", "--get", name], env=env, check=True,
                             capture_output=True, text=True).stdout
        flags[name] = out.split()
    return flags


def bare_program(here, work):
    """bench/bare_curses.cpp built with the package's flags, linked with the
    shared ncursesw and libstdc++ as the program is, and stripped as dh_strip
    strips an executable."""
    flags = package_flags(here)
    ncurses = subprocess.run(["pkg-config", "--cflags", "--libs", "ncursesw"], check=True,
                             capture_output=True, text=True).stdout.split()
    target = os.path.join(work, "bare_curses")
    subprocess.run([os.environ.get("CXX", "c++")] + flags["CPPFLAGS"] + flags["CXXFLAGS"]
                   + ["-std=c++20", os.path.join(here, "bare_curses.cpp"), "-o", target]
                   + flags["LDFLAGS"] + ncurses, check=True)
    subprocess.run(["strip", "--remove-section=.comment", "--remove-section=.note", target],
                   check=True)
    return target


def peak_kib(report):
    with open(report) as f:
        for line in f:
            if "Maximum resident set size" in line:
                return int(line.rsplit(":", 1)[1])
    raise RuntimeError("no peak memory in " + report)


def peak_now_kib(pid):
    """The process's peak resident memory so far (VmHWM)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM for process %d" % pid)


def at_frame(term, frame_memory):
    """Notes the peak memory once the frame is complete and the program waits."""
    if frame_memory is not None:
        time.sleep(0.1)
        frame_memory.append(peak_now_kib(term.pid))


def timed(argv, memory_report):
    """The command line, under /usr/bin/time -v when memory is measured."""
    if memory_report is None:
        return argv
    return ["/usr/bin/time", "-v", "-o", memory_report] + argv


def quit_korvanel(term):
    mark = len(term.output)
    term.send(b"10\r")
    try:
        term.read_some(2.0)  # the closing banner has begun
    except EOFError:
        pass
    if len(term.output) > mark:
        term.send(b" ")  # cuts the closing pause short
    status = term.finish()
    if status != 0:
        raise RuntimeError("korvanel ended with status %d" % status)


def korvanel_start(args, env, work, lines, memory_report=None, frame_memory=None):
    with open(os.path.join(work, "videos.dat"), "wb") as f:
        f.write(catalogue_bytes(lines))
    term = Terminal(timed([args.program], memory_report), env, work)
    seconds = term.wait_for(KORVANEL_FRAME) - term.start
    at_frame(term, frame_memory)
    quit_korvanel(term)
    return seconds


def dialog_start(args, env, work, memory_report=None, frame_memory=None):
    argv = ["dialog", "--menu", "Select number...", "20", "44", "10"]
    for number, line in enumerate(MENU_LINES, 1):
        argv += [str(number), line]
    term = Terminal(timed(argv, memory_report), env, work)
    seconds = term.wait_for(DIALOG_FRAME) - term.start
    at_frame(term, frame_memory)
    term.send(b"\r")
    term.finish()
    return seconds


def bare_start(args, env, work, memory_report=None, frame_memory=None):
    term = Terminal(timed([args.bare], memory_report), env, work)
    seconds = term.wait_for(BARE_FRAME) - term.start
    at_frame(term, frame_memory)
    term.send(b" ")
    term.finish()
    return seconds


def korvanel_sort(args, env, work, lines, memory_report=None):
    path = os.path.join(work, "videos.dat")
    with open(path, "wb") as f:
        f.write(catalogue_bytes(lines))
    term = Terminal(timed([args.program], memory_report), env, work)
    term.wait_for(KORVANEL_FRAME)
    mark = len(term.output)
    term.send(b"7\r")
    term.wait_for(SORT_SCREEN, mark)
    mark = len(term.output)
    start = time.perf_counter()
    term.send(b"1\r")
    seconds = term.wait_for(KORVANEL_FRAME, mark) - start
    quit_korvanel(term)
    with open(path, "rb") as f:
        if f.read() != catalogue_bytes(title_sorted(lines)):
            raise RuntimeError("korvanel's sorted videos.dat is not in title order")
    return seconds


def system_sort(work, lines, memory_report=None):
    source = os.path.join(work, "lines.txt")
    target = os.path.join(work, "sorted.txt")
    with open(source, "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in lines))
    env = dict(os.environ, LC_ALL="C")
    argv = timed(["sort", "-s", "-t", "\x01", "-k1.7", "-o", target, source], memory_report)
    start = time.perf_counter()
    subprocess.run(argv, env=env, check=True)
    seconds = time.perf_counter() - start
    with open(target, "rb") as f:
        if f.read() != b"".join(line + b"\r\n" for line in title_sorted(lines)):
            raise RuntimeError("sort's output is not in title order")
    return seconds


def row(name, ours, theirs, unit, target):
    ratio = ours / theirs
    if target is None:
        verdict = ""
    else:
        verdict = "target <= %.1f: %s" % (target, "met" if ratio <= target else "MISSED")
    print("%-34s %12s %12s %7.2f  %s" % (name, unit(ours), unit(theirs), ratio, verdict))
    return target is None or ratio <= target


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument(
        "--deb", default=None,
        help="the korvanel package to take the program from (default: build it)")
    parser.add_argument(
        "--program", default=None,
        help="run this korvanel executable instead of the package's")
    parser.add_argument("--runs", type=int, default=21,
                        help="runs of each measurement (at least 21)")
    parser.add_argument("--entries", type=int, default=750, help="entries in the catalogue")
    args = parser.parse_args()
    if args.runs < 21:
        parser.error("--runs: the medians are of at least 21 runs")
    if args.deb is not None:
        args.deb = os.path.abspath(args.deb)
    if args.program is not None:
        args.program = os.path.abspath(args.program)
    for tool in ("dialog", "sort", "strip", "dpkg-deb", "dpkg-buildflags", "pkg-config",
                 "/usr/bin/time"):
        if shutil.which(tool) is None:
            sys.exit("missing: %s" % tool)

    env = dict(os.environ, TERM="xterm-256color", KORVANEL_SOUND="off")
    for name in ("LINES", "COLUMNS", "NO_COLOR"):
        env.pop(name, None)
    lines = record_lines(args.entries)
    parent = os.environ.get("KORVANEL_BENCH_DIR") or os.getcwd()
    work = tempfile.mkdtemp(prefix="korvanel-compare-", dir=parent)
    report = os.path.join(work, "time.txt")
    figures = {k: [] for k in ("k_start", "d_start", "b_start", "k_mem", "d_mem", "b_mem",
                               "k_run", "d_run", "b_run", "k_sort", "s_sort", "k_smem",
                               "s_smem")}
    try:
        if args.program is None:
            args.program = packaged_program(args, here, work)
        args.bare = bare_program(here, work)
        # The timed starts run back to back, each program in turn first, so
        # that none always follows the same one (or a run that wrote files).
        starts = [
            ("k_start", lambda: korvanel_start(args, env, work, lines)),
            ("d_start", lambda: dialog_start(args, env, work)),
            ("b_start", lambda: bare_start(args, env, work)),
        ]
        # One untimed round first, with the copies just written out, so
        # that no timed start pays for a cold cache or a pending write-back.
        os.sync()
        for _, start in starts:
            start()
        for i in range(args.runs):
            for key, start in starts[i % 3:] + starts[:i % 3]:
                figures[key].append(start())
        for _ in range(args.runs):
            korvanel_start(args, env, work, lines, frame_memory=figures["k_mem"])
            dialog_start(args, env, work, frame_memory=figures["d_mem"])
            bare_start(args, env, work, frame_memory=figures["b_mem"])
            korvanel_start(args, env, work, lines, report)
            figures["k_run"].append(peak_kib(report))
            dialog_start(args, env, work, report)
            figures["d_run"].append(peak_kib(report))
            bare_start(args, env, work, report)
            figures["b_run"].append(peak_kib(report))
        for _ in range(args.runs):
            figures["k_sort"].append(korvanel_sort(args, env, work, lines))
            figures["s_sort"].append(system_sort(work, lines))
            korvanel_sort(args, env, work, lines, report)
            figures["k_smem"].append(peak_kib(report))
            system_sort(work, lines, report)
            figures["s_smem"].append(peak_kib(report))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    med = {k: statistics.median(v) for k, v in figures.items()}
    ms = lambda s: "%.2f ms" % (s * 1000)
    kib = lambda k: "%d KiB" % k
    print("Whole-process figures, medians of %d runs each, %d entries" % (args.runs, args.entries))
    print("%-34s %12s %12s %7s" % ("", "subject", "reference", "ratio"))
    ok = row("start to first menu frame (dialog)", med["k_start"], med["d_start"], ms, 1.0)
    ok &= row("start to first menu frame (bare)", med["k_start"], med["b_start"], ms, 1.1)
    row("  bare's own first frame (dialog)", med["b_start"], med["d_start"], ms, None)
    ok &= row("peak memory, menu (bare)", med["k_mem"], med["b_mem"], kib, 1.1)
    row("peak memory, menu (dialog)", med["k_mem"], med["d_mem"], kib, None)
    row("peak memory, to exit (bare)", med["k_run"], med["b_run"], kib, None)
    row("peak memory, to exit (dialog)", med["k_run"], med["d_run"], kib, None)
    row("title sort (LC_ALL=C sort -s)", med["k_sort"], med["s_sort"], ms, None)
    row("peak memory, sort (sort -s)", med["k_smem"], med["s_smem"], kib, None)
    print("korvanel: %s" % args.program)
    print("bare: a C++ ncurses program drawing one line, built with the package's flags and")
    print("linked as Korvanel is; its row beside dialog is the C++ runtime's share.")
    print("Korvanel's sort runs from the key that chooses it to the menu drawn again after")
    print("its save and restart; sort -s runs from its start to its exit.")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
