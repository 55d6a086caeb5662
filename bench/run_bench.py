#!/usr/bin/env python3
"""Runs the scan, copy and analysis benchmarks and prints one table.

Every figure is the median of several runs on a warm page cache, and each is
set against the bare reads of the same bytes measured in the same run (the
limit), and against The Sleuth Kit and ntfsundelete on the same image.
Called by scripts/bench (full size) and scripts/bench-smoke (small images):
the smoke size checks that every step still works and judges no figure.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

FULL = dict(volume_mib=4096, files=150000, directories=15000, delete_every=2,
            big_mib=1024, fragment_runs=50, fragment_run_kib=2048, runs=5)
SMOKE = dict(volume_mib=256, files=2000, directories=20, delete_every=5,
             big_mib=16, fragment_runs=50, fragment_run_kib=64, runs=1)

BIG_FILE = "bench-contiguous.bin"
MANY_RUNS_FILE = "bench-many-runs.bin"
FRAGMENTED_FILE = "bench-fragmented.bin"
MIB = 1 << 20


class BenchError(Exception):
    pass


@dataclass
class Run:
    wall: float          # seconds, the whole process
    stderr: str
    values: dict = field(default_factory=dict)  # its "key=value" lines

    @property
    def peak_mib(self):
        """Peak resident memory that the bench program reported of itself."""
        return int(self.values["peak_rss_kib"]) / 1024

    @property
    def seconds(self):
        """The process's own measurement when it reports one, else its wall time."""
        return float(self.values["seconds"]) if "seconds" in self.values else self.wall


def run_process(argv, stdout_path=None):
    """Runs argv to completion and returns its wall time, peak memory and values."""
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdout=out, stderr=subprocess.PIPE)
        stderr = process.stderr.read()
        _, status = os.waitpid(process.pid, 0)
        wall = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
    finally:
        if stdout_path:
            out.close()
    text = stderr.decode(errors="replace")
    if process.returncode != 0:
        raise BenchError(f"{' '.join(argv)} exited {process.returncode}:\n{text}")
    values = dict(line.split("=", 1) for line in text.splitlines() if re.match(r"^\w+=", line))
    return Run(wall, text, values)


@dataclass
class Job:
    argv: list
    stdout_path: str = None
    outputs: tuple = ()  # files the job writes besides its standard output

    def remove_outputs(self):
        for path in (self.stdout_path, *self.outputs):
            if path and os.path.exists(path):
                os.unlink(path)


def measure(jobs, runs):
    """Runs every job once per round, a warm-up round and then runs measured
    rounds, so that what else the machine does touches all jobs alike. A
    job's files are removed before and after it runs, so that no run pays for
    truncating the last one's or finds memory crowded by another's copy."""
    results = {name: [] for name in jobs}
    for round_number in range(runs + 1):
        for name, job in jobs.items():
            job.remove_outputs()
            run = run_process(job.argv, job.stdout_path)
            job.remove_outputs()
            if round_number > 0:
                results[name].append(run)
    return results


def median(results, attribute="seconds"):
    return statistics.median(getattr(r, attribute) for r in results)


# ---------------------------------------------------------------- images


def warm(path):
    with open(path, "rb") as image:
        while image.read(16 * MIB):
            pass


def make_images(tools, work, size):
    """The two layouts of one bulk image; kept while their parameters hold."""
    stamp_path = os.path.join(work, "images.json")
    stamp = dict(size, tool_mtime=os.path.getmtime(tools.image_tool))
    stamp.pop("runs")
    images = {layout: os.path.join(work, f"bulk-{layout}.img") for layout in ("mkntfs", "windows")}
    try:
        with open(stamp_path) as f:
            if json.load(f) == stamp and all(os.path.exists(p) for p in images.values()):
                return images
    except (OSError, ValueError):
        pass
    start = time.perf_counter()
    subprocess.run([tools.image_tool, images["mkntfs"], images["windows"], str(size["volume_mib"]),
                    str(size["files"]), str(size["directories"]), str(size["delete_every"]),
                    str(size["big_mib"]), str(size["fragment_runs"]),
                    str(size["fragment_run_kib"])],
                   check=True)
    print(f"made the images in {time.perf_counter() - start:.1f} s", file=sys.stderr)
    with open(stamp_path, "w") as f:
        json.dump(stamp, f)
    return images


