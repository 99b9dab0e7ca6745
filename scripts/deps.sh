# Sourced by the project's scripts: installs the Debian packages they need when missing.
# What building and running need (scripts/run):
# qt6-translations-l10n: Qt's own texts (file dialogs, context menus) in Japanese; libcap2-bin:
# setcap, for the build's helper where ping sockets are refused.
QUORVEL_RUN_PACKAGES=(cmake g++ make qt6-base-dev prometheus-cpp-dev libyaml-cpp-dev libcrypt-dev fonts-ipafont-gothic
                      qt6-translations-l10n libcap2-bin)
# ...and what the tests, the fuzzers and the package need as well (scripts/test, scripts/package);
# mmdebstrap and systemd-container make the clean Debian 12 root of the package tests and boot it:
QUORVEL_PACKAGES=("${QUORVEL_RUN_PACKAGES[@]}" nftables iproute2 util-linux
                  libcap2-bin xvfb xauth imagemagick desktop-file-utils clang libclang-rt-14-dev
                  dbus-daemon python3-dbus python3-gi xdotool x11-utils openbox trayer
                  dpkg-dev debhelper file lintian appstream man-db prometheus curl
                  mmdebstrap systemd-container)

# quorvel_install_deps [PACKAGE...]: the test list and the packages named;
# quorvel_install_deps --run: the run list alone.
quorvel_install_deps() {
    local missing=() wanted=("${QUORVEL_PACKAGES[@]}")
    if [ "${1:-}" = --run ]; then
        wanted=("${QUORVEL_RUN_PACKAGES[@]}")
        shift
    fi
    for p in "${wanted[@]}" "$@"; do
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
