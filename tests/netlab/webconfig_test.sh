#!/usr/bin/env bash
# The service's secured endpoint, on loopback in a network namespace of its own: TLS with a
# certificate made here (openssl), basic authentication with a bcrypt hash (200 with the
# right password, 401 without or with a wrong one), plain HTTP to the TLS port never gets the
# metrics; an IPv6 listen address; source networks that leave loopback out; a web
# configuration file or source networks that cannot be used end the start with status 2; on
# SIGHUP a file that has gone bad is told and the one in force stays, a good one takes over.
# Usage: webconfig_test.sh SERVICE
set -uo pipefail
service=$1
source "$(dirname "$0")/lab.sh"
lab_enter "-n" "the web configuration test needs root for its private network namespace" "$@"
lab_need openssl curl
lab_work

folder() { # DIR: a working folder with two points
    lab_environment "$1" pc01=127.0.0.5
    lab_settings "$1" 1,0,1,0,1,0,1,128
}
# Status of a request (000: no HTTP answer); the body in $work/body.
status() { curl -s -o "$work/body" -w '%{http_code}' --max-time 5 "$@"; }
until_up() { # URL [CURL ARGS]: waits until the endpoint answers anything
    for _ in $(seq 50); do [ "$(status "$@")" != 000 ] && return 0; sleep 0.1; done
    return 1
}

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$work/server.key" -out "$work/server.crt" 2>/dev/null ||
    { echo "SKIP: openssl cannot make a test certificate"; exit 77; }
# "s3cret-pass", bcrypt at cost 8.
cat >"$work/web.yml" <<'YML'
tls_server_config:
  cert_file: server.crt
  key_file: server.key
basic_auth_users:
  prom: $2b$08$lKGqt8yvFZqHxfgyusaSYeXkDp6uAVQbRjAsRZ2Cde3Jf.wiZm/Xi
YML

folder "$work/tls"
"$service" --folder "$work/tls" --metrics 127.0.0.1:9873 --web.config.file "$work/web.yml" \
    2>"$work/tls.err" &
pids+=($!)
url=https://127.0.0.1:9873/metrics
until_up "$url" --cacert "$work/server.crt" || { fail "no TLS endpoint: $(cat "$work/tls.err")"; exit 1; }
s=$(status --cacert "$work/server.crt" -u prom:s3cret-pass "$url")
[ "$s" = 200 ] && grep -q '^quorvel_build_info' "$work/body" && ok "TLS, right password: 200" ||
    fail "TLS, right password: $s"
