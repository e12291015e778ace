#!/usr/bin/env bash
# Builds the threaded tests with ThreadSanitizer in build-tsan/ and runs them: the decode queue, the
# byte store, the browse cache and the thumbnail tests. Debian's Qt is not instrumented, so the code
# tells ThreadSanitizer about the two hand-offs that Qt makes for it (a decode's start on the pool,
# and its result posted back), and the run ignores what happens inside uninstrumented libraries.
# Any report is then a real race, and fails the run. Not part of tools/test.sh: run it after a
# change to threads, decoding or the byte store.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-tsan
tests=(tst_decodequeue tst_bytestore tst_browsecache tst_thumbnaillist tst_thumbnails tst_thumbnailcache)

options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVEL_TSAN=ON)
if command -v ccache >/dev/null; then options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target sorvel "${tests[@]}"

# halt_on_error: the first report fails the test. The shadow memory that ThreadSanitizer maps needs
# the address space laid out as it expects, hence setarch -R where the kernel randomises too much.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ignore_noninstrumented_modules=1 second_deadlock_stack=1"
run=()
if setarch -R true 2>/dev/null; then run=(setarch -R); fi
regex="^($(IFS='|'; echo "${tests[*]}"))\$"
(cd "$build" && "${run[@]}" ctest --output-on-failure --timeout 600 -R "$regex")
echo "== ThreadSanitizer: no report in ${#tests[@]} tests"
