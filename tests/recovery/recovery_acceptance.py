#!/usr/bin/env python3
"""Recovers the deleted files of a fixture image with torvellin-cli and checks
them against the image's manifest: byte for byte by `recover` and by
`recover-all`, the analysis verdicts of `analyse`, and an unchanged image.

usage: recovery_acceptance.py [--runner wine [--drive LETTER]] CLI IMAGE WORKDIR
The manifest is IMAGE.json. With a runner (wine), CLI is the Windows program:
it creates files under their true names with the wide calls, which Wine
writes to the host as UTF-8 (it runs under a UTF-8 locale).
With a drive, the Windows program reads IMAGE raw as that drive (a link in
the Wine prefix's dosdevices). A missing image gives exit status 77 (skipped).
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

ANALYSED = {"File ok", "File - Destroyed"}
# Kinds whose files begin with the header their extension promises.
HEADER_KINDS = {"jpeg-header", "png-header", "gif-header", "pdf-header", "zip-header",
                "compound-header", "fragmented-forward", "fragmented-backward"}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


RUNNER = []
WINDOWS_NAMES = False


def run(cli, *args):
    # Files, not pipes: a Wine service started by the call may keep a pipe
    # open long after the program ended.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        code = subprocess.call(RUNNER + [cli, *args], stdout=out, stderr=err)
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(args, code, out.read(), err.read())


def host_name(name):
    """The bytes of a written file's name as the host's directory shows it."""
    return name.encode("utf-8")


def unescape_cell(cell):
    return cell.replace(b"\\t", b"\t").replace(b"\\r", b"\r").replace(b"\\n", b"\n")


def listing_rows(output):
    """The rows of list/analyse as dicts of bytes, keyed by column name."""
    lines = output.split(b"\n")
    header = lines[0].split(b"\t")
    rows = []
    for line in lines[1:]:
        if line:
            cells = [unescape_cell(c) for c in line.split(b"\t")]
            rows.append({k.decode(): v for k, v in zip(header, cells)})
    return rows


def catalogue_name(entry):
    """The manifest's name as the listing shows it: UTF-8 on every system."""
    return entry["name"].encode("utf-8")


DEVICES = ({"con", "prn", "aux", "nul", "conin$", "conout$"}
           | {"com%s" % d for d in "123456789\u00b9\u00b2\u00b3"}
           | {"lpt%s" % d for d in "123456789\u00b9\u00b2\u00b3"})
NAME_LIMIT = 255


def is_device(name):
    return name.split(".")[0].rstrip(" ").lower() in DEVICES


def safe_name(name):
    """The file name bulk recovery writes for a name from the volume (text)."""
    out = "".join(c if ord(c) >= 32 and c not in '\\/:*?"<>|' else "_" for c in name)
    kept = out.rstrip(". ")
    if kept != out or not out:
        out = kept + "_"
    return "_" + out if is_device(out) else out


def name_length(name):
    """What a name takes of the limit: UTF-16 units for the Windows program,
    UTF-8 bytes for the Linux one."""
    return len(name.encode("utf-16-le")) // 2 if WINDOWS_NAMES else len(name.encode("utf-8"))


def name_limit(target):
    """The longest name a file in target may have: 255, and for the Windows
    program no more than keeps the whole path within MAX_PATH (the host path
    "/x/y" is "Z:\\x\\y" there)."""
    if not WINDOWS_NAMES:
        return NAME_LIMIT
    return max(0, min(NAME_LIMIT, 260 - (name_length(target) + 2) - 2))


def candidate_name(name, number, limit=NAME_LIMIT):
    """The number-th name tried for a safe name: numbered from 2 on, cut
    before its extension to limit, never inside a character."""
    stem, dot, ext = name.rpartition(".")
    if not dot or not stem:
        stem, ext = name, ""
    else:
        ext = "." + ext
    suffix = " (%d)" % number if number > 1 else ""
    if name_length(stem + suffix + ext) > limit and name_length(ext) > 64:
        stem, ext = name, ""
    room = limit - name_length(suffix + ext)
    if name_length(stem) > room:
        while name_length(stem) > room:
            stem = stem[:-1]
        if not suffix and not ext and stem.endswith((".", " ")):
            stem = stem.rstrip(". ") + "_"
    return stem + suffix + ext


