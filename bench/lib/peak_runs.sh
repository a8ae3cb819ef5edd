# Sourced by the PDF memory benchmarks (bench/pdf/hostile.sh, bench/pdf/sheets.sh): makes the hostile inputs into
# $dir with $bench (the first time), a work folder $work removed on exit, and
#   peak_run TOOL INPUT PROGRAM ARGS…
# which runs one program under the kill limit (LIMIT seconds, 900) when TOOLS is unset or names TOOL, and prints
# its line: tool, input, seconds, peak MiB, and "ok" or what the sourcing script's `failure_text` makes of
# $work/stderr. $work/out is emptied before each run.
limit=${LIMIT:-900}
tools=${TOOLS:-}
export QT_QPA_PLATFORM=offscreen
"$bench" hostile "$dir" >/dev/null 2>&1 || { echo "could not make the inputs in $dir" >&2; exit 1; }
work=$(mktemp -d /tmp/TolvanePeak-XXXXXX)
trap 'rm -rf "$work"' EXIT

printf '%-13s %-18s %9s %9s  %s\n' tool input seconds peak-MiB result
peak_run() {
    local tool=$1 input=$2
    shift 2
    [ -z "$tools" ] || [[ " $tools " == *" $tool "* ]] || return 0
    rm -rf "$work/out" && mkdir -p "$work/out"
    /usr/bin/time -f "%e %M" -o "$work/time" timeout -s KILL "$limit" "$@" >"$work/stdout" 2>"$work/stderr"
    local rc=$? result=ok
    if [ $rc -eq 137 ]; then
        result="killed after ${limit} s"
    elif [ $rc -ne 0 ]; then
        result=$(failure_text)
    fi
    read -r seconds kib < <(tail -1 "$work/time")
    local peak=$((kib / 1024))
    [ $rc -eq 137 ] && peak=- # the killed run's peak is not reported to time
    printf '%-13s %-18s %9.2f %9s  %s\n' "$tool" "$input" "$seconds" "$peak" "$result"
}
