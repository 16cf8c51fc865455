#!/usr/bin/env bash
# The copy's speed with the desktop program's map view watching the run against its speed
# without, side by side in one run: vorn-map-view-bench copies the same source through the
# program's engine binding with and without the view's watcher (the run's events fed to the
# view's state, and a second thread taking a full grid's drawing whenever the run moved, at most
# four times a second, as the Map View tab does), alternating the order, REPEAT times each; and,
# to tell the two costs apart, with the events fed to the view's state but nobody drawing it.
# Scenarios:
#   healthy      a fresh copy of a SIZE_MIB MiB file from the page cache, the fastest copy the
#                engine makes, so the view's share of it is the largest it gets
#   many-areas   a resume from a map of AREAS areas of 512 bytes, finished and not tried in
#                turn, as a dying disk leaves it: the view draws a map of that many spans
# Prints the fastest time of each side, the ratios of the speeds (fed / without, with the view /
# without; the goal is at least 0.98 with the view) and the median share of the run's time the
# window spent holding the view's state to draw it (the longest the worker could have been held
# up, had it not kept its events in a backlog meanwhile). The copies read and write the page
# cache: on a machine shared with other work a run now and then takes twice as long whichever
# side it is, so the fastest run of each side is compared, not the median.
#
# Usage: bench/map_view.sh [BUILD_DIR]     (default: build/ of the repository)
# Environment: TMPDIR    where the files go (default: BUILD_DIR); needs 2 x SIZE_MIB MiB free
#              SIZE_MIB  the healthy source's size in MiB (default 1024)
#              AREAS     areas of the resumed map (default 200000, an even number)
#              REPEAT    runs of each side per scenario (default 5)
source "$(dirname "$0")/lib.sh"
size_mib=${SIZE_MIB:-1024}
areas=${AREAS:-200000}
repeat=${REPEAT:-5}

cmake --build "$build" -j2 --target vorn-map-view-bench >/dev/null
bench=$build/bin/vorn-map-view-bench
work=$(mktemp -d "${TMPDIR:-$build}/map-view.XXXXXX")
trap 'rm -rf "$work"' EXIT


fastest() {
    cut -d' ' -f1 "$1" | sort -g | head -n 1
}

# Runs scenario $1 with the bench's remaining arguments; prints its line.
race() {
    local name=$1
    shift
    : >"$work/with" && : >"$work/fed" && : >"$work/without"
    for ((i = 0; i < repeat; i++)); do
        # Rotate which side goes first, so none always meets a warmer cache.
        local sides=(without fed with)
        ((i % 3 == 1)) && sides=(fed with without)
        ((i % 3 == 2)) && sides=(with without fed)
        for side in "${sides[@]}"; do
            [ -n "${prepare:-}" ] && "$prepare"
            "$bench" "$side" "$@" >>"$work/$side"
        done
    done
    local without fed with drawing
    without=$(fastest "$work/without")
    fed=$(fastest "$work/fed")
    with=$(fastest "$work/with")
    drawing=$(median "$(awk '{ print $2 / $1 }' "$work/with")")
    awk -v n="$name" -v a="$without" -v f="$fed" -v b="$with" -v d="$drawing" 'BEGIN {
        printf "%-11s without %6.3f s   fed %6.3f s (ratio %.3f)   with the view %6.3f s (ratio %.3f, drawing %.3f%% of it)\n",
            n, a, f, a / f, b, a / b, 100 * d
    }'
}

head -c $((size_mib << 20)) /dev/urandom >"$work/healthy.dbf"
cat "$work/healthy.dbf" >/dev/null
prepare=
race healthy "$work/healthy.dbf" "$work/copy.dbf" "$work/copy.map"

area=512
head -c $((areas * area)) /dev/urandom >"$work/areas.dbf"
awk -v n="$areas" -v a="$area" 'BEGIN {
    print "# Mapfile. Created by bench/map_view.sh"
    printf "0x%X ? 1\n", a
    for (i = 0; i < n; i++) printf "0x%X 0x%X %s\n", i * a, a, (i % 2 ? "?" : "+")
}' >"$work/areas.map"
# The resumed target holds what the map calls finished.
prepare_areas() { cp "$work/areas.dbf" "$work/areas-copy.dbf"; }
prepare=prepare_areas
race many-areas "$work/areas.dbf" "$work/areas-copy.dbf" "$work/areas-copy.map" "$work/areas.map"
