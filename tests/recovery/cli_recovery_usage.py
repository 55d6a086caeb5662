#!/usr/bin/env python3
"""Exit statuses, messages and outputs of torvellin-cli's analyse, recover
and recover-all for wrong usage, unreadable volumes, edge selections, and
targets that cannot take the files: missing, read-only, without write
permission, full, and on the volume being read.

usage: cli_recovery_usage.py CLI IMAGE WORKDIR [LARGE_IMAGE]
IMAGE is an NTFS fixture; the full targets are filled from LARGE_IMAGE (a
fixture whose deleted files exceed 1 MiB; IMAGE when not given).

The full and read-only targets are small tmpfs mounts in a mount namespace of
their own (unshare -m, as root); the target without write permission is used
by the user nobody (setpriv). Where that is not possible here, the case says
so on a SKIP line, and a full disk is emulated with a file-size limit
(RLIMIT_FSIZE).
"""
import hashlib
import json
import os
import resource
import shutil
import signal
import stat
import subprocess
import sys

USAGE = "usage: torvellin-cli"
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def run(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def argument_cases(cli, image, work):
    zeros = os.path.join(work, "zeros.img")
    with open(zeros, "wb") as f:
        f.write(bytes(8192))
    out = os.path.join(work, "out.bin")
    copy = os.path.join(work, "copy.img")  # may be harmed, unlike the shared fixture
    shutil.copyfile(image, copy)
    copy_size = os.path.getsize(copy)
    target = os.path.join(work, "target")
    a_file = os.path.join(work, "a-file")
    with open(a_file, "wb") as f:
        f.write(b"x")
    long_dir = os.path.join(work, "d" * 1100)
    missing = os.path.join(work, "missing.img")

    # args, exit status, texts in standard error (in this order), files
    # expected in target (None: target not looked at)
    cases = [
        (["frob"], 2, ['unknown command "frob"', USAGE], None),
        ([], 2, ["COMMAND missing", USAGE], None),
        (["analyse"], 2, ["VOLUME missing", USAGE], None),
        (["analyse", image, "extra"], 2, ["one argument expected", USAGE], None),
        (["analyse", zeros], 1, ["Only NTFS Filesystems are supported"], None),
        (["analyse", missing], 1,
         ["cannot open VOLUME %s: No such file or directory" % missing], None),
        (["recover", image, "0", "0"], 2, ["four arguments expected", USAGE], None),
        (["recover", image, "x", "0", out], 2, ['TABLEID is not a whole number: "x"', USAGE], None),
        (["recover", image, "0", "1z", out], 2, ['SUBID is not a whole number: "1z"', USAGE], None),
        (["recover", image, "0", "0", ""], 2, ["OUTPUT is empty", USAGE], None),
        (["recover", image, "0", "0", out, "--frob"], 2, ['unknown option "--frob"', USAGE], None),
        (["recover", zeros, "0", "0", out], 1, ["Only NTFS Filesystems are supported"], None),
        (["recover", missing, "0", "0", out], 1,
         ["cannot open VOLUME %s: No such file or directory" % missing], None),
        (["recover", work, "0", "0", out], 1, ["cannot open VOLUME %s: Is a directory" % work],
         None),
        (["recover", image, "99999", "0", out], 1,
         ["could not be recovered: there is no such deleted file"], None),
        (["recover", image, "-1", "0", out], 1, ["there is no such deleted file"], None),
        (["recover", image, "0", "2", out], 1, ["there is no such deleted file"], None),  # one name
        (["recover", image, "0", "0", os.path.join(work, "no-dir", "x")], 1,
         ["could not be recovered: cannot create the output file: No such file or directory"],
         None),
        (["recover", copy, "0", "0", copy], 2, ["is the volume being read"], None),
        (["recover-all", image], 2, ["DIR missing", USAGE], None),
        (["recover-all", image, ""], 2, ["No Target Directory Selected", "DIR is empty", USAGE],
         None),
        (["recover-all", image, target, "--bogus"], 2, ['unknown option "--bogus"', USAGE], None),
        (["recover-all", image, target, "--ext"], 2, ["--ext needs an extension", USAGE], None),
        (["recover-all", image, long_dir, "--good"], 2, ["longer than 1023", USAGE], None),
        (["recover-all", zeros, target, "--good"], 1, ["Only NTFS Filesystems are supported"],
         None),
        (["recover-all", missing, target], 1,
         ["cannot open VOLUME %s: No such file or directory" % missing], set()),
        (["recover-all", image, os.path.join(work, "no-dir")], 1,
         ["cannot use DIR %s: No such file or directory" % os.path.join(work, "no-dir")], None),
        (["recover-all", image, a_file], 1, ["cannot use DIR %s: Not a directory" % a_file], None),
        (["recover-all", image, target, "--ext", "TXT"], 0, ["All Selected Files Recovered"],
         "*.txt"),
        (["recover-all", image, target, "--ext", "nothing-has-this"], 1,
         ["No Files Selected"], set()),
    ]
    for args, status, texts, files in cases:
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        if os.path.exists(out):
            os.remove(out)
        result = run([cli, *args])
        label = " ".join(a if len(a) < 60 else a[:20] + "..." for a in args)
        problems = []
        if result.returncode != status:
            problems.append("exit %d, expected %d" % (result.returncode, status))
        at = 0
        for text in texts:
            found = result.stderr.find(text.encode(), at)
            if found < 0:
                problems.append("standard error lacks %r (in order)" % text)
            else:
                at = found + len(text)
        if status != 0 and os.path.exists(out):
            problems.append("left %s behind" % out)
        written = set(os.listdir(target))
        if files == "*.txt":
            if not written or any(not n.lower().endswith(".txt") for n in written):
                problems.append("--ext TXT wrote %s" % sorted(written))
        elif files is not None and written != files:
            problems.append("wrote %s" % sorted(written))
        if problems:
            fail("torvellin-cli %s: %s" % (label, "; ".join(problems)))
    if os.path.exists(os.path.join(work, "no-dir")):
        fail("recover-all created the missing DIR")
    if os.path.getsize(copy) != copy_size:
        fail("recover onto the volume image changed it")


def every_file_by_default(cli, image, work):
    """No selection option takes what the three grades take together."""
    listings = []
    for options in ([], ["--good", "--possible", "--difficult"]):
        target = os.path.join(work, "all-%d" % len(options))
        os.makedirs(target)
        result = run([cli, "recover-all", image, target, *options])
        if result.returncode != 0:
            fail("recover-all %s: exit %d" % (options, result.returncode))
        listings.append({n: sha256_of(os.path.join(target, n)) for n in os.listdir(target)})
    if not listings[0] or listings[0] != listings[1]:
        fail("recover-all with no option wrote %d files, with the three grades %d"
             % (len(listings[0]), len(listings[1])))
    usage = run([cli, "--help"]).stdout
    if b"every file is copied" not in usage:
        fail("the usage does not say that no selection option copies every file")
    return listings[0]


def recovered_sizes(cli, image, work):
    target = os.path.join(work, "sizes-" + os.path.basename(image))
    os.makedirs(target)
    result = run([cli, "recover-all", image, target])
    if result.returncode != 0:
        fail("recover-all %s: exit %d" % (image, result.returncode))
    sizes = [os.path.getsize(os.path.join(target, n)) for n in os.listdir(target)]
    shutil.rmtree(target)
    return sizes


def manifest_digests(image):
    with open(os.path.splitext(image)[0] + ".json") as f:
        manifest = json.load(f)
    return {e["sha256"] for e in manifest["files"] if e["deleted"] and not e["directory"]}


def check_failed_target(label, result, target_files, digests, expect_written):
    """Exit 1, one line per failed file with its reason, and every file that
    is there whole (its digest is one of the manifest's)."""
    problems = []
    if result["status"] != 1:
        problems.append("exit %d, expected 1" % result["status"])
    lines = [l for l in result["stderr"].split("\n") if " could not be recovered (TableID " in l]
    if not lines:
        problems.append("no line names a failed file")
    if "could not be recovered." not in result["stderr"] or \
            "All Selected Files Recovered" in result["stderr"]:
        problems.append("the end line does not count the failures")
    partial = [n for n, d in target_files.items() if d not in digests]
    if partial:
        problems.append("partial files left: %s" % partial[:5])
    if expect_written is not None and (len(target_files) > 0) != expect_written:
        problems.append("%d files written" % len(target_files))
    if problems:
        fail("%s: %s" % (label, "; ".join(problems)))
    else:
        reasons = sorted({l.split(": ", 1)[-1] for l in lines})
        print("%s: exit 1, %d failure lines (%s), %d whole files kept, none partial"
              % (label, len(lines), "; ".join(reasons), len(target_files)))


def inside_namespace(cli, image, target, size, options):
    """Runs in a private mount namespace: mounts a tmpfs of size bytes on
    target (read-only when asked), recovers into it and reports as JSON."""
    subprocess.check_call(["mount", "-t", "tmpfs", "-o", "size=%d%s" % (size, options),
                           "tmpfs", target])
    result = run([cli, "recover-all", image, target])
    files = {n: sha256_of(os.path.join(target, n)) for n in os.listdir(target)}
    print(json.dumps({"status": result.returncode, "stderr": result.stderr.decode("utf-8",
                                                                                  "replace"),
                      "files": files}))
    return 0


def tmpfs_run(cli, image, target, size, options=""):
    os.makedirs(target)
    probe = run(["unshare", "-m", "true"])
    if probe.returncode != 0:
        return None
    result = run(["unshare", "-m", "--propagation", "private", sys.executable,
                  os.path.abspath(__file__), "--inside", cli, image, target, str(size), options])
    if result.returncode != 0:
        fail("tmpfs run failed: %s" % result.stderr.decode("utf-8", "replace")[-300:])
        return None
    return json.loads(result.stdout)


def size_limited_run(cli, image, target, size):
    """A full disk emulated: writes past size bytes per file fail (EFBIG)."""
    os.makedirs(target)

    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))

    result = run([cli, "recover-all", image, target], preexec_fn=limit)
    files = {n: sha256_of(os.path.join(target, n)) for n in os.listdir(target)}
    return {"status": result.returncode, "stderr": result.stderr.decode("utf-8", "replace"),
            "files": files}


