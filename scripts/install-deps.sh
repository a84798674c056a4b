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
  libfontconfig-dev libpng-dev
  xvfb xclip
  libbrotli-dev chromium
  minisign
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

# Debian's nodejs comes without npm; other builds of it bring their own.
if ! command -v npm > /dev/null 2>&1; then
  missing+=(npm)
fi

# The font packages the fonts manifest is generated from, at the versions
# of their lockfile.
install_font_packages() {
  local font_packages
  font_packages="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/fonts_manifest"
  if [ ! -f "$font_packages/node_modules/.package-lock.json" ] ||
     ! cmp -s "$font_packages/package-lock.json" "$font_packages/node_modules/.package-lock.json.installed"; then
    (cd "$font_packages" && npm ci --ignore-scripts --no-audit --no-fund --silent &&
     cp package-lock.json node_modules/.package-lock.json.installed)
  fi
}
# The browser driver of the page's end-to-end test, pinned by its lockfile.
install_browser_driver() {
  local folder
  folder="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/e2e/browser"
  if [ ! -d "$folder/node_modules/playwright-core" ]; then
    (cd "$folder" && npm ci --no-audit --no-fund --silent)
  fi
}

# The npm packages, each pinned by its lockfile.
install_npm_packages() {
  install_font_packages
  install_browser_driver
}

if [ ${#missing[@]} -eq 0 ]; then
  install_npm_packages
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
install_npm_packages
