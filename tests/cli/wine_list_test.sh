#!/bin/bash
# Runs the Windows torvellin-cli.exe under Wine on an NTFS image twice, once
# by its path and once as drive d: (a dosdevices link to the image), and
# compares both listings and scan summaries with those of the native tool,
# byte for byte: both write names as UTF-8; once more on d: with the scan
# spread over threads and the rows made in chunks on them.
# Usage: wine_list_test.sh CLI_EXE NATIVE_CLI IMAGE WORKDIR
# With no IMAGE file, an empty volume is formatted with mkntfs.
set -u
exe=$1 native=$2 image=$3 work=$4
mkdir -p "$work"
if [ ! -x "$native" ]; then
  echo "native torvellin-cli not built: $native"
  exit 77
fi
if [ ! -f "$image" ]; then
  mkntfs=$(command -v mkntfs || echo /sbin/mkntfs)
  [ -x "$mkntfs" ] || { echo "no image and no mkntfs"; exit 77; }
  image=$work/formatted.img
  rm -f "$image"
  truncate -s 16M "$image"
  "$mkntfs" -F -f -q "$image" >/dev/null 2>&1 || { echo "mkntfs failed"; exit 1; }
fi

summary() { tr '\r' '\n' <"$1" | sed -n '/^Summary:/,$p'; }

"$native" list "$image" >"$work/native.out" 2>"$work/native.err" || {
  echo "native list failed"; cat "$work/native.err"; exit 1; }
summary "$work/native.err" >"$work/native.summary"
[ -s "$work/native.summary" ] || { echo "native scan printed no summary"; exit 1; }

failures=0
check() {  # check NAME VOLUME
  wine "$exe" list "$2" >"$work/$1.out" 2>"$work/$1.err"
  status=$?
  if [ $status -ne 0 ]; then
    echo "FAIL ($1): exit $status"; cat "$work/$1.err"; failures=$((failures + 1)); return
  fi
  if ! cmp -s "$work/native.out" "$work/$1.out"; then
    echo "FAIL ($1): listing differs"; diff "$work/native.out" "$work/$1.out" | head -20
    failures=$((failures + 1))
  fi
  summary "$work/$1.err" >"$work/$1.summary"
  if ! cmp -s "$work/native.summary" "$work/$1.summary"; then
    echo "FAIL ($1): summary differs"; diff "$work/native.summary" "$work/$1.summary"
    failures=$((failures + 1))
  fi
}

check path "$(winepath -w "$image" 2>/dev/null)"

# Drive d: reads the image raw through its device path.
devices=${WINEPREFIX:-$HOME/.wine}/dosdevices
saved_dir=$(readlink "$devices/d:" 2>/dev/null || true)
saved_raw=$(readlink "$devices/d::" 2>/dev/null || true)
restore() {
  rm -f "$devices/d:" "$devices/d::"
  [ -n "$saved_dir" ] && ln -s "$saved_dir" "$devices/d:"
  [ -n "$saved_raw" ] && ln -s "$saved_raw" "$devices/d::"
}
trap restore EXIT
mkdir -p "$work/drive-d"
ln -sfn "$work/drive-d" "$devices/d:"
ln -sfn "$(readlink -f "$image")" "$devices/d::"
check drive d:
# The scan's threads in the Windows build, with batches small enough that
# the image's MFT spans many of them, and chunks of rows of a few entries,
# on the raw device.
TORVELLIN_SCAN_THREADS=3 TORVELLIN_SCAN_BATCH_RECORDS=8 TORVELLIN_LIST_CHUNK_ENTRIES=3 \
  check threads d:

[ $failures -eq 0 ] && echo "listings match: $(wc -l <"$work/native.out") lines"
exit $failures
