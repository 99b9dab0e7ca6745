# Sourced first by the real-network tests:
#   source enter.sh "NAMESPACE FLAGS" "WHY ROOT IS NEEDED" "$@"
# skips the test (status 77) without root, else runs the calling script again inside new
# namespaces of the given kinds, where nothing it does can reach the machine's own network.
if [ "$(id -u)" -ne 0 ] || ! unshare $1 true 2>/dev/null; then
    echo "SKIP: $2"
    exit 77
fi
if [ -z "${QUORVEL_IN_LAB:-}" ]; then
    flags=$1
    shift 2
    QUORVEL_IN_LAB=1 exec unshare $flags "$0" "$@"
fi
shift 2
