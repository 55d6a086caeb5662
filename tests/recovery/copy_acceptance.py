#!/usr/bin/env python3
"""Recovers every deleted file of a recovery-set image with `torvellin-cli
recover` and holds each against the manifest and against The Sleuth Kit's
icat: many-run files (through attribute lists too) and compressed files come
back byte for byte; the encrypted file and the file whose extension record
was reused are refused with no output; the compressed PDF is judged on its
decompressed header by the analysis; the image is unchanged. icat cannot
read volumes with clusters above 64 KiB: there the manifest alone decides.

usage: copy_acceptance.py [--runner wine] CLI IMAGE WORKDIR
(exit 77 when IMAGE is missing). With a runner, CLI is the Windows program.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys

# Kinds that must be refused, and what the reason says.
REFUSED = {"encrypted": "the file is encrypted (EFS) and cannot be decrypted",
           "extension-reused": "in an MFT record now used by another file"}
RUNNER = []
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def sha256_of(data):
    return hashlib.sha256(data).hexdigest()


def file_sha256(path):
    with open(path, "rb") as f:
        return sha256_of(f.read())


def last_line(stderr):
    lines = stderr.decode("latin-1").strip().splitlines()
    return lines[-1] if lines else ""


def rows_by_name(output):
    lines = output.split(b"\n")
    header = lines[0].split(b"\t")
    rows = {}
    for line in lines[1:]:
        if line:
            row = {k.decode(): v for k, v in zip(header, line.split(b"\t"))}
            # UTF-8 from either tool.
            rows[row["Filename"].decode("utf-8")] = row
    return rows


def check_file(cli, image, entry, row, work):
    label = "%s (%s)" % (entry["name"], entry["kind"])
    output = os.path.join(work, "%s-%s" % (row["TableID"].decode(), row["SubID"].decode()))
    result = subprocess.run(RUNNER + [cli, "recover", image, row["TableID"].decode(),
                             row["SubID"].decode(), output], capture_output=True)
    if entry["kind"] in REFUSED:
        if result.returncode != 1 or os.path.exists(output):
            fail("%s: exit %d, output left: %s" % (label, result.returncode,
                                                   os.path.exists(output)))
        elif REFUSED[entry["kind"]] not in last_line(result.stderr):
            fail("%s refused without its reason: %s" % (label, last_line(result.stderr)))
        else:
            print("refused: %s: %s" % (label, last_line(result.stderr)))
        return
    if result.returncode != 0:
        fail("%s: exit %d: %s" % (label, result.returncode, last_line(result.stderr)))
        return
    icat = subprocess.run(["icat", image, str(entry["record"])], capture_output=True).stdout
    got = file_sha256(output)
    icat_agrees = sha256_of(icat) == entry["sha256"]
    if got != entry["sha256"]:
        fail("%s differs from the original" % label)
    else:
        print("byte for byte: %s, %d bytes, %d runs; icat %s" % (
            label, entry["size"], len(entry["runs"]),
            "the same" if icat_agrees else "gives %d other bytes" % len(icat)))


def main():
    global RUNNER
    args = sys.argv[1:]
    if len(args) == 5 and args[0] == "--runner":
        RUNNER, args = [args[1]], args[2:]
    if len(args) != 3:
        sys.exit(__doc__)
    cli, image, work = args
    if not os.path.exists(image):
        print("no image %s" % image)
        return 77
    with open(os.path.splitext(image)[0] + ".json", encoding="utf-8") as f:
        manifest = json.load(f)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(image, "rb") as f:
        before = sha256_of(f.read())

    listing = subprocess.run(RUNNER + [cli, "analyse", image], capture_output=True)
    rows = rows_by_name(listing.stdout)
    files = [e for e in manifest["files"] if e["deleted"] and not e["directory"]]
    if not files:
        fail("the manifest names no deleted file")
    for entry in files:
        row = rows.get(entry["name"])
        if row is None:
            fail("no row for %s" % entry["name"])
            continue
        check_file(cli, image, entry, row, work)
        if entry["name"].endswith(".pdf") and row["Recovery-Status"] != b"File ok":
            fail("%s analysed as %r" % (entry["name"], row["Recovery-Status"]))

    with open(image, "rb") as f:
        if sha256_of(f.read()) != before:
            fail("the image changed")
    if failures:
        print("%d failures" % len(failures))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
