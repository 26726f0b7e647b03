#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and those named as
# arguments (what one script needs besides); only what is missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libfontconfig-dev libpng-dev libgif-dev zlib1g-dev libcurl4-openssl-dev
    libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
    python3 python3-pil python3-numpy python3-cryptography python3-skimage pngcheck gifsicle
    imagemagick
    zip unzip binutils xvfb xauth procps pciutils pci.ids openbox mtpaint
    libxcb1-dev libxcb-xfixes0-dev libxcb-damage0-dev x11-utils x11-apps xdotool xclip optipng
    libdw-dev libunwind-dev gdb
    python3-aiosmtpd poppler-utils
    desktop-file-utils xdg-utils shared-mime-info libfile-mimeinfo-perl libglib2.0-bin
    libglib2.0-dev
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