def manifest_deleted_records(image):
    with open(os.path.splitext(image)[0] + ".json") as f:
        manifest = json.load(f)
    return {e["record"] for e in manifest["files"]
            if e["deleted"] and not e["directory"] and not e.get("record_reused")}


# ---------------------------------------------------------------- peers


def fls_deleted_records(listing):
    """Deleted regular files that fls found by their names in the directories."""
    records = set()
    for line in listing.splitlines():
        m = re.match(r"^[r-]/r \* (\d+)(?:-\d+-\d+)?:\t(.*)$", line)
        if m and not m.group(2).startswith("$OrphanFiles"):
            records.add(int(m.group(1)))
    return records


def ntfsundelete_deleted_records(listing):
    """Deleted files with a name that ntfsundelete found."""
    records = set()
    for line in listing.splitlines():
        m = re.match(r"^(\d+)\s+F\S*\s+\d+%.*\s(\S+)$", line)
        if m and m.group(2) != "<none>":
            records.add(int(m.group(1)))
    return records


def read_lines(path):
    with open(path, errors="replace") as f:
        return f.read()


# ---------------------------------------------------------------- callgrind


def callgrind_instructions(tools, image, work):
    """Instructions executed inside ScanVolume, and the blocks it met."""
    out_file = os.path.join(work, "callgrind.out")
    run = run_process(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}",
                       "--toggle-collect=ScanVolume*", tools.bench, "scan", image, "/dev/null"])
    totals = None
    with open(out_file) as f:
        for line in f:
            if line.startswith(("totals:", "summary:")):
                totals = int(line.split()[1])
    os.unlink(out_file)
    if totals is None:
        raise BenchError("callgrind wrote no totals")
    return totals, int(run.values["blocks_seen"])


# ---------------------------------------------------------------- the bench


@dataclass
class Tools:
    bench: str
    image_tool: str
    cli: str


class Table:
    def __init__(self, judge):
        self.rows = []
        self.judge = judge  # the small images of the smoke run judge no target

    def add(self, what, seconds, limit=None, target=None, met=None, note=""):
        ratio = f"{seconds / limit:.2f} x" if limit else ""
        verdict = "" if met is None or not self.judge else ("met" if met else "NOT met")
        self.rows.append((what, f"{seconds * 1000:.1f} ms", ratio, target or "", verdict, note))

    def text(self):
        head = ("Measurement", "Median", "x limit", "Target", "", "Notes")
        widths = [max(len(str(r[i])) for r in self.rows + [head]) for i in range(len(head))]
        line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
        rule = "|" + "|".join("-" * (w + 2) for w in widths) + "|"
        return "\n".join([line(head), rule] + [line(r) for r in self.rows])