def failing_targets(cli, image, large_image, work):
    digests = manifest_digests(image) | manifest_digests(large_image)
    total = sum(e for e in recovered_sizes(cli, large_image, work))
    print("the files of recover-all from %s take %d bytes"
          % (os.path.basename(large_image), total))

    # Missing: refused before anything is written.
    missing = os.path.join(work, "not-there")
    result = run([cli, "recover-all", image, missing])
    if result.returncode != 1 or os.path.exists(missing) or b"cannot use DIR" not in result.stderr:
        fail("recover-all into a missing directory: exit %d" % result.returncode)
    else:
        print("missing DIR: exit 1, %s" % result.stderr.decode().strip().split("\n")[-1])

    for size in (1 << 20, 256 << 10):
        label = "recover-all into a %d KiB tmpfs" % (size >> 10)
        if total <= size:
            fail("%s: the files (%d bytes) do not fill it" % (label, total))
            continue
        result = tmpfs_run(cli, large_image, os.path.join(work, "tmpfs-%d" % size), size)
        if result is None:
            print("SKIP %s: no mount namespace here; a file-size limit instead" % label)
            result = size_limited_run(cli, large_image, os.path.join(work, "fsize-%d" % size),
                                      size)
            label = "recover-all with a %d KiB file-size limit" % (size >> 10)
        check_failed_target(label, result, result["files"], digests, True)

    result = tmpfs_run(cli, image, os.path.join(work, "tmpfs-ro"), 1 << 20, ",ro")
    if result is None:
        print("SKIP recover-all into a read-only mount: no mount namespace here")
    else:
        check_failed_target("recover-all into a read-only tmpfs", result, result["files"],
                            digests, False)

    # Without write permission: root passes every permission check, so the
    # user nobody runs it.
    locked = os.path.join(work, "locked")
    os.makedirs(locked)
    os.chmod(locked, 0o555)
    as_nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        as_nobody = []
        if os.geteuid() == 0:
            print("SKIP recover-all without write permission: no setpriv, and root may write")
            return
    readable = run(as_nobody + ["test", "-r", image, "-a", "-x", cli]).returncode == 0
    if not readable:
        print("SKIP recover-all without write permission: nobody cannot read %s" % image)
        return
    result = run(as_nobody + [cli, "recover-all", image, locked])
    files = {n: sha256_of(os.path.join(locked, n)) for n in os.listdir(locked)}
    check_failed_target("recover-all into a directory without write permission",
                        {"status": result.returncode,
                         "stderr": result.stderr.decode("utf-8", "replace")}, files, digests,
                        False)


