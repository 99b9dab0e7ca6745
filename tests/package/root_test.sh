#!/usr/bin/env bash
# The packages on a clean Debian 12 system (a throwaway copy of a minimal bookworm root made by
# mmdebstrap, see root.sh), as an office would install them:
# - the service with its helper brings no graphical library (apt-get's own plan), the desktop
#   program does (so the check can see one);
# - where the file system holds no extended attributes, the helper's postinst says on standard
#   error that it could not give the capability, and the installation still succeeds;
# - installed, the helper holds cap_net_raw=ep and nothing has a set-id bit;
# - as a normal user, in a private network namespace with Debian's ping_group_range "1 0",
#   the desktop program (offscreen) and the service each see the loopback point answer.
# Usage: root_test.sh DEB_DIR CACHE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../netlab/enter.sh" "-m" "the clean Debian 12 root needs root for its mounts" "$@"
source "$here/root.sh"
set -e
debs=$(realpath "$1")
cache=$(realpath -m "$2")
root_cache "$cache"
pid=
trap 'set +e; [ -n "$pid" ] && kill "$pid" 2>/dev/null; root_down' EXIT
root_up "$cache"
source "$here/../netlab/lab.sh"
mkdir "$root/tmp/debs"
for p in quorvel quorvel-service quorvel-rawping; do
    cp "$(ls "$debs/${p}"_*.deb | head -1)" "$root/tmp/debs/"
done
deb() { echo "/tmp/debs/$(basename "$(ls "$root/tmp/debs/${1}"_*.deb)")"; }

# What apt-get would install for the service alone, and for the desktop program.
gui='^(libqt6(gui|widgets|opengl|xcb)|libx11|libxcb|libxkb|libgl[0-9x]|libgles|libglvnd|libopengl|libegl|libgbm|libdrm|libvulkan|libwayland|libfontconfig|libfreetype|mesa|fonts-)'
plan() { root_apt install -s --no-install-recommends "$@" | sed -n 's/^Inst \([^ ]*\) .*/\1/p' | sort; }
service_plan=$(plan "$(deb quorvel-service)" "$(deb quorvel-rawping)") || { fail "apt-get cannot plan the service"; exit 1; }
desktop_plan=$(plan "$(deb quorvel)" "$(deb quorvel-rawping)") || { fail "apt-get cannot plan the desktop"; exit 1; }
echo "service_install_packages: $(wc -l <<<"$service_plan")"
echo "desktop_install_packages: $(wc -l <<<"$desktop_plan")"
grep -qx quorvel-service <<<"$service_plan" && grep -qx quorvel-rawping <<<"$service_plan" ||
    fail "the service's plan: $(echo $service_plan)"
if grep -E "$gui" <<<"$service_plan" >/dev/null; then
    fail "the service brings graphical libraries: $(grep -E "$gui" <<<"$service_plan" | tr '\n' ' ')"
else
    echo "ok   the service and its helper bring no graphical library: $(echo $service_plan)"
fi
grep -qx libqt6gui6 <<<"$desktop_plan" || fail "the desktop's plan holds no libqt6gui6: the check sees nothing"

# A file system without extended attributes (ramfs) under the helper's folder: the postinst
# cannot give the capability, says so on standard error, and the installation goes on. (dpkg
# itself, as apt-get would hand the scripts' output to a terminal of its own.)
mkdir -p "$root/usr/libexec/quorvel"
mount -t ramfs -o mode=755 ramfs "$root/usr/libexec/quorvel"
root_apt install -y --no-install-recommends libcap2-bin >/dev/null 2>&1 || fail "libcap2-bin"
set +e
in_root dpkg -i "$(deb quorvel-rawping)" >"$root_scratch/ramfs.out" 2>"$root_scratch/ramfs.err"
status=$?
set -e
if [ "$status" -eq 0 ] && grep -q "could not give /usr/libexec/quorvel/quorvel-rawping the capability cap_net_raw" "$root_scratch/ramfs.err" &&
   [ -z "$(in_root getcap /usr/libexec/quorvel/quorvel-rawping)" ]; then
    echo "ok   without extended attributes the postinst says so: $(grep -m1 'could not' "$root_scratch/ramfs.err")"
else
    fail "without extended attributes: status $status, $(cat "$root_scratch/ramfs.err" "$root_scratch/ramfs.out")"
