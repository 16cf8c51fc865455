#!/usr/bin/env bash
# The cost of checking every block of a healthy 1 GiB datafile (8 KiB blocks) on the buffers a
# copy already holds, against the copy itself: vorn-block-check-bench streams the datafile from
# memory in the copy's pieces (32 bytes, then 4 MiB) and times a plain in-memory copy of each
# piece with and without CBlockChecker::Feed; vorn-recover then copies the same datafile from the
# page cache to the disk. The check may add at most 10% to the copy. vorn-verify's time on the
# same file, which reads and checks without writing, is shown beside them.
#
# Usage: bench/block_check.sh [BUILD_DIR]     (default: build/ of the repository)
# Environment: TMPDIR  where the datafile and its copy go (default: BUILD_DIR); needs 2.1 GiB.
#              RUNS    timed runs of each (default 3; the median is compared).
source "$(dirname "$0")/lib.sh"
runs=${RUNS:-3}

"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target vorn-block-check-bench vorn-recover vorn-verify -j "$(nproc)" >/dev/null

work=$(mktemp -d "${TMPDIR:-$build}/block-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
datafile=$work/users01.dbf
out=$work/out.dbf

echo "Building the datafile and timing the check in memory ($runs runs) ..."
# "copy SECONDS" and "copy+check SECONDS".
declare -A memory
while read -r name value; do
    memory[$name]=$value
done < <("$build/bin/vorn-block-check-bench" "$runs" "$datafile")

copy_engine() {
    "$build/bin/vorn-recover" "$datafile" "$out" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
}
verify_engine() {
    "$build/bin/vorn-verify" "$datafile" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
}

copies=""
verifies=""
for ((run = 1; run <= runs; run++)); do
    # The same state before each: no previous output, the source in the page cache.
    rm -f "$out"
    sync
    cat "$datafile" >/dev/null
    copies="$copies $(seconds copy_engine)"
    verifies="$verifies $(seconds verify_engine)"
done
copy=$(median "$copies")
verify=$(median "$verifies")

echo
echo "A healthy 1 GiB datafile of 8 KiB blocks; medians of $runs runs."
printf '%-52s %s s\n' "in-memory stream, plain copy of each piece" "${memory[copy]}"
printf '%-52s %s s\n' "in-memory stream, copy and block check of each piece" "${memory[copy+check]}"
printf '%-52s %s s\n' "vorn-recover (page cache to disk, fsync)" "$copy"
printf '%-52s %s s\n' "vorn-verify (page cache, read and check)" "$verify"
awk -v c="${memory[copy]}" -v k="${memory[copy+check]}" -v r="$copy" -v v="$verify" 'BEGIN {
    printf "block check time / vorn-recover copy time = %.3f (at most 0.10)\n", (k - c) / r
    printf "vorn-verify time / vorn-recover copy time = %.2f\n", v / r
}'
