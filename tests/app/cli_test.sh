#!/usr/bin/env bash
# The real program's command line, inside a private network namespace: --version and --help
# with no display at all, status 2 and a word on standard error for an unknown option, and
# nothing written into the current folder; under Xvfb, the window's WM_CLASS is the desktop
# entry's StartupWMClass, so that docks tie the window to the entry.
# Usage: cli_test.sh PROGRAM DESKTOP_ENTRY
set -uo pipefail
program=$1 entry=$2
source "$(dirname "$0")/../netlab/lab.sh"
source "$lab_dir/enter.sh" "-n" "the command-line test runs the program in a private network namespace, which needs root" "$@"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C.UTF-8)

out=$("${nodisplay[@]}" "$program" --version 2>"$work.err"); status=$?
[ "$status" -eq 0 ] && [ "$out" = "Quorvel 1.0.0" ] || fail "--version: status $status, '$out'"
[ ! -s "$work.err" ] || fail "--version wrote to standard error: $(cat "$work.err")"
out=$("${nodisplay[@]}" "$program" -platform xcb --help 2>&1); status=$?
[ "$status" -eq 0 ] && [[ "$out" == "Usage: quorvel"* ]] || fail "--help: status $status, '$out'"
out=$(env -u DISPLAY LC_ALL=ja_JP.UTF-8 "$program" -h 2>&1); status=$?
[ "$status" -eq 0 ] && [[ "$out" == "使い方: quorvel"* ]] || fail "-h in Japanese: status $status, '$out'"

# Unknown options reach the parser once QApplication has taken its own.
export XDG_RUNTIME_DIR=$work.runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
out=$(LC_ALL=C.UTF-8 "$program" -platform offscreen --bogus 2>&1 >/dev/null); status=$?
[ "$status" -eq 2 ] || fail "--bogus: status $status"
[[ "$out" == *"unknown option '--bogus'"* ]] || fail "--bogus: '$out'"
out=$(LC_ALL=C.UTF-8 "$program" -platform offscreen extra 2>&1 >/dev/null); status=$?
[ "$status" -eq 2 ] && [[ "$out" == *"unexpected argument 'extra'"* ]] || fail "argument: status $status, '$out'"

[ -z "$(ls -A "$work")" ] || fail "files in the current folder: $(ls -A "$work")"

# The class Qt gives the window (the second word of WM_CLASS) against the entry's.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xprop >/dev/null; then
    mkdir "$work.x"
    lab_xvfb "$work.x"
    (cd "$work.x" && exec env -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM \
        DISPLAY=$xdisplay HOME="$work.x" "$program" >/dev/null 2>&1) &
    running=$!
    window=$(DISPLAY=$xdisplay timeout 20 xdotool search --sync --onlyvisible \
             --pid "$running" 2>/dev/null | head -1)
    class=$(DISPLAY=$xdisplay xprop -id "${window:-0}" WM_CLASS 2>/dev/null |
            sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
    wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
    [ -n "$class" ] && [ "$class" = "$wanted" ] ||
        fail "window class '$class', desktop entry's StartupWMClass '$wanted'"
    kill "$running" 2>/dev/null; wait "$running" 2>/dev/null
    kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null
    rm -rf "$work.x"
else
    echo "no Xvfb, xdotool or xprop: window class not checked"
fi
rm -rf "$work.err" "$work.runtime"
[ "$fails" -eq 0 ]
