#!/usr/bin/env bash
# The version has one source, project(VERSION): the newest entry of debian/changelog, the
# newest release of the metainfo (on the same day) and the manual pages' headers say the same.
# Usage: version_test.sh SOURCE_DIR APP_ID VERSION
set -euo pipefail
src=$1 id=$2 version=$3
fails=0
fail() { echo "FAIL $*"; fails=$((fails+1)); }
changelog=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
[ "$changelog" = "$version" ] || fail "debian/changelog says $changelog, CMakeLists.txt $version"
day=$(date -u -d "$(dpkg-parsechangelog -l "$src/debian/changelog" -S Date)" +%F)
release=$(grep -m1 -o '<release [^>]*>' "$src/packaging/$id.metainfo.xml")
[[ "$release" == *"version=\"$version\""* ]] || fail "metainfo's newest release: $release"
[[ "$release" == *"date=\"$day\""* ]] || fail "metainfo's release $release, changelog of $day"
for page in "$src"/man/quorvel.1 "$src"/man/ja/quorvel.1; do
    grep -q "^\.TH QUORVEL 1 [0-9-]* \"Quorvel $version\"" "$page" || fail "${page#"$src/"}: $(head -1 "$page")"
done
[ "$fails" -eq 0 ]
