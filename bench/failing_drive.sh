#!/usr/bin/env bash
# A race on a failing drive between the engine (`vorn-recover --map MAP SOURCE TARGET`) and GNU
# ddrescue (`ddrescue SOURCE TARGET MAPFILE`), both with their default settings, side by side in
# one run: for each scenario and each program, the good 512-byte sectors and whole 8 KiB blocks it
# rescued, the failed reads it cost the drive, its time, and its map's size.
#
# The drive: the test file system faultfs serving a datafile built by vorn-make-datafile, with
# direct I/O, so every read of a program reaches faultfs as it was asked for; failed reads are
# answered FAIL_DELAY_US late, as a drive that retries internally. The damage is placed by a
# seeded generator, the same on every run and machine, never in the first 64 KiB (both programs
# get the header) and never two areas touching. Scenarios:
#   dead                   dead areas of 2 MiB and 512 KiB, 40 bad sectors, 20 weak sectors (each
#                          fails its first 1 or 2 reads, then reads); the drive dies after 3000
#                          failed reads (every later read fails)
#   patches-3000           300 bad patches of 0.5 to 24 KiB, 100 bad sectors, 50 weak sectors;
#                          dies after 3000 failed reads
#   patches-1000           the same damage; dies after 1000 failed reads
#   patches-healthy-drive  the same damage; never dies
#   healthy                no damage: the speed of a healthy copy
# Before each run the previous copy and map are removed, faultfs is mounted afresh (the death
# and weak counters start again) and the page cache is dropped. Each run gets LIMIT seconds; then
# the program is stopped with SIGINT (both save their map on it) and killed 10 s later if it has
# not ended. A run's time ends with the copy on the disk: the engine flushes it itself, ddrescue
# is followed by `sync TARGET`.
#
# Scoring (vorn-rescue-score): a sector is permanently bad when it overlaps a bad patch, bad
# sector or dead area; every other sector, weak ones included, is rescuable and counts as rescued
# when the copy holds its bytes, bytes 28 to 31 aside (the engine forces the header magic there).
# A block counts when it holds no permanently bad sector and is rescued whole. ddrescue leaves
# what it did not read unwritten, so a copy shorter than the source lacks the bytes past its end.
# Failed reads are the EIO lines of faultfs's read log; map lines are the map's block lines.
#
# Needs root, /dev/fuse and a writable /proc/sys/vm/drop_caches; says SKIPPED with the reason
# where any is missing.
#
# Usage: bench/failing_drive.sh [BUILD_DIR]     (default: build/ of the repository)
# Environment: TMPDIR         where the test files go (default: BUILD_DIR); needs twice SIZE_MIB.
#              SIZE_MIB       the datafile's size in MiB (default 256, at least 8; 16 for a trial)
#              LIMIT          seconds each program gets per run (default 240)
#              FAIL_DELAY_US  how late each failed read is answered, in µs (default 2000)
#              SEED           the damage generator's seed, 1 to 2147483646 (default 1)
source "$(dirname "$0")/lib.sh"
size_mib=${SIZE_MIB:-256}
limit=${LIMIT:-240}
fail_delay_us=${FAIL_DELAY_US:-2000}
seed=${SEED:-1}
grace=10

