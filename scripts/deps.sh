# Sourced by the project's scripts: installs the Debian packages they need when missing.
QUORVEL_PACKAGES=(cmake g++ make qt6-base-dev fonts-ipafont-gothic nftables iproute2 util-linux
                  libcap2-bin xvfb xauth imagemagick desktop-file-utils clang libclang-rt-14-dev
                  dbus-daemon python3-dbus python3-gi)

quorvel_install_deps() {
    local missing=()
    for p in "${QUORVEL_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
}