fi
root_apt purge -y quorvel-rawping >/dev/null 2>&1 || fail "purge after the ramfs install"
umount "$root/usr/libexec/quorvel"

root_apt install -y --no-install-recommends "$(deb quorvel)" "$(deb quorvel-service)" \
    "$(deb quorvel-rawping)" >"$root_scratch/install.log" 2>&1 ||
    { cat "$root_scratch/install.log"; fail "apt-get install"; exit 1; }
caps=$(in_root getcap /usr/libexec/quorvel/quorvel-rawping)
[ "$caps" = "/usr/libexec/quorvel/quorvel-rawping cap_net_raw=ep" ] &&
    echo "ok   the postinst gave the helper cap_net_raw=ep" || fail "the helper's capability: '$caps'"
others=$(in_root sh -c 'getcap -r /usr 2>/dev/null' | grep -v '^/usr/libexec/quorvel/quorvel-rawping ' |
         grep quorvel || true)
[ -z "$others" ] || fail "other files with capabilities: $others"
setid=$(in_root sh -c 'dpkg-query -L quorvel quorvel-service quorvel-rawping | while read -r f; do
            [ -f "$f" ] && [ -u "$f" -o -g "$f" ] && echo "$f"; done' || true)
[ -z "$setid" ] || fail "set-id files: $setid"

# A normal user of the office, with the network configured as the desktop program writes it.
in_root useradd -m -U -s /bin/sh office
uid=$(in_root id -u office)
configure() {
    mkdir -p "$root/$1"
    printf '%s\r\n' '"インターネット","127.0.0.9",0,0' '"ループバック","127.0.0.1",0,1' \
        '"pc01","127.0.0.2",0,2' '"未使用","Not Monitoring",0,2' '"未使用","Not Monitoring",0,3' \
        '"未使用","Not Monitoring",0,4' >"$root/$1/Environment.ini"
    printf '2,0,1,1,1,1,1,128\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n' >"$root/$1/Quorvel.ini"
    chown -R "$uid:$uid" "$root/home/office"
}
# "${as_office[@]}" CMD...: CMD as the user, in a new network namespace with only lo (up) and
# the kernel's default ping_group_range, which is Debian's: "1 0". Every step execs the next, so
# "$!" of it started in the background is the program.
as_office=(unshare -n chroot "$root" /bin/sh -c '
    ip link set lo up && range=$(cat /proc/sys/net/ipv4/ping_group_range) &&
    echo "ping_group_range $range" >&2 &&
    exec setpriv --reuid=office --regid=office --init-groups \
        env -i PATH=/usr/bin:/bin HOME=/home/office LANG=C.UTF-8 \
        XDG_RUNTIME_DIR=/tmp/office-runtime QT_QPA_PLATFORM=offscreen "$@"' sh)
mkdir -m 700 "$root/tmp/office-runtime"
chown "$uid:$uid" "$root/tmp/office-runtime"
# run NAME FOLDER CMD...: starts CMD as the user and waits for a pass that reached pc01 in the
# daily log of FOLDER; the loopback point must have answered, and nothing failed.
run() {
    local name=$1 folder=$2
    shift 2
    local log=$root$folder/LOG/$(date +%Y%m%d).log
    "${as_office[@]}" "$@" 2>"$root_scratch/$name.err" &
    pid=$!
    for _ in $(seq 150); do
        grep -q "pc01" "$log" 2>/dev/null && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -q "^ping_group_range 1	0$" "$root_scratch/$name.err" ||
        fail "$name: not Debian's ping_group_range: $(head -1 "$root_scratch/$name.err")"
    if grep -q "ループバック  127.0.0.1" "$log" 2>/dev/null && grep -q "pc01" "$log" &&
       ! grep -q "接続が確認できませんでした" "$log"; then
        echo "ok   $name as a normal user: the loopback point answered"
    else
        fail "$name: no answered pass: $(cat "$log" 2>/dev/null) $(cat "$root_scratch/$name.err")"
    fi
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || fail "$name did not end cleanly on SIGTERM: $(tail -3 "$root_scratch/$name.err")"
    pid=
}
configure /home/office/.local/share/quorvel
run "the desktop program" /home/office/.local/share/quorvel /usr/bin/quorvel
configure /home/office/service
run "the service" /home/office/service /usr/bin/quorvel-service --folder /home/office/service
[ "$fails" -eq 0 ]
