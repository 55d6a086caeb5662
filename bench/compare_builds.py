#!/usr/bin/env python3
"""Two builds of Torvellin side by side on the same images, in one run.

usage: compare_builds.py --before BUILD --after BUILD [--runs N] [--work DIR]
                         [--levels N] [--no-scan] [--no-paths] [--no-recover-all]
                         [--target DIR]

BUILD is a release tree with torvellin-cli, torvellin-bench and bench-image
(scripts/bench makes one; a copy of an older commit can be configured the
same way). Each round runs every job of both builds once, in turn, so that
what else the machine does touches both alike; the figures are medians of
the measured rounds after one warm-up round, with each process's own peak
resident memory (its rusage high-water mark).

- The paths: torvellin-cli list on a chain of LEVELS nested directories
  (default 20,000) and on as many directories side by side, a deleted file
  in every 100th and the last (the fixture tool's chain and flat sets).
- The scan: torvellin-bench scan on the bulk volumes of scripts/bench
  (150,000 files in 15,000 directories, both layouts).
- Recover All: torvellin-cli recover-all of every deleted file of the bulk
  volumes (the scan included) into an emptied TARGET (default
  /dev/shm/torvellin-compare-target, so that the target's disk is no part of
  the figure).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

FULL_BULK = ["4096", "150000", "15000", "2", "1024", "50", "2048"]


def measure(argv, stdout_path, empty=None):
    """Wall seconds and peak resident KiB of one run of argv; the directory
    empty is emptied first."""
    if empty is not None:
        shutil.rmtree(empty, ignore_errors=True)
        os.makedirs(empty)
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdout=out, stderr=subprocess.PIPE)
        stderr = process.stderr.read()
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed:\n%s" % (" ".join(argv), stderr.decode(errors="replace")[-800:]))
    values = dict(line.split("=", 1) for line in stderr.decode(errors="replace").splitlines()
                  if "=" in line and line.split("=", 1)[0].isidentifier())
    seconds = float(values["seconds"]) if "seconds" in values else wall
    return seconds, usage.ru_maxrss


def rounds(jobs, runs, out, empty=None):
    """{name: [(seconds, kib), ...]} over runs measured rounds after a warm-up."""
    results = {name: [] for name in jobs}
    for number in range(runs + 1):
        for name, argv in jobs.items():
            figure = measure(argv, os.path.join(out, "stdout"), empty)
            if number > 0:
                results[name].append(figure)
    return results


def fixture_tool(build):
    for path in ("tests/fixtures/ntfs-fixture", "bench/ntfs-fixture"):
        if os.path.exists(os.path.join(build, path)):
            return os.path.join(build, path)
    return None


def make_chain_images(tool, work, levels):
    images = {}
    for kind in ("chain", "flat"):
        image = os.path.join(work, "%s-%d.img" % (kind, levels))
        if not os.path.exists(image):
            subprocess.run([tool, "make", image, "--set", kind, "--dirs", str(levels),
                            "--size", "512M"], check=True)
        images[kind] = image
    return images


def make_bulk_images(tool, work):
    images = {layout: os.path.join(work, "bulk-%s.img" % layout) for layout in ("mkntfs", "windows")}
    if not all(os.path.exists(p) for p in images.values()):
        subprocess.run([tool, images["mkntfs"], images["windows"]] + FULL_BULK, check=True)
    return images


def table(title, rows):
    print("\n" + title + "\n")
    print("| Measurement | before | after | before peak RSS | after peak RSS |")
    print("|---|---|---|---|---|")
    for label, before, after in rows:
        b_s = statistics.median(s for s, _ in before)
        a_s = statistics.median(s for s, _ in after)
        b_m = max(k for _, k in before) / 1024
        a_m = max(k for _, k in after) / 1024
        print("| %s | %.1f ms | %.1f ms | %.1f MiB | %.1f MiB |" %
              (label, b_s * 1000, a_s * 1000, b_m, a_m))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--before", required=True)
    parser.add_argument("--after", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", default="build/compare-work")
    parser.add_argument("--levels", type=int, default=20000)
    parser.add_argument("--fixture-tool", help="ntfs-fixture for the chain images")
    parser.add_argument("--no-scan", action="store_true")
    parser.add_argument("--no-paths", action="store_true")
    parser.add_argument("--no-recover-all", action="store_true")
    parser.add_argument("--target", default="/dev/shm/torvellin-compare-target")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    out = args.work
    builds = {"before": args.before, "after": args.after}
    print("Torvellin, two builds in one run, %s, %d cores, medians of %d rounds after one "
          "warm-up" % (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), os.cpu_count(),
                       args.runs))
    print("before: %s\nafter:  %s" % (args.before, args.after))

    if not args.no_paths:
        tool = args.fixture_tool or fixture_tool(args.after) or "build/native/tests/fixtures/ntfs-fixture"
        images = make_chain_images(tool, args.work, args.levels)
        jobs = {}
        for kind, image in images.items():
            for which, build in builds.items():
                jobs[(kind, which)] = [os.path.join(build, "cli", "torvellin-cli"), "list", image]
        results = rounds(jobs, args.runs, out)
        table("torvellin-cli list: %d directories, a deleted file in every 100th (wall)"
              % args.levels,
              [("%s of %d directories" % ("nested chain" if kind == "chain" else "side by side",
                                          args.levels),
                results[(kind, "before")], results[(kind, "after")]) for kind in images])

    if not args.no_scan:
        images = make_bulk_images(os.path.join(args.after, "bench", "bench-image"), args.work)
        jobs = {}
        for layout, image in images.items():
            for which, build in builds.items():
                jobs[(layout, which)] = [os.path.join(build, "bench", "torvellin-bench"), "scan",
                                         image, os.path.join(out, "scan-output.txt")]
        results = rounds(jobs, args.runs, out)
        table("The scan of the bulk volumes (torvellin-bench scan: ScanVolume and the paths, "
              "in process)",
              [("%s layout" % layout, results[(layout, "before")], results[(layout, "after")])
               for layout in images])

    if not args.no_recover_all:
        images = make_bulk_images(os.path.join(args.after, "bench", "bench-image"), args.work)
        jobs = {}
        for layout, image in images.items():
            for which, build in builds.items():
                jobs[(layout, which)] = [os.path.join(build, "cli", "torvellin-cli"),
                                         "recover-all", image, args.target]
        results = rounds(jobs, args.runs, out, empty=args.target)
        shutil.rmtree(args.target, ignore_errors=True)
        table("Recover All of the bulk volumes (torvellin-cli recover-all: the scan, then every "
              "deleted file into an emptied directory; wall)",
              [("%s layout" % layout, results[(layout, "before")], results[(layout, "after")])
               for layout in images])


if __name__ == "__main__":
    main()
