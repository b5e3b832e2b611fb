#!/usr/bin/env bash
# Installs what the named sets of targets need, as root, and does nothing when it is all there.
#   build    the host programs
#   test     the unit and behaviour tests (network namespaces, private mounts)
#   browser  the tests that drive real Chromium and Firefox
set -euo pipefail

declare -A packages=(
  [build]="cmake make g++ pkg-config libjsoncpp-dev libboost-dev locales"
  [test]="googletest libgtest-dev iproute2 util-linux"
  [browser]="chromium chromium-driver firefox-esr xauth"
)

wanted=()
for set in "${@:-build}"; do
  [[ -n "${packages[$set]+x}" ]] || { echo "unknown set: $set" >&2; exit 2; }
  read -ra names <<<"${packages[$set]}"
  wanted+=("${names[@]}")
  [[ $set == browser ]] && ! command -v npm >/dev/null && wanted+=(nodejs npm)
done

missing=()
for name in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null || true)
  [[ $status == installed ]] || missing+=("$name")
done

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update -q
  apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi

# The text conversions switch the character type to this locale.
if ! locale -a 2>/dev/null | grep -qx 'ru_RU.utf8'; then
  sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen >/dev/null
fi
