#!/usr/bin/env python3
"""Recover All of every deleted file of a bench volume, against icat and ntfsundelete.

usage: recover_all_bench.py --cli TORVELLIN_CLI --image IMAGE --work DIR [--sample N]
                            [--undelete-limit SECONDS]

IMAGE is a volume made by bench-image, its manifest (IMAGE with .json) beside it.
Measures, one after the other on the same warm image:
- `torvellin-cli recover-all IMAGE DIR`: time and peak memory (/usr/bin/time), and, in a
  run of its own under strace, how often the image is opened;
- `icat` of an evenly spread sample of the deleted files, one process per file: the time
  per file, and that time times the deleted files;
- `ntfsundelete -u -m '*' -T` (every deleted file, each cut to its size) into a directory;
then holds the sample's files from Recover All against icat's, byte for byte, and against
the manifest's hashes. Prints a table. The output directories are removed at the end.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import time


def timed(argv, cwd=None, limit=None):
    """Runs argv with its output dropped: (seconds, peak KiB, exit code)."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        try:
            done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv,
                                  cwd=cwd, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=limit)
            code = done.returncode
        except subprocess.TimeoutExpired:
            code = None
        seconds = time.perf_counter() - start
        text = peak.read().strip().splitlines()
    kib = int(text[-1]) if text and text[-1].isdigit() else 0
    return seconds, kib, code


def image_opens(argv, image):
    """How often the process tree of argv opens image (strace, openat and open)."""
    with tempfile.NamedTemporaryFile("r") as trace:
        subprocess.run(["strace", "-f", "--seccomp-bpf", "-e", "trace=openat,open", "-o",
                        trace.name] + argv, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        name = re.escape(os.path.basename(image))
        return sum(1 for line in trace if re.search(r'open(at)?\(.*' + name + r'"', line))


def deleted_files(image):
    with open(os.path.splitext(image)[0] + ".json") as f:
        manifest = json.load(f)
    return [e for e in manifest["files"] if e["deleted"] and not e["directory"]]


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--image", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--sample", type=int, default=1000)
    parser.add_argument("--undelete-limit", type=int, default=1800)
    args = parser.parse_args()
    image = os.path.abspath(args.image)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    files = deleted_files(image)
    step = max(1, len(files) // args.sample)
    sample = files[::step][:args.sample]

    # A first read of the whole image, so that every tool meets it warm.
    subprocess.run(["cat", image], stdout=subprocess.DEVNULL)

    ours = os.path.join(work, "recover-all")
    rows = []
    for label in ("recover-all", "recover-all again"):
        shutil.rmtree(ours, ignore_errors=True)
        os.makedirs(ours)
        seconds, kib, code = timed([args.cli, "recover-all", image, ours])
        copied = sum(len(names) for _, _, names in os.walk(ours))
        rows.append((f"torvellin-cli {label}", seconds, kib, copied, code))
    traced = os.path.join(work, "traced")
    shutil.rmtree(traced, ignore_errors=True)
    os.makedirs(traced)
    opens = image_opens([args.cli, "recover-all", image, traced], image)
    shutil.rmtree(traced, ignore_errors=True)

    icat_dir = os.path.join(work, "icat")
    shutil.rmtree(icat_dir, ignore_errors=True)
    os.makedirs(icat_dir)
    start = time.perf_counter()
    for entry in sample:
        with open(os.path.join(icat_dir, str(entry["record"])), "wb") as out:
            subprocess.run(["icat", image, str(entry["record"])], stdout=out, check=True)
    icat_seconds = time.perf_counter() - start
    per_file = icat_seconds / len(sample)

    undelete = os.path.join(work, "ntfsundelete")
    shutil.rmtree(undelete, ignore_errors=True)
    os.makedirs(undelete)
    nu_seconds, nu_kib, nu_code = timed(
        ["ntfsundelete", "-u", "-m", "*", "-T", "-f", "-q", "-d", undelete, image],
        limit=args.undelete_limit)
    nu_files = sum(len(names) for _, _, names in os.walk(undelete))

    same_as_icat = same_as_manifest = 0
    differing = []
    for entry in sample:
        mine = os.path.join(ours, entry["name"])
        theirs = os.path.join(icat_dir, str(entry["record"]))
        if not os.path.exists(mine):
            differing.append(entry["name"] + " (not recovered)")
            continue
        digest = sha256_of(mine)
        if digest == sha256_of(theirs):
            same_as_icat += 1
        else:
            differing.append(entry["name"])
        if digest == entry["sha256"]:
            same_as_manifest += 1

    print(f"Image: {image}, {len(files)} deleted files in the manifest")
    print("| Tool | time | peak memory | files written | exit |")
    print("|---|---|---|---|---|")
    for label, seconds, kib, copied, code in rows:
        print(f"| {label} | {seconds:.2f} s | {kib / 1024:.1f} MiB | {copied} | {code} |")
    print(f"| icat, {len(sample)} files one process each | {icat_seconds:.2f} s "
          f"({per_file * 1000:.2f} ms per file; {per_file * len(files):.0f} s for all "
          f"{len(files)}) | | {len(sample)} | |")
    nu_time = f"{nu_seconds:.2f} s" if nu_code is not None else f"over {args.undelete_limit} s"
    print(f"| ntfsundelete -u -m '*' -T | {nu_time} | {nu_kib / 1024:.1f} MiB | {nu_files} | "
          f"{nu_code} |")
    print(f"Opens of the image by one recover-all (strace): {opens}")
    print(f"Sample byte for byte: {same_as_icat} of {len(sample)} equal to icat's, "
          f"{same_as_manifest} equal to the manifest's hash")
    for name in differing[:20]:
        print(f"  differs: {name}")
    for directory in (ours, icat_dir, undelete):
        shutil.rmtree(directory, ignore_errors=True)
    return 0 if not differing else 1


if __name__ == "__main__":
    raise SystemExit(main())
