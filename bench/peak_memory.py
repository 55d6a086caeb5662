#!/usr/bin/env python3
"""Peak memory of `torvellin-cli list` at system-drive sizes, per record and per further record.

The peak resident memory of the whole `torvellin-cli list IMAGE` process (its
rows to /dev/null), from `/usr/bin/time -f %M`, at the default thread count
and at one (TORVELLIN_SCAN_THREADS=1), on the bench volumes that
`scripts/bench --scale` makes (bench/scale_bench.py; {mkntfs,windows}-SIZE.img
in the work directory). With --before, another build of the tool is measured
in turn with the first, run for run, and its listing checked to be byte for
byte the same. The peak of a size is the largest of its runs (the figure that
matters for a limit); the machine's load moves it by a few hundred KiB.

usage: peak_memory.py --cli PATH [--before PATH] --bench PATH --work DIR
                      [--sizes 100k,300k,1m] [--runs 3]
"""

import argparse
import hashlib
import os
import re
import subprocess
import sys
import tempfile

KIB = 1024
MIB = 1 << 20
LAYOUTS = ("mkntfs", "windows")
THREADS = (("default", None), ("1 thread", "1"))


def peak_kib(cli, image, threads):
    env = dict(os.environ)
    if threads is not None:
        env["TORVELLIN_SCAN_THREADS"] = threads
    with tempfile.NamedTemporaryFile(mode="r", suffix=".peak") as peak:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name, cli, "list", image],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode != 0:
            sys.exit(f"{cli} list {image} exited {done.returncode}")
        return int(peak.read().split()[-1])


def listing_digest(cli, image, threads):
    env = dict(os.environ)
    if threads is not None:
        env["TORVELLIN_SCAN_THREADS"] = threads
    out = subprocess.run([cli, "list", image], env=env, capture_output=True, check=True).stdout
    return hashlib.sha256(out).hexdigest()


def record_count(bench, image):
    text = subprocess.run([bench, "read-range", image, str(MIB)], capture_output=True,
                          text=True, check=True).stderr
    return int(re.search(r"blocks=(\d+)", text).group(1))


def mib(kib):
    return f"{kib / KIB:.1f} MiB"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--before")
    parser.add_argument("--bench", required=True, help="torvellin-bench, for the record count")
    parser.add_argument("--work", required=True)
    parser.add_argument("--sizes", default="100k,300k,1m")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    builds = [("after", args.cli)] + ([("before", args.before)] if args.before else [])
    results = {}  # (size, layout) -> records, {(build, threads): peak KiB}
    for size in args.sizes.split(","):
        for layout in LAYOUTS:
            image = os.path.join(args.work, f"{layout}-{size}.img")
            if not os.path.exists(image):
                sys.exit(f"no {image}: make it with scripts/bench --scale")
            peaks = {}
            for _ in range(args.runs):
                for name, cli in builds:
                    for label, threads in THREADS:
                        peak = peak_kib(cli, image, threads)
                        peaks[(name, label)] = max(peaks.get((name, label), 0), peak)
            if args.before:
                for label, threads in THREADS:
                    if listing_digest(args.cli, image, threads) != listing_digest(
                            args.before, image, threads):
                        sys.exit(f"the listings of {image} differ ({label})")
            results[(size, layout)] = (record_count(args.bench, image), peaks)

    columns = [f"{name} {label}" for name, _ in builds for label, _ in THREADS]
    print(f"Peak RSS of `torvellin-cli list`, largest of {args.runs} runs in turn")
    print()
    print("| Records | Layout | " + " | ".join(columns) + " | after, per record |")
    print("|---|---|" + "---|" * len(columns) + "---|")
    for (size, layout), (records, peaks) in results.items():
        cells = [mib(peaks[(name, label)]) for name, _ in builds for label, _ in THREADS]
        per = " / ".join(f"{peaks[('after', label)] * KIB / records:.0f} B" for label, _ in THREADS)
        print(f"| {records:,} | {layout} | " + " | ".join(cells) + f" | {per} |")
    print()
    print("What each further record costs (after; default threads / 1 thread):")
    sizes = args.sizes.split(",")
    for layout in LAYOUTS:
        steps = []
        for small, large in zip(sizes, sizes[1:]):
            (a_records, a), (b_records, b) = results[(small, layout)], results[(large, layout)]
            records = b_records - a_records
            per = " / ".join(f"{(b[('after', label)] - a[('after', label)]) * KIB / records:.1f} B"
                             for label, _ in THREADS)
            steps.append(f"{small} to {large}: {per}")
        print(f"  {layout}: " + "; ".join(steps))
    if args.before:
        print()
        print("Listings: byte for byte the same as the build before's, at both thread counts.")


if __name__ == "__main__":
    main()
