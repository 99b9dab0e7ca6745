#!/usr/bin/env bash
# scripts/package builds the packages twice, from two copies of the tree in two folders: both
# builds give the same bytes; quorvel holds exactly the expected files, all under /usr, the
# launcher and the program where they belong, stripped of symbols and compiler notes, which
# quorvel-dbgsym holds for every program; the control fields; no maintainer script starts a
# unit; lintian --pedantic shows no tag that is not overridden.
# Usage: package_test.sh SOURCE_DIR OUT_DIR APP_ID VERSION
set -euo pipefail
src=$1 out=$2 id=$3 version=$4
arch=$(dpkg --print-architecture)
rm -rf "$out"
mkdir -p "$out"
export QUORVEL_JOBS=${QUORVEL_JOBS:-6}
"$src/scripts/package" --no-deps "$out" >"$out/package.log" 2>&1 || { cat "$out/package.log"; exit 1; }
"$src/scripts/package" --no-deps "$out/second" >"$out/second.log" 2>&1 || { cat "$out/second.log"; exit 1; }
deb=$out/quorvel_${version}_$arch.deb
dbgsym=$out/quorvel-dbgsym_${version}_$arch.deb
fails=0
fail() { echo "FAIL $*"; fails=$((fails+1)); }
[ -f "$deb" ] || { echo "FAIL no $deb"; ls "$out"; exit 1; }
[ -f "$dbgsym" ] || fail "no debug-symbol package $dbgsym"
for f in "$deb" "$dbgsym"; do
    other=$out/second/$(basename "$f")
    [ "$(sha256sum <"$f")" = "$(sha256sum <"$other" 2>/dev/null)" ] ||
        fail "$(basename "$f") differs between two builds"
done

