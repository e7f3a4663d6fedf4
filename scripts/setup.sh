#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config
      qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libqt6sql6-sqlite libqt6sql6-psql libqt6printsupport6
      libxlsxwriter-dev libminizip-dev libexpat1-dev zlib1g-dev libsqlite3-dev libpq-dev
      fonts-wqy-zenhei
      googletest libgtest-dev libgmock-dev libbenchmark-dev
      postgresql xvfb xauth openbox libxcb1-dev libxcb-xtest0-dev qt6-base-private-dev
      poppler-utils)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
