#!/usr/bin/env bash
# Runs one fuzzer from its seed corpus with the options given: new inputs go to a scratch corpus
# in the work directory, never into the committed seeds, and a finding is saved under
# findings/ there. Any finding (crash, sanitizer report, bad frame, leak, timeout) fails.
#   run-fuzzer.sh FUZZER SEED_DIR WORK_DIR [libFuzzer options...]
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3
shift 3
rm -rf "$work"
mkdir -p "$work/corpus" "$work/findings"
# A refused allocation of a huge request buffer is the host's out-of-memory path, not a finding;
# the sanitizer's note about each one is left out of the log.
"$fuzzer" -artifact_prefix="$work/findings/" -print_final_stats=1 "$@" "$work/corpus" "$seeds" 2>&1 |
  { grep -v 'AddressSanitizer failed to allocate' || true; }
