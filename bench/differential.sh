#!/usr/bin/env bash
# Proves that two builds of the host answer alike: feeds both the fuzz corpora and mutated
# streams made from them (bench/differential_streams.py) and fails on the first stream whose
# replies or exit status differ, byte for byte. Run as root it gives both hosts the same network
# namespace of a few bridges, one of them with a name beyond ASCII, so that the adapter list is
# the same for both and carries every kind of name.
#   bash bench/differential.sh OLD_HOST NEW_HOST [MUTATIONS_PER_STREAM] [SEED]
set -euo pipefail
(($# >= 2)) || { echo "usage: $0 OLD_HOST NEW_HOST [MUTATIONS_PER_STREAM] [SEED]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
old=$(realpath "$1")
new=$(realpath "$2")
shift 2
# A log file would receive both hosts' lines; the comparison is of what the page receives.
[[ -e /tmp/crypto.txt ]] && echo "note: /tmp/crypto.txt exists; both hosts will write to it" >&2

compare=(python3 "$here/differential_streams.py" "$old" "$new" "$here/../tests/fuzz/corpus" "$@")
if ((EUID != 0)); then
  echo "not root: both hosts list this machine's adapters" >&2
  exec "${compare[@]}"
fi
space=vt-differential-$$
trap 'ip netns delete "$space" 2>/dev/null || true' EXIT
ip netns add "$space"
{
  echo 'link add br0 address 02:00:00:00:00:01 type bridge'
  echo 'address add 10.0.0.1/32 dev br0'
  echo 'link add мост1 address 02:00:00:00:00:02 type bridge'
  echo 'address add 10.0.0.2/32 dev мост1'
  echo 'link add br2 address 02:00:00:00:00:03 type bridge'
} | ip -n "$space" -batch -
ip netns exec "$space" "${compare[@]}"
