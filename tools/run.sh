#!/usr/bin/env bash
# Builds Sorvel (Release) and starts it with the given sources.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/deps.sh"
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-release" --target sorvel -j"$(nproc)"

# Sorvel takes relative sources against its own folder; a user at a shell means the shell's folder,
# so a relative argument that names something here is handed over as an absolute path.
args=()
for a in "$@"; do
  if [[ "$a" != /* && -e "$a" ]]; then
    args+=("$PWD/$a")
  else
    args+=("$a")
  fi
done
exec "$root/build-release/sorvel" "${args[@]}"
