#!/usr/bin/env bash
# Installs what the build needs (as root, with apt-get), builds everything
# and runs every test: the Windows build under Wine, and the native build of
# the Windows-free code under the sanitizers.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}

packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 libwine-dev wixl msitools
          cmake ninja-build googletest clang libopencv-dev ffmpeg xvfb git sudo jq)
source "$here/tools/install_packages.sh"

cmake -S "$here" -B "$build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"

cmake -S "$here/native" -B "$build/native" -G Ninja \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build/native"

# One wineserver for the tests' prefix for the whole run, so that test
# programs starting at once never race to start or stop it.
export WINEPREFIX="$build/wineprefix"
# A session that a build step's program started may still be ending: it
# would refuse the persistent one.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p
# Its first program starts the prefix's services, which keep that program's
# output open for the session's life: a program of no test's.
"$build/wine-run" cmd /c exit </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT

status=0
# A test that hangs is stopped after five minutes rather than running on
# (and, recording, filling the disk) until the run is stopped.
(cd "$build" && ctest --output-on-failure --timeout 300 -j "$(nproc)") || status=1
(cd "$build/native" && ctest --output-on-failure --timeout 300 -j "$(nproc)") || status=1
# Every fuzzer for a bounded time (FUZZ_SECONDS, default 60), all at once.
BUILD_DIR=$build "$here/tools/fuzz.sh" "${FUZZ_SECONDS:-60}" || status=1
exit $status
