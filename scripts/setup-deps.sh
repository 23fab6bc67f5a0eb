#!/usr/bin/env bash
# Installs every build, run and test dependency of Talvora Zevo from Debian's packages.
# Safe to run more than once; does nothing when everything is already present.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools libqt6sql6-ibase libqt6opengl6-dev
    qt6-serialport-dev qt6-charts-dev
    libqt6printsupport6 qt6-qpa-plugins
    firebird3.0-server-core firebird3.0-utils firebird3.0-common libfbclient2 firebird-dev
    libxlsxwriter-dev
    libgtest-dev googletest
    fonts-liberation fonts-dejavu-core
    poppler-utils unzip ccache
    qt6-translations-l10n dpkg-dev
    clang-tidy-14 clang-format-14
    libminizip-dev
    clang-14 libclang-rt-14-dev
    libmicrohttpd-dev libqrencode-dev libgnutls28-dev
    chromium openssl
)
SERVER_PACKAGES=(firebird3.0-server)

missing=()
for p in "${PACKAGES[@]}" ${WITH_SERVER:+"${SERVER_PACKAGES[@]}"}; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# The server package's maintainer scripts try to start a service; in a container there is none,
# so policy-rc.d keeps them from failing the install. The test scripts start the server themselves.
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
