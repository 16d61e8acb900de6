#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need. Quick when all are there.
set -euo pipefail
packages=(
  g++ clang clang-tidy clang-format cmake make ccache pkg-config binutils
  liblog4cxx-dev libpoco-dev libssl-dev zlib1g-dev libminizip-dev libarchive-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libfmt-dev
  p7zip-full zip unzip libarchive-tools minisign nginx-light tinyproxy curl openssl python3
  zchunk libzck-dev zstd
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The packaged servers may start as services; the tests run their own instances on free ports.
