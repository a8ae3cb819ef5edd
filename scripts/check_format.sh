#!/bin/bash
# Checks that every C++ file of the tree follows .clang-format; names each one that does not.
#   scripts/check_format.sh [ROOT]          check (exit 1 when a file differs)
#   scripts/check_format.sh --fix [ROOT]    format them in place
set -uo pipefail

fix=0
if [[ "${1:-}" == "--fix" ]]; then
    fix=1
    shift
fi
root="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
cd "$root" || exit 2
command -v clang-format >/dev/null || { echo "check_format: clang-format is not installed (scripts/setup installs it)" >&2; exit 2; }

folders=(src tests tools bench)
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- "${folders[@]/%//*.cpp}" "${folders[@]/%//*.h}")
else
    mapfile -t files < <(find "${folders[@]}" -name '*.cpp' -o -name '*.h' | sort)
fi

if ((fix)); then
    clang-format -i "${files[@]}"
    exit 0
fi

# clang-format names each file that differs in its warnings ("FILE:LINE:COL: error: code should be clang-formatted").
mapfile -t differing < <(printf '%s\0' "${files[@]}" |
    xargs -0 -n 40 -P "$(nproc)" clang-format --dry-run --Werror 2>&1 >/dev/null |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if ((${#differing[@]})); then
    printf 'differs from .clang-format: %s\n' "${differing[@]}"
    echo "check_format: ${#differing[@]} of ${#files[@]} files differ; scripts/check_format.sh --fix formats them"
    exit 1
fi
echo "check_format: all ${#files[@]} files follow .clang-format"
