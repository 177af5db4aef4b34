# Sourced by run.sh and test.sh: installs missing packages and builds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VELMORA_BUILD_DIR:-$ROOT/build}"
# Parallel build jobs (a shared machine may want fewer than every core).
JOBS="${VELMORA_JOBS:-$(nproc)}"

# install_deps [LIST]: the packages of LIST (default scripts/deps.txt).
install_deps() {
  local list="${1:-$ROOT/scripts/deps.txt}"
  local missing=()
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done < "$list"
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
  fi
}

# configure [CMAKE OPTIONS...]: the build folder $BUILD_DIR.
configure() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# build [TARGETS...]: everything, or the targets named.
build() {
  [[ -f "$BUILD_DIR/CMakeCache.txt" ]] || configure
  if (($#)); then
    cmake --build "$BUILD_DIR" --parallel "$JOBS" --target "$@"
  else
    configure
    cmake --build "$BUILD_DIR" --parallel "$JOBS"
  fi
}
