#!/usr/bin/env bash
# Runs the fault tests with a tiny tmpfs of their own, in a private mount namespace.
# Usage: fulldisk_test.sh TST_FAULTS
set -uo pipefail
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
    echo "SKIP: the full-disk test needs root for its private tmpfs"
    exit 77
fi
if [ -z "${QUORVEL_IN_LAB:-}" ]; then
    QUORVEL_IN_LAB=1 exec unshare -m "$0" "$@"
fi
set -e
mount --make-rprivate /
dir=$(mktemp -d)
mount -t tmpfs -o size=512k quorvel-full "$dir"
QUORVEL_FULL_DIR=$dir "$1" savesFail
