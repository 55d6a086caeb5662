#!/usr/bin/env python3
"""The verdicts images through torvellin-cli, held against The Sleuth Kit:

- every deleted file is recovered byte for byte as icat reads it (zeros past
  the initialized size, the sparse runs of the 1 GiB virtual disk), except
  the file compressed by Windows (WOF), which is refused with its reason and
  leaves nothing;
- the analysis: the never-written download is no intact picture, the files
  whose header was written are, every sample of every format is "File ok";
- the sparse file leaves holes on a small tmpfs and a small loop-mounted
  ext4, neither of which could hold it as zeros (in a mount namespace of
  their own, as root);
- istat sees other times in $STANDARD_INFORMATION than in $FILE_NAME for
  edited.txt (the details pane's are checked in verdict_fixture_test).

usage: verdict_acceptance.py [--runner wine] CLI VERDICTS_DIR WORKDIR
(exit 77 when the images are missing). With a runner, CLI is the Windows
program (the mount cases are left out).
"""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys

RUNNER = []
failures = []
WOF_REASON = "the file is compressed by Windows (WOF) and cannot be decompressed"
SPARSE_SIZE = (1 << 30) + 8192


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, **kw)


def file_sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def icat_sha256(image, record):
    digest = hashlib.sha256()
    with subprocess.Popen(["icat", image, str(record)], stdout=subprocess.PIPE) as icat:
        for block in iter(lambda: icat.stdout.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def rows_of(output):
    lines = output.decode("utf-8", "replace").split("\n")
    header = lines[0].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in lines[1:] if line]


def allocated(path):
    info = os.stat(path)
    return info.st_blocks * 512, info.st_size


def check_image(cli, image, work, sample_names):
    with open(os.path.splitext(image)[0] + ".json", encoding="utf-8") as f:
        manifest = json.load(f)
    label = os.path.basename(image)
    listing = run(RUNNER + [cli, "analyse", image])
    if listing.returncode != 0:
        fail("%s: analyse exit %d" % (label, listing.returncode))
        return
    rows = {r["Filename"]: r for r in rows_of(listing.stdout)}
    by_kind = {}
    for entry in manifest["files"]:
        if entry["deleted"] and not entry["directory"]:
            by_kind.setdefault(entry["kind"], []).append(entry)

    verdicts = {"download.jpg": "File - Destroyed", "report.pdf": "File ok",
                "database.db": "File ok", "setup.exe": "GOOD"}
    for name in sample_names:
        verdicts[name] = "File ok"
    for name, expected in sorted(verdicts.items()):
        got = rows.get(name, {}).get("Recovery-Status")
        if got != expected:
            fail("%s: %s analysed as %r, not %r" % (label, name, got, expected))
    print("%s: %d verdicts as expected (%d samples File ok)" % (
        label, len(verdicts), len(sample_names)))

    for kind, entries in sorted(by_kind.items()):
        for entry in entries:
            row = rows.get(entry["name"])
            if row is None:
                fail("%s: no row for %s" % (label, entry["name"]))
                continue
            output = os.path.join(work, "%s-%s" % (label, entry["name"]))
            result = run(RUNNER + [cli, "recover", image, row["TableID"], row["SubID"], output])
            stderr = result.stderr.decode("utf-8", "replace")
            if kind == "wof-compressed":
                if result.returncode != 1 or os.path.exists(output) or WOF_REASON not in stderr:
                    fail("%s: WOF file: exit %d, output %s, %s" % (
                        label, result.returncode, os.path.exists(output), stderr[-200:]))
                else:
                    print("%s: %s refused: %s" % (label, entry["name"], WOF_REASON))
                continue
            if result.returncode != 0:
                fail("%s: %s: exit %d: %s" % (label, entry["name"], result.returncode,
                                              stderr[-200:]))
                continue
            expected = icat_sha256(image, entry["record"])
            if entry["sha256"] and entry["sha256"] != expected:
                fail("%s: %s: the manifest and icat disagree" % (label, entry["name"]))
            if file_sha256(output) != expected:
                fail("%s: %s differs from icat" % (label, entry["name"]))
            else:
                used, size = allocated(output)
                print("%s: %s (%s) as icat reads it: %d bytes, %d allocated" % (
                    label, entry["name"], kind, size, used))
            # Under Wine too: its FSCTL_SET_SPARSE is accepted, and the file
            # system below keeps the holes.
            if kind == "sparse-big":
                used, size = allocated(output)
                if size != SPARSE_SIZE or used > (1 << 20):
                    fail("%s: sparse copy: %d bytes, %d allocated" % (label, size, used))
            os.remove(output)

    edited = [e for e in manifest["files"] if e["name"] == "edited.txt"][0]
    text = run(["istat", image, str(edited["record"])]).stdout.decode()
    standard = re.search(r"\$STANDARD_INFORMATION Attribute Values:.*?File Modified:\s*(\S+ \S+)",
                         text, re.S)
    name = re.search(r"\$FILE_NAME Attribute Values:.*?File Modified:\s*(\S+ \S+)", text, re.S)
    if not standard or not standard.group(1).startswith("2015-06-15 00:00:00") or \
            not name or name.group(1).startswith("2015"):
        fail("%s: istat does not show the two times of edited.txt" % label)


