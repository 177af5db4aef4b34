#!/usr/bin/env bash
# Installs what is missing, builds, and starts Velmora. Arguments are files or
# folders to open.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_deps
build
exec "$BUILD_DIR/src/app/velmora" "$@"
