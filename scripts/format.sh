#!/usr/bin/env bash
# Formats the C++ sources in place with the style of .clang-format.
#   ./scripts/format.sh            every file under src, tests and bench
#   ./scripts/format.sh FILE...    only the named files
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CLANG_FORMAT="${CLANG_FORMAT:-clang-format}"
if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "format.sh: $CLANG_FORMAT not found (Debian: apt-get install clang-format)" >&2
  exit 1
fi
cd "$ROOT"
if (($#)); then
  files=("$@")
else
  mapfile -t files < <(find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
fi
((${#files[@]})) && "$CLANG_FORMAT" -i --style=file "${files[@]}"
