#!/usr/bin/env bash
# scripts/package builds the packages twice, from two copies of the tree in two folders: both
# builds give the same bytes; quorvel (the desktop program), quorvel-service (the service) and
# quorvel-rawping (the helper both depend on) hold exactly the expected files, all under /usr,
# the launcher and the programs where they belong, stripped of symbols and compiler notes, which
# the -dbgsym packages hold for every program; the control fields, and no graphical library
# for the service; no maintainer script enables a unit, and a running service is restarted on
# upgrade and stopped on removal; the helper's postinst alone gives a capability, cap_net_raw
# on configure; lintian --pedantic shows no tag that is not overridden.
# Usage: package_test.sh SOURCE_DIR OUT_DIR APP_ID VERSION
set -euo pipefail
src=$1 out=$2 id=$3 version=$4
arch=$(dpkg --print-architecture)
rm -rf "$out"
mkdir -p "$out"
export QUORVEL_JOBS=${QUORVEL_JOBS:-6}
"$src/scripts/package" --no-deps "$out" >"$out/package.log" 2>&1 || { cat "$out/package.log"; exit 1; }
"$src/scripts/package" --no-deps "$out/second" >"$out/second.log" 2>&1 || { cat "$out/second.log"; exit 1; }
packages=(quorvel quorvel-service quorvel-rawping)
source "$src/tests/netlab/lab.sh"
debs=() dbgsyms=()
for p in "${packages[@]}"; do
    debs+=("$out/${p}_${version}_$arch.deb")
    dbgsyms+=("$out/${p}-dbgsym_${version}_$arch.deb")
done
for f in "${debs[@]}" "${dbgsyms[@]}"; do
    [ -f "$f" ] || { fail "no $f"; continue; }
    other=$out/second/$(basename "$f")
    [ "$(sha256sum <"$f")" = "$(sha256sum <"$other" 2>/dev/null)" ] ||
        fail "$(basename "$f") differs between two builds"
done
[ "$fails" -eq 0 ] || { ls "$out"; exit 1; }
deb() { echo "$out/${1}_${version}_$arch.deb"; }

# expected PACKAGE: the files it holds, "mode ./path" each.
expected() {
    local doc="-rw-r--r-- ./usr/share/doc/$1"
    printf '%s\n' "$doc/changelog.gz" "$doc/copyright" "-rw-r--r-- ./usr/share/lintian/overrides/$1"
    case $1 in
    quorvel)
        printf '%s\n' \
            "-rwxr-xr-x ./usr/bin/quorvel" \
            "-rwxr-xr-x ./usr/libexec/quorvel/quorvel" \
            "-rw-r--r-- ./usr/share/applications/$id.desktop" \
            "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/$id.svg" \
            "-rw-r--r-- ./usr/share/man/ja/man1/quorvel.1.gz" \
            "-rw-r--r-- ./usr/share/man/man1/quorvel.1.gz" \
            "-rw-r--r-- ./usr/share/metainfo/$id.metainfo.xml" \
            "-rw-r--r-- ./usr/share/quorvel/Quorvel.html"
        for s in 128 16 24 256 32 48 64; do
            echo "-rw-r--r-- ./usr/share/icons/hicolor/${s}x$s/apps/$id.png"
        done ;;
    quorvel-service)
        printf '%s\n' \
            "-rwxr-xr-x ./usr/bin/quorvel-service" \
            "-rw-r--r-- ./lib/systemd/system/quorvel-service.service" \
            "-rw-r--r-- ./usr/lib/systemd/user/quorvel-service.service" \
            "$doc/examples/prometheus/prometheus-agent.yml" \
            "$doc/examples/prometheus/prometheus-central.yml" \
            "$doc/examples/prometheus/prometheus.yml" \
            "$doc/examples/prometheus/quorvel-rules.yml" \
            "$doc/examples/config/Environment.ini" \
            "$doc/examples/config/Options.ini" \
            "$doc/examples/config/Quorvel.ini" \
            "-rw-r--r-- ./usr/share/man/ja/man1/quorvel-service.1.gz" \
            "-rw-r--r-- ./usr/share/man/man1/quorvel-service.1.gz" \
            "-rw-r--r-- ./usr/share/man/ja/man5/quorvel.ini.5.gz" \
            "-rw-r--r-- ./usr/share/man/man5/quorvel.ini.5.gz" ;;
    quorvel-rawping)
        echo "-rwxr-xr-x ./usr/libexec/quorvel/quorvel-rawping" ;;
    esac
}
for p in "${packages[@]}"; do
    f=$(deb "$p")
    actual=$(dpkg-deb --contents "$f" | awk '$1 !~ /^d/ {print $1, $6}' | sort)
    if [ "$actual" != "$(expected "$p" | sort)" ]; then
        fail "contents of $p differ (expected < > actual):"
        diff <(expected "$p" | sort) <(echo "$actual") || true
    fi
    # Under /usr, but for the service's system units, which Debian 12 keeps in /lib/systemd/system.
    outside=$(dpkg-deb --contents "$f" | awk '{print $6}' |
              grep -vE '^\./($|usr/|lib/$|lib/systemd/$|lib/systemd/system/)' || true)
    [ -z "$outside" ] || fail "$p: outside /usr: $outside"
    dpkg-deb --contents "$f" | awk '{print $6}' | grep -q '^\./usr/local' && fail "$p: files in /usr/local"
    dpkg-deb --contents "$f" | awk '{print $2}' | grep -qv '^root/root$' && fail "$p: files not owned by root"
    # No set-id bit: the helper gets its capability at installation, nothing more.
    dpkg-deb --contents "$f" | awk '{print $1}' | grep -q '[sS]' && fail "$p: set-id bit"
    dpkg-deb -x "$f" "$out/tree"
    dpkg-deb -x "$out/${p}-dbgsym_${version}_$arch.deb" "$out/dbgsym-tree"
