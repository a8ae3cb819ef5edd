# Timing helpers of the side-by-side PDF benchmarks (sourced; they write into "$work").
# measure COMMAND… → "seconds peak-MiB" of one run (GNU time: wall seconds, maximum resident KiB)
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
        echo "FAILED: $*" >&2; cat "$work/err.txt" >&2; }
    awk '{ printf "%.2f %.0f", $1, $2 / 1024 }' "$work/time.txt"
}
# best COMMAND… → the run with the shortest time of three (CLEAN is evaluated after each run)
best() {
    result=""
    for run in 1 2 3; do
        m=$(measure "$@")
        [ -n "${CLEAN:-}" ] && eval "$CLEAN"
        if [ -z "$result" ] || [ "$(echo "${m% *} < ${result% *}" | bc)" = 1 ]; then result=$m; fi
    done
    echo "$result"
}
ratio() { echo "scale=2; $1 / $2" | bc; }
