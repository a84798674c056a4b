#!/usr/bin/env bash
# Installs what brelto needs to build, run and test on Debian 12, and only
# what is missing. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  nlohmann-json3-dev libfmt-dev libexpected-dev libssl-dev libicu-dev
  libyaml-dev libpcre2-dev libcurl4-openssl-dev libzip-dev zlib1g-dev ripgrep
  apache2-bin apache2-utils curl openssl nodejs
  ceph-mon ceph-osd radosgw ceph-common rclone
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev llvm-14 mold
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
