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
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/sanitize/lsan.supp:print_suppressions=0
suite build-sanitize -DSORVEL_SANITIZE=ON
