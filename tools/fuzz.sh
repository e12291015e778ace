#!/usr/bin/env bash
# Builds one fuzz target with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs it for SECONDS over its committed seeds (fuzz/corpus/TARGET) and what it found before
# (build-fuzz/corpus/TARGET). Crashing inputs land in build-fuzz/findings/TARGET/.
# Usage: tools/fuzz.sh picture|ini|mp3|thumbnailcache SECONDS [libFuzzer options...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
target=${1:?"usage: tools/fuzz.sh picture|ini|mp3|thumbnailcache SECONDS [libFuzzer options...]"}
seconds=${2:?"usage: tools/fuzz.sh picture|ini|mp3|thumbnailcache SECONDS [libFuzzer options...]"}
shift 2
[ -d "$root/fuzz/corpus/$target" ] || { echo "No fuzz target '$target' (picture, ini, mp3, thumbnailcache)" >&2; exit 2; }
bash "$root/tools/deps.sh" clang-14 libclang-rt-14-dev

build=$root/build-fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DSORVEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target "fuzz_$target" -j"$(nproc)"

corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
# intercept_tls_get_addr=0: see sanitize/environment.cmake (clang 14's runtime has the same fault).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/sanitize/lsan.supp:print_suppressions=0}
cd "$findings"
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=3072 \
  -artifact_prefix="$findings/" "$@" "$corpus" "$root/fuzz/corpus/$target"