def same_volume_inside(cli, image, work):
    """Runs in a private mount namespace: mounts the image (a copy) with
    ntfs-3g, directly and through a loop device, and tries to recover into
    those mounts. Prints one JSON line per case."""
    mount = os.path.join(work, "mnt")
    os.makedirs(mount)
    outside = os.path.join(work, "outside")
    os.makedirs(outside)
    reports = []

    def attempt(label, volume, directory, allow, single=False):
        extra = ["--allow-same-volume"] if allow else []
        if single:
            args = [cli, "recover", volume, "0", "0", os.path.join(directory, "one.bin"), *extra]
        else:
            args = [cli, "recover-all", volume, directory, *extra]
        result = run(args)
        reports.append({"label": label, "allow": allow, "status": result.returncode,
                        "stderr": result.stderr.decode("utf-8", "replace")[-400:],
                        "written": len(os.listdir(directory))})

    subprocess.check_call(["ntfs-3g", image, mount])
    try:
        target = os.path.join(mount, "recovered")
        os.makedirs(target)
        # Elsewhere first: a write allowed onto the mount overwrites the
        # image's deleted files, as the refusal warns.
        attempt("a directory elsewhere", image, outside, False)
        attempt("FUSE mount of the image", image, target, False)
        attempt("FUSE mount of the image, single file", image, target, False, single=True)
        attempt("FUSE mount of the image", image, target, True)
    finally:
        subprocess.call(["umount", mount])
    loop = run(["losetup", "-f", "--show", image])
    if loop.returncode != 0:
        reports.append({"label": "SKIP loop device: " + loop.stderr.decode().strip()})
    else:
        device = loop.stdout.decode().strip()
        try:
            subprocess.check_call(["ntfs-3g", device, mount])
            try:
                target = os.path.join(mount, "through-loop")
                os.makedirs(target)
                attempt("mount of a loop device of the image, image read", image, target, False)
                attempt("mount of the loop device, device read", device, target, False)
            finally:
                subprocess.call(["umount", mount])
        finally:
            subprocess.call(["losetup", "-d", device])
    print(json.dumps(reports))
    return 0


