#!/usr/bin/env python3
"""Whole-process figures for Korvanel, each beside a familiar program.

The figures are those of the package a distribution ships: the program is
the one in the Debian package as dpkg-buildpackage makes it (built from a
fresh copy of the tree by scripts/package.sh, or the .deb given with --deb,
or any executable given with --program), with every hardening flag,
stripped. The bare baseline (bench/bare_curses.cpp) is built by
bench/CMakeLists.txt in a build of its own that is given the package's
flags as debhelper gives them (dpkg-buildflags under the maintainer options
of debian/rules, CPPFLAGS added to CXXFLAGS, build type None), and stripped
as dh_strip strips. Run side by side in one run, several times each:

  1. Start to the first complete menu frame, in a pseudo-terminal of 80x25
     with TERM=xterm-256color: Korvanel with a full catalogue of 750 entries
     (chime off) against `dialog --menu` with the same ten lines and against
     the bare program, which draws the same frame: the same cells in the
     same colours (bench/menu_frame.inc, written from the program's own
     screen model), laid down through ncurses with the calls the program's
     terminal makes, so that the two write the same bytes; it is linked
     with the same shared libraries (libstdc++, libm and libgcc_s included,
     though it calls nothing of theirs). Both are checked in every run: a
     bare program that no longer matches stops the script. Each program is
     spawned as a shell spawns one, and the three starts run back to back,
     each program first in turn, after one untimed round. A frame is
     complete when the read that brought the last menu line and the line
     drawn below it (the version notice; dialog: its Cancel button)
     returns.
  2. At the menu, in separate runs, once the first frame is complete and
     the program waits for a key (Korvanel also with an empty catalogue):
     the memory the process owns, Private_Dirty of /proc/PID/smaps_rollup
     (the heap, the stack, the zeroed and the relocated data of the program
     and of its libraries); the processor time it has run so far, from
     /proc/PID/schedstat, which a busy machine lengthens less than the time
     to the frame; and the page faults it has taken. Clean pages are not
     counted: they are the files' own pages (code and read-only data), which
     the kernel shares with every process that maps the same file and may
     drop and read again; whether it calls one private or shared says only
     whether another process happens to map it at the moment.
     Private_Clean is printed beside.
  3. A title sort of a 750-entry file: through Korvanel (option 7, choice 1,
     from the key to the menu drawn again after the save and restart)
     against `LC_ALL=C sort -s` of the same record lines by the same key
     (from character 7 to the end of the line), from start to exit; and
     Korvanel's private dirty memory at the menu after that restart.

The script prints the medians, the ratios and the targets, where each
private dirty figure lies (heap, stack, the program's file, the libraries'
files, other anonymous memory), and exits with 1 when a target is missed.

Targets, on the medians of at least 21 runs: the first frame at most 1.0
times dialog's (Debian's own build) and 1.1 times the bare program's. The
bare program's own ratios to dialog are printed beside them: they are the
share of the C++ runtime and of drawing this frame, which no code of the
program's can remove. Memory has no target: what Korvanel owns beyond the
bare program is the catalogue it loads (its table and the file's bytes)
and a few pages of its own data, which the empty catalogue's row shows.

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

# What each program writes last when its first frame is complete, in order
# (the bare program draws Korvanel's frame).
KORVANEL_FRAME = [rb"10 Quit", rb"version 2\.2"]
DIALOG_FRAME = [rb"Quit", rb"Cancel"]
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
    """bench/bare_curses.cpp built by bench/CMakeLists.txt in a build of its
    own with the package's flags, as debhelper configures the package's
    build, and stripped as dh_strip strips an executable."""
    flags = package_flags(here)
    env = dict(os.environ)
    # debhelper adds CPPFLAGS to CXXFLAGS, since CMake reads no CPPFLAGS.
    env["CXXFLAGS"] = " ".join(flags["CXXFLAGS"] + flags["CPPFLAGS"])
    env["LDFLAGS"] = " ".join(flags["LDFLAGS"])
    build = os.path.join(work, "bare-build")
    subprocess.run(["cmake", "-S", os.path.join(here, ".."), "-B", build,
                    "-DCMAKE_BUILD_TYPE=None", "-DBUILD_TESTING=OFF", "-DKORVANEL_BENCH=ON"],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    made = subprocess.run(["cmake", "--build", build, "--target", "korvanel_bare_curses"],
                          env=env, stdout=subprocess.DEVNULL)
    target = os.path.join(build, "bench", "korvanel_bare_curses")
    if made.returncode != 0 or not os.path.exists(target):
        raise RuntimeError("the bare program was not built (bench/ is built only where Google "
                           "Benchmark is installed)")
    subprocess.run(["strip", "--remove-section=.comment", "--remove-section=.note", target],
                   check=True)
    return target


# The kinds of memory a process owns, by the mapping that holds it.
KINDS = ("heap", "stack", "program", "libraries", "anonymous")


def at_menu(pid, program):
    """What the process owns and has used so far, waiting at its menu: its
    private dirty and private clean memory in KiB, its private dirty memory
    by kind ([heap], [stack], the mappings of the program's own file, those
    of the libraries' files, the other anonymous mappings: the libraries'
    zeroed data and blocks mapped on their own), and the processor time it
    has run (from /proc/PID/schedstat, in ms, however busy the machine) and
    the page faults it has taken."""
    with open("/proc/%d/smaps_rollup" % pid) as f:
        rollup = {}
        for line in f:
            fields = line.split()
            if len(fields) == 3 and fields[2] == "kB":
                rollup[fields[0].rstrip(":")] = int(fields[1])
    figures = {"dirty": rollup["Private_Dirty"], "clean": rollup["Private_Clean"]}
    figures.update(dict.fromkeys(KINDS, 0))
    kind = None
    real = os.path.realpath(program)
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if re.match(r"[0-9a-f]+-[0-9a-f]+$", fields[0]):
                name = fields[5] if len(fields) > 5 else ""
                if name == "[heap]":
                    kind = "heap"
                elif name == "[stack]":
                    kind = "stack"
                elif name == "":
                    kind = "anonymous"
                elif name.startswith("["):
                    kind = None
                elif os.path.realpath(name) == real:
                    kind = "program"
                else:
                    kind = "libraries"
            elif fields[0] == "Private_Dirty:" and kind is not None:
                figures[kind] += int(fields[1])
    with open("/proc/%d/schedstat" % pid) as f:
        figures["cpu"] = int(f.read().split()[0]) / 1e6
    with open("/proc/%d/stat" % pid) as f:
        stat = f.read().rsplit(")", 1)[1].split()
        figures["faults"] = int(stat[7]) + int(stat[9])  # minor and major
    return figures


def settled(term):
    """What the program has written once it has been silent for 0.3 s."""
    while term.read_some(0.3):
        pass
    return term.output


def at_frame(term, program, memory):
    """Notes what the program owns and has used once its frame is complete
    and it waits for a key."""
    if memory is not None:
        time.sleep(0.1)
        memory.append(at_menu(term.pid, program))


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


def korvanel_start(args, env, work, lines, memory=None, frame=None):
    with open(os.path.join(work, "videos.dat"), "wb") as f:
        f.write(catalogue_bytes(lines))
    term = Terminal([args.program], env, work)
    seconds = term.wait_for(KORVANEL_FRAME) - term.start
    at_frame(term, args.program, memory)
    if frame is not None:
        frame.append(settled(term))
    quit_korvanel(term)
    return seconds


def dialog_start(args, env, work, memory=None):
    argv = ["dialog", "--menu", "Select number...", "20", "44", "10"]
    for number, line in enumerate(MENU_LINES, 1):
        argv += [str(number), line]
    term = Terminal(argv, env, work)
    seconds = term.wait_for(DIALOG_FRAME) - term.start
    at_frame(term, shutil.which("dialog"), memory)
    term.send(b"\r")
    term.finish()
    return seconds


def bare_start(args, env, work, memory=None, frame=None):
    term = Terminal([args.bare], env, work)
    seconds = term.wait_for(KORVANEL_FRAME) - term.start
    at_frame(term, args.bare, memory)
    if frame is not None:
        frame.append(settled(term))
    term.send(b" ")
    if term.finish() != 0:
        raise RuntimeError("the bare program ended with status %d" % term.status)
    return seconds


def needed_libraries(executable):
    """The shared libraries an executable names (readelf's NEEDED entries)."""
    out = subprocess.run(["readelf", "-d", executable], check=True, capture_output=True,
                         text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def check_same_linking(program, bare):
    """Stops the script unless the bare program loads the program's libraries."""
    ours, theirs = needed_libraries(program), needed_libraries(bare)
    if ours != theirs:
        sys.exit("the bare program is not linked as Korvanel is: it needs %s, Korvanel %s"
                 % (" ".join(theirs), " ".join(ours)))


def check_same_frame(frames):
    """Stops the script unless the bare program wrote the program's first
    frame byte for byte."""
    korvanel, bare = frames
    if korvanel != bare:
        at = next((i for i, (a, b) in enumerate(zip(korvanel, bare)) if a != b),
                  min(len(korvanel), len(bare)))
        sys.exit("the bare program's first frame is not Korvanel's (they part at byte %d of %d "
                 "and %d): write bench/menu_frame.inc again (build/bench/korvanel_menu_frame), "
                 "or make bench/bare_curses.cpp call ncurses as src/console/terminal.cpp does"
                 % (at, len(korvanel), len(bare)))


def korvanel_sort(args, env, work, lines, memory=None):
    path = os.path.join(work, "videos.dat")
    with open(path, "wb") as f:
        f.write(catalogue_bytes(lines))
    term = Terminal([args.program], env, work)
    term.wait_for(KORVANEL_FRAME)
    mark = len(term.output)
    term.send(b"7\r")
    term.wait_for(SORT_SCREEN, mark)
    mark = len(term.output)
    start = time.perf_counter()
    term.send(b"1\r")
    seconds = term.wait_for(KORVANEL_FRAME, mark) - start
    at_frame(term, args.program, memory)
    quit_korvanel(term)
    with open(path, "rb") as f:
        if f.read() != catalogue_bytes(title_sorted(lines)):
            raise RuntimeError("korvanel's sorted videos.dat is not in title order")
    return seconds


def system_sort(work, lines):
    source = os.path.join(work, "lines.txt")
    target = os.path.join(work, "sorted.txt")
    with open(source, "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in lines))
    env = dict(os.environ, LC_ALL="C")
    argv = ["sort", "-s", "-t", "\x01", "-k1.7", "-o", target, source]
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
    print("%-38s %12s %12s %7.2f  %s" % (name, unit(ours), unit(theirs), ratio, verdict))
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
    for tool in ("dialog", "sort", "strip", "readelf", "cmake", "dpkg-deb", "dpkg-buildflags"):
        if shutil.which(tool) is None:
            sys.exit("missing: %s" % tool)

    env = dict(os.environ, TERM="xterm-256color", KORVANEL_SOUND="off")
    for name in ("LINES", "COLUMNS", "NO_COLOR"):
        env.pop(name, None)
    lines = record_lines(args.entries)
    parent = os.environ.get("KORVANEL_BENCH_DIR") or os.getcwd()
    work = tempfile.mkdtemp(prefix="korvanel-compare-", dir=parent)
    figures = {k: [] for k in ("k_start", "d_start", "b_start", "k_mem", "d_mem", "b_mem",
                               "e_mem", "k_sort", "s_sort", "sorted_mem")}
    try:
        if args.program is None:
            args.program = packaged_program(args, here, work)
        args.bare = bare_program(here, work)
        check_same_linking(args.program, args.bare)
        # The timed starts run back to back, each program in turn first, so
        # that none always follows the same one (or a run that wrote files).
        starts = [
            ("k_start", lambda: korvanel_start(args, env, work, lines)),
            ("d_start", lambda: dialog_start(args, env, work)),
            ("b_start", lambda: bare_start(args, env, work)),
        ]
        # One untimed round first, with the copies just written out, so
        # that no timed start pays for a cold cache or a pending write-back;
        # it shows that the bare program draws Korvanel's frame.
        os.sync()
        frames = []
        korvanel_start(args, env, work, lines, frame=frames)
        dialog_start(args, env, work)
        bare_start(args, env, work, frame=frames)
        check_same_frame(frames)
        for i in range(args.runs):
            for key, start in starts[i % 3:] + starts[:i % 3]:
                figures[key].append(start())
        for _ in range(args.runs):
            korvanel_start(args, env, work, lines, memory=figures["k_mem"])
            dialog_start(args, env, work, memory=figures["d_mem"])
            bare_start(args, env, work, memory=figures["b_mem"])
            korvanel_start(args, env, work, [], memory=figures["e_mem"])
        for _ in range(args.runs):
            figures["k_sort"].append(korvanel_sort(args, env, work, lines))
            figures["s_sort"].append(system_sort(work, lines))
        for _ in range(args.runs):
            korvanel_sort(args, env, work, lines, memory=figures["sorted_mem"])
    finally:
        shutil.rmtree(work, ignore_errors=True)

    med = {}
    for key, runs in figures.items():
        if key.endswith("_mem"):
            for name in runs[0]:
                med[key + "." + name] = statistics.median(run[name] for run in runs)
        else:
            med[key] = statistics.median(runs)
    ms = lambda s: "%.2f ms" % (s * 1000)
    cpu = lambda m: "%.2f ms" % m
    kib = lambda k: "%d KiB" % k
    count = lambda n: "%d" % n
    print("Whole-process figures, medians of %d runs each, %d entries" % (args.runs, args.entries))
    print("%-38s %12s %12s %7s" % ("", "subject", "reference", "ratio"))
    ok = row("start to first menu frame (dialog)", med["k_start"], med["d_start"], ms, 1.0)
    ok &= row("start to first menu frame (bare)", med["k_start"], med["b_start"], ms, 1.1)
    row("  bare's own first frame (dialog)", med["b_start"], med["d_start"], ms, None)
    row("processor time to the frame (dialog)", med["k_mem.cpu"], med["d_mem.cpu"], cpu, None)
    row("processor time to the frame (bare)", med["k_mem.cpu"], med["b_mem.cpu"], cpu, None)
    row("  bare's own processor time (dialog)", med["b_mem.cpu"], med["d_mem.cpu"], cpu, None)
    row("  empty catalogue's (bare)", med["e_mem.cpu"], med["b_mem.cpu"], cpu, None)
    row("page faults to the frame (bare)", med["k_mem.faults"], med["b_mem.faults"], count,
        None)
    row("page faults to the frame (dialog)", med["k_mem.faults"], med["d_mem.faults"], count,
        None)
    row("private dirty at the menu (bare)", med["k_mem.dirty"], med["b_mem.dirty"], kib, None)
    row("private dirty at the menu (dialog)", med["k_mem.dirty"], med["d_mem.dirty"], kib, None)
    row("  bare's own private dirty (dialog)", med["b_mem.dirty"], med["d_mem.dirty"], kib, None)
    row("  empty catalogue's (bare)", med["e_mem.dirty"], med["b_mem.dirty"], kib, None)
    row("private clean at the menu (bare)", med["k_mem.clean"], med["b_mem.clean"], kib, None)
    row("private clean at the menu (dialog)", med["k_mem.clean"], med["d_mem.clean"], kib, None)
    row("title sort (LC_ALL=C sort -s)", med["k_sort"], med["s_sort"], ms, None)
    row("private dirty, menu after the sort", med["sorted_mem.dirty"], med["k_mem.dirty"], kib,
        None)
    print()
    print("Private dirty at the menu by mapping (KiB):")
    print("%-10s %9s %9s %9s %15s %15s" % ("", "korvanel", "bare", "dialog", "empty catalogue",
                                         "after the sort"))
    for kind in KINDS:
        print("%-10s %9d %9d %9d %15d %15d" % (kind, med["k_mem." + kind], med["b_mem." + kind],
                                             med["d_mem." + kind], med["e_mem." + kind],
                                             med["sorted_mem." + kind]))
    print()
    print("korvanel: %s" % args.program)
    print("bare: a C++ ncurses program drawing Korvanel's first frame byte for byte, built with")
    print("the package's flags and linked as Korvanel is; its rows beside dialog are the share")
    print("of the C++ runtime and of this frame. Processor time: run on a processor from the")
    print("start to the menu's wait for a key. Private dirty: the heap, the stack and the")
    print("written data; private clean (not counted): file pages no other process maps now.")
    print("Korvanel's sort runs from the key that chooses it to the menu drawn again after")
    print("its save and restart; sort -s runs from its start to its exit.")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