def bench_scan(tools, table, layout, image, twin, work, runs, found_counts, with_fls=True):
    our_output = os.path.join(work, "scan-output.txt")
    found_path = os.path.join(work, f"found-{layout}.txt")
    rescan_output = os.path.join(work, "rescan-output.txt")
    fls_out = os.path.join(work, "fls.txt")
    undelete_out = os.path.join(work, "ntfsundelete.txt")
    listing = os.path.join(work, "cli-list.txt")
    undelete_image, undelete_note = image, ""
    try:
        run_process(["ntfsundelete", "-s", image])
    except BenchError:
        # libntfs-3g refuses a boot sector whose mirror field disagrees with
        # $MFTMirr's own run list. It reads only the MFT either way, and the
        # MFT is the same in the other layout's image.
        undelete_image, undelete_note = twin, ", on the mkntfs-layout twin"
    jobs = {
        "scan": Job([tools.bench, "scan", image, our_output, found_path], outputs=(our_output,)),
        "rescan": Job([tools.bench, "rescan", image, rescan_output], outputs=(rescan_output,)),
        "rescan_quiet": Job([tools.bench, "rescan", image, "/dev/null"]),
        "limit": Job([tools.bench, "read-range", image, str(MIB)]),
        "small_reads": Job([tools.bench, "read-range", image, "1024"]),
        "fls": Job(["fls", "-rd", image], fls_out),
        "undelete": Job(["ntfsundelete", "-s", undelete_image], undelete_out),
        "cli": Job([tools.cli, "list", image], listing),
    }
    if not with_fls:
        del jobs["fls"]
    results = measure(jobs, runs)
    scan, limit, fls = results["scan"], results["limit"], results.get("fls")
    undelete, cli = results["undelete"], results["cli"]

    # The listings compared, from runs of their own after the measured ones.
    if with_fls:
        run_process(["fls", "-rd", image], fls_out)
    run_process(["ntfsundelete", "-s", undelete_image], undelete_out)
    run_process([tools.bench, "scan", image, our_output, found_path])
    output_mib = os.path.getsize(our_output) / MIB
    ours = {int(x) for x in read_lines(found_path).split()}
    by_fls = fls_deleted_records(read_lines(fls_out)) if with_fls else None
    by_undelete = ntfsundelete_deleted_records(read_lines(undelete_out))
    for path in (fls_out, undelete_out, our_output, found_path):
        if os.path.exists(path):
            os.unlink(path)
    expected = manifest_deleted_records(image)
    found_counts[layout] = (len(ours), len(by_fls) if with_fls else "not run", len(by_undelete),
                            len(expected), ours == expected,
                            ours == by_fls if with_fls else "not run")

    limit_s = median(limit)
    blocks = int(limit[0].values["blocks"])
    scan_s = median(scan)
    scan_wall = median(scan, "wall")
    span = f"{blocks} blocks, {int(limit[0].values['bytes']) / MIB:.0f} MiB"
    # Both layouts now read the MFT itself; the Windows layout is the one
    # held to the target, the mkntfs layout's ratio is given.
    if layout == "windows":
        table.add(f"scan, {layout} layout (in process)", scan_s, limit_s, "<= 1.3 x limit",
                  scan_s <= 1.3 * limit_s, span)
    else:
        table.add(f"scan, {layout} layout (in process)", scan_s, limit_s, note=span)
    table.add("  the same, scanned again in the process", median(results["rescan"]), limit_s,
              note="catalogue memory already mapped")
    table.add("  the same, standard output to /dev/null", median(results["rescan_quiet"]), limit_s,
              note=f"without the {output_mib:.1f} MiB of progress lines")
    table.add(f"  limit: 1 MiB reads of the MFT's extents", limit_s, limit_s)
    table.add(f"  1 KiB reads of the MFT's extents", median(results["small_reads"]), limit_s)
    peak = max(r.peak_mib for r in scan)
    table.add(f"  scan process (wall)", scan_wall, limit_s, "peak RSS < 128 MiB", peak < 128,
              note=f"peak RSS {peak:.1f} MiB")
    if with_fls:
        fls_s = median(fls, "wall")
        table.add("  fls -rd (wall)", fls_s, limit_s, note=f"{fls_s / scan_wall:.1f} x the scan")
    cli_s = median(cli, "wall")
    und_s = median(undelete, "wall")
    cli_note = f"scan and listing; {len(cli[0].stderr)} bytes of progress and summary"
    if layout == "windows":
        table.add("  torvellin-cli list (wall)", cli_s, limit_s, "<= ntfsundelete -s",
                  cli_s <= und_s, cli_note)
    else:
        table.add("  torvellin-cli list (wall)", cli_s, limit_s, note=cli_note)
    table.add("  ntfsundelete -s (wall)", und_s, limit_s,
              note=f"{und_s / cli_s:.2f} x torvellin-cli list{undelete_note}")
    return ours


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(MIB), fb.read(MIB)
            if x != y:
                return False
            if not x:
                return True


