#!/usr/bin/env bash
# Compares the engine's copy speed (without and with a map) with dd and GNU ddrescue on a 1 GiB
# file, shows that the engine's peak memory does not grow with the size of the source, and then
# copies a damaged 256 MiB datafile from a failing disk with the engine, `ddrescue -d` and plain
# ddrescue, counting the good sectors each one lost.
#
# The failing disk: an ext4 file system in a disk image, served by the test file system faultfs
# with 16 bad sectors under the datafile, as the backing of a read-only loop device, so every
# read goes through the kernel's block layer, page cache and read-ahead as on a real drive. Each
# damaged copy starts with a cold cache. That part needs root, /dev/fuse, losetup, mkfs.ext4 and
# filefrag, and says SKIPPED with the reason where any is missing.
#
# Usage: bench/engine_copy.sh [BUILD_DIR]     (default: build/ of the repository)
# Environment: TMPDIR  where the test files go (default: BUILD_DIR); needs about 2.6 GiB free.
#              RUNS    timed copies per program (default 3; the median is compared).
source "$(dirname "$0")/lib.sh"
runs=${RUNS:-3}

"$root/tools/build.sh" "$build"
program=$build/bin/vorn-recover
faultfs=$build/bin/faultfs
for tool in "$program" /usr/bin/time dd ddrescue cmp; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-$build}/engine-copy.XXXXXX")
# Undone in reverse order on every exit (lib.sh): mounts, loop devices, then the files.
with_cleanups
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt $((2700 * 1024)) ]; then
    echo "need about 2.6 GiB free in $work" >&2
    exit 1
fi

mib=1048576
big=$work/source-1g.dbf
small=$work/source-64m.dbf
out=$work/out.dbf
echo "Creating the sources in $work ..."
head -c $((1024 * mib)) /dev/urandom >"$big"
head -c $((64 * mib)) "$big" >"$small"
big_size=$(stat -c %s "$big")

# Every copy starts from the same state: the previous output removed and written back, the
# source read once so that it sits in the page cache.
prepare() {
    rm -f "$out" "$work/map"
    sync
    cat "$1" >/dev/null
}

check_size() {
    local size
    size=$(stat -c %s "$out")
    if [ "$size" != "$big_size" ]; then
        echo "$1 wrote $size bytes instead of $big_size" >&2
        exit 1
    fi
}


# The engine puts its output on the disk (fsync) before it returns; the other two are timed
# until theirs is there too.
copy_engine() {
    "$program" "$big" "$out" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
}
# The same with a map, saved every few seconds and at the end.
copy_engine_map() {
    "$program" --map "$work/map" "$big" "$out" >/dev/null 2>"$work/err" ||
        { cat "$work/err" >&2; exit 1; }
}
copy_dd() { dd if="$big" of="$out" bs=4M conv=noerror,sync,fsync status=none; }
# -n: no scraping pass; -c 8192: 8192 sectors of 512 bytes, the engine's 4 MiB per transfer.
copy_ddrescue() { ddrescue -q -n -c 8192 "$big" "$out" "$work/map" && sync "$out"; }

names=(engine engine_map dd ddrescue)
declare -A label=(
    [engine]="vorn-recover"
    [engine_map]="vorn-recover --map"
    [dd]="dd bs=4M conv=noerror,sync,fsync"
    [ddrescue]="ddrescue -n -c 8192; sync"
)
declare -A times
for ((run = 1; run <= runs; run++)); do
    for name in "${names[@]}"; do
        prepare "$big"
        t=$(seconds "copy_$name")
        check_size "$name"
        times[$name]="${times[$name]:-} $t"
    done
done


echo
echo "Copy of a 1 GiB source ($runs runs each, interleaved; median compared)."
echo "Page cache: before every run the previous output is removed and synced and the source is"
echo "read once with cat, the same for all three. Each time ends with the output on the disk:"
echo "the engine fsyncs it itself, dd uses conv=fsync, ddrescue is followed by sync FILE."
printf '%-33s %-27s %s\n' "program" "seconds per run" "median"
declare -A med
for name in "${names[@]}"; do
    med[$name]=$(median "${times[$name]}")
    printf '%-33s %-27s %s s (%s MiB/s)\n' "${label[$name]}" "${times[$name]# }" "${med[$name]}" \
        "$(awk -v s="${med[$name]}" 'BEGIN { printf "%.0f", 1024 / s }')"
done
for other in dd ddrescue; do
    awk -v e="${med[engine]}" -v o="${med[$other]}" -v n="$other" \
        'BEGIN { printf "engine time / %s time = %.2f\n", n, e / o }'
done
awk -v m="${med[engine_map]}" -v e="${med[engine]}" \
    'BEGIN { printf "engine with --map / without = %.3f\n", m / e }'

echo
echo "Peak resident memory of vorn-recover (GNU time %M):"
for source in "$small" "$big"; do
    prepare "$source"
    kib=$(/usr/bin/time -f %M "$program" "$source" "$out" 2>&1 >/dev/null | tail -n 1)
    printf '  %-8s source: %6s KiB\n' "$(($(stat -c %s "$source") / mib)) MiB" "$kib"
done

# --- A damaged datafile on a failing disk ---------------------------------------------------

missing_for_damaged() {
    [ "$(id -u)" -eq 0 ] || { echo "not running as root"; return; }
    [ -r /dev/fuse ] && [ -w /dev/fuse ] || { echo "/dev/fuse cannot be opened"; return; }
    [ -e /dev/loop-control ] || { echo "no loop devices (/dev/loop-control)"; return; }
    local tool
    for tool in losetup mkfs.ext4 filefrag fusermount3 "$faultfs"; do
        command -v "$tool" >/dev/null || { echo "missing: $tool"; return; }
    done
}

