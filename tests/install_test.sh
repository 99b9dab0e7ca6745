#!/usr/bin/env bash
# cmake --install lays out the program, help page, desktop entry and icon; the entry is valid.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
fails=0
for f in bin/quorvel bin/quorvel-launch share/quorvel/Quorvel.html \
         share/applications/quorvel.desktop share/icons/hicolor/32x32/apps/quorvel.xpm; do
    if [ -e "$prefix/$f" ]; then echo "ok   $f"; else echo "FAIL missing $f"; fails=$((fails+1)); fi
done
[ -x "$prefix/bin/quorvel" ] && [ -x "$prefix/bin/quorvel-launch" ] || { echo "FAIL not executable"; fails=$((fails+1)); }
desktop-file-validate "$prefix/share/applications/quorvel.desktop" || { echo "FAIL desktop entry"; fails=$((fails+1)); }
# The launcher starts the program in a writable working folder of its own.
home=$(mktemp -d)
printf '#!/bin/sh\npwd > "%s/started-in"\n' "$home" >"$home/fake-quorvel"
chmod +x "$home/fake-quorvel"
HOME=$home XDG_DATA_HOME= "$prefix/bin/quorvel-launch" "$home/fake-quorvel"
[ "$(cat "$home/started-in")" = "$home/.local/share/quorvel" ] || { echo "FAIL working folder"; fails=$((fails+1)); }
rm -rf "$home"
[ "$fails" -eq 0 ]
