#!/usr/bin/env bash
# Runs the fault tests with a tiny tmpfs of their own, in a private mount namespace.
# Usage: fulldisk_test.sh TST_FAULTS
set -uo pipefail
source "$(dirname "$0")/lab.sh"
lab_enter "-m" "the full-disk test needs root for its private tmpfs" "$@"
set -e
dir=$(mktemp -d)
mount -t tmpfs -o size=512k quorvel-full "$dir"
QUORVEL_FULL_DIR=$dir "$1" savesFail endWithBoxesOpen logTornByFullDisk
