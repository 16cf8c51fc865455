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
