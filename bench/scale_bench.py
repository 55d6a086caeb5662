#!/usr/bin/env python3
"""The scan at system-drive sizes: one table of the targets, measured in one run.

Bulk volumes of about 100,000, 150,000, 300,000 and 1,000,000 MFT records (95 %
files and 5 % directories, every 3rd file deleted, 4 KiB clusters), each in
the mkntfs layout and in the Windows layout (mirror at cluster 2), made by
bench-image and kept in the work directory. For each: the whole
`torvellin-cli list` process with its output to /dev/null at the default
thread count and at one thread, against the floor, a plain read of the MFT's
extents in 1 MiB chunks (`torvellin-bench read-range`), warm and, when the
page cache can be dropped (root), cold; `ntfsundelete -s` warm; each
process's peak resident memory; and, once per size, `fls -rdp` with a time
limit. Warm figures are medians of rounds in turn after one warm-up round;
cold ones medians of runs that each follow a drop of the page cache.

usage: scale_bench.py --build DIR [--work DIR] [--sizes 100k,150k,300k,1m]
                      [--runs N] [--cold-runs N] [--fls-limit SECONDS] [--smoke]
                      [--reuse-images]
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

SIZES = {  # records: (volume MiB, files, directories)
    "100k": (2048, 95000, 5000),
    "150k": (3072, 142500, 7500),
    "300k": (6144, 285000, 15000),
    "1m": (16384, 950000, 50000),
    "smoke": (256, 3800, 200),
}
DELETE_EVERY = 3
MIB = 1 << 20


class BenchError(Exception):
    pass


def run_measured(argv, env=None):
    """Wall seconds and peak resident KiB of one process, its output to /dev/null.
    The peak comes from /usr/bin/time: a process started from this one would
    report this one's peak when it is larger (Linux keeps the high-water mark
    across exec)."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".peak") as peak:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        if done.returncode != 0:
            raise BenchError(f"{' '.join(argv)} exited {done.returncode}")
        return wall, int(peak.read().split()[-1])


def can_drop_caches():
    return os.access("/proc/sys/vm/drop_caches", os.W_OK)


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def make_images(build, work, size, reuse=False):
    volume_mib, files, directories = SIZES[size]
    images = {layout: os.path.join(work, f"{layout}-{size}.img") for layout in ("mkntfs", "windows")}
    tool = os.path.join(build, "bench", "bench-image")
    # Images made by another build of the same generator are as good: one set
    # shared by several builds saves minutes and gigabytes per size.
    if reuse and all(os.path.exists(p) for p in images.values()):
        return images, None
    stamp_path = os.path.join(work, f"{size}.json")
    stamp = dict(volume_mib=volume_mib, files=files, directories=directories,
                 delete_every=DELETE_EVERY, tool_mtime=os.path.getmtime(tool))
    try:
        with open(stamp_path) as f:
            if json.load(f) == stamp and all(os.path.exists(p) for p in images.values()):
                return images, None
    except (OSError, ValueError):
        pass
    start = time.perf_counter()
    subprocess.run([tool, images["mkntfs"], images["windows"], str(volume_mib), str(files),
                    str(directories), str(DELETE_EVERY), "16", "50", "64"], check=True)
    made = time.perf_counter() - start
    with open(stamp_path, "w") as f:
        json.dump(stamp, f)
    return images, made


def manifest_deleted(image):
    with open(os.path.splitext(image)[0] + ".json") as f:
        manifest = json.load(f)
    return sum(1 for e in manifest["files"]
               if e["deleted"] and not e["directory"] and not e.get("record_reused"))


def ntfsundelete_count(listing):
    return sum(1 for line in listing.splitlines()
               if re.match(r"^\d+\s+F\S*\s+\d+%.*\s(\S+)$", line) and not line.endswith("<none>"))


def fls_count(listing):
    return sum(1 for line in listing.splitlines()
               if re.match(r"^[r-]/r \* \d+(?:-\d+-\d+)?:\t", line) and "$OrphanFiles" not in line)


def median(values):
    return statistics.median(values) if values else float("nan")


