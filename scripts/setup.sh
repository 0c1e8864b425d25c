#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, if any are missing.
set -euo pipefail

packages=(
    cmake make g++ pkg-config ccache
    juce-modules-source
    libgtest-dev libbenchmark-dev
    libjack-jackd2-dev
    liblilv-dev lv2-dev
    libflac-dev libvorbis-dev libogg-dev zlib1g-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    clang libclang-rt-14-dev libtsan2
    xvfb xdotool jackd2 python3
)

if [[ -n "${QUENDA_EXTRA_PACKAGES:-}" ]]; then
    read -r -a extra <<< "${QUENDA_EXTRA_PACKAGES}"
    packages+=("${extra[@]}")
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "${package}" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("${package}")
    fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ "$(id -u)" -ne 0 ]]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "Missing packages need root to install: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
