#!/usr/bin/env bash
# Install test: builds the Debian packages (tools/package.sh), unpacks them
# into an empty folder with dpkg-deb and runs the programs from there, away
# from the build tree: their versions, a recovery with vorn-recover, the block
# check of its copy with vorn-verify and a search of its folder with vorn-scan
# (when the package has them), and a recovery by the desktop program on the
# offscreen platform (its scripted build, which answers its boxes through the
# test hooks). Then lintian checks the
# packages: any error fails, and so does a warning packaging/lintian-kept
# does not list.
#   tools/install-test.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if ! command -v dpkg-deb >/dev/null; then
    echo "install test SKIPPED: dpkg-deb is missing, so no Debian package can be built or unpacked"
    exit 0
fi

mapfile -t packages < <("$root/tools/package.sh" "$@")
package_build=${1:-$root/build-package}
main=${packages[0]}
dev=${packages[1]}
version=$(dpkg-deb --field "$main" Version)
multiarch=$(dpkg-architecture --query DEB_HOST_MULTIARCH)
echo "packages: $main $dev"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/installed
mkdir "$tree"
dpkg-deb -x "$main" "$tree"
dpkg-deb -x "$dev" "$tree"
bin=$tree/usr/bin
lib=$tree/usr/lib/$multiarch

fail() {
    echo "install test FAILED: $*" >&2
    exit 1
}

# The files the packages must hold.
expected=(
    usr/bin/vorn-recover usr/bin/VornFullVersion usr/bin/VornFullVersion.html
    usr/lib/$multiarch/libBrevik.so.1 usr/lib/$multiarch/libBrevik.so
    usr/include/Brevik.h
    usr/share/applications/VornFullVersion.desktop
    usr/share/icons/hicolor/64x64/apps/quorvane-oracle-recovery.png
    usr/share/icons/hicolor/scalable/apps/quorvane-oracle-recovery.svg
    usr/share/doc/quorvane-oracle-recovery/copyright
    usr/share/doc/quorvane-oracle-recovery/changelog.gz
    usr/share/doc/quorvane-oracle-recovery-dev/copyright
)
programs=(vorn-recover VornFullVersion)
if [ -e "$bin/vorn-verify" ]; then
    programs+=(vorn-verify)
fi
if [ -e "$bin/vorn-scan" ]; then
    programs+=(vorn-scan)
fi
for program in "${programs[@]}"; do
    expected+=("usr/share/man/man1/$program.1.gz")
done
for file in "${expected[@]}"; do
    [ -e "$tree/$file" ] || fail "the packages lack /$file"
done
[ "$(objdump -p "$lib/libBrevik.so.1" | awk '$1 == "SONAME" { print $2 }')" = libBrevik.so.1 ] ||
    fail "libBrevik.so.1 does not carry the soname libBrevik.so.1"
for program in "${programs[@]}"; do
    zcat "$tree/usr/share/man/man1/$program.1.gz" | grep -q "^\.TH \"\?$program\"\? 1" ||
        fail "the manual page of $program is not a section 1 page"
done

# Each program loads the packaged engine, and nothing of it leads into the
# source or build tree.
for program in "${programs[@]}"; do
    libraries=$(ldd "$bin/$program")
    engine=$(awk '$1 == "libBrevik.so.1" && $2 == "=>" { print $3 }' <<<"$libraries")
    [ -n "$engine" ] && [ "$(readlink -f "$engine")" = "$(readlink -f "$lib/libBrevik.so.1")" ] ||
        fail "$program does not load the packaged libBrevik.so.1: $libraries"
    if grep -q "not found" <<<"$libraries"; then
        fail "$program misses libraries: $libraries"
    fi
    if grep -aqF "$root" "$bin/$program" "$lib/libBrevik.so.1"; then
        fail "$program or libBrevik.so.1 holds a path into $root"
    fi
done

# A small datafile in little-endian order: 8 KiB blocks, the file header
# block with its magic (bytes 28 to 31) given as $1, the datafile header in
# block 1 (file 7, SCN 0x1234) and 126 blocks never formatted.
datafile() {
    local magic=$1
    printf '\x00\xa2\x00\x00%16s' '' | tr ' ' '\0'
    printf '\x00\x20\x00\x00\x7f\x00\x00\x00%b' "$magic"
    head -c $((8192 - 32)) /dev/zero
    printf '\x0b\xa2\x00\x00\x01\x00\xc0\x01\x34\x12\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00'
    head -c 32 /dev/zero
    printf '\x07\x00'
    head -c $((8192 - 54 - 4)) /dev/zero
    printf '\x01\x0b\x34\x12'
    head -c $((126 * 8192)) /dev/zero
}
datafile '\x00\x00\x00\x00' >"$work/users01.dbf"
datafile '\x7d\x7c\x7b\x7a' >"$work/expected.dbf"

