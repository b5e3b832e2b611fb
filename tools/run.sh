#!/usr/bin/env bash
# Installs what the host needs, builds it and walks it through a page's exchange.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh build
cmake --preset linux-x64 >/dev/null
cmake --build --preset linux-x64 --parallel "$(nproc)" >/dev/null
exec build/linux-x64/tools/host_exchange build/linux-x64/host/OrvoVantrelChrLin64
