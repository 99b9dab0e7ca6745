#!/usr/bin/env bash
# Kills a process with SIGKILL in the middle of saving the configuration files, 100 times:
# afterwards each file is exactly the old or the new version, never torn, and the temporary
# files the kills left are removed by the clean-up a start of the program runs.
# Usage: sigkill_test.sh SAVESTRESS
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/refs" "$work/run"
"$tool" --refs "$work/refs"
cd "$work/run"
# Both files exist before the first kill.
"$tool" &
pid=$!
while [ ! -f Environment.ini ] || [ ! -f Quorvel.ini ]; do sleep 0.01; done
kill -KILL "$pid"; wait "$pid" 2>/dev/null || true
bad=0
for round in $(seq 100); do
    "$tool" &
    pid=$!
    sleep "0.0$((RANDOM % 40 + 10))"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    for f in Environment.ini Quorvel.ini; do
        [ -e "$f" ] || continue
        if ! cmp -s "$f" "../refs/$f.a" && ! cmp -s "$f" "../refs/$f.b"; then
            echo "FAIL round $round: $f is torn ($(wc -c <"$f") bytes)"
            bad=$((bad + 1))
        fi
    done
done
others() { ls -A | { grep -vxE 'Environment.ini|Quorvel.ini' || true; }; }
leftovers=$(others | wc -l)
removed=$("$tool" --clean)
echo "100 kills, $bad torn files, $leftovers temporary files left by the kills, $removed removed"
kept=$(others)
[ -z "$kept" ] || { echo "FAIL: still there after the clean-up:"; echo "$kept"; exit 1; }
[ -f Environment.ini ] && [ -f Quorvel.ini ] && [ "$bad" -eq 0 ]
