#!/usr/bin/env bash
# Builds the program and takes pictures of its main window on a virtual X
# display: each main tab (Recovery, Batch Recovery, Options with both of its
# sub-tabs, About), a finished run with its report box, and a run of a
# datafile whose disk fails to read some sectors, with its report box and then
# its log (this one needs /dev/fuse), and a slow run of a larger damaged
# datafile watched in progress and after it on the Recovery tab (its pass
# line) and the Map View tab, as PNG files in $1 (default build/screenshots).
#   tools/screenshots.sh [FOLDER]
# VORN_BUILD_DIR names another build folder than build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/screenshots}
build=${VORN_BUILD_DIR:-$root/build}

"$root/tools/build.sh" "$build"
program=$build/bin/VornFullVersion

# xdotool types and clicks; ImageMagick's import takes the pictures.
"$root/tools/install-deps.sh" xdotool imagemagick

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
xvfb_pid=
program_pid=
faultfs_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    # Unmounted, faultfs ends by itself; the folder can go only after that.
    if [ -n "$faultfs_pid" ]; then
        fusermount3 -u "$work/ff" 2>/dev/null || kill "$faultfs_pid" 2>/dev/null
        wait "$faultfs_pid" 2>/dev/null
    fi
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The first display number that no X server holds.
display=
for n in $(seq 90 190); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display=:$n
        break
    fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
until xdotool getdisplaygeometry >/dev/null 2>&1; do
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done

# Starts the program with the given arguments and a settings folder of its
# own; sets program_pid.
start_program() {
    XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb "$program" "$@" >>"$work/program.log" 2>&1 &
    program_pid=$!
}

stop_program() {
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=
}

# The visible windows of the running program, waiting until there are at
# least $1 of them.
program_windows() {
    local windows
    while true; do
        kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; exit 1; }
        windows=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null || true)
        if [ -n "$windows" ] && [ "$(wc -l <<<"$windows")" -ge "$1" ]; then
            echo "$windows"
            return
        fi
        sleep 0.1
    done
}

# Pictures the window $1 as $out/$2.png after pressing the keys that follow.
shoot() {
    local window=$1 name=$2
    shift 2
    for key in "$@"; do
        xdotool key --clearmodifiers "$key"
    done
    sleep 0.5 # let the window repaint
    import -window "$window" "$out/$name.png"
    echo "$out/$name.png"
}

# The four tabs and the two option sub-tabs, through their accelerators.
start_program
window=$(program_windows 1 | head -n 1)
xdotool windowfocus --sync "$window"
shoot "$window" 1-recovery
shoot "$window" 2-batch-recovery alt+b
shoot "$window" 3-options alt+o alt+p
shoot "$window" 4-advanced-options alt+d
shoot "$window" 5-about alt+a
stop_program

# A finished run: a file named on the command line is recovered at once and
# the report box stays open over the window.
head -c $((6 << 20)) /dev/urandom >"$work/users01.dbf"
start_program "$work/users01.dbf"
program_windows 2 >/dev/null
sleep 0.5 # let the box repaint
import -window root "$out/6-finished-run.png"
echo "$out/6-finished-run.png"
stop_program

# A damaged run: a datafile of 1,200 blocks whose disk cannot read sectors in
# blocks 12, 40, 41 and 700, served by faultfs and named through a link, so
# the output goes beside the link. The report box over the window, then the
# window with the log once the box is closed.
if [ ! -c /dev/fuse ] || ! command -v fusermount3 >/dev/null; then
    echo "no /dev/fuse or fusermount3: no pictures of a damaged run" >&2
    exit 0
fi
# Serves the backing file $1 as users01.dbf through faultfs on $work/ff with
# the faultfs options that follow, and links it as $work/$2/users01.dbf.
serve_damaged() {
    local backing=$1 folder=$2
    shift 2
    mkdir -p "$work/ff" "$work/$folder"
    "$build/bin/faultfs" --backing "$backing" --name users01.dbf "$@" "$work/ff" -f -s \
        -o auto_unmount >"$work/faultfs.log" 2>&1 &
    faultfs_pid=$!
    until [ -e "$work/ff/users01.dbf" ]; do
        kill -0 "$faultfs_pid" 2>/dev/null || { cat "$work/faultfs.log" >&2; exit 1; }
        sleep 0.1
    done
    ln -s "$work/ff/users01.dbf" "$work/$folder/users01.dbf"
}
"$build/bin/vorn-make-datafile" "$work/backing.dbf" 1200
serve_damaged "$work/backing.dbf" damaged --bad 99328-99840,335360-336384,5738496-5739008
start_program "$work/damaged/users01.dbf"
program_windows 2 >/dev/null
sleep 0.5 # let the box repaint
import -window root "$out/7-damaged-run-report.png"
echo "$out/7-damaged-run-report.png"
xdotool key --clearmodifiers Return
until [ "$(program_windows 1 | wc -l)" -eq 1 ]; do
    sleep 0.1
done
window=$(program_windows 1)
shoot "$window" 8-damaged-run-log
# The top of the log, where the salvage block begins: the log's scroll bar
# up arrow, clicked as often as the log has lines.
xdotool mousemove --window "$window" 917 263 click --repeat 40 --delay 20 1
shoot "$window" 9-damaged-run-log-top
stop_program

# A slow damaged run, watched while it goes and after it: a datafile of
# 12,800 blocks (100 MiB) on a disk that answers every read 20 ms late, with
# unreadable sectors in blocks 12, 40-41, 700, 4883 and 9766 and a block
# (3000) that reads without fault but fails the check, as a block corrupted on
# the disk does. The Recovery tab with its pass line, the Map View tab during
# the run, the Batch Recovery tab with the same pass line, and the Map View
# tab with the final state, alone and on the whole 1280x800 screen.
fusermount3 -u "$work/ff"
wait "$faultfs_pid" 2>/dev/null || true
faultfs_pid=
"$build/bin/vorn-make-datafile" "$work/slow.dbf" 12800
printf 'not a block' | dd of="$work/slow.dbf" bs=1 seek=$((3000 * 8192 + 4000)) conv=notrunc status=none
serve_damaged "$work/slow.dbf" slow --delay-us 20000 \
    --bad 99328-99840,335360-336384,5738496-5739008,40001536-40002048,80003072-80003584
start_program "$work/slow/users01.dbf"
window=$(program_windows 1 | head -n 1)
xdotool windowfocus --sync "$window"
sleep 8 # past the header blocks, into the copy
shoot "$window" 10-run-in-progress
shoot "$window" 11-map-view-run-in-progress alt+i
shoot "$window" 12-batch-run-in-progress alt+b
xdotool key --clearmodifiers alt+i
program_windows 2 >/dev/null
xdotool key --clearmodifiers Return
until [ "$(program_windows 1 | wc -l)" -eq 1 ]; do
    sleep 0.1
done
shoot "$window" 13-map-view-finished-run
import -window root "$out/14-map-view-finished-run-1280x800.png"
echo "$out/14-map-view-finished-run-1280x800.png"
stop_program
