#!/usr/bin/env bash
# The three packages install with apt-get, quorvel --version and quorvel-service --version run
# from /usr/bin, the service alone brings only the helper with it, and the packages remove
# cleanly. All of it happens in a throwaway root: an overlay over the machine's own /
# whose changes live in memory, inside private mount and network namespaces, so neither the
# machine's files nor its network are touched.
# Usage: install_deb_test.sh FOLDER   (the folder holding quorvel_*.deb, quorvel-service_*.deb
#        and quorvel-rawping_*.deb)
set -uo pipefail
source "$(dirname "$0")/../netlab/enter.sh" "-m -n" "installing the package into a throwaway root needs root" "$@"
set -e
packages=(quorvel quorvel-service quorvel-rawping)
debs=()
for p in "${packages[@]}"; do debs+=("$(readlink -f "$(ls "$1/${p}"_*.deb | head -1)")"); done
# Everything below lives in mounts of this private mount namespace, which vanish with it. The
# clean-up only unmounts and removes the empty mount point: never a recursive delete, which
# would reach through the mounts.
scratch=$(mktemp -d)
trap 'umount -R "$scratch" 2>/dev/null; rmdir "$scratch"' EXIT
mount -t tmpfs -o mode=755 tmpfs "$scratch"
mkdir "$scratch"/{upper,work,root}
if ! mount -t overlay overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" \
        "$scratch/root" 2>/dev/null; then
    echo "SKIP: no overlay file system for a throwaway root"
    exit 77
fi
root=$scratch/root
# A /dev of its own with the few devices apt-get and dpkg use, not the machine's.
mount -t tmpfs -o mode=755 tmpfs "$root/dev"
for node in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9"; do
    set -- $node
    mknod -m 666 "$root/dev/$1" c "$2" "$3"
done
mount -t proc proc "$root/proc"
mount -t tmpfs tmpfs "$root/tmp"
mount -t tmpfs tmpfs "$root/run"
cp "${debs[@]}" "$root/tmp/"
source "$(dirname "$0")/../netlab/lab.sh"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home LC_ALL=C.UTF-8 "$@"; }

for p in "${packages[@]}"; do
    if in_root dpkg-query -W "$p" >/dev/null 2>&1; then
        fail "$p is already installed on this machine: remove it first"
        exit 1
    fi
done
at() { echo "/tmp/$(basename "${debs[$1]}")"; }
install() {
    in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@" \
        >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; exit 1; }
    grep -E '^(Setting up|Unpacking) ' "$scratch/install.log"
}
# set_up: the packages apt-get set up in its last run, in name order.
set_up() { sed -n 's/^Setting up \([^: ]*\).*/\1/p' "$scratch/install.log" | sort | tr '\n' ' '; }
# The service first, with its helper: nothing else comes (a package of the machine that no one
# asked for would show here); then the desktop program.
install "$(at 1)" "$(at 2)"
[ "$(set_up)" = "quorvel-rawping quorvel-service " ] ||
    fail "apt-get set up '$(set_up)' for the service, expected quorvel-rawping and quorvel-service"
out=$(in_root /usr/bin/quorvel-service --version 2>&1) || fail "quorvel-service --version failed"
[ "$out" = "quorvel-service 1.0.0" ] || fail "quorvel-service --version printed '$out'"
install "$(at 0)"
[ "$(set_up)" = "quorvel " ] || fail "apt-get set up '$(set_up)' for the desktop program, expected quorvel alone"

files=$(for p in "${packages[@]}"; do in_root dpkg-query -L "$p"; done)
[ -n "$files" ] || fail "dpkg knows no files of the packages"
for p in "${packages[@]}"; do
    [ "$(in_root dpkg-query -W -f='${Status}' "$p")" = "install ok installed" ] || fail "$p not installed"
done
out=$(in_root /usr/bin/quorvel --version 2>&1) || fail "quorvel --version failed"
[ "$out" = "Quorvel 1.0.0" ] || fail "quorvel --version printed '$out'"
out=$(in_root sh -c 'cd /tmp && quorvel --help') || fail "quorvel --help failed"
[[ "$out" == "Usage: quorvel"* ]] || fail "quorvel --help printed '$out'"
[ -z "$(find "$scratch/upper/usr/local" -mindepth 1 2>/dev/null)" ] || fail "files in /usr/local"
# The service's units are installed, neither enabled nor started.
enabled=$(find "$root/etc/systemd" -name 'quorvel*' 2>/dev/null)
[ -z "$enabled" ] || fail "enabled at install: $enabled"

in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "${packages[@]}" >"$scratch/remove.log" 2>&1 ||
    { cat "$scratch/remove.log"; fail "apt-get purge"; }
for p in "${packages[@]}"; do
    in_root dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'installed' && fail "$p still installed"
done
left=()
while read -r f; do
    case "$f" in
        /usr/libexec/quorvel*|/usr/share/quorvel*|/usr/share/doc/quorvel*|\
        /usr/bin/quorvel*|*/org.quorvel.*|*/quorvel*.1.gz|*/quorvel-service.service)
            [ -e "$root$f" ] && left+=("$f") ;;
    esac
done <<<"$files"
[ ${#left[@]} -eq 0 ] || fail "left after removal: ${left[*]}"
# Nothing of the packages is left anywhere: the throwaway root's changes hold no file by their
# names (dpkg's records, the units' state files, folders made for them).
left=$(find "$scratch/upper" -name '*quorvel*' | sed "s|^$scratch/upper||")
[ -z "$left" ] || fail "left after purge: $left"
[ "$fails" -eq 0 ] && echo "ok   installed, ran from /usr/bin and removed in a throwaway root"
[ "$fails" -eq 0 ]
