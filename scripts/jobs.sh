#!/usr/bin/env bash
# How many jobs the builds and the suites run at once, the one count every script uses:
# PEMI2_JOBS when it is set (on a machine shared with others, say), else one per core.
set -euo pipefail
jobs="${PEMI2_JOBS:-$(nproc)}"
if [[ ! "$jobs" =~ ^[1-9][0-9]{0,3}$ ]]; then
  echo "scripts/jobs.sh: PEMI2_JOBS must be a whole number of jobs from 1, not '$jobs'" >&2
  exit 2
fi
echo "$jobs"
