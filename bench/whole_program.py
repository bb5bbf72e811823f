#!/usr/bin/env python3
"""Whole-program benchmark of attrcomp against cat.

Writes the four workloads with make_workloads (bench/workloads.h says what they are; the
dictionaries come from the dictionary builder), then runs, interleaved, `cat SOURCE DATABASE`
and `attrcomp SOURCE ERRFILE` on each and prints the median wall time of both, their ratio,
and attrcomp's peak resident memory.

    bench/whole_program.py [--build build/dev] [--attrcomp PATH] [--runs 31] [--dir DIR]
                           [--keep DIR] [--stderr] [--only typical,wide]

Wall times are taken around posix_spawn and waitpid of each child, so both columns carry the
same cost of starting a process. The peak comes from GNU time in separate runs: a child that
Python starts shares Python's pages until it execs, and those would count. --stderr sends
attrcomp's diagnostics to standard error (here /dev/null) instead of an error file. The
workloads are made under --dir (default: TMPDIR); the file system matters, since on ext4
replacing the compiled file of the run before starts a write-back of the new one.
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


def prepare(make_workloads, root):
    """The workloads: name -> (source, database directory, expected status)."""
    out = subprocess.run([make_workloads, root], check=True, stdout=subprocess.PIPE,
                         text=True).stdout
    w = {}
    for line in out.splitlines():
        name, status, source = line.split(" ", 2)
        w[name] = (source, os.path.join(root, name), int(status))
    return w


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


def spawn_timed(argv, env):
    """Wall seconds and exit status of one run, its output thrown away."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        fa = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
        t0 = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, env, file_actions=fa)
        _, status = os.waitpid(pid, 0)
        t1 = time.perf_counter()
    finally:
        os.close(devnull)
    return t1 - t0, os.waitstatus_to_exitcode(status)


def measure(args, name, source, db, expected):
    env = {"DBPATH": db, "PATH": os.environ.get("PATH", "")}
    dbfile = os.path.join(db, "file.db")
    cat = [args.cat, source, dbfile]
    attrcomp = [args.attrcomp, source] + ([] if args.stderr else [os.path.join(db, "errs")])
    cat_t, comp_t = [], []
    for i in range(args.runs + WARMUP):
        ct, cs = spawn_timed(cat, env)
        at, st = spawn_timed(attrcomp, env)
        if cs != 0:
            sys.exit(f"{name}: cat ended with status {cs}")
        if st != expected:
            sys.exit(f"{name}: attrcomp ended with status {st}, expected {expected}")
        if i >= WARMUP:
            cat_t.append(ct)
            comp_t.append(at)
    c, a = statistics.median(cat_t), statistics.median(comp_t)
    out = os.path.join(db, "lkorva.afa")
    return {"name": name, "cat": c, "attrcomp": a, "ratio": a / c,
            "peak": peak_kib(attrcomp, env),
            "source": os.path.getsize(source), "db": os.path.getsize(dbfile),
            "output": os.path.getsize(out) if expected == 0 else 0}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", default=os.path.join(here, "..", "build", "dev"),
                   help="build tree holding compiler/attrcomp and bench/make_workloads")
    p.add_argument("--attrcomp", help="attrcomp to run (default: the one in --build)")
    p.add_argument("--cat", default=shutil.which("cat") or "/bin/cat")
    p.add_argument("--runs", type=int, default=31, help="timed runs of each program")
    p.add_argument("--dir", help="where to make the workloads (default: TMPDIR)")
    p.add_argument("--keep", help="make the workloads in this directory and keep them")
    p.add_argument("--stderr", action="store_true",
                   help="diagnostics on standard error instead of an error file")
    p.add_argument("--only", help="comma-separated workload names")
    args = p.parse_args()
    args.attrcomp = os.path.abspath(args.attrcomp or
                                    os.path.join(args.build, "compiler", "attrcomp"))
    make_workloads = os.path.abspath(os.path.join(args.build, "bench", "make_workloads"))
    for tool in (args.attrcomp, make_workloads):
        if not os.access(tool, os.X_OK):
            sys.exit(f"not found: {tool} (build first: cmake --build --preset dev)")

    root = args.keep or tempfile.mkdtemp(prefix="attrcomp-bench-", dir=args.dir)
    os.makedirs(root, exist_ok=True)
    try:
        workloads = prepare(make_workloads, root)
        names = args.only.split(",") if args.only else list(workloads)
        print(f"{'workload':<9} {'source':>8} {'db':>8} {'output':>7} {'cat ms':>8} "
              f"{'attrcomp ms':>11} {'ratio':>6} {'peak KiB':>9}")
        for name in names:
            r = measure(args, name, *workloads[name])
            print(f"{r['name']:<9} {r['source']:>8} {r['db']:>8} {r['output']:>7} "
                  f"{r['cat'] * 1e3:>8.3f} {r['attrcomp'] * 1e3:>11.3f} {r['ratio']:>6.2f} "
                  f"{r['peak'] or 'n/a':>9}", flush=True)
    finally:
        if not args.keep:
            shutil.rmtree(root)


if __name__ == "__main__":
    main()
