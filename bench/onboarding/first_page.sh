#!/bin/bash
# Start to the first onboarding page painted (empty preferences) against start to the start-up screen painted
# (onboarding complete), the same binary under Xvfb with a private session bus; median of RUNS warm runs each,
# and their ratio (goal: at most 1.3).
# Usage: bench/onboarding/first_page.sh [BUILD_DIR]   (RUNS=10 by default)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-${TOLVANE_BUILD_DIR:-$root/build}}"
program="$build/src/app/tolvane"
runs="${RUNS:-10}"
[[ -x "$program" ]] || { echo "first_page: build $program first" >&2; exit 1; }

. "$root/bench/lib/headless_session.sh"
export TOLVANE_REPORT_STARTUP=1

now_ms() { date +%s%3N; }

# Prints the median start-to-first-paint time of `runs` warm runs (one cold run first) with the given preferences.
measure() {
    local prefs="$1" times=() start painted
    for i in $(seq 0 "$runs"); do
        export XDG_CONFIG_HOME="$workdir/config-$i-$RANDOM"
        mkdir -p "$XDG_CONFIG_HOME/tolvane"
        [[ -n "$prefs" ]] && printf '%s\n' "$prefs" >"$XDG_CONFIG_HOME/tolvane/preferences.json"
        : >"$workdir/log"
        start="$(now_ms)"
        "$program" 2>"$workdir/log" >/dev/null &
        app_pid=$!
        painted=""
        for _ in $(seq 300); do
            painted="$(sed -n 's/^tolvane: main window painted at \([0-9]*\)$/\1/p' "$workdir/log" | head -n1)"
            [[ -n "$painted" ]] && break
            sleep 0.02
        done
        kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
        app_pid=""
        [[ -n "$painted" ]] || { echo "first_page: no paint within 6 s" >&2; cat "$workdir/log" >&2; exit 1; }
        ((i > 0)) && times+=("$((painted - start))")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

onboarding="$(measure '')"
startup="$(measure '{"tolvane.onboarding.completed": true, "tolvane.onboarding.flowVersion": 2}')"
ratio="$(awk -v a="$onboarding" -v b="$startup" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')"
printf 'first onboarding page painted: %s ms (median of %s)\n' "$onboarding" "$runs"
printf 'start-up screen painted:       %s ms (median of %s)\n' "$startup" "$runs"
printf 'ratio: %s (goal: at most 1.30)\n' "$ratio"
awk -v r="$ratio" 'BEGIN {exit (r <= 1.30 ? 0 : 1)}' || { echo "first_page: over the goal" >&2; exit 1; }