def same_volume(cli, image, work):
    copy = os.path.join(work, "same-volume.img")
    shutil.copyfile(image, copy)
    if os.geteuid() != 0 or shutil.which("ntfs-3g") is None or \
            run(["unshare", "-m", "true"]).returncode != 0:
        print("SKIP same-volume targets: needs root, ntfs-3g and a mount namespace")
        return
    result = run(["unshare", "-m", "--propagation", "private", sys.executable,
                  os.path.abspath(__file__), "--same-volume", cli, copy, work])
    if result.returncode != 0:
        fail("same-volume run failed: %s" % result.stderr.decode("utf-8", "replace")[-300:])
        return
    for report in json.loads(result.stdout):
        label = report["label"]
        if label.startswith("SKIP"):
            print(label)
            continue
        elsewhere = label == "a directory elsewhere"
        if elsewhere:
            ok = report["status"] == 0 and report["written"] > 0
        elif report["allow"]:
            # Written, though the mount may refuse names it cannot encode.
            ok = report["written"] > 0 and "is on the volume being read" not in report["stderr"]
        else:
            ok = (report["status"] == 1 and report["written"] == 0 and
                  "is on the volume being read" in report["stderr"])
        what = "%s%s" % (label, " with --allow-same-volume" if report["allow"] else "")
        if not ok:
            fail("same volume, %s: exit %d, %d written, %r"
                 % (what, report["status"], report["written"], report["stderr"][-200:]))
        else:
            print("same volume, %s: exit %d, %d files written"
                  % (what, report["status"], report["written"]))


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--same-volume":
        return same_volume_inside(*sys.argv[2:])
    if len(sys.argv) == 7 and sys.argv[1] == "--inside":
        _, _, cli, image, target, size, options = sys.argv
        return inside_namespace(cli, image, target, int(size), options)
    if len(sys.argv) not in (4, 5):
        print(__doc__)
        return 2
    cli, image, work = sys.argv[1:4]
    large_image = sys.argv[4] if len(sys.argv) == 5 else image
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # nobody must reach the work directory and the image.
    os.chmod(work, 0o755)
    argument_cases(cli, image, work)
    every_file_by_default(cli, image, work)
    failing_targets(cli, image, large_image, work)
    same_volume(cli, image, work)
    if failures:
        print("%d failures" % len(failures))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