def bench_recover(tools, table, image, name, label, work, runs):
    ours_out = os.path.join(work, "recovered-ours.bin")
    limit_out = os.path.join(work, "recovered-limit.bin")
    icat_out = os.path.join(work, "recovered-icat.bin")
    copy = [tools.bench, "copy-runs", image, name, limit_out, str(MIB)]
    record = run_process(copy).values["record"]
    os.unlink(limit_out)
    results = measure({
        "ours": Job([tools.bench, "recover", image, name, ours_out], outputs=(ours_out,)),
        "limit": Job(copy, outputs=(limit_out,)),
        "icat": Job(["icat", image, record], icat_out),
    }, runs)
    ours, limit, icat = results["ours"], results["limit"], results["icat"]
    # The copies compared, from runs of their own after the measured ones.
    run_process([tools.bench, "recover", image, name, ours_out])
    run_process(copy)
    if not same_bytes(ours_out, limit_out):
        raise BenchError(f"RecoverFile and the bare copy of {name} differ")
    os.unlink(limit_out)
    run_process(["icat", image, record], icat_out)
    icat_same = same_bytes(ours_out, icat_out)
    limit_s, ours_s, icat_s = median(limit), median(ours), median(icat, "wall")
    size = int(ours[0].values["data_size"]) / MIB
    table.add(f"RecoverFile, {label}", ours_s, limit_s, "<= 1.3 x limit, < icat",
              ours_s <= 1.3 * limit_s and ours_s < icat_s,
              f"{size:.0f} MiB, {ours[0].values['runs']} runs, "
              f"peak RSS {max(r.peak_mib for r in ours):.1f} MiB")
    table.add("  limit: copy of its clusters, 1 MiB reads", limit_s, limit_s)
    table.add("  icat (wall)", icat_s, limit_s,
              note="same bytes" if icat_same else "icat's output differs")
    for path in (ours_out, icat_out):
        os.unlink(path)


# ---- RecoverFile on a file whose runs continue in extension records ----
def bench_recover_many_runs(tools, table, image, work, runs):
    """RecoverFile, which reads the file's runs again from the MFT, against
    the bare copy of the clusters of those complete runs."""
    ours_out = os.path.join(work, "recovered-ours.bin")
    limit_out = os.path.join(work, "recovered-limit.bin")
    copy = [tools.bench, "copy-layout", image, MANY_RUNS_FILE, limit_out, str(MIB)]
    results = measure({
        "ours": Job([tools.bench, "recover", image, MANY_RUNS_FILE, ours_out],
                    outputs=(ours_out,)),
        "limit": Job(copy, outputs=(limit_out,)),
    }, runs)
    ours, limit = results["ours"], results["limit"]
    run_process([tools.bench, "recover", image, MANY_RUNS_FILE, ours_out])
    run_process(copy)
    if not same_bytes(ours_out, limit_out):
        raise BenchError(f"RecoverFile and the bare copy of {MANY_RUNS_FILE} differ")
    limit_s, ours_s = median(limit), median(ours)
    size = int(limit[0].values["data_size"]) / MIB
    table.add("RecoverFile, runs in extension records", ours_s, limit_s, "<= 1.3 x limit",
              ours_s <= 1.3 * limit_s,
              f"{size:.0f} MiB, {limit[0].values['runs']} runs, "
              f"peak RSS {max(r.peak_mib for r in ours):.1f} MiB")
    table.add("  limit: copy of its clusters, 1 MiB reads", limit_s, limit_s)
    for path in (ours_out, limit_out):
        os.unlink(path)
# ---- end of the file with extension records ----


def bench_analysis(tools, table, image, runs):
    results = measure({"ours": Job([tools.bench, "analyse", image]),
                       "limit": Job([tools.bench, "analyse-reads", image])}, runs)
    ours, limit = results["ours"], results["limit"]
    v = ours[0].values
    table.add("analysis of all deleted files", median(ours), median(limit),
              note=f"{v['analysed']} analysed: {v['intact']} intact, {v['destroyed']} destroyed")
    table.add("  limit: the same 1 KiB reads on one handle", median(limit), median(limit),
              note=f"{limit[0].values['reads']} reads")


