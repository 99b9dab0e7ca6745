#!/usr/bin/env bash
# TLS on a machine without development packages: the endpoint's TLS test with the
# development links libssl.so and libcrypto.so (libssl-dev) hidden by an overlay in a mount
# namespace of the test's own, so that only what libqt6network6 and libssl3 install is
# there. Qt's TLS plugin then finds libssl.so.3 itself.
# Usage: tls_nodev_test.sh TST_METRICSENDPOINT
set -uo pipefail
test_binary=$1
source "$(dirname "$0")/enter.sh" "-m -n" "the TLS test needs root for its private mount and network namespaces" "$@" ||
    exit 1
libdir=/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
[ -e "$libdir/libssl.so.3" ] || { echo "SKIP: no libssl.so.3 in $libdir"; exit 77; }
command -v openssl >/dev/null || { echo "SKIP: openssl is not installed"; exit 77; }
set -e
work=$(mktemp -d)
trap 'umount "$libdir" 2>/dev/null || true; rm -rf "$work"' EXIT
mount --make-rprivate /
mkdir "$work/upper" "$work/work"
# Whiteouts: the two names are gone from the library folder seen here.
mknod "$work/upper/libssl.so" c 0 0
mknod "$work/upper/libcrypto.so" c 0 0
mount -t overlay overlay -o "lowerdir=$libdir,upperdir=$work/upper,workdir=$work/work" "$libdir"
[ ! -e "$libdir/libssl.so" ] && [ ! -e "$libdir/libcrypto.so" ] && [ -e "$libdir/libssl.so.3" ]
ip link set lo up
set +e
out=$("$test_binary" tls 2>&1)
status=$?
echo "$out" | grep -E '^(PASS|FAIL|SKIP|Totals)'
if [ "$status" -eq 0 ] && grep -q '^PASS   : tst_MetricsEndpoint::tls()' <<<"$out"; then
    echo "ok   TLS without libssl.so and libcrypto.so"
else
    echo "FAIL TLS without the development links"
    exit 1
fi
