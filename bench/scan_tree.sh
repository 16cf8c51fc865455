#!/usr/bin/env bash
# Times vorn-scan against `find PATH -type f` on a tree of 100,000 files: 1,000 folders (10 at the
# top, each with 99 subfolders) of 100 files each. Most files are small with sizes no datafile
# has (vorn-scan passes over them without opening them); 2,000 are 4 KiB of spaces (a size a
# datafile can have: opened, two blocks read, no magic); five are datafiles built from the block
# rules (one database) under names such as "#1234567". `find PATH -type f -size +3k` is timed
# too: like vorn-scan it needs every file's size, which plain find does not (it takes the file
# type from the folder listing and reads no inode). All run in one go, interleaved, warm (the
# tree's metadata in the cache: each command once before the timed runs) and cold (the page
# cache, dentries and inodes dropped before each run); the cold runs need root and a writable
# /proc/sys/vm/drop_caches and say SKIPPED otherwise. Prints the median times and vorn-scan's
# ratio to each find (the aim: at most 1.2 times plain find).
#
# Usage: bench/scan_tree.sh [BUILD_DIR]     (default: build/ of the repository)
# Environment: TMPDIR  where the tree goes (default: BUILD_DIR)
#              RUNS    timed runs per command and cache state (default 5; the median counts)
source "$(dirname "$0")/lib.sh"
runs=${RUNS:-5}

cmake --build "$build" --target vorn-scan vorn-make-datafile -j "$(nproc)" >/dev/null
program=$build/bin/vorn-scan
maker=$build/bin/vorn-make-datafile

work=$(mktemp -d "${TMPDIR:-$build}/scan-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/tree

echo "Creating 100,000 files in $tree ..."
dirs=()
for top in {0..9}; do
    dirs+=("$tree/top$top")
    for sub in {01..99}; do
        dirs+=("$tree/top$top/sub$sub")
    done
done
mkdir -p "${dirs[@]}"
printf -v candidate '%4096s' ''
for dir in "${dirs[@]}"; do
    for file in {00..97}; do
        # 1 to 98 bytes plus 10 of name: never a multiple of 2,048.
        printf '%s %*s\n' "$file" "$((10#$file))" '' >"$dir/file$file.txt"
    done
    printf '%s' "$candidate" >"$dir/blank98.dat"
    printf '%s' "$candidate" >"$dir/blank99.dat"
done
# The datafiles take the place of five of the small files, so that the count stays 100,000.
datafiles=("$tree/top0/sub01/file00.txt" "$tree/top3/sub50/file10.txt"
    "$tree/top5/sub07/file20.txt" "$tree/top8/sub99/file30.txt" "$tree/top9/file40.txt")
for path in "${datafiles[@]}"; do
    "$maker" "$path" 64 >/dev/null
    mv "$path" "$(dirname "$path")/#$RANDOM$RANDOM"
done
count=$(find "$tree" -type f | wc -l)
[ "$count" -eq 100000 ] || { echo "the tree holds $count files, not 100,000" >&2; exit 1; }

found=$("$program" "$tree" | tail -n 1)
echo "vorn-scan: $found"
grep -q "^Found 5 datafiles " <<<"$found" || { echo "vorn-scan did not find the 5 datafiles" >&2; exit 1; }

run_find() { find "$tree" -type f; }
run_find_size() { find "$tree" -type f -size +3k; }
run_scan() { "$program" "$tree"; }

# Runs the three commands $runs times, interleaved, after `$2` before each run; prints the
# medians, the ratios and the runs.
compare() {
    local label=$1 before=$2 find_times="" size_times="" scan_times="" run
    for ((run = 1; run <= runs; run++)); do
        $before
        find_times+=" $(seconds quietly run_find)"
        $before
        size_times+=" $(seconds quietly run_find_size)"
        $before
        scan_times+=" $(seconds quietly run_scan)"
    done
    local find_median size_median scan_median
    find_median=$(median "$find_times")
    size_median=$(median "$size_times")
    scan_median=$(median "$scan_times")
    printf '%-5s  find %-8s  find -size %-8s  vorn-scan %-8s  ratio %s to find, %s to find -size\n' \
        "$label" "$find_median s" "$size_median s" "$scan_median s" \
        "$(awk -v s="$scan_median" -v f="$find_median" 'BEGIN { printf "%.2f", s / f }')" \
        "$(awk -v s="$scan_median" -v f="$size_median" 'BEGIN { printf "%.2f", s / f }')"
    echo "       find runs:      ${find_times# }"
    echo "       find -size runs:${size_times}"
    echo "       vorn-scan runs: ${scan_times# }"
}

nothing() { :; }
drop() {
    sync
    echo 3 >/proc/sys/vm/drop_caches
}

echo
echo "100,000 files, 5 datafiles; $runs runs each, interleaved; medians compared (aim: ratio <= 1.2)"
run_find >/dev/null
run_find_size >/dev/null
run_scan >/dev/null
compare warm nothing
if [ "$(id -u)" -ne 0 ]; then
    echo "cold   SKIPPED: not running as root"
elif ! [ -w /proc/sys/vm/drop_caches ]; then
    echo "cold   SKIPPED: /proc/sys/vm/drop_caches is not writable"
else
    compare cold drop
fi
