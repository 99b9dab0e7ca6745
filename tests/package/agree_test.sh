#!/usr/bin/env bash
# What the package and the manual pages repeat agrees with its one source: the version of
# project(VERSION) in the newest entry of debian/changelog, the newest release of the metainfo
# (on the same day) and the manual pages' headers; the exit statuses of core/ExitStatus.h in
# both manual pages' EXIT STATUS sections, each status once; the launcher's list of Qt's
# options that take a value is app/CommandLine.cpp's, with one dash and with two, so that it
# reads --help and --version as the program does.
# Usage: agree_test.sh SOURCE_DIR APP_ID VERSION
set -euo pipefail
src=$1 id=$2 version=$3
source "$src/tests/netlab/lab.sh"
changelog=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
[ "$changelog" = "$version" ] || fail "debian/changelog says $changelog, CMakeLists.txt $version"
day=$(date -u -d "$(dpkg-parsechangelog -l "$src/debian/changelog" -S Date)" +%F)
release=$(grep -m1 -o '<release [^>]*>' "$src/packaging/$id.metainfo.xml")
[[ "$release" == *"version=\"$version\""* ]] || fail "metainfo's newest release: $release"
[[ "$release" == *"date=\"$day\""* ]] || fail "metainfo's release $release, changelog of $day"
# The table's statuses and those outside it that a unit restarts on (inline constexpr int).
statuses=$(sed -n -e 's/^ *Exit[A-Za-z]* = \([0-9]*\),.*/\1/p' \
               -e 's/^inline constexpr int Exit[A-Za-z]* = \([0-9]*\);.*/\1/p' "$src/core/ExitStatus.h" |
           sort -n | tr '\n' ' ')
[ -n "$statuses" ] || fail "no exit status read from core/ExitStatus.h"
for page in man/quorvel.1:"EXIT STATUS" man/ja/quorvel.1:"終了ステータス"; do
    file=$src/${page%%:*} section=${page#*:}
    grep -q "^\.TH QUORVEL 1 [0-9-]* \"Quorvel $version\"" "$file" || fail "${page%%:*}: $(head -1 "$file")"
    listed=$(awk -v s=".SH $section" '$0 == s {on=1; next} /^\.SH/ {on=0}
                on && prev == ".TP" && $1 == ".B" {print $2} {prev=$0}' "$file" | tr '\n' ' ')
    [ "$listed" = "$statuses" ] || fail "${page%%:*} lists exit statuses '$listed', the code '$statuses'"
done
qt_options=$(sed -n '/withValue{/,/};/p' "$src/app/CommandLine.cpp" | grep -o '"[a-z]*"' | tr -d '"' | sort)
[ -n "$qt_options" ] || fail "no Qt option read from app/CommandLine.cpp"
patterns=$(sed -n '/^ *-h|--help|-v|--version)/,/skip=1/p' "$src/app/quorvel-launch.sh.in" | sed 1d |
           tr '|)\\' '\n\n\n' | tr -d ' ' | grep '^-')
for dashes in - --; do
    listed=$(grep -x -- "$dashes[a-z]*" <<<"$patterns" | sed "s/^$dashes//" | sort)
    [ "$listed" = "$qt_options" ] ||
        fail "launcher's Qt options with '$dashes': $(echo $listed), the program's: $(echo $qt_options)"
done
[ "$fails" -eq 0 ]