for setting in SIZE_MIB="$size_mib" LIMIT="$limit" FAIL_DELAY_US="$fail_delay_us" SEED="$seed"; do
    [[ ${setting#*=} =~ ^[0-9]+$ ]] || { echo "${setting%%=*} must be a whole number" >&2; exit 2; }
done
if ((size_mib < 8 || size_mib > 32767 || limit < 1 || seed < 1 || seed > 2147483646)); then
    echo "SIZE_MIB must be 8 to 32767, LIMIT at least 1, SEED 1 to 2147483646" >&2
    exit 2
fi

missing() {
    [ "$(id -u)" -eq 0 ] || { echo "not running as root"; return; }
    [ -r /dev/fuse ] && [ -w /dev/fuse ] || { echo "/dev/fuse cannot be opened"; return; }
    [ -w /proc/sys/vm/drop_caches ] || { echo "/proc/sys/vm/drop_caches is not writable"; return; }
}
reason=$(missing)
if [ -n "$reason" ]; then
    echo "SKIPPED: $reason"
    exit 0
fi

"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target vorn-recover faultfs vorn-make-datafile vorn-rescue-score \
    -j "$(nproc)" >/dev/null
program=$build/bin/vorn-recover
faultfs=$build/bin/faultfs
score=$build/bin/vorn-rescue-score
for tool in "$program" "$faultfs" "$score" ddrescue fusermount3 timeout; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
if ! "$faultfs" --help 2>&1 | grep -q -- --die-after; then
    echo "$faultfs lacks --weak, --die-after or --fail-delay-us" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-$build}/failing-drive.XXXXXX")
# Undone in reverse order on every exit (lib.sh): the mounted drive, then the files.
with_cleanups
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt $(((2 * size_mib + 64) * 1024)) ]; then
    echo "need about $((2 * size_mib + 64)) MiB free in $work" >&2
    exit 1
fi

sector=512
sectors=$((size_mib * 2048))
first_sector=$((65536 / sector))
image=$work/users01.dbf
drive=$work/drive
target=$work/copy.dbf
map=$work/copy.map
reads=$work/reads.log
mkdir "$drive"
echo "Building the $size_mib MiB datafile in $work ..."
"$build/bin/vorn-make-datafile" "$image" $((size_mib * 128))

# --- The damage -------------------------------------------------------------------------------

# The Park-Miller generator in bash's 64-bit arithmetic, so that a seed gives the same damage on
# every machine and bash version, which $RANDOM does not promise. Sets `random` to a number below
# $1.
next_random() {
    rng=$((rng * 48271 % 2147483647))
    random=$((rng % $1))
}

# Places an area of $1 sectors at a random sector past the header, with at least one good sector
# between it and every area placed before, so that each stays an area of its own. Sets `at`.
place() {
    local length=$1 tries i clear
    for ((tries = 0; tries < 10000; tries++)); do
        next_random $((sectors - first_sector - length + 1))
        at=$((first_sector + random))
        clear=1
        for ((i = 0; i < ${#taken_start[@]}; i++)); do
            if ((at <= taken_end[i] && taken_start[i] <= at + length)); then
                clear=0
                break
            fi
        done
        if ((clear)); then
            taken_start+=("$at")
            taken_end+=($((at + length)))
            return
        fi
    done
    echo "no room for the damage in $size_mib MiB; raise SIZE_MIB" >&2
    exit 1
}

# Writes damage NAME from generator seed SEED: NAME.bad, the permanently bad byte ranges (dead
# areas of the given sizes in sectors, PATCHES patches of 1 to 48 sectors, BAD single sectors),
# one START-END a line, and NAME.weak, WEAK single weak sectors, one START-END:N a line.
# Usage: damage NAME SEED PATCHES BAD WEAK [DEAD_AREA_SECTORS...]
damage() {
    local name=$1 patches=$3 bad=$4 weak=$5 length i
    rng=$2
    shift 5
    taken_start=()
    taken_end=()
    {
        # The largest first, while there is room for them.
        for length in "$@" ; do
            place "$length"
            echo "$((at * sector))-$(((at + length) * sector))"
        done
        for ((i = 0; i < patches; i++)); do
            next_random 48
            length=$((random + 1))
            place "$length"
            echo "$((at * sector))-$(((at + length) * sector))"
        done
        for ((i = 0; i < bad; i++)); do
            place 1
            echo "$((at * sector))-$(((at + 1) * sector))"
        done
    } >"$work/$name.unsorted"
    sort -n "$work/$name.unsorted" >"$work/$name.bad"
    for ((i = 0; i < weak; i++)); do
        place 1
        next_random 2
        echo "$((at * sector))-$(((at + 1) * sector)):$((random + 1))"
    done >"$work/$name.unsorted"
    sort -n "$work/$name.unsorted" >"$work/$name.weak"
}

damage dead "$seed" 0 40 20 $((2 * 2048)) 1024
damage patches $((seed % 2147483646 + 1)) 300 100 50
: >"$work/none.bad"
: >"$work/none.weak"

scenarios=(dead patches-3000 patches-1000 patches-healthy-drive healthy)
declare -A damage_of=(
    [dead]=dead [patches-3000]=patches [patches-1000]=patches [patches-healthy-drive]=patches
    [healthy]=none
)
declare -A die_after=([dead]=3000 [patches-3000]=3000 [patches-1000]=1000)

# --- The races --------------------------------------------------------------------------------

# Mounts the drive for SCENARIO afresh, logging its reads to $reads.
mount_drive() {
    local name=${damage_of[$1]} options=(--fail-delay-us "$fail_delay_us" --log "$reads") i
    [ -s "$work/$name.bad" ] && options+=(--bad "$(paste -sd, "$work/$name.bad")")
    [ -s "$work/$name.weak" ] && options+=(--weak "$(paste -sd, "$work/$name.weak")")
    [ -n "${die_after[$1]:-}" ] && options+=(--die-after "${die_after[$1]}")
    "$faultfs" --backing "$image" --name disk.dbf "${options[@]}" "$drive" -f -s -o auto_unmount &
    local pid=$!
    # $drive is empty until faultfs serves disk.dbf in it.
    for ((i = 0; i < 1000; i++)); do
        if [ -e "$drive/disk.dbf" ]; then
            cleanups+=("fusermount3 -u '$drive'; wait $pid")
            return
        fi
        kill -0 "$pid" 2>/dev/null || { echo "faultfs did not start" >&2; exit 1; }
        sleep 0.01
    done
    kill "$pid"
    echo "faultfs did not mount $drive within 10 s" >&2
    exit 1
}

# Results by "TOOL SCENARIO".
declare -A rescued_sectors rescuable_sectors rescued_blocks rescuable_blocks failed seconds
declare -A map_bytes map_lines ending

# Races TOOL (engine or ddrescue) on SCENARIO and keeps its results.
race() {
    local tool=$1 scenario=$2 key="$1 $2" status=0 command name value whole lines scores
    case $tool in
    engine) command=("$program" --map "$map" "$drive/disk.dbf" "$target") ;;
    ddrescue) command=(ddrescue "$drive/disk.dbf" "$target" "$map") ;;
    esac
    rm -f "$target" "$map" "$reads"
    mount_drive "$scenario"
    sync
    echo 3 >/proc/sys/vm/drop_caches
    local start=$EPOCHREALTIME
    # --foreground: a Ctrl-C at the terminal reaches the program too, which then stops cleanly.
    timeout --foreground -s INT -k "$grace" "$limit" "${command[@]}" </dev/null \
        >"$work/$tool.out" 2>&1 || status=$?
    if [ "$tool" = ddrescue ] && [ -e "$target" ]; then
        sync "$target"
    fi
    local end=$EPOCHREALTIME
    undo_last
    seconds[$key]=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
    case $status in
    0) ending[$key]="done" ;;
    124) ending[$key]="limit" ;;
    137) ending[$key]="killed" ;;
    *)
        ending[$key]="exit $status"
        echo "    exit status $status: $(tail -n 1 "$work/$tool.out")"
        ;;
    esac
    failed[$key]=$(grep -c ' EIO$' "$reads" || true)
    if [ -e "$map" ]; then
        map_bytes[$key]=$(stat -c %s "$map")
        # The first line that is no comment is the position line, the others are blocks.
        lines=$(grep -v '^#' "$map" | grep -c . || true)
        map_lines[$key]=$((lines > 0 ? lines - 1 : 0))
    else
        map_bytes[$key]=none
        map_lines[$key]=none
    fi
    scores=$("$score" "$image" "$target" "$work/${damage_of[$scenario]}.bad")
    while read -r name value whole; do
        case $name in
        sectors) rescued_sectors[$key]=$value rescuable_sectors[$key]=$whole ;;
        blocks) rescued_blocks[$key]=$value rescuable_blocks[$key]=$whole ;;
        esac
    done <<<"$scores"
}

