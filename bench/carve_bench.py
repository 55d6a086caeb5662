#!/usr/bin/env python3
"""The free-space search against PhotoRec, and against plain reads.

usage: carve_bench.py --build DIR --fixture-tool NTFS_FIXTURE [--out DIR] [--smoke] [--runs N]

On the carving images (three cluster sizes, two layouts) both tools search
and their finds are graded against the manifests (tests/fixtures/
carve_grading.py): exact, partial, wrong; with their times and the bytes
they read. On a larger volume whose free clusters hold junk, carve-bench
times the search against a plain pass of 1 MiB reads over the same free
clusters. --smoke: one small image of each kind, one run, PhotoRec on one.
Prints markdown tables; judges nothing.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")
sys.path.insert(0, FIXTURES)
import carve_grading  # noqa: E402
from make_carve_images import image_names  # noqa: E402


def timed(command, cwd=None):
    start = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, capture_output=True)
    return time.perf_counter() - start, done


def bytes_read_of(command, image, cwd=None):
    """The bytes a command reads from image, counted from its read calls
    under strace (a run of its own, not the timed one)."""
    trace = os.path.join(cwd or os.path.dirname(image), "reads.trace")
    subprocess.run(["strace", "-f", "-qq", "-y", "-e", "trace=read,pread64,readv,preadv",
                    "-o", trace] + command, cwd=cwd, capture_output=True)
    path = "<" + os.path.realpath(image) + ">"
    total = 0
    with open(trace, errors="replace") as f:
        for line in f:
            if path in line and "= " in line:
                result = line.rsplit("= ", 1)[1].split()[0]
                if result.isdigit():
                    total += int(result)
    os.remove(trace)
    return total


def torvellin(cli, image, work):
    seconds, done = timed([cli, "carve", image])
    target = os.path.join(work, "torvellin")
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target)
    subprocess.run([cli, "recover-all", image, target, "--carved"], capture_output=True)
    finds = []
    for line in done.stdout.decode("utf-8", "replace").splitlines()[1:]:
        cells = line.split("\t")
        if len(cells) == 8 and cells[1] == "-1":
            with open(os.path.join(target, cells[2]), "rb") as f:
                finds.append((int(cells[5]), f.read(), cells[3] == "Carved"))
    return seconds, finds, bytes_read_of([cli, "carve", image], image, work)


def photorec(image, cluster_size, work, space="wholespace"):
    out = os.path.join(work, "photorec")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    options = "partition_none,fileopt,everything,enable,%s,search" % space
    command = ["photorec", "/log", "/d", os.path.join(out, "rec"), "/cmd", image, options]
    seconds, _ = timed(command, cwd=out)
    finds = []
    for folder in sorted(os.listdir(out)):
        path = os.path.join(out, folder)
        if not folder.startswith("rec") or not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            # "t": a thumbnail it took out of a picture, no file of the volume.
            if name.startswith("t"):
                continue
            digits = name[1:].split(".")[0].split("_")[0]
            if not digits.isdigit():
                continue
            offset = int(digits) * 512
            with open(os.path.join(path, name), "rb") as f:
                data = f.read()
            # PhotoRec names the files it could not check whole with a "b".
            cluster = offset // cluster_size if offset % cluster_size == 0 else -1
            finds.append((cluster, data, not name.startswith("b")))
    read_out = os.path.join(work, "photorec-reads")
    os.makedirs(read_out, exist_ok=True)
    read = bytes_read_of(["photorec", "/log", "/d", os.path.join(read_out, "rec"), "/cmd", image,
                          options], image, read_out)
    shutil.rmtree(read_out, ignore_errors=True)
    return seconds, finds, read


def grade_counts(image, manifest, finds):
    grades = carve_grading.grade(image, manifest, finds)
    contiguous = {f["name"] for f in carve_grading.carved_files(manifest)
                  if f["kind"] == "carve-contiguous"}
    exact_contiguous = len({name for _, name in grades["exact"]} & contiguous)
    return grades, exact_contiguous, len(contiguous)


def fill_free_with_junk(image, manifest):
    """Writes pseudo-random junk into every free cluster that no manifest
    file uses, as old data fills a used disk's free space."""
    cluster = manifest["cluster_size"]
    bitmap = subprocess.run(["icat", image, "6"], capture_output=True, check=True).stdout
    keep = set()
    for f in manifest["files"]:
        if f["runs"]:
            keep |= carve_grading.clusters_of(f["runs"])
    generator = random.Random(20)
    junk = bytes(generator.getrandbits(8) for _ in range(1 << 16))
    count = os.path.getsize(image) // cluster
    with open(image, "r+b") as f:
        c = 1
        while c < count:
            if bitmap[c // 8] >> (c % 8) & 1 or c in keep:
                c += 1
                continue
            end = c
            while end < count and not (bitmap[end // 8] >> (end % 8) & 1) and end not in keep:
                end += 1
            f.seek(c * cluster)
            left = (end - c) * cluster
            while left > 0:
                piece = junk[: min(left, len(junk))]
                f.write(piece)
                left -= len(piece)
            c = end


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--fixture-tool", required=True)
    parser.add_argument("--out", default=None)
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    out = os.path.abspath(args.out or os.path.join(args.build, "carve-bench"))
    args.build = os.path.abspath(args.build)
    args.fixture_tool = os.path.abspath(args.fixture_tool)
    os.makedirs(out, exist_ok=True)
    cli = os.path.join(args.build, "cli", "torvellin-cli")
    bench = os.path.join(args.build, "bench", "carve-bench")
    subprocess.run([sys.executable, os.path.join(FIXTURES, "make_carve_images.py"),
                    args.fixture_tool, out], check=True, stdout=subprocess.DEVNULL)
    stems = [name for name, _, _, _ in image_names()]
    if args.smoke:
        stems = ["carve-4k"]
    print("| Image | Tool | Exact | Partial | Wrong | On listed files | Contiguous found exact | Time |"
          " Bytes read of the image |")
    print("|---|---|---|---|---|---|---|---|---|")
    for stem in stems:
        image = os.path.join(out, stem + ".img")
        with open(os.path.join(out, stem + ".json"), encoding="utf-8") as f:
            manifest = json.load(f)
        work = os.path.join(out, "work-" + stem)
        os.makedirs(work, exist_ok=True)
        for tool in ("Torvellin", "PhotoRec wholespace", "PhotoRec freespace"):
            if tool == "Torvellin":
                seconds, finds, read = torvellin(cli, image, work)
            else:
                seconds, finds, read = photorec(image, manifest["cluster_size"], work,
                                                tool.split()[1])
            grades, exact, contiguous = grade_counts(image, manifest, finds)
            print("| %s | %s | %d | %d | %d | %d | %d of %d | %.3f s | %.1f MiB |" % (
                stem, tool, len(grades["exact"]), len(grades["partial"]), len(grades["wrong"]),
                len(grades["listed"]), exact, contiguous, seconds, read / 1048576.0))
            for cluster, reason in grades["wrong"]:
                print("|  | %s wrong | cluster %d: %s | | | | | | |" % (tool, cluster, reason))
        shutil.rmtree(work, ignore_errors=True)

    # The search's cost per free GiB against a plain pass over the same clusters.
    size = "128M" if args.smoke else "2G"
    large = os.path.join(out, "carve-junk-4k.img")
    subprocess.run([args.fixture_tool, "make", large, "--set", "carve", "--samples",
                    os.path.join(out, "carve-samples"), "--cluster", "4096", "--size", size],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.splitext(large)[0] + ".json", encoding="utf-8") as f:
        manifest = json.load(f)
    fill_free_with_junk(large, manifest)
    done = subprocess.run([bench, large, str(1 if args.smoke else args.runs)],
                          capture_output=True, text=True, check=True)
    figures = json.loads(done.stdout)
    gib = figures["free_bytes"] / float(1 << 30)
    print()
    print("| Volume | Free | Search | Plain 1 MiB reads | Search per free GiB | Plain per free GiB | "
          "x plain | Goal | | Bytes read by the search |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    ratio = figures["search_s"] / figures["plain_s"] if figures["plain_s"] > 0 else 0
    print("| %s, 4 KiB clusters, free clusters hold junk | %.2f GiB | %.3f s | %.3f s | %.3f s |"
          " %.3f s | %.2f x | <= 1.5 x | %s | %.1f MiB in %d reads |" % (
              size, gib, figures["search_s"], figures["plain_s"], figures["search_s"] / gib,
              figures["plain_s"] / gib, ratio, "met" if ratio <= 1.5 else "NOT met",
              figures["search_bytes_read"] / 1048576.0, figures["search_reads"]))
    if not args.smoke:
        work = os.path.join(out, "work-junk")
        os.makedirs(work, exist_ok=True)
        t_seconds, t_finds, t_read = torvellin(cli, large, work)
        runs = [("Torvellin", t_seconds, t_finds, t_read)]
        for space in ("wholespace", "freespace"):
            p_seconds, p_finds, p_read = photorec(large, 4096, work, space)
            runs.append(("PhotoRec " + space, p_seconds, p_finds, p_read))
        print()
        print("| Volume | Tool | Exact | Partial | Wrong | On listed files | Time | Bytes read |")
        print("|---|---|---|---|---|---|---|---|")
        for tool, seconds, finds, read in runs:
            grades, _, _ = grade_counts(large, manifest, finds)
            print("| %s junk | %s | %d | %d | %d | %d | %.2f s | %.1f MiB |" % (
                size, tool, len(grades["exact"]), len(grades["partial"]), len(grades["wrong"]),
                len(grades["listed"]), seconds, read / 1048576.0))
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