def recoverable(entry):
    # Files whose clusters another file took cannot come back intact.
    return (entry["deleted"] and not entry["directory"] and not entry["record_reused"]
            and not entry["clusters_reused"])


def rows_of_record(rows, entry):
    """The rows of the catalogue entry of the manifest's record: the row with
    the manifest's name and size, and the rows that share its TableID."""
    name = catalogue_name(entry)
    size = str(entry["size"]).encode()
    first = [r for r in rows if r["Filename"] == name and r["Size"] == size]
    if len(first) != 1:
        return []
    return [r for r in rows if r["TableID"] == first[0]["TableID"]]


def data_row(rows, entry):
    """The row that holds the record's data: its runs sit with one name only."""
    group = rows_of_record(rows, entry)
    if not group:
        return None
    if entry["resident"]:
        return group[0]
    runs = str(len(entry["runs"])).encode()
    holders = [r for r in group if r["Fragments"] == runs]
    return holders[0] if holders else None


def check_recover(cli, volume, rows, files, work):
    out_dir = os.path.join(work, "single")
    os.makedirs(out_dir)
    recovered = 0
    for entry in files:
        row = data_row(rows, entry)
        label = "%s (%s)" % (entry["path"], entry["kind"])
        if row is None:
            fail("recover: no listing row for " + label)
            continue
        output = os.path.join(out_dir, "file-%s-%s" % (row["TableID"].decode(),
                                                       row["SubID"].decode()))
        result = run(cli, "recover", volume, row["TableID"].decode(), row["SubID"].decode(),
                     output)
        if result.returncode != 0 or b"File-Recovered" not in result.stderr:
            fail("recover: %s exit %d: %s" % (label, result.returncode,
                                              result.stderr.decode("utf-8", "replace").strip()
                                              .split("\n")[-1]))
        elif sha256_of(output) != entry["sha256"]:
            fail("recover: %s differs from the original" % label)
        else:
            recovered += 1
    print("recover: %d of %d files byte for byte" % (recovered, len(files)))


def check_recover_all(cli, volume, rows, files, work):
    target = os.path.join(work, "all")
    os.makedirs(target)
    # No selection option: every file.
    result = run(cli, "recover-all", volume, target)
    if result.returncode != 0 or not result.stderr.rstrip().endswith(
            b"All Selected Files Recovered"):
        fail("recover-all: exit %d" % result.returncode)
        return
    written = set(os.listdir(os.fsencode(target)))
    if set(os.listdir(work)) != {"single", "all"}:
        fail("recover-all wrote beside its target: %s" % os.listdir(work))
    # Bulk recovery copies sub-entry 0 of each entry under its name; a name
    # without runs of its own (a hard link) takes the record's data.
    taken = {}
    for entry in files:
        group = rows_of_record(rows, entry)
        if not group or data_row(rows, entry) is None:
            fail("recover-all: no listing row for %s" % entry["path"])
            continue
        safe = safe_name(group[0]["Filename"].decode("utf-8"))
        number = taken.get(safe, 0) + 1
        taken[safe] = number
        name = host_name(candidate_name(safe, number, name_limit(target)))
        path = os.path.join(os.fsencode(target), name)
        if name not in written:
            fail("recover-all: %s missing as %r" % (entry["path"], name))
        elif sha256_of(path) != entry["sha256"]:
            fail("recover-all: %s differs from the original (as %r)" % (entry["path"], name))
    print("recover-all: %d files written" % len(written))


def check_analysis(cli, volume, manifest_files, work):
    result = run(cli, "analyse", volume)
    if result.returncode != 0:
        fail("analyse: exit %d" % result.returncode)
        return []
    rows = listing_rows(result.stdout)
    for entry in manifest_files:
        if not entry["deleted"] or entry["directory"] or entry["record_reused"]:
            continue
        group = rows_of_record(rows, entry)
        if not group:
            fail("analyse: no row for %s" % entry["path"])
            continue
        status = group[0]["Recovery-Status"].decode()
        if entry["kind"] in HEADER_KINDS and status != "File ok":
            fail("analyse: %s is %r, not File ok" % (entry["path"], status))
        if entry["first_cluster_reused"] and status != "File - Destroyed":
            fail("analyse: %s is %r, not File - Destroyed" % (entry["path"], status))
        if entry["path"].lower().endswith(".txt") and status in ANALYSED:
            fail("analyse: text file %s was analysed (%r)" % (entry["path"], status))
    # The analysed-only selection takes exactly the intact files.
    target = os.path.join(work, "intact")
    os.makedirs(target)
    result = run(cli, "recover-all", volume, target, "--analyse", "--analysed-only")
    intact = {host_name(candidate_name(safe_name(r["Filename"].decode("utf-8")), 1,
                                       name_limit(target)))
              for r in rows
              if r["SubID"] == b"0" and r["Recovery-Status"] == b"File ok"}
    if result.returncode != 0 or set(os.listdir(os.fsencode(target))) != intact:
        fail("recover-all --analysed-only wrote %s, not the intact files %s"
             % (sorted(os.listdir(os.fsencode(target))), sorted(intact)))
    shutil.rmtree(target)
    return rows


