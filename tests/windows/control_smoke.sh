#!/usr/bin/env bash
# The control's smoke test, in the run's Wine session: register the DLL with Wine's regsvr32,
# list the adapters from JScript under cscript, unregister, and check that the class is gone.
#   control_smoke.sh LOADER DLL SCRIPT
# LOADER is the build's Wine loader (wine64 for the x86-64 DLL, wine for the x86 one).
set -euo pipefail
loader=$1
dll=$2
script=$3

windows_path() { local path=$1; printf 'Z:%s' "${path//\//\\}"; }

run_script() {
  local expected=$1 output status=0
  output=$("$loader" cscript //nologo "$(windows_path "$script")" "$expected" </dev/null 2>&1) ||
    status=$?
  printf '%s\n' "$output" | tr -d '\r'
  if ((status != 0)); then
    echo "control_smoke: the script expecting '$expected' exited with $status" >&2
    return 1
  fi
}

register() {
  local status=0
  "$loader" regsvr32 /s "$@" "$(windows_path "$dll")" </dev/null >/dev/null 2>&1 || status=$?
  if ((status != 0)); then
    echo "control_smoke: regsvr32 $* exited with $status" >&2
    return 1
  fi
}

register
trap 'register /u || true' EXIT
run_script present
register /u
trap - EXIT
run_script absent
