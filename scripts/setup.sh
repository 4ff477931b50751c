#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: quick when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ make python3 googletest
  g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64 xvfb xauth x11-apps imagemagick xdotool
  nlohmann-json3-dev python3-pyftpdlib fp-utils openssl osslsigncode
  msitools wixl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
