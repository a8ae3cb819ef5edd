#!/bin/bash
# Start-up and idle benchmark of the tolvane program, under Xvfb with a private session bus:
#   - start-up: process start to the main window's first paint (median and best of RUNS warm runs);
#   - idle CPU while the window is shown and after it is unmapped (hidden), over IDLE_SECONDS each;
#   - resident memory (VmRSS) when idle.
# Usage: bench/app/startup.sh [BUILD_DIR]   (RUNS=10 IDLE_SECONDS=10 by default)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-${TOLVANE_BUILD_DIR:-$root/build}}"
program="$build/src/app/tolvane"
runs="${RUNS:-10}"
idle="${IDLE_SECONDS:-10}"
[[ -x "$program" ]] || { echo "startup: build $program first" >&2; exit 1; }

. "$root/bench/lib/headless_session.sh"
export XDG_CONFIG_HOME="$workdir/config"
mkdir -p "$XDG_CONFIG_HOME/tolvane"
printf '{"tolvane.onboarding.completed": true, "tolvane.onboarding.flowVersion": 2}\n' \
    >"$XDG_CONFIG_HOME/tolvane/preferences.json"
export TOLVANE_REPORT_STARTUP=1

now_ms() { date +%s%3N; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Start-up: one cold run first (not counted), then the warm runs.
times=()
for i in $(seq 0 "$runs"); do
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
    if [[ -z "$painted" ]]; then
        echo "startup: the main window did not paint within 6 s; log:" >&2
        cat "$workdir/log" >&2
        exit 1
    fi
    (( i > 0 )) && times+=("$((painted - start))")
    if (( i < runs )); then
        kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
    fi
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "start-up to first paint (ms, $runs warm runs): median ${sorted[$(( ${#sorted[@]} / 2 ))]}, best ${sorted[0]}, worst ${sorted[-1]}"

# Idle: the last instance keeps running.
hz="$(getconf CLK_TCK)"
sleep 2
t0="$(cpu_ticks "$app_pid")"; sleep "$idle"; t1="$(cpu_ticks "$app_pid")"
echo "idle CPU, window shown: $(awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$idle" 'BEGIN{printf "%.2f%%", 100*d/hz/s}')"
window="$(xdotool search --onlyvisible --name '^Tolvane$' | head -n1 || true)"
[[ -n "$window" ]] && xdotool windowunmap "$window"
sleep 1
t0="$(cpu_ticks "$app_pid")"; sleep "$idle"; t1="$(cpu_ticks "$app_pid")"
echo "idle CPU, window hidden: $(awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$idle" 'BEGIN{printf "%.2f%%", 100*d/hz/s}')"
echo "idle memory: $(awk '/^VmRSS/{printf "%.1f MB", $2/1024}' "/proc/$app_pid/status") RSS"
