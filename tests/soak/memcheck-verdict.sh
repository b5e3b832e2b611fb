#!/usr/bin/env bash
# After the behaviour tests ran with the host under memcheck: every host process's report must
# show no error and no byte definitely lost.
#   memcheck-verdict.sh LOG_DIR
set -euo pipefail
logs=$1
shopt -s nullglob
reports=("$logs"/memcheck.*.log)
if ((${#reports[@]} == 0)); then
  echo "no memcheck reports in $logs: the behaviour tests did not run under memcheck" >&2
  exit 1
fi
bad=0
for report in "${reports[@]}"; do
  if ! grep -q 'ERROR SUMMARY: 0 errors' "$report" ||
    grep -Eq 'definitely lost: [1-9]' "$report"; then
    echo "== $report" >&2
    cat "$report" >&2
    bad=$((bad + 1))
  fi
done
echo "${#reports[@]} host processes under memcheck, $bad with errors or definite leaks"
((bad == 0))
