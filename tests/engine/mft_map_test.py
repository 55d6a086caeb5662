#!/usr/bin/env python3
"""The MFT map and the data-run reader on the fixture images.

usage: mft_map_test.py MFT_PROBE FIXTURE_DIR

Reading every record by number through the map gives the record that states
that number (so the extents are in VCN order and a record carried across an
extent's end is whole); every deleted file of the manifest whose record was
not reused reads back with the manifest's size and runs.
"""
import json
import os
import subprocess
import sys
import unittest

PROBE = None
FIXTURES = None
OK_STATUS = 0
# The images whose fixture options split the MFT into several extents.
SPLIT_MFT = {"windows-512", "windows-4k", "windows-64k", "mftpast-4k", "mftpast-windows-4k",
             "oddmft-512", "oddmft-windows-512"}

IMAGES = ["standard-512", "standard-4k", "standard-64k", "windows-512", "windows-4k",
          "windows-64k", "sector4k-4k", "demo",
          "standard-128k", "windows-128k", "standard-2m", "mftpast-4k", "mftpast-windows-4k",
          "oddmft-512", "oddmft-windows-512"]


def probe(image):
    done = subprocess.run([PROBE, image], capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError("probe failed on %s: %s" % (image, done.stdout + done.stderr))
    result = {"records": {}}
    for line in done.stdout.splitlines():
        words = line.split()
        if words[0] == "map":
            result["map"] = [int(w) for w in words[1:]]
        elif words[0] == "misplaced":
            result["misplaced"] = int(words[1])
        elif words[0] == "record":
            runs = [tuple(int(x) for x in w.split(":")) for w in words[7:]]
            result["records"][int(words[1])] = {
                "status": int(words[4]), "size": int(words[5]), "resident": words[6] == "1",
                "runs": runs}
    return result


class MftMapTest(unittest.TestCase):
    def test_images(self):
        for stem in IMAGES:
            with self.subTest(image=stem):
                with open(os.path.join(FIXTURES, stem + ".json"), encoding="utf-8") as f:
                    manifest = json.load(f)
                got = probe(os.path.join(FIXTURES, stem + ".img"))
                record_size, cluster, data_size, count, extents, mirror = got["map"]
                self.assertEqual(record_size, manifest["mft_record_size"])
                self.assertEqual(cluster, manifest["cluster_size"])
                self.assertEqual(mirror, 0)
                self.assertEqual(count, data_size // record_size)
                if stem in SPLIT_MFT:
                    self.assertGreater(extents, 1, "the fixture splits the MFT")
                self.assertEqual(got["misplaced"], 0)
                checked = 0
                for f in manifest["files"]:
                    if not f["deleted"] or f["directory"] or f["record_reused"]:
                        continue
                    record = got["records"].get(f["record"])
                    self.assertIsNotNone(record, f["path"])
                    self.assertEqual(record["status"], OK_STATUS, f["path"])
                    self.assertEqual(record["size"], f["size"], f["path"])
                    if not f["resident"]:
                        expected = [(-1 if lcn is None else lcn, length) for lcn, length in f["runs"]]
                        self.assertEqual(record["runs"], expected, f["path"])
                    checked += 1
                self.assertGreater(checked, 0)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    PROBE, FIXTURES = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]])