# Prints the permanently bad bytes and areas and the weak sectors of damage NAME.
describe() {
    awk -F- '{ bytes += $2 - $1 }
        END { printf "%d permanently bad areas, %.1f KiB in all", NR, bytes / 1024 }' "$work/$1.bad"
    echo ", $(grep -c . "$work/$1.weak" || true) weak sectors"
}

# A Ctrl-C ends the whole race once the program it stopped has saved its map.
trap 'exit 130' INT
tools=(engine ddrescue)
declare -A label=([engine]=vorn-recover [ddrescue]=ddrescue)
for scenario in "${scenarios[@]}"; do
    for tool in "${tools[@]}"; do
        echo "  $scenario: ${label[$tool]} ..."
        race "$tool" "$scenario"
    done
done

# "COUNT/OF PERCENT%", the percentage rounded down: 100.00% only when nothing is missing.
share() {
    awk -v n="$1" -v of="$2" \
        'BEGIN { printf "%d/%d %.2f%%", n, of, of ? int(10000 * n / of) / 100 : 0 }'
}

echo
echo "Rescue of a $size_mib MiB datafile ($((size_mib * 128)) blocks of 8 KiB) from a failing drive"
echo "(faultfs, direct I/O, failed reads answered $fail_delay_us µs late; cold cache and a fresh"
echo "drive before each run; stopped with SIGINT after $limit s). Both programs with their"
echo "defaults: vorn-recover --map MAP SOURCE TARGET; ddrescue SOURCE TARGET MAPFILE, sync TARGET."
echo "Damage (seed $seed): dead: $(describe dead)"
echo "                     patches: $(describe patches)"
echo "dead and patches-3000 die after 3000 failed reads, patches-1000 after 1000, the others never."
echo "Rescued: of the sectors and whole blocks not permanently bad, those the copy holds unchanged."
echo "Failed: the reads the drive answered with EIO."
echo "End: done, limit (stopped by SIGINT), killed ($grace s after SIGINT) or the exit status."
row() { printf '%-22s %-12s %-22s %-20s %7s %8s %10s %9s  %s\n' "$@"; }
row scenario program "good sectors rescued" "whole blocks rescued" "failed" \
    seconds "map bytes" "map lines" end
for scenario in "${scenarios[@]}"; do
    for tool in "${tools[@]}"; do
        key="$tool $scenario"
        row "$scenario" "${label[$tool]}" \
            "$(share "${rescued_sectors[$key]}" "${rescuable_sectors[$key]}")" \
            "$(share "${rescued_blocks[$key]}" "${rescuable_blocks[$key]}")" \
            "${failed[$key]}" "${seconds[$key]}" "${map_bytes[$key]}" "${map_lines[$key]}" \
            "${ending[$key]}"
    done
done

echo
ratio_row() { printf '%-22s %20s   %s\n' "$@"; }
ratio_row scenario "engine/ddrescue time" "whole blocks lost: engine vs ddrescue"
for scenario in "${scenarios[@]}"; do
    e="engine $scenario"
    d="ddrescue $scenario"
    ratio=$(awk -v e="${seconds[$e]}" -v d="${seconds[$d]}" 'BEGIN { printf "%.2f", e / d }')
    lost_engine=$((${rescuable_blocks[$e]} - ${rescued_blocks[$e]}))
    lost_ddrescue=$((${rescuable_blocks[$d]} - ${rescued_blocks[$d]}))
    ratio_row "$scenario" "$ratio" "$lost_engine vs $lost_ddrescue"
done
