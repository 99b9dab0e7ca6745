# Sourced by the package tests that need a clean Debian 12 system, inside their own private
# mount namespace (enter.sh "-m ..."):
#   root_cache CACHE_DIR     makes CACHE_DIR/root once (and again when it is a week old or was
#                            made from other sources): a minimal bookworm with systemd as init,
#                            made by mmdebstrap from this machine's own Debian apt sources.
#                            It is never changed after that: every test runs on a copy.
#   root_up CACHE_DIR [boot] mounts a throwaway copy of it at $root: an overlay whose changes
#                            live in a tmpfs of this mount namespace, with the cached packages
#                            apt-get downloads kept in CACHE_DIR/archives. Without "boot" it
#                            also gets a /dev of its own (a tmpfs with the few devices apt-get
#                            and the programs use), /proc, and tmpfs /tmp and /run; a booted
#                            root gets those from systemd-nspawn.
#   in_root CMD...           runs CMD as root inside the copy, with a clean environment.
# Everything mounted lives in this mount namespace and vanishes with it; the clean-up only
# unmounts and removes empty mount points, never a recursive delete through a mount.

root_stamp() {
    local f
    echo "mmdebstrap --variant=minbase --include=systemd-sysv,libpam-systemd,dbus,iproute2,passwd bookworm"
    for f in $(root_sources); do cat "$f"; done
}

# This machine's Debian sources, as apt reads them.
root_sources() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -s "$f" ] && grep -qE '^[^#]*(deb\.debian\.org|debian)' "$f" && echo "$f"
    done
}

root_cache() {
    local cache=$1
    mkdir -p "$cache/archives/partial"
    # One test at a time makes or checks it.
    exec {root_lock}>"$cache/lock"
    flock "$root_lock"
    if [ -f "$cache/root.stamp" ] && [ "$(root_stamp)" = "$(cat "$cache/root.stamp")" ] &&
       [ -n "$(find "$cache/root.stamp" -mtime -7)" ] && [ -x "$cache/root/bin/systemctl" ]; then
        return 0
    fi
    command -v mmdebstrap >/dev/null || { echo "SKIP: mmdebstrap is not installed"; exit 77; }
    [ -n "$(root_sources)" ] || { echo "SKIP: no Debian apt sources on this machine"; exit 77; }
    echo "making a clean Debian 12 root in $cache/root (once)"
    local old
    for old in "$cache/root" "$cache/root.new"; do
        [ -e "$old" ] || continue
        # Nothing may be mounted below a folder that is removed as a whole.
        if findmnt -rn -o TARGET | grep -q "^$(realpath "$old")\(/\|$\)"; then
            echo "FAIL something is mounted below $old: not removing it"
            exit 1
        fi
        rm -rf --one-file-system "$old"
    done
    rm -f "$cache/root.stamp"
    # In a mount namespace of its own, so that whatever mmdebstrap mounts in the new root is gone
    # when it ends.
    if ! unshare -m mmdebstrap --quiet --mode=root --variant=minbase \
            --include=systemd-sysv,libpam-systemd,dbus,iproute2,passwd \
            --aptopt='Acquire::Retries "3"' --skip=cleanup/apt/lists \
            bookworm "$cache/root.new" $(root_sources) >"$cache/mmdebstrap.log" 2>&1; then
        tail -20 "$cache/mmdebstrap.log"
        echo "FAIL mmdebstrap could not make the root; the whole log is $cache/mmdebstrap.log"
        exit 1
    fi
    mv "$cache/root.new" "$cache/root"
    root_stamp >"$cache/root.stamp"
}

# root_apt ARGS...: apt-get in the copy, through this machine's network and name servers, with
# the package lists made with the root; when they are out of date, read afresh once.
root_apt() {
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    in_root env DEBIAN_FRONTEND=noninteractive apt-get -q "$@" && return 0
    in_root apt-get -q update >/dev/null 2>&1 || return 1
    in_root env DEBIAN_FRONTEND=noninteractive apt-get -q "$@"
}

root_scratch=
root_down() {
    [ -n "$root_scratch" ] || return 0
    umount -R "$root_scratch" 2>/dev/null || umount -R -l "$root_scratch" 2>/dev/null
    rmdir "$root_scratch" 2>/dev/null
    root_scratch=
}

root_up() {
    local cache=$1 boot=${2:-}
    mount --make-rprivate /
    root_scratch=$(mktemp -d /tmp/quorvel-root.XXXXXX)
    mount -t tmpfs -o mode=755 tmpfs "$root_scratch"
    mkdir "$root_scratch"/{upper,work,root}
    if ! mount -t overlay overlay \
            -o "lowerdir=$cache/root,upperdir=$root_scratch/upper,workdir=$root_scratch/work" \
            "$root_scratch/root"; then
        echo "SKIP: no overlay file system for a throwaway root"
        exit 77
    fi
    root=$root_scratch/root
    upper=$root_scratch/upper
    mount --bind "$cache/archives" "$root/var/cache/apt/archives"
    [ "$boot" = boot ] && return 0
    mount -t tmpfs -o mode=755 tmpfs "$root/dev"
    local node
    for node in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9" "tty 5 0"; do
        set -- $node
        mknod -m 666 "$root/dev/$1" c "$2" "$3"
    done
    ln -s /proc/self/fd "$root/dev/fd"
    mkdir "$root/dev/shm" "$root/dev/pts"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"
    mount -t proc proc "$root/proc"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    mount -t tmpfs -o mode=755 tmpfs "$root/run"
}

in_root() {
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"
}
