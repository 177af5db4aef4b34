#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package
# velmora_VERSION_ARCH.deb in the build folder (install it with
# `sudo apt install ./build/velmora_*.deb`).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_deps
build
cd "$BUILD_DIR" || exit 1
cpack -G DEB
ls "$BUILD_DIR"/velmora_*.deb
