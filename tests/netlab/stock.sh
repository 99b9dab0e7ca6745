# Sourced by real-network tests after enter.sh, inside their private network namespace: the
# machine as a stock Debian 12 with the packages installed leaves it to a normal user.
#   stock_machine FOLDER PROGRAM...
#       net.ipv4.ping_group_range "1 0" (Debian's default: no ping sockets for anyone), and in
#       FOLDER (made here, readable by all) a copy of each PROGRAM with the build's helper
#       quorvel-rawping beside it, where the programs look for it; the copy of the helper is
#       given cap_net_raw+ep as the package's postinst gives the installed one. A copy, so that
#       the build's own helper stays without a capability for the tests that need it so.
#       Skips the test (77) where the file system holds no capabilities. Never chown the
#       copies: a change of owner takes a file capability away.
#   stock_machine --ping-sockets FOLDER PROGRAM...
#       the same copies, with ping sockets allowed to every group and no capability anywhere:
#       the other route, for the tests that keep it.
#   "${as_user[@]}" CMD...
#       CMD as an unprivileged user (nobody, 65534, no groups), as the programs are run; an
#       array, so that "$!" of a command started in the background is the program itself.
#   $stock_user
#       that user's numeric id, for chown.
stock_user=65534
as_user=(setpriv --reuid="$stock_user" --regid="$stock_user" --clear-groups)
stock_machine() {
    local sockets=0 folder p helper
    if [ "$1" = --ping-sockets ]; then
        sockets=1
        shift
    fi
    folder=$1
    shift
    command -v setpriv >/dev/null || { echo "SKIP: setpriv is not installed"; exit 77; }
    helper=$(dirname "$1")/quorvel-rawping
    [ -x "$helper" ] || { echo "FAIL no helper beside $1"; exit 1; }
    mkdir -p "$folder"
    chmod 755 "$folder"
    for p in "$@" "$helper"; do
        cp "$p" "$folder/"
        chmod 755 "$folder/$(basename "$p")"
    done
    if [ "$sockets" = 1 ]; then
        sysctl -qw net.ipv4.ping_group_range="0 2147483647"
        return 0
    fi
    sysctl -qw net.ipv4.ping_group_range="1 0"
    if ! setcap cap_net_raw+ep "$folder/quorvel-rawping" 2>"$folder/setcap.err"; then
        echo "SKIP: setcap cannot give the helper its capability here ($(head -1 "$folder/setcap.err")): no extended attributes"
        exit 77
    fi
    rm -f "$folder/setcap.err"
}
