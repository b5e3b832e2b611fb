#!/usr/bin/env bash
# Installs what the tests need, builds the Linux hosts (x86-64 optimised and with sanitizers, x86,
# AArch64 under qemu-user), the Windows hosts (x86-64 and x86, run under Wine) and the macOS host
# (read by LLVM's tools, not run) and runs every test against each. The tests make network
# namespaces and private mounts, so they run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh build test browser x86 arm64 fuzz memcheck windows macos
jobs=$(nproc)

status=0
# linux-x64 comes first: the Windows presets run its test drivers against their .exe files.
for preset in linux-x64 linux-x64-asan linux-x86 linux-arm64 windows-x64 windows-x86 macos-x64; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --parallel "$jobs"
  # The real browsers drive the optimised x86-64 host; the other builds run everything else.
  filter=()
  [[ $preset != linux-x64 ]] && filter=(--label-exclude browser)
  ctest --preset "$preset" --parallel "$jobs" "${filter[@]}" || status=1
done

# The fuzzers, each for a bounded time from its seed corpus; clang builds only them.
echo "== linux-x64-fuzz"
cmake --preset linux-x64-fuzz >/dev/null
cmake --build --preset linux-x64-fuzz --parallel "$jobs"
ctest --preset linux-x64-fuzz || status=1
exit $status
