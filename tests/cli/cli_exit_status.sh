#!/bin/sh
# Exit statuses and messages of torvellin-cli for wrong usage and for
# volumes it cannot scan. Usage: cli_exit_status.sh CLI WORKDIR
cli=$1
work=$2
mkdir -p "$work"
failures=0

expect() {  # expect STATUS PATTERN-IN-STDERR ARGS...
  want=$1 pattern=$2
  shift 2
  "$cli" "$@" >"$work/out" 2>"$work/err"
  got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: torvellin-cli $*: exit $got, expected $want"
    failures=$((failures + 1))
  elif [ -n "$pattern" ] && ! grep -q -- "$pattern" "$work/err"; then
    echo "FAIL: torvellin-cli $*: standard error lacks '$pattern':"
    cat "$work/err"
    failures=$((failures + 1))
  fi
}

expect 0 "" --help
grep -q "usage: torvellin-cli" "$work/out" || { echo "FAIL: --help prints no usage"; failures=$((failures + 1)); }
expect 2 "usage: torvellin-cli"
expect 2 "usage: torvellin-cli" list
expect 2 "list: VOLUME missing" list
expect 2 "usage: torvellin-cli" list a b
expect 2 "list: one argument expected: VOLUME" list a b
expect 2 "usage: torvellin-cli" no-such-command
expect 1 "cannot open VOLUME $work/no-such.img: No such file or directory" list "$work/no-such.img"
expect 1 "cannot open VOLUME $work: Is a directory" list "$work"
head -c 4096 /dev/zero >"$work/zeros.img"
expect 1 "Only NTFS Filesystems are supported" list "$work/zeros.img"
: >"$work/empty.img"
expect 1 "Drive-Read-Error" list "$work/empty.img"
grep -q "Only NTFS" "$work/err" && { echo "FAIL: a read error is reported as not NTFS"; failures=$((failures + 1)); }
[ -s "$work/out" ] && { echo "FAIL: a failed scan wrote rows"; failures=$((failures + 1)); }
exit $failures
