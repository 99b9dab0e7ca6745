#!/bin/sh
# Starts Quorvel in its working folder, where its configuration and daily logs live:
# ${XDG_DATA_HOME:-$HOME/.local/share}/quorvel, created when absent.
# Usage: quorvel-launch [PROGRAM]   (PROGRAM defaults to the quorvel beside this script)
set -e
program=${1:-$(dirname "$(readlink -f "$0")")/quorvel}
dir="${XDG_DATA_HOME:-$HOME/.local/share}/quorvel"
mkdir -p "$dir"
cd "$dir"
exec "$program"