s=$(status --cacert "$work/server.crt" "$url")
[ "$s" = 401 ] && ! grep -q quorvel_ "$work/body" && ok "no password: 401" || fail "no password: $s"
s=$(status --cacert "$work/server.crt" -u prom:wrong "$url")
[ "$s" = 401 ] && ok "wrong password: 401" || fail "wrong password: $s"
s=$(status --cacert "$work/server.crt" -u nobody:s3cret-pass "$url")
[ "$s" = 401 ] && ok "unknown user: 401" || fail "unknown user: $s"
s=$(status -u prom:s3cret-pass http://127.0.0.1:9873/metrics)
{ [ "$s" = 000 ] || [ "$s" = 400 ]; } && ! grep -q quorvel_ "$work/body" 2>/dev/null &&
    ok "plain HTTP to the TLS port: refused ($s)" || fail "plain HTTP to the TLS port: $s"
grep -q 'https://127.0.0.1:9873/metrics' "$work/tls.err" && grep -q 'TLS あり' "$work/tls.err" &&
    ok "journal names https and TLS" || fail "journal: $(cat "$work/tls.err")"

# SIGHUP: a file gone bad keeps the one in force; a good one takes over.
tlspid=${pids[0]}
printf 'basic_auth_users:\n  prom: not-a-hash\n' >"$work/web.yml.new"
cp "$work/web.yml" "$work/web.yml.good"
mv "$work/web.yml.new" "$work/web.yml"
kill -HUP "$tlspid"
for _ in $(seq 50); do grep -q 'これまでのウェブ設定で続けます' "$work/tls.err" && break; sleep 0.1; done
grep -q 'これまでのウェブ設定で続けます' "$work/tls.err" && ok "bad file on SIGHUP told" ||
    fail "bad file on SIGHUP not told: $(tail -3 "$work/tls.err")"
s=$(status --cacert "$work/server.crt" -u prom:s3cret-pass "$url")
[ "$s" = 200 ] && ok "the old file stays in force: 200" || fail "after a bad SIGHUP: $s"
# "other-pass", bcrypt at cost 8.
sed 's|prom: .*|prom: $2b$08$7Gh9BvfxwwVWK.Pwcu7RT.B1H6JdmNs7VZXJTuyMWGxJ70cBDd3b2|' \
    "$work/web.yml.good" >"$work/web.yml"
kill -HUP "$tlspid"
for _ in $(seq 50); do grep -q 'を読み直しました（' "$work/tls.err" && grep -q 'web.yml」を読み直しました' "$work/tls.err" && break; sleep 0.1; done
s=$(status --cacert "$work/server.crt" -u prom:other-pass "$url")
s_old=$(status --cacert "$work/server.crt" -u prom:s3cret-pass "$url")
[ "$s" = 200 ] && [ "$s_old" = 401 ] && ok "a good file on SIGHUP takes over: new 200, old 401" ||
    fail "after a good SIGHUP: new $s, old $s_old"

folder "$work/v6"
"$service" --folder "$work/v6" --metrics '[::1]:9874' 2>"$work/v6.err" &
pids+=($!)
if until_up -g 'http://[::1]:9874/metrics'; then
    s=$(status -g 'http://[::1]:9874/metrics')
    [ "$s" = 200 ] && ok "IPv6 [::1]: 200" || fail "IPv6: $s"
    grep -q 'http://\[::1\]:9874/metrics' "$work/v6.err" && ok "journal names [::1]" ||
        fail "journal: $(cat "$work/v6.err")"
else
    fail "no IPv6 endpoint: $(cat "$work/v6.err")"
fi

folder "$work/allow"
"$service" --folder "$work/allow" --metrics 127.0.0.1:9875 --metrics-allow 10.0.0.0/8 \
    2>"$work/allow.err" &
pids+=($!)
sleep 1
s=$(status http://127.0.0.1:9875/metrics)
[ "$s" = 000 ] && ok "source outside the allowed networks: closed" || fail "outside the allow-list: $s"
grep -q '読めるのは 10.0.0.0/8 から' "$work/allow.err" && ok "journal names the allowed networks" ||
    fail "journal: $(cat "$work/allow.err")"

# What cannot be used ends the start: status 2 and the reason.
folder "$work/bad"
printf 'basic_auth_users:\n  prom: plain-text\n' >"$work/bad.yml"
"$service" --folder "$work/bad" --metrics 127.0.0.1:9876 --web.config.file "$work/bad.yml" \
    2>"$work/bad.err"
s=$?
[ "$s" = 2 ] && grep -q 'bad.yml' "$work/bad.err" && grep -q 'bcrypt' "$work/bad.err" &&
    ok "bad web configuration file: 2, told" || fail "bad web configuration file: $s $(cat "$work/bad.err")"
"$service" --folder "$work/bad" --metrics 127.0.0.1:9876 --web.config.file "$work/none.yml" \
    2>"$work/bad.err"
s=$?
[ "$s" = 2 ] && grep -q 'none.yml' "$work/bad.err" && ok "missing web configuration file: 2" ||
    fail "missing web configuration file: $s $(cat "$work/bad.err")"
"$service" --folder "$work/bad" --metrics 127.0.0.1:9876 --metrics-allow 'office' \
    2>"$work/bad.err"
s=$?
[ "$s" = 2 ] && grep -q '「office」' "$work/bad.err" && ok "bad source networks: 2" ||
    fail "bad source networks: $s $(cat "$work/bad.err")"
# Options.ini says the same.
lab_crlf "$work/bad/Options.ini" "[Metrics]" "Listen=127.0.0.1:9876" "WebConfigFile=$work/bad.yml"
"$service" --folder "$work/bad" 2>"$work/bad.err"
s=$?
[ "$s" = 2 ] && grep -q 'bad.yml' "$work/bad.err" && ok "bad WebConfigFile= in Options.ini: 2" ||
    fail "WebConfigFile= in Options.ini: $s $(cat "$work/bad.err")"
[ "$fails" -eq 0 ]
