#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: apt runs only when a package is missing. Safe without a terminal (CI).
set -euo pipefail

packages=(
    build-essential cmake make pkg-config
    clang libclang-rt-14-dev
    libglm-dev libbullet-dev librecast-dev nlohmann-json3-dev libsqlite3-dev libfmt-dev libcli11-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libsdl2-dev libepoxy-dev libstb-dev libimgui-dev libvorbis-dev fonts-dejavu-core fontconfig
    xvfb xauth libgl1-mesa-dri xdotool
    python3-matplotlib
    help2man desktop-file-utils appstream python3-jsonschema dpkg-dev groff-base
)
# scripts/install-web-deps.sh adds the browser build's through the same lock-waiting install.
read -r -a extra <<<"${VEZU_EXTRA_PACKAGES:-}"
packages+=("${extra[@]}")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Another install may hold the lock (parallel builds, CI): wait for it rather than fail.
apt_wait=(-o DPkg::Lock::Timeout=900)
"${sudo_cmd[@]}" apt-get "${apt_wait[@]}" update -qq </dev/null
"${sudo_cmd[@]}" apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null
