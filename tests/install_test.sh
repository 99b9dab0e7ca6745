#!/usr/bin/env bash
# cmake --install lays out the launcher, the program, the help page, the desktop entry, the
# metainfo, the icons and the manual pages; the entry and the metainfo are valid and agree; the launcher
# starts the program in its working folder and passes its arguments on.
# Usage: install_test.sh BUILD_DIR APP_ID
set -euo pipefail
id=$2
prefix=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$prefix" "$home"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
source "$(dirname "$0")/netlab/lab.sh"
for f in bin/quorvel libexec/quorvel/quorvel libexec/quorvel/quorvel-rawping share/quorvel/Quorvel.html \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/$id.png \
         share/icons/hicolor/scalable/apps/$id.svg \
         share/man/man1/quorvel.1 share/man/ja/man1/quorvel.1 share/man/man5/quorvel.ini.5 \
         share/man/ja/man5/quorvel.ini.5 \
         share/doc/quorvel-service/examples/config/Environment.ini; do
    if [ -e "$prefix/$f" ]; then echo "ok   $f"; else fail "missing $f"; fi
done
[ -x "$prefix/bin/quorvel" ] && [ -x "$prefix/libexec/quorvel/quorvel" ] &&
    [ -x "$prefix/libexec/quorvel/quorvel-rawping" ] || fail "not executable"
# Each PNG is the size its folder says.
for size in 16 24 32 48 64 128 256; do
    got=$(od -An -tu1 -j16 -N8 "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" |
          awk '{print $3*256+$4 "x" $7*256+$8}')
    [ "$got" = "${size}x${size}" ] || fail "icon ${size}x${size} is $got"
done
# No XPM for the desktop: the windows' XPM is compiled in.
[ -z "$(find "$prefix" -name '*.xpm')" ] || fail "XPM installed"
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "icon not named by theme name"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
    "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo launchable"
grep -q '<project_license>MIT</project_license>' "$prefix/share/metainfo/$id.metainfo.xml" ||
    fail "metainfo licence"
# The entry and the metainfo give the same summary in each language; the entry starts nothing
# once the program is gone (TryExec), and says how its window and notifications are known.
entry=$prefix/share/applications/$id.desktop metainfo=$prefix/share/metainfo/$id.metainfo.xml
key() { sed -n "s/^$1=//p" "$entry"; }
summary() { sed -n "s|^ *<summary$1>\(.*\)</summary>|\1|p" "$metainfo"; }
[ -n "$(key Comment)" ] && [ "$(key Comment)" = "$(summary '')" ] ||
    fail "summary: entry '$(key Comment)', metainfo '$(summary '')'"
[ -n "$(key 'Comment\[ja\]')" ] && [ "$(key 'Comment\[ja\]')" = "$(summary ' xml:lang="ja"')" ] ||
    fail "Japanese summary: entry '$(key 'Comment\[ja\]')', metainfo '$(summary ' xml:lang="ja"')'"
[ "$(key TryExec)" = "$(key Exec | cut -d' ' -f1)" ] || fail "TryExec '$(key TryExec)', Exec '$(key Exec)'"
for pair in StartupNotify=true X-GNOME-UsesNotifications=true; do
    grep -qx "$pair" "$entry" || fail "desktop entry lacks $pair"
done
# Both manual pages render at 80 columns without a single warning (the Japanese one too, whose
# lines groff cannot break between words), and man-db reads their NAME lines.
for page in man1 ja/man1; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
               "$prefix/share/man/$page/quorvel.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "manual page $page: $warnings"
    lexgrog "$prefix/share/man/$page/quorvel.1" | grep -q ': "quorvel - .' || fail "lexgrog $page"
done
# The configuration files' page too, in both languages.
for page in man5 ja/man5; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
               "$prefix/share/man/$page/quorvel.ini.5" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "manual page $page/quorvel.ini.5: $warnings"
    lexgrog "$prefix/share/man/$page/quorvel.ini.5" | grep -q ': "quorvel.ini - .' ||
        fail "lexgrog $page/quorvel.ini.5"
done
# The synopsis reads as one bracketed phrase in each language.
for pair in "man1:[Qt options]" "ja/man1:[Qt のオプション]"; do
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l -Tutf8 "$prefix/share/man/${pair%%:*}/quorvel.1" |
           col -b)
    grep -qxF "       quorvel ${pair#*:}" <<<"$text" || fail "synopsis of ${pair%%:*}"
done

# The launcher, with a stand-in for the program that tells where and how it was started.
printf '#!/bin/sh\npwd > "%s/started-in"\nprintf "%%s\\n" "$@" > "%s/arguments"\necho "$QUORVEL_LAUNCHER" > "%s/launcher"\n' \
    "$home" "$home" "$home" >"$prefix/libexec/quorvel/quorvel"
(cd "$home" && HOME=$home XDG_DATA_HOME= "$prefix/bin/quorvel" -platform offscreen "two words")
[ "$(cat "$home/started-in")" = "$home/.local/share/quorvel" ] || fail "working folder"
[ "$(cat "$home/arguments")" = "$(printf -- '-platform\noffscreen\ntwo words')" ] || fail "arguments"
[ "$(cat "$home/launcher")" = "$prefix/bin/quorvel" ] || fail "QUORVEL_LAUNCHER"
[ "$(ls "$home" | sort | tr '\n' ' ')" = "arguments launcher started-in " ] || fail "files left in the current folder"
[ "$fails" -eq 0 ]
