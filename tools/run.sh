#!/usr/bin/env bash
# The main job in one command: installs what is missing (with apt-get, as
# root or through sudo; only that step runs as root), builds the server, the
# simulated camera SDK, the capture tool and the samples,
# registers the server in a Wine prefix of its own (build/demo-prefix, apart
# from the tests' prefix) and runs the capture tool against the virtual
# cameras. What it captures lands in capture/ (or $TOLVEX_CAPTURE_DIR):
# pictures, a recorded video and summary.txt, which names every file. The
# folder may be new, empty or an earlier run's; anything else is refused.
#
#   ./tools/run.sh            the full run, a few minutes on two cores
#   ./tools/run.sh --quick    a short form (as CI runs it); or TOLVEX_QUICK=1
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
quick=${TOLVEX_QUICK:-0}
for arg in "$@"; do
  case $arg in
    --quick) quick=1 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown argument $arg (try --help)" >&2; exit 2 ;;
  esac
done

echo "== Checking the packages the build needs"
packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 libwine-dev cmake ninja-build)
source "$here/tools/install_packages.sh"

echo "== Building the server, the simulated camera SDK, the capture tool and the samples in $build"
cmake -S "$here" -B "$build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Everything that cmake --install lays out, the README's next step.
cmake --build "$build" --target distribution

export TOLVEX_QUICK=$quick
exec "$here/tools/capture_demo.sh" "$build/bin" "${TOLVEX_CAPTURE_DIR:-$here/capture}" \
     "${TOLVEX_DEMO_PREFIX:-$build/demo-prefix}"
