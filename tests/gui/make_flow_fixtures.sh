#!/usr/bin/env bash
# Makes the two extra drives of the flow scenarios in the fixture directory:
#   bulk-16g.img    a sparse 16 GiB bulk volume, whose scan takes seconds, so
#                   that a progress dialog can be caught and stopped
#   no-device.sock  a socket file: as a drive's raw device it cannot be
#                   opened, as when the program lacks the rights
# Usage: make_flow_fixtures.sh NTFS_FIXTURE_TOOL FIXTURE_DIR
set -euo pipefail
tool=$1
dir=$2
mkdir -p "$dir"
if [ ! -f "$dir/bulk-16g.img" ]; then
  ASAN_OPTIONS=detect_leaks=0 "$tool" make "$dir/bulk-16g.img" --set bulk --size 16G --files 3000 >/dev/null
fi
if [ ! -S "$dir/no-device.sock" ]; then
  python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$dir/no-device.sock"
fi
