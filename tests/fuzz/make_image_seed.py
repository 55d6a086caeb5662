#!/usr/bin/env python3
"""Cuts a fixture image down to a seed of the whole-image fuzzer.

usage: make_image_seed.py IMAGE OUTPUT

The seed holds the image's length in 512-byte sectors (4 bytes, little
endian), then 516-byte pieces: a sector number (4 bytes) and that sector's
bytes. Only the sectors the scan and the copy read go in, and of them only
the ones that are not all zeros: the boot sector, the first records of the
MFT (from wherever its extents lie), and the first 4 KiB of each run of a
deleted file, 16 KiB at most per file. A 32 MiB image becomes a few hundred KiB.
"""
import json
import os
import struct
import sys

SECTOR = 512
MFT_RECORDS = 160  # past the fixture tool's files, which start at record 64
DATA_BYTES_PER_RUN = 4096
DATA_BYTES_PER_FILE = 16384


def mft_extents(image, cluster, mft_cluster, record_size):
    """(first byte, bytes) of each extent of the MFT's unnamed $DATA, read
    from record 0's run list."""
    image.seek(mft_cluster * cluster)
    record = image.read(record_size)
    offset = struct.unpack_from("<H", record, 20)[0]
    while offset + 8 <= len(record):
        kind, length = struct.unpack_from("<II", record, offset)
        if kind == 0xFFFFFFFF or length == 0:
            break
        if kind == 0x80 and record[offset + 8] == 1 and record[offset + 9] == 0:
            return decode_runs(record, offset + struct.unpack_from("<H", record, offset + 32)[0],
                               cluster)
        offset += length
    return [(mft_cluster * cluster, MFT_RECORDS * record_size)]


def decode_runs(record, at, cluster):
    extents, lcn = [], 0
    while at < len(record) and record[at] != 0:
        header = record[at]
        length_bytes, offset_bytes = header & 0x0F, header >> 4
        at += 1
        length = int.from_bytes(record[at:at + length_bytes], "little")
        at += length_bytes
        if offset_bytes:
            lcn += int.from_bytes(record[at:at + offset_bytes], "little", signed=True)
            extents.append((lcn * cluster, length * cluster))
        at += offset_bytes
    return extents


def first_mft_bytes(extents, wanted):
    ranges = []
    for start, size in extents:
        if wanted <= 0:
            break
        take = min(size, wanted)
        ranges.append((start, take))
        wanted -= take
    return ranges


def data_ranges(runs, cluster):
    """The first bytes of each run of a file, up to a budget per file, so a
    file of many runs does not fill the seed."""
    ranges, budget = [], DATA_BYTES_PER_FILE
    for lcn, count in runs:
        if lcn is None or budget <= 0:
            continue
        take = min(count * cluster, DATA_BYTES_PER_RUN, budget)
        ranges.append((lcn * cluster, take))
        budget -= take
    return ranges


def main():
    image_path, output = sys.argv[1], sys.argv[2]
    with open(os.path.splitext(image_path)[0] + ".json", encoding="utf-8") as f:
        manifest = json.load(f)
    cluster = manifest["cluster_size"]
    record_size = manifest["mft_record_size"]
    with open(image_path, "rb") as image:
        ranges = [(0, 16384)]
        ranges += first_mft_bytes(
            mft_extents(image, cluster, manifest["mft_cluster"], record_size),
            MFT_RECORDS * record_size)
        for entry in manifest["files"]:
            if entry["deleted"]:
                ranges += data_ranges(entry["runs"], cluster)
        sectors = set()
        for start, size in ranges:
            sectors.update(range(start // SECTOR, (start + size + SECTOR - 1) // SECTOR))
        image_sectors = os.path.getsize(image_path) // SECTOR
        seed = bytearray(struct.pack("<I", image_sectors))
        for sector in sorted(s for s in sectors if s < image_sectors):
            image.seek(sector * SECTOR)
            data = image.read(SECTOR)
            if data.count(0) != len(data):
                seed += struct.pack("<I", sector) + data
    with open(output, "wb") as f:
        f.write(seed)


if __name__ == "__main__":
    main()