echo
reason=$(missing_for_damaged)
if [ -n "$reason" ]; then
    echo "SKIPPED damaged run: $reason"
    exit 0
fi

sector=512
data_sectors=$((256 * mib / sector))
image=$work/disk.img
datafile=$work/users01.dbf
head -c $((256 * mib)) /dev/urandom >"$datafile"
truncate -s $((320 * mib)) "$image"
mkfs.ext4 -q -F -b 4096 -E lazy_itable_init=0,lazy_journal_init=0,nodiscard "$image"
mkdir "$work/fs" "$work/served"

# Put the datafile on the disk and find where its sectors lie.
loop=$(losetup --find --show --sector-size $sector "$image")
cleanups+=("losetup --detach '$loop'")
mount "$loop" "$work/fs"
cleanups+=("umount '$work/fs'")
cp "$datafile" "$work/fs/users01.dbf"
sync
# "ext: logical..end: physical..end: length:" in 512-byte units.
filefrag -v -b$sector "$work/fs/users01.dbf" |
    awk -F'[:.]+' '$1 ~ /^ *[0-9]+$/ { print $2 + 0, $4 + 0, $6 + 0 }' >"$work/extents"
undo_last
undo_last

# 16 bad sectors spread over the datafile, none in the same 4 MiB chunk, at odd places in it.
bad_sectors=()
for ((i = 0; i < 16; i++)); do
    bad_sectors+=($((i * data_sectors / 16 + 3 + i * 997 % 5000)))
done
ranges=$(for s in "${bad_sectors[@]}"; do
    awk -v s="$s" -v size=$sector '$1 <= s && s < $1 + $3 {
        p = ($2 + s - $1) * size; printf "%d-%d\n", p, p + size; found = 1 }
        END { if (!found) exit 1 }' "$work/extents" || { echo "sector $s is not mapped" >&2; exit 1; }
done | paste -sd,)

"$faultfs" --backing "$image" --name disk.img --bad "$ranges" "$work/served" \
    -f -s -o auto_unmount &
faultfs_pid=$!
cleanups+=("fusermount3 -u '$work/served'; wait $faultfs_pid")
for ((i = 0; i < 1000; i++)); do
    [ "$(stat -c %d "$work/served/disk.img" 2>/dev/null)" != "$(stat -c %d "$work")" ] && break
    sleep 0.01
done
loop=$(losetup --find --show --read-only --sector-size $sector "$work/served/disk.img")
cleanups+=("losetup --detach '$loop'")
mount -o ro,noload "$loop" "$work/fs"
cleanups+=("umount '$work/fs'")
source_file=$work/fs/users01.dbf

# The datafile as a copy must hold it: the bad sectors zeros (ddrescue leaves them unwritten,
# which reads as zeros in a new file).
expected=$work/expected.dbf
cp "$datafile" "$expected"
for s in "${bad_sectors[@]}"; do
    dd if=/dev/zero of="$expected" bs=$sector seek="$s" count=1 conv=notrunc status=none
done

# Good sectors the copy lost: sectors that differ from the expected copy, leaving out bytes 28
# to 31, where the engine writes the datafile header magic.
lost_sectors() {
    { cmp -l "$expected" "$out" 2>/dev/null || true; } |
        awk -v size=$sector '$1 < 29 || $1 > 32 { print int(($1 - 1) / size) }' | uniq | wc -l
}

damaged_engine() { "$program" "$source_file" "$out" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }; }
damaged_direct() { ddrescue -q -d "$source_file" "$out" "$work/map" && sync "$out"; }
damaged_plain() { ddrescue -q "$source_file" "$out" "$work/map" && sync "$out"; }
damaged_names=(engine direct plain)
declare -A damaged_label=(
    [engine]="vorn-recover"
    [direct]="ddrescue -d; sync"
    [plain]="ddrescue; sync"
)
declare -A damaged_times damaged_lost
for ((run = 1; run <= runs; run++)); do
    for name in "${damaged_names[@]}"; do
        rm -f "$out" "$work/map"
        sync
        echo 3 >/proc/sys/vm/drop_caches
        t=$(seconds "damaged_$name")
        damaged_times[$name]="${damaged_times[$name]:-} $t"
        damaged_lost[$name]="${damaged_lost[$name]:-} $(lost_sectors)"
    done
done

echo "Copy of a 256 MiB datafile with 16 bad sectors from a failing disk (ext4 on a loop device"
echo "over faultfs; $runs runs each, interleaved, cold cache before each; median compared)."
echo "Good sectors lost: 512-byte sectors of the copy that differ from the source and are not bad."
printf '%-20s %-27s %-9s %s\n' "program" "seconds per run" "median" "good sectors lost per run"
declare -A damaged_med
for name in "${damaged_names[@]}"; do
    damaged_med[$name]=$(median "${damaged_times[$name]}")
    printf '%-20s %-27s %-9s %s\n' "${damaged_label[$name]}" "${damaged_times[$name]# }" \
        "${damaged_med[$name]} s" "${damaged_lost[$name]# }"
done
for other in direct plain; do
    awk -v e="${damaged_med[engine]}" -v o="${damaged_med[$other]}" -v n="${damaged_label[$other]}" \
        'BEGIN { printf "engine time / %s time = %.2f\n", n, e / o }'
done
