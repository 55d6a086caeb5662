#!/usr/bin/env python3
"""Exit statuses, messages and outputs of torvellin-cli's analyse, recover
and recover-all for wrong usage, unreadable volumes and edge selections.

usage: cli_recovery_usage.py CLI IMAGE WORKDIR   (IMAGE: an NTFS fixture)
"""
import os
import shutil
import subprocess
import sys


def main():
    cli, image, work = sys.argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    zeros = os.path.join(work, "zeros.img")
    with open(zeros, "wb") as f:
        f.write(bytes(8192))
    out = os.path.join(work, "out.bin")
    copy = os.path.join(work, "copy.img")  # may be harmed, unlike the shared fixture
    shutil.copyfile(image, copy)
    copy_size = os.path.getsize(copy)
    target = os.path.join(work, "target")
    long_dir = os.path.join(work, "d" * 1100)
    usage = "usage: torvellin-cli"

    # args, exit status, text in standard error, files expected in target
    # (None: target not looked at)
    cases = [
        (["analyse"], 2, usage, None),
        (["analyse", image, "extra"], 2, usage, None),
        (["analyse", zeros], 1, "Only NTFS Filesystems are supported", None),
        (["recover", image, "0", "0"], 2, usage, None),
        (["recover", image, "x", "0", out], 2, usage, None),
        (["recover", image, "0", "1z", out], 2, usage, None),
        (["recover", image, "0", "0", ""], 2, usage, None),
        (["recover", zeros, "0", "0", out], 1, "Only NTFS Filesystems are supported", None),
        (["recover", image, "99999", "0", out], 1, "could not be recovered", None),
        (["recover", image, "-1", "0", out], 1, "could not be recovered", None),
        (["recover", image, "0", "2", out], 1, "could not be recovered", None),  # one name
        (["recover", image, "0", "0", os.path.join(work, "no-dir", "x")], 1,
         "could not be recovered", None),
        (["recover", copy, "0", "0", copy], 2, "is the volume being read", None),
        (["recover-all", image], 2, usage, None),
        (["recover-all", image, ""], 2, "No Target Directory Selected", None),
        (["recover-all", image, target, "--bogus"], 2, usage, None),
        (["recover-all", image, target, "--ext"], 2, usage, None),
        (["recover-all", image, long_dir, "--good"], 2, "longer than 1023", None),
        (["recover-all", zeros, target, "--good"], 1, "Only NTFS Filesystems are supported", None),
        (["recover-all", image, target], 0, "All Selected Files Recovered", set()),
        (["recover-all", image, os.path.join(work, "no-dir"), "--good"], 0,
         "All Selected Files Recovered", None),
        (["recover-all", image, target, "--ext", "TXT"], 0, "All Selected Files Recovered",
         "*.txt"),
    ]
    failures = 0
    for args, status, text, files in cases:
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        if os.path.exists(out):
            os.remove(out)
        result = subprocess.run([cli, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        label = " ".join(a if len(a) < 60 else a[:20] + "..." for a in args)
        problems = []
        if result.returncode != status:
            problems.append("exit %d, expected %d" % (result.returncode, status))
        if text.encode() not in result.stderr:
            problems.append("standard error lacks %r" % text)
        if status != 0 and os.path.exists(out):
            problems.append("left %s behind" % out)
        written = set(os.listdir(target))
        if files == "*.txt":
            if not written or any(not n.lower().endswith(".txt") for n in written):
                problems.append("--ext TXT wrote %s" % sorted(written))
        elif files is not None and written != files:
            problems.append("wrote %s" % sorted(written))
        if problems:
            failures += 1
            print("FAIL: torvellin-cli %s: %s" % (label, "; ".join(problems)))
    if os.path.getsize(copy) != copy_size:
        failures += 1
        print("FAIL: recover onto the volume image changed it")
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