done

# The launcher at /usr/bin/quorvel starts the program in /usr/libexec/quorvel/.
tree=$out/tree
head -c 2 "$tree/usr/bin/quorvel" | grep -q '#!' || fail "/usr/bin/quorvel is not the launcher"
grep -qx 'program="$(dirname "$launcher")/../libexec/quorvel/quorvel"' "$tree/usr/bin/quorvel" || fail "launcher does not start libexec/quorvel/quorvel"
# Every program is stripped, without the compiler's notes, and its symbols are in its package's
# -dbgsym under its build id.
programs=0
while IFS= read -r -d '' f; do
    file -b "$f" | grep -q '^ELF' || continue
    programs=$((programs+1))
    name=${f#"$tree"}
    file -b "$f" | grep -q 'not stripped' && fail "$name not stripped"
    # (readelf's whole output first: grep -q would end the pipe early, and pipefail count it.)
    sections=$(readelf -S -W "$f")
    grep -q ' \.comment ' <<<"$sections" && fail "$name keeps its .comment section"
    build_id=$(readelf -n "$f" | awk '/Build ID:/ {print $3}')
    [ -n "$build_id" ] || { fail "$name has no build id"; continue; }
    symbols=$out/dbgsym-tree/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
    [ -f "$symbols" ] && grep -q ' \.debug_info ' <<<"$(readelf -S -W "$symbols" 2>/dev/null)" ||
        fail "no debug symbols of $name in a -dbgsym package"
done < <(find "$tree" -type f -print0)
[ "$programs" -eq 3 ] || fail "$programs programs in the packages, expected 3"

# Maintainer scripts: the service's units are never enabled by the package (only kept enabled
# when they were before), no script calls systemctl to start one, and a start or restart goes
# through deb-systemd-invoke, which leaves a disabled unit alone; removal stops the system unit.
# What they do is shown by installing and upgrading the packages (install_deb_test.sh,
# boot_test.sh).
for p in "${packages[@]}"; do
    rm -rf "$out/control"
    dpkg-deb -e "$(deb "$p")" "$out/control"
    for script in "$out"/control/{preinst,postinst,prerm,postrm}; do
        [ -e "$script" ] || continue
        grep -nE 'systemctl( --[a-z]+)* (enable|start|restart)' "$script" &&
            fail "$p: $(basename "$script") runs systemctl to enable or start a unit"
        [ "$(grep -cE 'deb-systemd-helper( --[a-z]+)* enable ' "$script")" -le \
          "$(grep -cE 'deb-systemd-helper( --[a-z]+)* --quiet( --[a-z]+)* was-enabled ' "$script")" ] ||
            fail "$p: $(basename "$script") enables a unit that was not enabled before"
    done
    if [ "$p" = quorvel-service ]; then
        grep -q "deb-systemd-invoke \$_dh_action 'quorvel-service.service'" "$out/control/postinst" &&
            grep -q '_dh_action=restart' "$out/control/postinst" ||
            fail "the postinst does not restart a running service on upgrade"
        grep -q "deb-systemd-invoke stop 'quorvel-service.service'" "$out/control/prerm" ||
            fail "the prerm does not stop the service on removal"
    else
        [ -z "$(grep -l 'systemd' "$out"/control/* 2>/dev/null)" ] || fail "$p has scripts for units"
    fi
    # The helper's capability: given by its postinst when it is configured, never a set-id bit.
    if [ "$p" = quorvel-rawping ]; then
        post=$out/control/postinst
        [ -f "$post" ] && grep -q '^if \[ "$1" = configure \]; then$' "$post" &&
            grep -q 'setcap cap_net_raw+ep "$helper"' "$post" &&
            grep -qx 'helper=/usr/libexec/quorvel/quorvel-rawping' "$post" ||
            fail "the helper's postinst does not give it cap_net_raw on configure"
        grep -nE 'chmod|u\+s|[0-7]?4755' "$post" && fail "the helper's postinst sets a mode"
        sh -n "$post" || fail "the helper's postinst is not valid sh"
    else
        grep -qs setcap "$out"/control/* && fail "$p gives a capability"
    fi
done

field() { dpkg-deb -f "$(deb "$1")" "$2"; }
has_depends() {
    local p=$1 d
    shift
    for d in "$@"; do
        [[ ", $(field "$p" Depends)," == *", $d"[\ ,]* ]] || fail "$p: Depends lacks $d: $(field "$p" Depends)"
    done
}
for p in "${packages[@]}"; do
    [ "$(field "$p" Package)" = "$p" ] || fail "Package $(field "$p" Package)"
    [ "$(field "$p" Version)" = "$version" ] || fail "$p: Version $(field "$p" Version)"
    [ "$(field "$p" Section)" = net ] || fail "$p: Section"
    [[ "$(field "$p" Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "$p: Maintainer '$(field "$p" Maintainer)'"
    description=$(field "$p" Description)
    [[ "$description" == *"ICMP echo request"* ]] || fail "$p: no English description"
    LC_ALL=C grep -q '[^ -~]' <<<"$description" && fail "$p: Description is not plain English: $description"
    grep -q '^License: Expat' "$tree/usr/share/doc/$p/copyright" || fail "$p: copyright file"
    zcat "$tree/usr/share/doc/$p/changelog.gz" | head -1 | grep -q "^quorvel ($version)" ||
        fail "$p: changelog version"
done
has_depends quorvel fonts-ipafont-gothic libqt6widgets6 libqt6core6 libc6 "quorvel-rawping (= $version)"
has_depends quorvel-service libqt6core6 libc6 "quorvel-rawping (= $version)"
has_depends quorvel-rawping libc6 libcap2-bin
# No graphical library for the service and no Qt at all for the helper; that nothing drags
# one in on a clean system is shown by install_root_test.sh.
gui='libqt6(gui|widgets|opengl|xcb)|libx11|libxcb|libgl[0-9x]|libegl|libwayland|libfontconfig|libfreetype|fonts-'
grep -qE "(^|, )($gui)" <<<"$(field quorvel-service Depends)" &&
    fail "quorvel-service depends on a graphical library: $(field quorvel-service Depends)"
grep -q 'qt' <<<"$(field quorvel-rawping Depends)" && fail "quorvel-rawping depends on Qt: $(field quorvel-rawping Depends)"
[ "$(field quorvel Recommends)" = "xdg-utils, qt6-translations-l10n" ] || fail "Recommends '$(field quorvel Recommends)'"
[ "$(field quorvel Suggests)" = "x-www-browser" ] || fail "Suggests '$(field quorvel Suggests)'"

# Only overridden tags: anything lintian prints, from errors down to pedantic and experimental
# notes, is a failure. Lintian warns on standard error when run as root; that is not a tag.
lintian --pedantic --display-info --display-experimental --tag-display-limit 0 "${debs[@]}" "${dbgsyms[@]}" \
    >"$out/lintian.log" 2>"$out/lintian.err" || true
[ -s "$out/lintian.log" ] && fail "lintian: $(cat "$out/lintian.log" "$out/lintian.err")"
[ "$fails" -eq 0 ]
