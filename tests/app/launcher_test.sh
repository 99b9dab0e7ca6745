#!/usr/bin/env bash
# The launcher, with a stand-in for the program that records where it was started: which
# folder it makes and enters, that --help and --version touch none, and status 3 with a word on
# standard error when there is no working folder.
# Usage: launcher_test.sh LAUNCHER
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cp "$1" "$work/bin/launcher"
printf '#!/bin/sh\npwd > "$QUORVEL_RECORD"\n' >"$work/bin/quorvel"
chmod +x "$work/bin/launcher" "$work/bin/quorvel"
touch "$work/a-file"
# As root, the rows run as nobody: a launcher that took an unset HOME for / could then make no
# folder in the machine's root.
source "$(dirname "$0")/../netlab/lab.sh"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=("${as_nobody[@]}")
    chmod 755 "$work"
fi
n=0

# name | environment (besides a clean one) | arguments | status | folder the program starts in,
# or - when it is not started | standard error holds
rows=(
"version|HOME=@h|--version|0|@cwd|"
"help after a Qt option|HOME=@h|-platform offscreen --help|0|@cwd|"
"-v without HOME|-|-v|0|@cwd|"
"a Qt option's value is no option|HOME=@h|-title --version|0|@h/.local/share/quorvel|"
"after --|HOME=@h|-- --help|0|@h/.local/share/quorvel|"
"plain start|HOME=@h|-platform offscreen|0|@h/.local/share/quorvel|"
"XDG_DATA_HOME absolute|HOME=@h XDG_DATA_HOME=@x|none|0|@x/quorvel|"
"XDG_DATA_HOME absolute, no HOME|XDG_DATA_HOME=@x|none|0|@x/quorvel|"
"XDG_DATA_HOME relative is ignored|HOME=@h XDG_DATA_HOME=rel|none|0|@h/.local/share/quorvel|"
"XDG_DATA_HOME empty|HOME=@h XDG_DATA_HOME=|none|0|@h/.local/share/quorvel|"
"no HOME|-|none|3|-|HOME is not set"
"no HOME, relative XDG_DATA_HOME|XDG_DATA_HOME=rel|none|3|-|HOME is not set"
"no HOME, in Japanese|LANG=ja_JP.UTF-8|none|3|-|HOME が設定されていない"
"folder cannot be made|XDG_DATA_HOME=@w/a-file|none|3|-|working folder @w/a-file/quorvel cannot be made"
"folder cannot be made, in Japanese|LC_ALL=ja_JP.UTF-8 XDG_DATA_HOME=@w/a-file|none|3|-|作業フォルダー @w/a-file/quorvel を作れない"
)
for row in "${rows[@]}"; do
    IFS='|' read -r name environment arguments status started message <<<"$row"
    n=$((n+1))
    home=$work/home$n xdg=$work/xdg$n cwd=$work/cwd$n
    mkdir "$home" "$cwd"
    [ ${#as_user[@]} -eq 0 ] || chown 65534:65534 "$home" "$cwd" "$work"
    expand() { local s=${1//@h/$home}; s=${s//@x/$xdg}; s=${s//@w/$work}; echo "${s//@cwd/$cwd}"; }
    env_args=()
    [ "$environment" = - ] || read -r -a env_args <<<"$(expand "$environment")"
    args=()
    [ "$arguments" = none ] || read -r -a args <<<"$arguments"
    rm -f "$work/record"
    (cd "$cwd" && "${as_user[@]}" env -i PATH=/usr/bin:/bin QUORVEL_RECORD="$work/record" "${env_args[@]}" \
        "$work/bin/launcher" "${args[@]}") >/dev/null 2>"$work/err"
    got=$?
    [ "$got" = "$status" ] || fail "$name: status $got, expected $status"
    where=-
    [ -f "$work/record" ] && where=$(cat "$work/record")
    [ "$where" = "$(expand "$started")" ] || fail "$name: started in '$where', expected '$(expand "$started")'"
    if [ -n "$message" ]; then
        grep -qF -- "$(expand "$message")" "$work/err" || fail "$name: standard error '$(cat "$work/err")'"
    else
        [ ! -s "$work/err" ] || fail "$name: standard error '$(cat "$work/err")'"
    fi
    # No folder but the one it starts in: nothing under HOME or in the current folder otherwise.
    made=$(cd "$work" && find "home$n" "cwd$n" -mindepth 1 | sort | tr '\n' ' ')
    case $(expand "$started") in
        "$home"/*) [ "$made" = "home$n/.local home$n/.local/share home$n/.local/share/quorvel " ] ;;
        *) [ -z "$made" ] ;;
    esac || fail "$name: folders made: $made"
done
[ "$fails" -eq 0 ]
