#!/usr/bin/env bash
# Runs the hostile-link test against a scratch copy of /etc, bind-mounted over /etc in a
# private mount namespace (the machine's own /etc is only read, to make the copy), and checks
# that the test changed nothing in it: every entry's kind, owner, mode, size, time and content.
# Usage: hostile_test.sh TST_HOSTILEWRITES
set -uo pipefail
source "$(dirname "$0")/lab.sh"
lab_enter "-m" "the hostile-link test needs root for its private mount namespace" "$@"
set -e
scratch=$(mktemp -d)
trap 'umount /etc 2>/dev/null; rm -rf "$scratch"' EXIT
cp -a /etc/. "$scratch/"
mount --bind "$scratch" /etc
state() {
    (cd /etc && find . -printf '%p %y %U:%G %m %s %T@ %l\n' | LC_ALL=C sort &&
        find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}
before=$(state)
QUORVEL_SYSTEM_DIR=/etc QUORVEL_SYSTEM_SOURCE=$scratch "$1"
after=$(state)
if [ "$before" != "$after" ]; then
    echo "FAIL: the scratch /etc changed:"
    diff <(echo "$before") <(echo "$after") || true
    exit 1
fi
echo "scratch /etc unchanged"
