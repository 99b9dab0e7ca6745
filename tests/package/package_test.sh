#!/usr/bin/env bash
# cpack builds quorvel_<version>_<arch>.deb from the install rules: exactly the expected files,
# all under /usr, the launcher and the program where they belong, no capability, the control
# fields, and lintian finds no error.
# Usage: package_test.sh BUILD_DIR OUT_DIR APP_ID VERSION
set -euo pipefail
build=$1 out=$2 id=$3 version=$4
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; exit 1; }
deb=$out/quorvel_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "FAIL no $deb"; ls "$out"; exit 1; }
fails=0
fail() { echo "FAIL $*"; fails=$((fails+1)); }

expected=$(printf '%s\n' \
    "-rwxr-xr-x ./usr/bin/quorvel" \
    "-rwxr-xr-x ./usr/bin/quorvel-service" \
    "-rwxr-xr-x ./usr/libexec/quorvel/quorvel" \
    "-rw-r--r-- ./usr/share/applications/$id.desktop" \
    "-rw-r--r-- ./usr/share/doc/quorvel/changelog.gz" \
    "-rw-r--r-- ./usr/share/doc/quorvel/copyright" \
    "-rw-r--r-- ./usr/share/doc/quorvel/examples/prometheus/prometheus.yml" \
    "-rw-r--r-- ./usr/share/doc/quorvel/examples/prometheus/quorvel-rules.yml" \
    "-rw-r--r-- ./usr/lib/systemd/system/quorvel-service.service" \
    "-rw-r--r-- ./usr/lib/systemd/user/quorvel-service.service" \
    $(for s in 128 16 24 256 32 48 64; do
          echo "-rw-r--r--#./usr/share/icons/hicolor/${s}x$s/apps/$id.png"; done) \
    "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/$id.svg" \
    "-rw-r--r-- ./usr/share/man/ja/man1/quorvel.1.gz" \
    "-rw-r--r-- ./usr/share/man/ja/man1/quorvel-service.1.gz" \
    "-rw-r--r-- ./usr/share/man/man1/quorvel-service.1.gz" \
    "-rw-r--r-- ./usr/share/man/man1/quorvel.1.gz" \
    "-rw-r--r-- ./usr/share/metainfo/$id.metainfo.xml" \
    "-rw-r--r-- ./usr/share/quorvel/Quorvel.html" | tr '#' ' ' | sort)
actual=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $1, $6}' | sort)
if [ "$actual" != "$expected" ]; then
    fail "contents differ (expected < > actual):"
    diff <(echo "$expected") <(echo "$actual") || true
fi
outside=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '^\./$' | grep -v '^\./usr/' || true)
[ -z "$outside" ] || fail "outside /usr: $outside"
dpkg-deb --contents "$deb" | awk '{print $6}' | grep -q '^\./usr/local' && fail "files in /usr/local"
dpkg-deb --contents "$deb" | awk '{print $2}' | grep -qv '^root/root$' && fail "files not owned by root"

# The launcher at /usr/bin/quorvel starts the program in /usr/libexec/quorvel/.
tree=$out/tree
dpkg-deb -x "$deb" "$tree"
head -c 2 "$tree/usr/bin/quorvel" | grep -q '#!' || fail "/usr/bin/quorvel is not the launcher"
grep -q '/\.\./libexec/quorvel/quorvel" "\$@"' "$tree/usr/bin/quorvel" || fail "launcher does not start libexec/quorvel/quorvel"
file -b "$tree/usr/libexec/quorvel/quorvel" | grep -q '^ELF.*stripped' || fail "program not an ELF file"
file -b "$tree/usr/libexec/quorvel/quorvel" | grep -q 'not stripped' && fail "program not stripped"
# No capability or set-id bit: ICMP comes from the ping group range.
dpkg-deb --contents "$deb" | awk '{print $1}' | grep -q '[sS]' && fail "set-id bit"
dpkg-deb -e "$deb" "$out/control"
ls "$out/control" | grep -qvx 'control\|md5sums' && fail "maintainer scripts: $(ls "$out/control")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorvel ] || fail "Package"
[ "$(field Version)" = "$version" ] || fail "Version $(field Version)"
[ "$(field Section)" = net ] || fail "Section"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)'"
depends=$(field Depends)
for d in fonts-ipafont-gothic libqt6widgets6 libqt6core6 libc6; do
    [[ ", $depends," == *", $d"[\ ,]* ]] || fail "Depends lacks $d: $depends"
done
description=$(field Description)
[[ "$description" == *"ICMP echo request"* ]] || fail "no English description"
[[ "$description" == *"ネットワーク"* ]] || fail "no Japanese description"
grep -q '^License: Expat' "$tree/usr/share/doc/quorvel/copyright" || fail "copyright file"
zcat "$tree/usr/share/doc/quorvel/changelog.gz" | head -1 | grep -q "^quorvel ($version)" ||
    fail "changelog version"

lintian --fail-on error --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$out/lintian.log")"
grep -E '^[EW]:' "$out/lintian.log" || true
[ "$fails" -eq 0 ]
