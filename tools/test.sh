#!/usr/bin/env bash
# Builds Sorvel and runs the whole test suite (widget tests offscreen, end-to-end tests under Xvfb)
# twice: in build/ as it ships, and in build-sanitize/ under AddressSanitizer and
# UndefinedBehaviorSanitizer, where the first memory error, undefined behaviour or leak fails the test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/deps.sh"

suite() { # build folder, CMake options...
  local build=$root/$1
  shift
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$build" -j"$(nproc)"
  (cd "$build" && ctest --output-on-failure --timeout 300)
}

suite build
echo "== The same suite under AddressSanitizer and UndefinedBehaviorSanitizer =="
# The sanitizer options come with each test (sanitize/environment.cmake).
suite build-sanitize -DSORVEL_SANITIZE=ON
