#!/usr/bin/env bash
# Runs one browser's tests against a built host:
#   run-browser-test.sh chromium|firefox PATH-TO-HOST
# Needs root (network namespaces). Every namespace the run makes is named
# vt-br-<this script's pid>-N and removed when the script ends, however it ends.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
browser=${1:?which browser}
host=${2:?which host program}

[[ $EUID -eq 0 ]] || { echo "the browser tests need root for network namespaces" >&2; exit 1; }
[[ -x $host ]] || { echo "no host program at $host" >&2; exit 1; }
node -e 'process.exit(Number(process.versions.node.split(".")[0]) >= 20 ? 0 : 1)' ||
  { echo "the browser tests need Node.js 20 or later (playwright-core)" >&2; exit 1; }
[[ -d $here/node_modules/playwright-core ]] || "$here/install-node-modules.sh"

prefix="vt-br-$$"
tmp_root=${TMPDIR:-/tmp}
run_dir=$(mktemp -d "$tmp_root/vt-browser.$$.XXXXXX")
child=

remove_namespaces() {
  local ns pid
  for ns in $(ip netns list | awk '{print $1}'); do
    [[ $ns == "$1"-* ]] || continue
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
      kill -KILL "$pid" 2>/dev/null || true
    done
    ip netns del "$ns" 2>/dev/null || true
  done
}

clean_up() {
  [[ -z $child ]] || kill -KILL "$child" 2>/dev/null || true
  remove_namespaces "$prefix"
  if [[ -n ${VT_KEEP_RUN_DIR:-} ]]; then
    echo "run files kept in $run_dir" >&2
  else
    rm -rf "$run_dir"
  fi
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# What earlier runs left when they were killed before they could clean up.
for ns in $(ip netns list | awk '{print $1}'); do
  [[ $ns =~ ^vt-br-([0-9]+)- ]] || continue
  kill -0 "${BASH_REMATCH[1]}" 2>/dev/null || remove_namespaces "vt-br-${BASH_REMATCH[1]}"
done
for dir in "$tmp_root"/vt-browser.*.*; do
  [[ $dir =~ /vt-browser\.([0-9]+)\.[^/]+$ ]] || continue
  kill -0 "${BASH_REMATCH[1]}" 2>/dev/null || rm -rf "$dir"
done

# In the background, so that a signal to this script is acted on at once.
VT_NETNS_PREFIX=$prefix VT_RUN_DIR=$run_dir VT_HOST=$(realpath "$host") \
  node --test-reporter=spec "$here/$browser.test.mjs" </dev/null &
child=$!
status=0
wait "$child" || status=$?
child=
exit "$status"
