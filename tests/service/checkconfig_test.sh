#!/usr/bin/env bash
# quorvel-service --check-config on the example files of the documentation (no problem:
# status 0) and on a folder with faults in all three files (each told with its file and line:
# status 1); it writes nothing and needs no lock, also beside a folder's lock file.
# Usage: checkconfig_test.sh SERVICE EXAMPLES_DIR
set -uo pipefail
service=$1 examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../netlab/lab.sh"
mkdir "$work/good" "$work/bad"
cp "$examples"/Environment.ini "$examples"/Quorvel.ini "$examples"/Options.ini "$work/good/"
touch "$work/good/.quorvel.lock"
before=$(cd "$work/good" && ls -la --time-style=full-iso)
out=$("$service" --check-config --folder "$work/good"); status=$?
[ "$status" -eq 0 ] && echo "ok   the examples: status 0" || fail "the examples: status $status: $out"
[[ "$out" == *"問題はありません"* ]] || fail "the examples: $out"
[ "$(cd "$work/good" && ls -la --time-style=full-iso)" = "$before" ] || fail "the check wrote into the folder"
[ ! -d "$work/good/LOG" ] || fail "the check made LOG"

lab_crlf "$work/bad/Environment.ini" '"インターネット","1.1.1.1",0,0' '"ループバック","127.0.0.1",0,1' \
    '"pc01","pc01",0,2' '"未使用","Not Monitoring",0,2' '"router","192.168.1.1",0,9'
printf '75,0,1,0,0,0,1,128\n5055,4150,0,0\r\n3570,3660,0,0\r\n' >"$work/bad/Quorvel.ini"
lab_crlf "$work/bad/Options.ini" "[Log]" "KeepDays=forever"
out=$("$service" --check-config --folder "$work/bad"); status=$?
[ "$status" -eq 1 ] && echo "ok   faults: status 1" || fail "faults: status $status"
for want in "$work/bad/Environment.ini:3: アドレス「pc01」" "$work/bad/Environment.ini:5: 役割コード「9」" \
    "$work/bad/Environment.ini:5: 監視ポイントが6件必要ですが5件" "$work/bad/Quorvel.ini:1: 行末が CR LF ではなく" \
    "$work/bad/Quorvel.ini:1: 監視間隔「75」" "$work/bad/Options.ini:2: KeepDays の値「forever」" "問題が 6 件あります"; do
    grep -qF -- "$want" <<<"$out" || fail "not told: $want"
done
[ "$(grep -c . <<<"$out")" -eq 7 ] || fail "told: $out"
"$service" --check-config --folder "$work/none" >/dev/null 2>&1; status=$?
[ "$status" -eq 3 ] && echo "ok   no folder: status 3" || fail "no folder: status $status"
[ "$fails" -eq 0 ] || echo "$out"
[ "$fails" -eq 0 ]
