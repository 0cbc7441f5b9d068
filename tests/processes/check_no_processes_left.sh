#!/usr/bin/env bash
# check_no_processes_left.sh BUILD_DIR
# Runs after every other test: fails when a process that the tests of this build tree started
# is still running. A process counts when its program lies in the build tree (the test programs,
# the built clipvane, the install test's copy) or when it inherited the mark that CTest gives
# every test of this tree (CLIPVANE_TEST_BUILD), so shells, tools and stand-ins count as well.
# Suites of other build trees on the same machine are left alone.
set -uo pipefail
build=$(realpath "$1")
mark="CLIPVANE_TEST_BUILD=$build"

leftovers() {
  local pids pid
  pids=$( {
    find /proc/[0-9]*/exe -maxdepth 0 -lname "$build/*" 2>/dev/null
    grep -lzxF "$mark" /proc/[0-9]*/environ 2>/dev/null
  } | cut -d/ -f3 | sort -un)
  for pid in $pids; do
    [ "$pid" = "$$" ] && continue
    # A process that ended while it was looked at is no leftover.
    [ -d "/proc/$pid" ] || continue
    echo "$pid $(readlink "/proc/$pid/exe" 2>/dev/null): $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  done
}

# Programs the last tests started detached may take a moment to end by themselves.
for _ in $(seq 1 100); do
  found=$(leftovers)
  [ -z "$found" ] && { echo "no process of $build is left running"; exit 0; }
  sleep 0.1
done
echo "processes started by the tests of $build are still running:"
echo "$found"
exit 1
