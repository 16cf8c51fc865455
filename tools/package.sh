#!/usr/bin/env bash
# Builds the Debian packages from a release build in build-package/ (or in
# $1): quorvane-oracle-recovery_VERSION_ARCH.deb with the programs, and
# quorvane-oracle-recovery-dev_VERSION_ARCH.deb with the engine's headers.
# Prints the paths of the packages, the main one first, on standard output
# (the build's output goes to standard error).
#   tools/package.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
dir=${1:-$root/build-package}

# Debian's compiler and linker flags (hardening included); CMake reads
# CFLAGS, CXXFLAGS and LDFLAGS when it first configures a build folder.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS

cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBREVIK_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" >&2
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)

packages=("$dir"/*.deb)
[ -e "${packages[0]}" ] || { echo "cpack made no package" >&2; exit 1; }
main=$(printf '%s\n' "${packages[@]}" | grep -v -- '-dev_')
printf '%s\n' "$main"
printf '%s\n' "${packages[@]}" | grep -- '-dev_'
