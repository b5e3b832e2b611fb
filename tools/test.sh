#!/usr/bin/env bash
# Installs what the tests need, builds the optimised and the sanitizer builds and runs every test.
# The tests make network namespaces and private mounts, so they run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh build test browser
jobs=$(nproc)

status=0
for preset in linux-x64 linux-x64-asan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --parallel "$jobs"
  # The real browsers drive the optimised host; the sanitizer build covers everything else.
  filter=()
  [[ $preset == *-asan ]] && filter=(--label-exclude browser)
  ctest --preset "$preset" --parallel "$jobs" "${filter[@]}" || status=1
done
exit $status
