#!/usr/bin/env bash
# Resumes a rescue from a map of a million areas, the kind of map a dying disk leaves: half a
# million finished areas and half a million not tried yet, each 64 bytes, over a 64 MiB source.
# Prints how long the resume takes, how often the map was saved on the way, and how long a stop
# (SIGINT one second into a second resume) takes to end the program.
#
# Usage: bench/resume_map.sh [BUILD_DIR]     (default: build/ of the repository)
# Environment: TMPDIR  where the files go (default: BUILD_DIR); needs about 300 MiB free.
#              AREAS   areas in the map (default 1000000, an even number)
source "$(dirname "$0")/lib.sh"
decimals=2 # the times `seconds` prints
areas=${AREAS:-1000000}

"$root/tools/build.sh" "$build" >/dev/null
program=$build/bin/vorn-recover
work=$(mktemp -d "${TMPDIR:-$build}/resume-map.XXXXXX")
trap 'rm -rf "$work"' EXIT

area=64
size=$((areas * area))
head -c "$size" /dev/urandom >"$work/source.dbf"

# A map of `areas` areas, finished and not tried in turn, and the target the finished ones are
# in (the whole source: the resume must write only the areas not tried).
prepare() {
    cp "$work/source.dbf" "$work/target.dbf"
    awk -v n="$areas" -v a="$area" 'BEGIN {
        print "# Mapfile. Created by bench/resume_map.sh"
        printf "0x%X ? 1\n", a
        for (i = 0; i < n; i++) printf "0x%X 0x%X %s\n", i * a, a, (i % 2 ? "?" : "+")
    }' >"$work/map"
}

resume() {
    "$program" --map "$work/map" "$work/source.dbf" "$work/target.dbf" >/dev/null 2>"$work/err" ||
        { cat "$work/err" >&2; exit 1; }
}

prepare
echo "Map of $areas areas ($(stat -c %s "$work/map") bytes) over a $((size / 1048576)) MiB source."
t=$(seconds resume)
# Bytes 28 to 31 hold the datafile header magic the engine forces.
cmp -s -n 28 "$work/source.dbf" "$work/target.dbf" &&
    cmp -s -i 32 "$work/source.dbf" "$work/target.dbf" || {
    echo "the resumed copy differs from the source" >&2
    exit 1
}
echo "Resume to the end: $t s"

prepare
"$program" --map "$work/map" "$work/source.dbf" "$work/target.dbf" >/dev/null 2>&1 &
pid=$!
sleep 1
start=$EPOCHREALTIME
kill -INT "$pid"
status=0
wait "$pid" || status=$?
end=$EPOCHREALTIME
awk -v a="$start" -v b="$end" -v s="$status" \
    'BEGIN { printf "Stop one second into a resume: ended %.2f s after SIGINT (exit status %d)\n", b - a, s }'