def bench_image(tools, image, twin, runs, cold_runs, cold):
    env_default = dict(os.environ)
    env_single = dict(os.environ, TORVELLIN_SCAN_THREADS="1")
    jobs = {
        "scan": ([tools["cli"], "list", image], env_default),
        "scan1": ([tools["cli"], "list", image], env_single),
        "floor": ([tools["bench"], "read-range", image, str(MIB)], None),
    }
    # libntfs-3g refuses a boot sector whose mirror field disagrees with
    # $MFTMirr's own run list; it reads only the MFT, which the twin shares.
    undelete_image = image if subprocess.run(
        ["ntfsundelete", "-s", image], stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL).returncode == 0 else twin
    jobs["undelete"] = (["ntfsundelete", "-s", undelete_image], None)
    # The warm-up round reads the MFT into the page cache (the rest of the
    # image, mostly holes or file data, is never read).
    times = {name: [] for name in jobs}
    peaks = {name: [] for name in jobs}
    for round_number in range(runs + 1):
        for name, (argv, env) in jobs.items():
            wall, peak = run_measured(argv, env)
            if round_number > 0:
                times[name].append(wall)
                peaks[name].append(peak)
    result = {name: median(v) for name, v in times.items()}
    result["peak_scan_kib"] = max(peaks["scan"])
    result["peak_scan1_kib"] = max(peaks["scan1"])
    if cold:
        cold_times = {"scan": [], "floor": []}
        for _ in range(cold_runs):
            for name in cold_times:
                drop_caches()
                cold_times[name].append(run_measured(*jobs[name])[0])
        result["scan_cold"] = median(cold_times["scan"])
        result["floor_cold"] = median(cold_times["floor"])
    # What was found, from runs of their own.
    listing = subprocess.run([tools["cli"], "list", image], capture_output=True).stdout
    result["rows"] = max(0, listing.count(b"\n") - 1)
    result["undelete_found"] = ntfsundelete_count(
        subprocess.run(["ntfsundelete", "-s", undelete_image], capture_output=True,
                       text=True, errors="replace").stdout)
    result["undelete_twin"] = undelete_image != image
    floor_run = subprocess.run([tools["bench"], "read-range", image, str(MIB)],
                               capture_output=True, text=True).stderr
    result["records"] = int(re.search(r"blocks=(\d+)", floor_run).group(1))
    result["manifest"] = manifest_deleted(image)
    return result


def bench_fls(images, limit):
    """fls -rdp of each size's mkntfs image, all at once, each with a time limit."""
    started = {}
    for size, image in images.items():
        started[size] = (time.perf_counter(),
                         subprocess.Popen(["fls", "-rdp", image], stdout=subprocess.PIPE,
                                          stderr=subprocess.DEVNULL))
    results = {}
    for size, (start, process) in started.items():
        try:
            out, _ = process.communicate(timeout=max(1, limit - (time.perf_counter() - start)))
            results[size] = (time.perf_counter() - start,
                             fls_count(out.decode(errors="replace")))
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            results[size] = None
    return results


