#!/usr/bin/env python3
"""Whole-program benchmark of attrcomp against cat.

Writes the workloads with make_workloads (bench/workloads.h says what they are), checks that
attrcomp gives each one exactly its expected exit status and diagnostics, then runs `cat
SOURCE DATABASE` and attrcomp on it, interleaved, and prints for each:

  cat ms, attrcomp ms   median wall time
  ratio                 attrcomp's median over cat's
  paired                the median of attrcomp's time over cat's in the same turn, which a
                        change in the load of the machine from one turn to the next moves
                        less
  floor ms, /floor      the median wall time of io_floor, which reads the same inputs and
                        writes as many bytes as attrcomp writes, where it writes them (the
                        diagnostics, the compiled file replaced), and attrcomp's over it:
                        the I/O that no compile of the workload can avoid
  cpu ms                attrcomp's median user + system time (from wait4)
  syscalls              attrcomp's system calls in one run (strace -f -c; n/a without strace)
  peak KiB              attrcomp's largest peak resident set of three runs (GNU time)
  Ir                    with --instructions: the instructions attrcomp runs in user space
                        (valgrind --tool=callgrind; slow, but the same from run to run)

    bench/whole_program.py [--build build/dev] [--attrcomp PATH] [--baseline PATH]
                           [--runs 31] [--dir DIR] [--keep DIR] [--only typical,wide]
                           [--modes file,null,pipe] [--scaling] [--scaling-runs 7]
                           [--instructions]

--baseline names a second attrcomp, an older build for example, which runs interleaved with
the first on the same inputs (each after the other, in turns) and gets a row of its own
above it, marked "base", so that the two are compared under the same load.

Where attrcomp's diagnostics go (--modes; by default "file" for every workload and all
three for errors): "file" names an error file on the command line, "null" leaves them on
standard error opened on /dev/null, "pipe" sends standard error into a pipe that this script
drains. cat's output always goes to /dev/null.

--scaling runs the scaling series instead: the errors source 1, 10 and 100 times over, one
record type of 1000 to 16000 fields and 1000 to 8191 record types, each with an error file.
Its last column, "ms/MiB", is the CPU time a run takes beyond the run before it in its series,
per MiB of input beyond that run's: about the same all along a series when the time grows
linearly with the input. With --instructions a column "Ir/B" gives the same for the
instructions, per byte, which the load of the machine does not blur.

Wall times are taken around posix_spawn and wait4 of each child, so both programs carry the
same cost of starting a process. The peak comes from GNU time in separate runs: a child that
Python starts shares Python's pages until it execs, and those would count. The workloads are
made under --dir (default: TMPDIR); the file system matters, since on ext4 replacing the
compiled file of the run before starts a write-back of the new one.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TIME = "/usr/bin/time"
WARMUP = 3


class Workload:
    def __init__(self, line, root):
        name, status, source, diagnostics = line.split(" ", 3)
        self.name, self.status, self.source = name, int(status), source
        self.db = os.path.join(root, name)
        self.dbfile = os.path.join(self.db, "file.db")
        self.errfile = os.path.join(self.db, "errs")
        with open(diagnostics, "rb") as f:
            self.diagnostics = f.read()
        self.env = {"DBPATH": self.db, "PATH": os.environ.get("PATH", "")}

    def argv(self, attrcomp, mode):
        return [attrcomp, self.source] + ([self.errfile] if mode == "file" else [])

    def floor_argv(self, io_floor, mode):
        """io_floor writing what attrcomp writes in this mode; run after check()."""
        out = []
        if self.diagnostics:
            n = str(len(self.diagnostics))
            out += ["--file", self.errfile, n] if mode == "file" else ["--stderr", n]
        if self.status == 0:
            compiled = os.path.join(self.db, "lkorva.afa")
            out += ["--replace", compiled, str(os.path.getsize(compiled))]
        return [io_floor] + out + [self.source, self.dbfile]


def prepare(make_workloads, root, scaling):
    out = subprocess.run([make_workloads, root] + (["scaling"] if scaling else []), check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    return [Workload(line, root) for line in out.splitlines()]


def check(w, attrcomp, mode):
    """Exits when attrcomp does not give exactly the workload's status and diagnostics."""
    if os.path.exists(w.errfile):
        os.remove(w.errfile)
    r = subprocess.run(w.argv(attrcomp, mode), env=w.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    said = r.stderr
    if mode == "file":
        if os.path.exists(w.errfile):
            with open(w.errfile, "rb") as f:
                said += f.read()
        elif w.diagnostics:
            sys.exit(f"{w.name}: no error file")
    if r.returncode != w.status:
        sys.exit(f"{w.name}: attrcomp ended with status {r.returncode}, expected {w.status}")
    if said != w.diagnostics:
        sys.exit(f"{w.name}: attrcomp's diagnostics ({mode}) differ from the expected ones")
    if w.status == 0 and not os.path.exists(os.path.join(w.db, "lkorva.afa")):
        sys.exit(f"{w.name}: no compiled file")


def spawn_timed(argv, env, stderr_mode):
    """Wall seconds, CPU seconds and exit status of one run, its output thrown away."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    read_end = write_end = None
    try:
        err = devnull
        if stderr_mode == "pipe":
            read_end, write_end = os.pipe()
            err = write_end
        fa = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, err, 2)]
        if read_end is not None:
            fa.append((os.POSIX_SPAWN_CLOSE, read_end))
        t0 = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, env, file_actions=fa)
        if write_end is not None:
            os.close(write_end)
            write_end = None
            while os.read(read_end, 65536):
                pass
        _, status, usage = os.wait4(pid, 0)
        t1 = time.perf_counter()
    finally:
        for fd in (devnull, read_end, write_end):
            if fd is not None:
                os.close(fd)
    return t1 - t0, usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status)


def syscalls(argv, env):
    """System calls of one run, from strace -c; None without strace."""
    strace = shutil.which("strace")
    if not strace:
        return None
    with tempfile.NamedTemporaryFile(mode="r") as out:
        subprocess.run([strace, "-f", "-c", "-o", out.name, "--"] + argv, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for line in out.read().splitlines():
            fields = line.split()
            if fields and fields[-1] == "total":
                return int(fields[3])
    return None


def peak_kib(argv, env, runs=3):
    """The largest peak resident set of a few runs, in KiB; None without GNU time."""
    if not os.access(TIME, os.X_OK):
        return None
    peaks = []
    for _ in range(runs):
        r = subprocess.run([TIME, "-f", "%M", "-o", "/dev/stdout", "--"] + argv, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        peaks.append(int(r.stdout.strip().splitlines()[-1]))
    return max(peaks)


def instructions(argv, env):
    """Instructions of one run in user space, from callgrind; None without valgrind."""
    valgrind = shutil.which("valgrind")
    if not valgrind:
        return None
    r = subprocess.run([valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null", "--"] +
                       argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       text=True)
    for line in r.stderr.splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1])
    return None


def measure(args, w, mode, runs):
    """A row for each program: the baseline's first when there is one."""
    programs = ([("base", args.baseline)] if args.baseline else []) + [("", args.attrcomp)]
    for _, program in programs:
        check(w, program, mode)
    cat = [args.cat, w.source, w.dbfile]
    floor = w.floor_argv(args.io_floor, mode)
    cat_t, floor_t = [], []
    wall, cpu = {p: [] for p, _ in programs}, {p: [] for p, _ in programs}
    for i in range(runs + WARMUP):
        ct, _, cs = spawn_timed(cat, w.env, "null")
        if cs != 0:
            sys.exit(f"{w.name}: cat ended with status {cs}")
        ft, _, fs = spawn_timed(floor, w.env, mode)
        if fs != 0:
            sys.exit(f"{w.name}: io_floor ended with status {fs}")
        if i >= WARMUP:
            cat_t.append(ct)
            floor_t.append(ft)
        for label, program in programs if i % 2 == 0 else programs[::-1]:
            at, acpu, st = spawn_timed(w.argv(program, mode), w.env, mode)
            if st != w.status:
                sys.exit(f"{w.name}: {program} ended with status {st}, expected {w.status}")
            if i >= WARMUP:
                wall[label].append(at)
                cpu[label].append(acpu)
    c, f = statistics.median(cat_t), statistics.median(floor_t)
    rows = []
    for label, program in programs:
        argv = w.argv(program, mode)
        a = statistics.median(wall[label])
        paired = statistics.median(t / ct for t, ct in zip(wall[label], cat_t))
        rows.append({"name": w.name, "label": label, "mode": mode, "cat": c, "attrcomp": a,
                     "ratio": a / c, "paired": paired, "floor": f, "over_floor": a / f,
                     "cpu": statistics.median(cpu[label]),
                     "syscalls": syscalls(argv, w.env), "peak": peak_kib(argv, w.env),
                     "ir": instructions(argv, w.env) if args.instructions else None,
                     "input": os.path.getsize(w.source) + os.path.getsize(w.dbfile)})
    return rows


def row(r, with_ir, extra=""):
    na = "n/a"
    ir = f" {r['ir'] or na:>11}" if with_ir else ""
    return (f"{r['name']:<13} {r['label']:<4} {r['mode']:<6} {r['input']:>9} "
            f"{r['cat'] * 1e3:>8.3f} {r['attrcomp'] * 1e3:>11.3f} {r['ratio']:>6.2f} "
            f"{r['paired']:>6.2f} "
            f"{r['floor'] * 1e3:>8.3f} {r['over_floor']:>6.2f} "
            f"{r['cpu'] * 1e3:>7.3f} {r['syscalls'] or na:>8} {r['peak'] or na:>8}{ir}{extra}")


def heading(with_ir):
    return (f"{'workload':<13} {'':<4} {'stderr':<6} {'input':>9} {'cat ms':>8} "
            f"{'attrcomp ms':>11} {'ratio':>6} {'paired':>6} {'floor ms':>8} {'/floor':>6} "
            f"{'cpu ms':>7} "
            f"{'syscalls':>8} {'peak KiB':>8}" + (f" {'Ir':>11}" if with_ir else ""))


def series_of(name):
    return name.rsplit("_", 1)[0]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", default=os.path.join(here, "..", "build", "dev"),
                   help="build tree holding compiler/attrcomp and bench/make_workloads")
    p.add_argument("--attrcomp", help="attrcomp to run (default: the one in --build)")
    p.add_argument("--baseline", help="a second attrcomp, run interleaved with the first")
    p.add_argument("--cat", default=shutil.which("cat") or "/bin/cat")
    p.add_argument("--runs", type=int, default=31, help="timed runs of each program")
    p.add_argument("--dir", help="where to make the workloads (default: TMPDIR)")
    p.add_argument("--keep", help="make the workloads in this directory and keep them")
    p.add_argument("--only", help="comma-separated workload names")
    p.add_argument("--modes", help="comma-separated: file, null, pipe (see above)")
    p.add_argument("--scaling", action="store_true", help="run the scaling series")
    p.add_argument("--scaling-runs", type=int, default=7,
                   help="timed runs of each program in the scaling series")
    p.add_argument("--instructions", action="store_true",
                   help="also count each program's instructions with valgrind")
    args = p.parse_args()
    args.attrcomp = os.path.abspath(args.attrcomp or
                                    os.path.join(args.build, "compiler", "attrcomp"))
    make_workloads = os.path.abspath(os.path.join(args.build, "bench", "make_workloads"))
    args.io_floor = os.path.abspath(os.path.join(args.build, "bench", "io_floor"))
    if args.baseline:
        args.baseline = os.path.abspath(args.baseline)
    baseline = [args.baseline] if args.baseline else []
    for tool in [args.attrcomp, make_workloads, args.io_floor] + baseline:
        if not os.access(tool, os.X_OK):
            sys.exit(f"not found: {tool} (build first: cmake --build --preset dev)")
    modes = args.modes.split(",") if args.modes else None
    if modes and not set(modes) <= {"file", "null", "pipe"}:
        sys.exit("--modes takes file, null and pipe")

    root = args.keep or tempfile.mkdtemp(prefix="attrcomp-bench-", dir=args.dir)
    os.makedirs(root, exist_ok=True)
    try:
        workloads = prepare(make_workloads, root, args.scaling)
        if args.only:
            names = args.only.split(",")
            workloads = [w for w in workloads if w.name in names]
        scaling_heading = f" {'ms/MiB':>7}" + (f" {'Ir/B':>7}" if args.instructions else "")
        print(heading(args.instructions) + (scaling_heading if args.scaling else ""), flush=True)
        previous = {}
        for w in workloads:
            if args.scaling:
                for r in measure(args, w, "file", args.scaling_runs):
                    key = (series_of(w.name), r["label"])
                    before = previous.get(key)
                    previous[key] = r
                    extra = ""
                    if before:
                        grown = r["input"] - before["input"]
                        extra = f" {(r['cpu'] - before['cpu']) * 1e3 * 2**20 / grown:>7.2f}"
                        if r["ir"] and before["ir"]:
                            extra += f" {(r['ir'] - before['ir']) / grown:>7.1f}"
                    print(row(r, args.instructions, extra), flush=True)
                continue
            for mode in modes or (["file", "null", "pipe"] if w.status == 2 else ["file"]):
                for r in measure(args, w, mode, args.runs):
                    print(row(r, args.instructions), flush=True)
    finally:
        if not args.keep:
            shutil.rmtree(root)


if __name__ == "__main__":
    main()
