#!/usr/bin/env bash
# Installs the browser tests' Node packages, exactly as package-lock.json pins
# them, into node_modules beside this script. Runs started side by side take
# turns; the later one finds the work done.
set -euo pipefail
cd "$(dirname "$0")"
exec 9<package-lock.json
flock 9
if ! node -e '
  const want = require("./package-lock.json").packages["node_modules/playwright-core"].version;
  process.exit(require("./node_modules/playwright-core/package.json").version === want ? 0 : 1);
' 2>/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
fi