def bench_instructions(tools, table_lines, images, work):
    for layout in ("mkntfs", "windows"):
        instructions, records = callgrind_instructions(tools, images[layout], work)
        blocks = int(run_process([tools.bench, "read-range", images[layout], str(MIB)])
                     .values["blocks"])
        table_lines.append(f"callgrind, {layout} layout: {instructions} instructions in ScanVolume "
                           f"for {blocks} KiB of MFT ({records} FILE records): "
                           f"{instructions / max(records, 1):.0f} per record")


def source_state():
    """The commit measured, and whether the engine's sources differ from it."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        commit = subprocess.run(["git", "-C", root, "rev-parse", "--short", "HEAD"],
                                capture_output=True, text=True, check=True).stdout.strip()
        changed = subprocess.run(["git", "-C", root, "status", "--short", "engine", "recovery"],
                                 capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "source state unknown"
    return f"commit {commit}" + (", engine/ or recovery/ with changes not yet committed"
                                 if changed else "")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="build directory with the bench programs")
    parser.add_argument("--work", help="directory for the images, kept between runs")
    parser.add_argument("--smoke", action="store_true", help="small images, one run each")
    parser.add_argument("--runs", type=int, help="measured runs per figure")
    parser.add_argument("--no-fls", action="store_true",
                        help="leave fls -rd out (minutes per run on the full image)")
    parser.add_argument("--out", help="directory for the outputs of the runs (default: a "
                        "directory in /dev/shm, so that disk writeback does not blur them)")
    args = parser.parse_args()
    size = dict(SMOKE if args.smoke else FULL)
    runs = args.runs or size["runs"]
    work = args.work or os.path.join(args.build, "bench-work")
    os.makedirs(work, exist_ok=True)
    out = args.out or (tempfile.mkdtemp(prefix="torvellin-bench-", dir="/dev/shm")
                       if os.access("/dev/shm", os.W_OK) else work)
    os.makedirs(out, exist_ok=True)
    tools = Tools(os.path.join(args.build, "bench", "torvellin-bench"),
                  os.path.join(args.build, "bench", "bench-image"),
                  os.path.join(args.build, "cli", "torvellin-cli"))

    images = make_images(tools, work, size)
    for path in images.values():
        warm(path)

    table = Table(judge=not args.smoke)
    found = {}
    try:
        for layout, twin in (("mkntfs", "windows"), ("windows", "mkntfs")):
            bench_scan(tools, table, layout, images[layout], images[twin], out, runs, found,
                       with_fls=not args.no_fls)
        bench_recover(tools, table, images["mkntfs"], BIG_FILE, "contiguous file", out, runs)
        bench_recover(tools, table, images["mkntfs"], FRAGMENTED_FILE, "fragmented file", out,
                      runs)
        bench_recover_many_runs(tools, table, images["mkntfs"], out, runs)
    finally:
        if out != work and not args.out:
            shutil.rmtree(out, ignore_errors=True)
    bench_analysis(tools, table, images["mkntfs"], runs)
    lines = []
    bench_instructions(tools, lines, images, work)

    nproc = os.cpu_count()
    print(f"\nTorvellin bench, {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, "
          f"{nproc} cores, medians of {runs} runs after one warm-up, warm page cache, "
          f"{source_state()}")
    print(f"image: {size['volume_mib']} MiB, {size['files']} files in {size['directories']} "
          f"directories, every {size['delete_every']}th deleted, 4 KiB clusters\n")
    print(table.text())
    print()
    for line in lines:
        print(line)
    for layout, (ours, fls, und, expected, match_manifest, match_fls) in found.items():
        print(f"deleted files found, {layout} layout: scan {ours}, fls -rd {fls}, "
              f"ntfsundelete -s {und}, manifest {expected}; scan = manifest: {match_manifest}, "
              f"scan = fls: {match_fls}")


if __name__ == "__main__":
    try:
        main()
    except (BenchError, subprocess.CalledProcessError) as error:
        print(f"bench failed: {error}", file=sys.stderr)
        sys.exit(1)
