#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test offscreen.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_deps
build
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" "$@"