expected=$(printf '%s\n' \
    "-rwxr-xr-x ./usr/bin/quorvel" \
    "-rwxr-xr-x ./usr/bin/quorvel-service" \
    "-rwxr-xr-x ./usr/libexec/quorvel/quorvel" \
    "-rwxr-xr-x ./usr/libexec/quorvel/quorvel-rawping" \
    "-rw-r--r-- ./usr/share/applications/$id.desktop" \
    "-rw-r--r-- ./usr/share/doc/quorvel/changelog.gz" \
    "-rw-r--r-- ./usr/share/doc/quorvel/copyright" \
    "-rw-r--r-- ./usr/share/doc/quorvel/examples/prometheus/prometheus-agent.yml" \
    "-rw-r--r-- ./usr/share/doc/quorvel/examples/prometheus/prometheus-central.yml" \
    "-rw-r--r-- ./usr/share/doc/quorvel/examples/prometheus/prometheus.yml" \
    "-rw-r--r-- ./usr/share/doc/quorvel/examples/prometheus/quorvel-rules.yml" \
    "-rw-r--r-- ./lib/systemd/system/quorvel-service.service" \
    "-rw-r--r-- ./usr/lib/systemd/user/quorvel-service.service" \
    $(for s in 128 16 24 256 32 48 64; do
          echo "-rw-r--r--#./usr/share/icons/hicolor/${s}x$s/apps/$id.png"; done) \
    "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/$id.svg" \
    "-rw-r--r-- ./usr/share/lintian/overrides/quorvel" \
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
# Under /usr, but for the service's system units, which Debian 12 keeps in /lib/systemd/system.
outside=$(dpkg-deb --contents "$deb" | awk '{print $6}' |
          grep -vE '^\./($|usr/|lib/$|lib/systemd/$|lib/systemd/system/)' || true)
[ -z "$outside" ] || fail "outside /usr: $outside"
dpkg-deb --contents "$deb" | awk '{print $6}' | grep -q '^\./usr/local' && fail "files in /usr/local"
dpkg-deb --contents "$deb" | awk '{print $2}' | grep -qv '^root/root$' && fail "files not owned by root"
# No set-id bit: ICMP comes from the ping group range.
dpkg-deb --contents "$deb" | awk '{print $1}' | grep -q '[sS]' && fail "set-id bit"

# The launcher at /usr/bin/quorvel starts the program in /usr/libexec/quorvel/.
tree=$out/tree
dpkg-deb -x "$deb" "$tree"
dpkg-deb -x "$dbgsym" "$out/dbgsym-tree"
head -c 2 "$tree/usr/bin/quorvel" | grep -q '#!' || fail "/usr/bin/quorvel is not the launcher"
grep -qx 'program="$(dirname "$launcher")/../libexec/quorvel/quorvel"' "$tree/usr/bin/quorvel" || fail "launcher does not start libexec/quorvel/quorvel"
# Every program is stripped, without the compiler's notes, and its symbols are in quorvel-dbgsym
# under its build id.
programs=0
while IFS= read -r -d '' f; do
    file -b "$f" | grep -q '^ELF' || continue
    programs=$((programs+1))
    name=${f#"$tree"}
    file -b "$f" | grep -q 'not stripped' && fail "$name not stripped"
    readelf -S -W "$f" | grep -q ' \.comment ' && fail "$name keeps its .comment section"
    build_id=$(readelf -n "$f" | awk '/Build ID:/ {print $3}')
    [ -n "$build_id" ] || { fail "$name has no build id"; continue; }
    symbols=$out/dbgsym-tree/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
    [ -f "$symbols" ] && readelf -S -W "$symbols" 2>/dev/null | grep -q ' \.debug_info ' ||
        fail "no debug symbols of $name in quorvel-dbgsym"
done < <(find "$tree" -type f -print0)
[ "$programs" -ge 1 ] || fail "no program in the package"

# Maintainer scripts (the service's units bring some) never start a unit; that nothing is
# enabled at install is shown by installing the package (install_deb_test.sh).
dpkg-deb -e "$deb" "$out/control"
for script in "$out"/control/{preinst,postinst,prerm,postrm}; do
    [ -e "$script" ] || continue
    grep -nE 'deb-systemd-invoke( --[a-z]+)* (start|restart)|systemctl( --[a-z]+)* (enable|start|restart)' "$script" &&
        fail "$(basename "$script") starts a unit"
done

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorvel ] || fail "Package"
[ "$(field Version)" = "$version" ] || fail "Version $(field Version)"
[ "$(field Section)" = net ] || fail "Section"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)'"
depends=$(field Depends)
for d in fonts-ipafont-gothic libqt6widgets6 libqt6core6 libc6; do
    [[ ", $depends," == *", $d"[\ ,]* ]] || fail "Depends lacks $d: $depends"
done
[ "$(field Recommends)" = "xdg-utils, qt6-translations-l10n" ] || fail "Recommends '$(field Recommends)'"
[ "$(field Suggests)" = "x-www-browser" ] || fail "Suggests '$(field Suggests)'"
description=$(field Description)
[[ "$description" == *"ICMP echo request"* ]] || fail "no English description"
LC_ALL=C grep -q '[^ -~]' <<<"$description" && fail "Description is not plain English: $description"
grep -q '^License: Expat' "$tree/usr/share/doc/quorvel/copyright" || fail "copyright file"
zcat "$tree/usr/share/doc/quorvel/changelog.gz" | head -1 | grep -q "^quorvel ($version)" ||
    fail "changelog version"

# Only overridden tags: anything lintian prints, from errors down to pedantic and experimental
# notes, is a failure. Lintian warns on standard error when run as root; that is not a tag.
lintian --pedantic --display-info --display-experimental --tag-display-limit 0 "$deb" "$dbgsym" \
    >"$out/lintian.log" 2>"$out/lintian.err" || true
[ -s "$out/lintian.log" ] && fail "lintian: $(cat "$out/lintian.log" "$out/lintian.err")"
[ "$fails" -eq 0 ]
