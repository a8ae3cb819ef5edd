#!/bin/sh
# The sensor daemon's CPU use while it replays a recording at the sensor's rate, as a share of one core.
# Usage: bench/helper_idle_cpu.sh [BUILD_DIR] [RATE_HZ] [SECONDS]   (defaults: build 800 10)
# The goal is well under 1 %.
set -eu
build=${1:-build}
rate=${2:-800}
seconds=${3:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
samples=$(awk "BEGIN { print int($rate * ($seconds + 5)) }")
"$build/tools/tolvane-dev" fixtures "$work" --only knock --samples "$samples" >/dev/null 2>&1
"$build/src/helper/tolvane-helper" --bus none --event-file "$work/event.json" \
    --replay "$work/knock-long.txt" --replay-rate "$rate" 2>"$work/log" &
pid=$!
sleep 2  # past start-up and the file read
# CPU time of all the daemon's threads in nanoseconds (schedstat is exact; stat counts 10 ms ticks).
ticks() { cat /proc/"$pid"/task/*/schedstat | awk '{ sum += $1 } END { printf "%d", sum }'; }
start=$(ticks)
sleep "$seconds"
end=$(ticks)
kill "$pid"
wait "$pid" || true
awk -v s="$start" -v e="$end" -v t="$seconds" -v r="$rate" \
    'BEGIN { printf "tolvane-helper at %d Hz: %.2f %% of one core over %d s\n", r, (e - s) / 1e9 / t * 100, t }'
grep -c "TolvaneHelper: slap" "$work/log" | sed 's/^/knocks published: /'