def sparse_into_mounts(cli, image, work):
    """In a mount namespace of its own: recovers the sparse file into a 16 MiB
    tmpfs and a 32 MiB ext4 loop mount; prints one JSON line per mount."""
    rows = {r["Filename"]: r for r in rows_of(run([cli, "list", image]).stdout)}
    row = rows["disk.vhd"]
    reports = []
    ext4 = os.path.join(work, "ext4.img")
    with open(ext4, "wb") as f:
        f.truncate(32 << 20)
    subprocess.check_call(["mkfs.ext4", "-q", "-F", ext4])
    for kind in ("tmpfs", "ext4"):
        target = os.path.join(work, "mnt-" + kind)
        os.makedirs(target, exist_ok=True)
        if kind == "tmpfs":
            subprocess.check_call(["mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", target])
        else:
            subprocess.check_call(["mount", "-o", "loop", ext4, target])
        try:
            output = os.path.join(target, "disk.vhd")
            result = run([cli, "recover", image, row["TableID"], row["SubID"], output])
            report = {"mount": kind, "exit": result.returncode,
                      "stderr": result.stderr.decode("utf-8", "replace")[-300:]}
            if os.path.exists(output):
                report["allocated"], report["size"] = allocated(output)
                report["sha256"] = file_sha256(output)
            reports.append(report)
        finally:
            subprocess.call(["umount", target])
    for report in reports:
        print(json.dumps(report))


def check_sparse_mounts(cli, image, work):
    probe = run(["unshare", "-m", "true"])
    if probe.returncode != 0:
        print("SKIP sparse copies into mounts: no mount namespace here")
        return
    record = [e for e in json.load(open(os.path.splitext(image)[0] + ".json"))["files"]
              if e["name"] == "disk.vhd"][0]["record"]
    expected = icat_sha256(image, record)
    result = run(["unshare", "-m", "--propagation", "private", sys.executable,
                  os.path.abspath(__file__), "--mounts", cli, image, work])
    reports = [json.loads(line) for line in result.stdout.decode().splitlines()
               if line.startswith("{")]
    if len(reports) != 2:
        fail("sparse copies into mounts did not run: %s" % result.stderr.decode()[-300:])
    for report in reports:
        what = "sparse copy into a small %s" % report["mount"]
        if report["exit"] != 0:
            fail("%s: exit %d: %s" % (what, report["exit"], report["stderr"]))
        elif report["size"] != SPARSE_SIZE or report["allocated"] > (1 << 20) or \
                report["sha256"] != expected:
            fail("%s: %r" % (what, report))
        else:
            print("%s: %d bytes long, %d allocated, as icat reads it" % (
                what, report["size"], report["allocated"]))


def main():
    global RUNNER
    args = sys.argv[1:]
    if args and args[0] == "--mounts":
        sparse_into_mounts(*args[1:])
        return 0
    if len(args) == 5 and args[0] == "--runner":
        RUNNER, args = [args[1]], args[2:]
    if len(args) != 3:
        sys.exit(__doc__)
    cli, verdicts, work = args
    if not os.path.exists(os.path.join(verdicts, "samples.json")):
        print("no verdicts images in %s" % verdicts)
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(verdicts, "samples.json")) as f:
        samples = json.load(f)
    for image in ("verdicts-4k.img", "verdicts-512.img"):
        path = os.path.join(verdicts, image)
        before = file_sha256(path) if image.endswith("512.img") else None
        check_image(cli, path, work, sorted(samples))
        if before and file_sha256(path) != before:
            fail("%s changed" % image)
    if not RUNNER:
        check_sparse_mounts(cli, os.path.join(verdicts, "verdicts-4k.img"), work)
    if failures:
        print("%d failures" % len(failures))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
