#!/usr/bin/env bash
# Checks that every C++ file is laid out as .clang-format says, then builds Sorvel and runs the whole
# test suite (widget tests offscreen, end-to-end tests under Xvfb) twice: in build/ as it ships, and
# in build-sanitize/ under AddressSanitizer and UndefinedBehaviorSanitizer, where the first memory
# error, undefined behaviour or leak fails the test. Both builds fail on a compiler warning.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/deps.sh"
bash "$root/tools/format.sh" --check

options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVEL_WERROR=ON)
# With ccache, a file compiled before (in another run, another build folder or another clone at the
# same place) is not compiled again.
if command -v ccache >/dev/null; then options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

suite() { # build folder, CMake options...
  local build=$root/$1 start=$SECONDS
  shift
  cmake -S "$root" -B "$build" "${options[@]}" "$@" >/dev/null
  cmake --build "$build" -j"$(nproc)"
  (cd "$build" && ctest --output-on-failure --timeout 300)
  echo "== $(basename "$build"): built and tested in $((SECONDS - start)) s"
}

suite build
echo "== The same suite under AddressSanitizer and UndefinedBehaviorSanitizer =="
# The sanitizer options come with each test (sanitize/environment.cmake).
suite build-sanitize -DSORVEL_SANITIZE=ON
