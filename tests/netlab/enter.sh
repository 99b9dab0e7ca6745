# Sourced first by the real-network tests:
#   source enter.sh "NAMESPACE FLAGS" "WHY ROOT IS NEEDED" "$@"
# skips the test (status 77) without root, else runs the calling script again inside new
# namespaces of the given kinds, where nothing it does can reach the machine's own network.
# Once inside, it refuses to go on (status 1) in any namespace of those kinds that the test
# was started in, so a script that changes mounts, /etc or nftables never does so outside.
if [ "$(id -u)" -ne 0 ] || ! unshare $1 true 2>/dev/null; then
    echo "SKIP: $2"
    exit 77
fi
quorvel_namespaces() {
    local flag
    for flag in $1; do
        case $flag in
        -m) readlink /proc/self/ns/mnt ;;
        -n) readlink /proc/self/ns/net ;;
        esac
    done
}
# The namespaces the test was started in, kept across the re-run inside new ones.
: "${QUORVEL_OUTER_NS:=$(quorvel_namespaces "$1" | tr '\n' ' ')}"
export QUORVEL_OUTER_NS
if [ -z "${QUORVEL_IN_LAB:-}" ]; then
    flags=$1
    shift 2
    QUORVEL_IN_LAB=1 exec unshare $flags "$0" "$@"
fi
for ns in $(quorvel_namespaces "$1"); do
    case " ${QUORVEL_OUTER_NS:-} " in
    *" $ns "*) echo "FAIL not inside private namespaces of its own" >&2; exit 1 ;;
    esac
done
shift 2