class WineDrive:
    """Drive LETTER: of the Wine prefix reads the image raw while in use."""

    def __init__(self, letter, image, work):
        prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
        self.links = [os.path.join(prefix, "dosdevices", letter.lower() + ":"),
                      os.path.join(prefix, "dosdevices", letter.lower() + "::")]
        self.targets = [os.path.join(work, "drive"), os.path.realpath(image)]

    def __enter__(self):
        self.saved = [os.readlink(l) if os.path.islink(l) else None for l in self.links]
        os.makedirs(self.targets[0], exist_ok=True)
        for link, target in zip(self.links, self.targets):
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(target, link)
        return self

    def __exit__(self, *exc):
        for link, saved in zip(self.links, self.saved):
            if os.path.lexists(link):
                os.remove(link)
            if saved is not None:
                os.symlink(saved, link)


def main():
    global RUNNER, WINDOWS_NAMES
    args = sys.argv[1:]
    drive = None
    if len(args) >= 2 and args[0] == "--runner":
        RUNNER, WINDOWS_NAMES = [args[1]], True
        args = args[2:]
        if len(args) >= 2 and args[0] == "--drive":
            drive = args[1]
            args = args[2:]
    if len(args) != 3:
        print(__doc__)
        return 2
    cli, image, work = args
    if not os.path.exists(image):
        print("no image %s" % image)
        return 77
    if drive is None:
        return check_image(cli, image, image, work)
    with WineDrive(drive, image, work + "-drive") as mapped:
        status = check_image(cli, image, drive + ":", work)
        check_same_drive(cli, drive, mapped.targets[0])
    shutil.rmtree(work + "-drive", ignore_errors=True)
    return 1 if failures else status


def check_same_drive(cli, drive, folder):
    """A target on the drive being read is refused unless allowed; the
    drive's folder is the host directory folder, so an allowed write lands
    there and not in the image."""
    target = os.path.join(folder, "same")
    os.makedirs(target)
    inside = drive + ":\\same"
    for args, allowed in ((["recover-all", drive + ":", inside], False),
                          (["recover", drive + ":", "0", "0", inside + "\\one.bin"], False),
                          (["recover-all", drive + ":", inside, "--allow-same-volume"], True)):
        result = run(cli, *args)
        written = os.listdir(target)
        label = " ".join(args)
        if allowed and (not written or b"is on the volume being read" in result.stderr):
            fail("%s: exit %d, %d files" % (label, result.returncode, len(written)))
        elif not allowed and (result.returncode != 1 or written or
                              b"is on the volume being read" not in result.stderr):
            fail("%s: exit %d, %d files, not refused" % (label, result.returncode, len(written)))
        else:
            print("%s: exit %d, %d files written" % (label, result.returncode, len(written)))
        if not allowed and not written:
            print("  " + result.stderr.decode("utf-8", "replace").strip().split("\n")[-1])


def check_image(cli, image, volume, work):
    manifest_path = os.path.splitext(image)[0] + ".json"
    with open(manifest_path) as f:
        manifest = json.load(f)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    image_before = sha256_of(image)

    rows = check_analysis(cli, volume, manifest["files"], work)
    files = [e for e in manifest["files"] if recoverable(e)]
    for entry in manifest["files"]:
        if entry["deleted"] and not entry["directory"] and not recoverable(entry):
            print("not expected back: %s (%s): its clusters or record were reused"
                  % (entry["path"], entry["kind"]))
    check_recover(cli, volume, rows, files, work)
    check_recover_all(cli, volume, rows, files, work)

    if sha256_of(image) != image_before:
        fail("the image changed")
    if failures:
        print("%d failures" % len(failures))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
