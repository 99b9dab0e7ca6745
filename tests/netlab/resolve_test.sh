#!/usr/bin/env bash
# Real name look-ups through getaddrinfo, inside a private mount and network namespace
# whose /etc/hosts and /etc/resolv.conf are the test's own.
# Usage: resolve_test.sh NETRESOLVE
set -uo pipefail
tool=$1
source "$(dirname "$0")/lab.sh"
lab_enter "-m -n" "real-resolver tests need root to create mount and network namespaces" "$@"
set -e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lab_name_service "$work" 127.0.0.1 "timeout:1 attempts:1" "127.0.0.1 localhost" "127.0.10.1 pc01" \
    "127.0.10.2 printer" "127.0.10.3 printer"
cd "$work"
check() { # check NAME EXPECTED-LINE LINE-NUMBER
    local got
    got=$(sed -n "$3p" Environment.ini | tr -d '\r')
    if [ "$got" = "$2" ]; then echo "ok   $1"; else fail "$1: wanted '$2', got '$got'"; fi
}
lab_crlf Environment.ini '"インターネット","192.0.2.1",0,0' '"ループバック","127.0.0.1",0,1' \
    '"pc01","DHCPにより割り当て",1,2' '"ghost","DHCPにより割り当て",1,2' \
    '"未使用","Not Monitoring",1,3' '"printer","10.0.0.9",1,4'
"$tool"
check "one address" '"pc01","127.0.10.1",1,2' 3
check "unknown name" '"ghost","Unknown Host",1,2' 4
check "not in use untouched" '"未使用","Not Monitoring",1,3' 5
check "two addresses, the last stays" '"printer","127.0.10.3",1,4' 6
check "fixed point untouched" '"インターネット","192.0.2.1",0,0' 1
echo '127.0.10.7 ghost' >>"$work/hosts"
"$tool"
check "name added later resolves" '"ghost","127.0.10.7",1,2' 4
# Nothing to look up: the file is still written anew.
lab_crlf Environment.ini '"a","1.2.3.4",0,0' '"b","1.2.3.4",0,1' '"c","1.2.3.4",0,2' \
    '"d","1.2.3.4",0,2' '"e","1.2.3.4",0,3' '"f","1.2.3.4",0,4' '"extra","x",0,0'
"$tool"
[ "$(grep -c . Environment.ini)" -eq 6 ] && echo "ok   rewritten without change" ||
    fail "file not rewritten"
[ "$fails" -eq 0 ]
