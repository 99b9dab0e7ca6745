#!/usr/bin/env bash
# Runs the command in a network namespace of its own with only loopback up.
# Usage: in_netns.sh COMMAND [ARG...]
set -euo pipefail
source "$(dirname "$0")/../netlab/enter.sh" "-n" "the command needs root for a network namespace" "$@" ||
    exit 1
ip link set lo up
exec "$@"