def ms(seconds):
    return f"{seconds * 1000:.0f} ms" if seconds < 10 else f"{seconds:.1f} s"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--work")
    parser.add_argument("--reuse-images", action="store_true",
                        help="take the images already in the work directory as they are")
    parser.add_argument("--sizes", default="100k,150k,300k,1m")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cold-runs", type=int, default=3)
    parser.add_argument("--fls-limit", type=float, default=600)
    parser.add_argument("--smoke", action="store_true", help="one small volume, one run")
    args = parser.parse_args()
    sizes = ["smoke"] if args.smoke else args.sizes.split(",")
    runs, cold_runs = (1, 1) if args.smoke else (args.runs, args.cold_runs)
    work = args.work or os.path.join(args.build, "bench-scale")
    os.makedirs(work, exist_ok=True)
    tools = {"cli": os.path.join(args.build, "cli", "torvellin-cli"),
             "bench": os.path.join(args.build, "bench", "torvellin-bench")}
    # The smoke run leaves the page cache alone: it only checks the steps.
    cold = can_drop_caches() and not args.smoke
    images, made = {}, {}
    for size in sizes:
        images[size], made[size] = make_images(args.build, work, size, args.reuse_images)
    results = {}
    for size in sizes:
        for layout, twin in (("mkntfs", "windows"), ("windows", "mkntfs")):
            results[(size, layout)] = bench_image(tools, images[size][layout], images[size][twin],
                                                  runs, cold_runs, cold)
    fls = bench_fls({size: images[size]["mkntfs"] for size in sizes}, args.fls_limit)

    cores = os.cpu_count()
    print(f"\nTorvellin scale bench, {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, "
          f"{cores} cores, decode threads {min(cores, 4)} (default), medians of {runs} warm "
          f"rounds in turn after a warm-up and of {cold_runs} cold runs"
          + ("" if cold else " (page cache could not be dropped: no cold figures)"))
    for size in sizes:
        if made[size] is not None:
            print(f"images of {size} made in {made[size]:.1f} s")
    print()
    head = ("Records", "Layout", "list warm", "floor warm", "x floor", "list 1 thread",
            "list cold", "floor cold", "x floor", "ntfsundelete -s", "fls -rdp",
            "peak RSS", "peak RSS 1 thread", "found: rows / ntfsundelete / fls / manifest")
    rows = []
    for (size, layout), r in results.items():
        f = fls.get(size) if layout == "mkntfs" else None
        fls_text = ("over the limit" if fls.get(size) is None else ms(f[0])) if layout == "mkntfs" \
            else "(mkntfs twin)"
        rows.append((
            f"{r['records']:,}", layout, ms(r["scan"]), ms(r["floor"]),
            f"{r['scan'] / r['floor']:.2f} x", ms(r["scan1"]),
            ms(r["scan_cold"]) if cold else "-", ms(r["floor_cold"]) if cold else "-",
            f"{r['scan_cold'] / r['floor_cold']:.2f} x" if cold else "-",
            ms(r["undelete"]) + (" (twin)" if r["undelete_twin"] else ""), fls_text,
            f"{r['peak_scan_kib'] / 1024:.1f} MiB", f"{r['peak_scan1_kib'] / 1024:.1f} MiB",
            f"{r['rows']} / {r['undelete_found']} / "
            f"{(fls[size][1] if fls.get(size) else '-') if layout == 'mkntfs' else '-'} / "
            f"{r['manifest']}"))
    widths = [max(len(str(x[i])) for x in rows + [head]) for i in range(len(head))]
    line = lambda x: "| " + " | ".join(str(c).ljust(w) for c, w in zip(x, widths)) + " |"
    print(line(head))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for x in rows:
        print(line(x))
    print()
    print("Growth per record (list warm, default threads; peak RSS):")
    for layout in ("mkntfs", "windows"):
        per = [(size, results[(size, layout)]) for size in sizes]
        text = ", ".join(f"{size}: {r['scan'] / r['records'] * 1e6:.3f} us and "
                         f"{r['peak_scan_kib'] * 1024 / r['records']:.0f} B"
                         for size, r in per)
        print(f"  {layout}: {text}")
    print("Growth from one size to the next (what each further record costs):")
    for layout in ("mkntfs", "windows"):
        steps = []
        for small, large in zip(sizes, sizes[1:]):
            a, b = results[(small, layout)], results[(large, layout)]
            records = b["records"] - a["records"]
            steps.append(f"{small} to {large}: {(b['scan'] - a['scan']) / records * 1e6:.3f} us "
                         f"and {(b['peak_scan_kib'] - a['peak_scan_kib']) * 1024 / records:.0f} B")
        print(f"  {layout}: " + ", ".join(steps))
    bad = [k for k, r in results.items() if r["rows"] != r["manifest"]]
    if bad:
        raise BenchError(f"rows differ from the manifest on {bad}")


if __name__ == "__main__":
    try:
        main()
    except (BenchError, subprocess.CalledProcessError) as error:
        print(f"scale bench failed: {error}", file=sys.stderr)
        sys.exit(1)
