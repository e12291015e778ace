#!/usr/bin/env bash
# Builds Sorvel (Release) and starts it with the given sources.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/deps.sh"
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-release" --target sorvel -j"$(nproc)"

# The installed command's launcher, so that relative sources mean the shell's folder here too.
SORVEL_PROGRAM="$root/build-release/sorvel" exec sh "$root/dist/sorvel.sh" "$@"