[ "$("$bin/vorn-recover" --version)" = "vorn-recover $version" ] ||
    fail "vorn-recover --version does not say $version"

report=$("$bin/vorn-recover" --json --map "$work/copy.map" "$work/users01.dbf" "$work/copy.dbf" 2>"$work/recover.log") ||
    fail "vorn-recover ended with status $?: $(cat "$work/recover.log")"
grep -q '"result": *"done"' <<<"$report" || fail "vorn-recover reports: $report"
cmp "$work/expected.dbf" "$work/copy.dbf" || fail "vorn-recover's copy differs from the source with its magic"
[ -s "$work/copy.map" ] || fail "vorn-recover wrote no map"
echo "vorn-recover: $report"

if [ -e "$bin/vorn-verify" ]; then
    "$bin/vorn-verify" --version | grep -qF "$version" || fail "vorn-verify --version does not say $version"
    "$bin/vorn-verify" "$work/copy.dbf" >"$work/verify.log" 2>&1 ||
        fail "vorn-verify ended with status $? on the copy: $(cat "$work/verify.log")"
    echo "vorn-verify: $(tail -n 1 "$work/verify.log")"
fi

if [ -e "$bin/vorn-scan" ]; then
    [ "$("$bin/vorn-scan" --version)" = "vorn-scan $version" ] ||
        fail "vorn-scan --version does not say $version"
    "$bin/vorn-scan" "$work" >"$work/scan.log" 2>&1 ||
        fail "vorn-scan ended with status $? on $work: $(cat "$work/scan.log")"
    grep -qF "$work/copy.dbf" "$work/scan.log" || fail "vorn-scan does not find the copy: $(cat "$work/scan.log")"
    echo "vorn-scan: $(tail -n 1 "$work/scan.log")"
fi

# The desktop program recovers a file named on its command line and ends (-E)
# once its report box is answered. The shipped program has no test hook, so
# its scripted build from the same release build, set beside usr/bin so that
# it loads the packaged engine, answers the box "ok" through the test answers
# and records each box it shows. The timeout only ends a program that waits
# for good.
if grep -aqE 'VORN_TEST_(ANSWERS|RECORD)' "$bin/VornFullVersion"; then
    fail "the packaged VornFullVersion holds a test hook"
fi
cmake --build "$package_build" --target VornFullVersionScripted >&2
scripted=$tree/usr/scripted
mkdir "$scripted"
cp "$package_build/bin/scripted/VornFullVersion" "$scripted/"
engine=$(ldd "$scripted/VornFullVersion" | awk '$1 == "libBrevik.so.1" && $2 == "=>" { print $3 }')
[ -n "$engine" ] && [ "$(readlink -f "$engine")" = "$(readlink -f "$lib/libBrevik.so.1")" ] ||
    fail "the scripted VornFullVersion does not load the packaged libBrevik.so.1"
mkdir "$work/desktop" "$work/config"
cp "$work/users01.dbf" "$work/desktop/users01.dbf"
VORN_TEST_ANSWERS=ok VORN_TEST_RECORD=$work/desktop.boxes XDG_CONFIG_HOME=$work/config \
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work \
    timeout 300 "$scripted/VornFullVersion" -E "$work/desktop/users01.dbf" >"$work/desktop.log" 2>&1 ||
    fail "VornFullVersion ended with status $?: $(cat "$work/desktop.log")"
cmp "$work/expected.dbf" "$work/desktop/users01_recovered.dbf" ||
    fail "VornFullVersion's copy differs from the source with its magic"
boxes=$(cat "$work/desktop.boxes")
[ "$(wc -l <<<"$boxes")" -eq 1 ] && [[ $boxes == information\|*users01_recovered.dbf* ]] ||
    fail "VornFullVersion showed other boxes than its report: $boxes"
echo "VornFullVersion: ${boxes#information|}"

if command -v lintian >/dev/null; then
    lintian --fail-on error "$main" "$dev" >"$work/lintian.log" 2>&1 ||
        fail "lintian reports errors: $(cat "$work/lintian.log")"
    cat "$work/lintian.log"
    kept=$(grep -v '^#' "$root/packaging/lintian-kept")
    while read -r tag; do
        grep -qxF "$tag" <<<"$kept" || fail "lintian warns of $tag, which packaging/lintian-kept does not keep"
    done < <(awk '$1 == "W:" { print $3 }' "$work/lintian.log")
else
    echo "lintian SKIPPED: lintian is missing (tools/install-deps.sh installs it)"
fi
echo "install test passed"
