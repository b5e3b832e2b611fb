#!/usr/bin/env bash
# The Wine session a test run drives the Windows programs in.
#   wine-session.sh start PREFIX [NETNS]   a fresh prefix, copied from the machine's template, and
#                                          its session started (inside network namespace NETNS)
#   wine-session.sh stop PREFIX            ends the session and removes the prefix
#
# The template is made once per machine (about 20 s). In every prefix the Windows variable TMP is
# taken from VANTREL_TMP, so that each host can be given a log folder of its own: Wine keeps TMP
# itself from Linux programs.
#
# A session sees the network adapters of the namespace its first processes started in, and its
# background processes must not inherit a test's pipes, or every host run would wait for them.
set -euo pipefail

template=${VANTREL_WINE_TEMPLATE:-/var/cache/vantrel/wine-template}
export WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
wine64=/usr/lib/wine/wine64
environment_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'

make_template() {
  [[ -e $template/.complete ]] && return
  local fresh=$template.new.$$
  rm -rf "$fresh"
  mkdir -p "$(dirname "$template")"
  WINEPREFIX=$fresh wineboot -i </dev/null >/dev/null 2>&1
  WINEPREFIX=$fresh $wine64 reg add 'HKCU\Environment' /v TMP /t REG_EXPAND_SZ \
    /d '%VANTREL_TMP%' /f </dev/null >/dev/null 2>&1
  WINEPREFIX=$fresh $wine64 reg delete "$environment_key" /v TMP /f </dev/null >/dev/null 2>&1
  WINEPREFIX=$fresh wineserver -w
  touch "$fresh/.complete"
  rm -rf "$template"
  mv "$fresh" "$template"
}

start_session() {
  local prefix=$1 netns=${2:-}
  local in_namespace=()
  [[ -n $netns ]] && in_namespace=(ip netns exec "$netns")
  stop_session "$prefix"
  (flock 9; make_template) 9>"$(dirname "$template")/.template.lock"
  mkdir -p "$(dirname "$prefix")"
  cp -a "$template" "$prefix"
  WINEPREFIX=$prefix "${in_namespace[@]}" wineserver -p </dev/null >/dev/null 2>&1
  WINEPREFIX=$prefix "${in_namespace[@]}" wineboot </dev/null >/dev/null 2>&1
}

stop_session() {
  local prefix=$1
  if [[ -d $prefix ]]; then
    WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1 || true
    WINEPREFIX=$prefix wineserver -w </dev/null >/dev/null 2>&1 || true
    rm -rf "$prefix"
  fi
}

case ${1:-} in
  start) start_session "${2:?prefix}" "${3:-}" ;;
  stop) stop_session "${2:?prefix}" ;;
  *)
    echo "usage: $0 start PREFIX [NETNS] | stop PREFIX" >&2
    exit 2
    ;;
esac
