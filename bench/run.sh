#!/usr/bin/env bash
# The benchmark: builds the optimised host, the baselines and the driver, makes network
# namespaces with 3, 10, 100 and 1000 interfaces, and prints the table of figures in markdown,
# each a median over RUNS runs (21 unless given) with its ratio to a baseline measured in the
# same run, and the instructions and heap allocations per property get and per listed interface
# under valgrind. Needs root for the namespaces.
#   bash bench/run.sh [RUNS]
# VANTREL_BENCH_PRESET picks another build of the host (default linux-x64); VANTREL_BENCH_HOST
# names a host program to measure instead, such as one built with a change to try.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21}
preset=${VANTREL_BENCH_PRESET:-linux-x64}
bash tools/install-deps.sh build bench
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --parallel "$(nproc)" --target OrvoVantrelChrLin64 >/dev/null
out=build/bench
mkdir -p "$out"
cc -std=c11 -D_DEFAULT_SOURCE -O2 -Wall -Wextra -Werror bench/baseline_host.c -o "$out/baseline_host"
cc -std=c11 -O2 -Wall -Wextra -Werror bench/frame_echo.c -o "$out/frame_echo"
c++ -std=c++17 -O2 -Wall -Wextra -Werror bench/bench.cc -o "$out/bench"

# Bridges: one device each, with a MAC address, and an IPv4 address so that the interface list
# names them.
spaces=()
cleanup() {
  for space in "${spaces[@]}"; do ip netns delete "$space" 2>/dev/null || true; done
}
trap cleanup EXIT
for count in 3 10 100 1000; do
  space=vt-bench-$$-$count
  ip netns add "$space"
  spaces+=("$space")
  for ((i = 0; i < count; ++i)); do
    printf 'link add br%d address 02:00:00:00:%02x:%02x type bridge\n' "$i" $((i / 256)) $((i % 256))
    printf 'address add 10.%d.%d.1/32 dev br%d\n' $((i / 256)) $((i % 256)) "$i"
  done | ip -n "$space" -batch -
done

host=${VANTREL_BENCH_HOST:-build/$preset/host/OrvoVantrelChrLin64}
echo "host: $host; $(nproc) CPUs; $(uname -r)" >&2
"$out/bench" "$host" "$out/baseline_host" "$out/frame_echo" "$runs" "${spaces[@]}"
