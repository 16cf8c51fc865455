# The preamble and the timing helpers the benchmark scripts share. Sourced by a script in bench/
# before anything else; sets `root` (the repository) and `build` (the script's first argument,
# default build/ of the repository).
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}

# Prints the seconds the command took (three decimals, or $decimals), its output untouched.
seconds() {
    local start=$EPOCHREALTIME
    "$@"
    local end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" -v d="${decimals:-3}" 'BEGIN { printf "%." d "f\n", b - a }'
}

# Runs the command with its output discarded.
quietly() {
    "$@" >/dev/null
}

# The median of the numbers in $1, separated by spaces (the lower middle one of an even count).
median() {
    tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Sets up the clean-ups of a benchmark that mounts or attaches things in its folder $work: each
# command appended to the array `cleanups` is run in reverse order on every exit, then $work is
# removed; undo_last runs the last one now and forgets it.
with_cleanups() {
    cleanups=()
    trap cleanup EXIT
}
cleanup() {
    local i
    for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do
        eval "${cleanups[i]}" || echo "clean-up failed: ${cleanups[i]}" >&2
    done
    rm -rf "$work"
}
undo_last() {
    local last=$((${#cleanups[@]} - 1))
    eval "${cleanups[last]}"
    unset "cleanups[$last]"
}
