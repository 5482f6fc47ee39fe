#!/usr/bin/env bash
# A test killed mid-run leaves nothing running: its compositor, the compositor's clients, its
# virtual X display and the program all end with it. Runs one end-to-end test over and over, so
# that it is surely mid-run, waits until the program is up, kills the test (or the display's
# launcher around it) with the signal given, and looks for what still runs. What the test
# started is told apart from everything else by a variable in the environment it hands down.
# Usage: leftovers_test.sh SOURCE_DIR TEST_BINARY GTEST_FILTER WHAT_TO_KILL SIGNAL
#   WHAT_TO_KILL: test (the test binary) or launcher (scripts/with-xvfb around it)
set -euo pipefail
source_dir=$1 binary=$2 filter=$3 target=$4 signal=$5
mark="ORBITRA_LEFTOVERS_MARK=$$-$RANDOM"
fail() { echo "FAIL: $*" >&2; exit 1; }

# "pid:name" of every process carrying the mark.
marked() {
    local environ pid
    for environ in $(grep -lzx "$mark" /proc/[0-9]*/environ 2>/dev/null); do
        pid=${environ#/proc/} pid=${pid%/environ}
        echo "$pid:$(cat "/proc/$pid/comm" 2>/dev/null)"
    done
}

log=$(mktemp)
env "$mark" "$source_dir/scripts/with-xvfb" "$binary" --gtest_filter="$filter" \
    --gtest_repeat=1000 >"$log" 2>&1 &
launcher=$!
trap 'rm -f "$log"' EXIT

# The program up, under the test.
deadline=$((SECONDS + 120))
until before=$(marked) && grep -q ':orbitra$' <<<"$before"; do
    kill -0 "$launcher" 2>/dev/null || { cat "$log"; fail "the test ended before the program started"; }
    if [ "$SECONDS" -ge "$deadline" ]; then
        tail -n 30 "$log"
        kill -KILL "$launcher" 2>/dev/null || true
        fail "the program did not start within 120 s"
    fi
    sleep 0.1
done
case $target in
test) victim=$(grep ":$(basename "$binary" | cut -c1-15)\$" <<<"$before" | cut -d: -f1 | head -n 1) ;;
launcher) victim=$launcher ;;
*) fail "nothing to kill called $target" ;;
esac
[ -n "$victim" ] || fail "no test process among $before"
kill "-$signal" "$victim"
wait "$launcher" 2>/dev/null || true

# The kernel's signals take a moment to end each process.
deadline=$((SECONDS + 10))
while left=$(marked) && [ -n "$left" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
if [ -n "$left" ]; then
    # Not left behind for the next test either.
    for p in $left; do kill -KILL "${p%%:*}" 2>/dev/null || true; done
    fail "still running after SIG$signal to the $target: $(tr '\n' ' ' <<<"$left")(of $(tr '\n' ' ' <<<"$before"))"
fi
echo "PASS: all of $(tr '\n' ' ' <<<"$before")ended"
