#!/usr/bin/env bash
# Fuzzing with libFuzzer (clang 14, AddressSanitizer, UndefinedBehaviorSanitizer)
# in its own build folder, build-fuzz/ (VELMORA_FUZZ_BUILD_DIR overrides it).
#
#   scripts/fuzz.sh                         every target once over its corpus, seeds and saved inputs
#   scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options...]
#                                           fuzz TARGET (default 60 s; -runs=N instead counts inputs)
#   scripts/fuzz.sh --list                  the targets
#
# Seeds are the build's fixtures, ../shared/fixtures (read in place, through
# links in build-fuzz/seeds) and tests/fuzz/TARGET. New inputs go to
# build-fuzz/corpus/TARGET; a crash, hang or leak to build-fuzz/crashes/TARGET/,
# and, once fixed, belongs in tests/fuzz/TARGET/ under a name saying what it is.
# The logs of the code under test are silenced (-close_fd_mask=2); failed
# checks and sanitizer reports still show. Allocation stacks are kept short
# (twice the speed for the engine targets); to see where a reported block was
# allocated, run again with ASAN_OPTIONS=malloc_context_size=30.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
FUZZ_DIR="${VELMORA_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=2}"
JOBS="${VELMORA_JOBS:-6}"

install_deps
if [[ ! -f "$FUZZ_DIR/CMakeCache.txt" ]]; then
  cmake -S "$ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DVELMORA_FUZZ=ON >/dev/null
fi
cmake --build "$FUZZ_DIR" --target velmora_fuzzers --parallel "$JOBS" >/dev/null

targets() { for f in "$FUZZ_DIR"/fuzz/*.seeds; do basename "$f" .seeds; done; }

# Links to every seed of TARGET in build-fuzz/seeds/TARGET (libFuzzer reads folders).
seed_dir() {
  local t="$1" dir="$FUZZ_DIR/seeds/$1"
  rm -rf "$dir"
  mkdir -p "$dir"
  local n=0
  while read -r p; do
    [[ -z "$p" || ! -e "$p" ]] && continue
    if [[ -d "$p" ]]; then
      for f in "$p"/*; do [[ -f "$f" ]] && ln -s "$f" "$dir/$((n++))-$(basename "$f")"; done
    else
      ln -s "$p" "$dir/$((n++))-$(basename "$p")"
    fi
  done < "$FUZZ_DIR/fuzz/$t.seeds"
  echo "$dir"
}

run_target() {
  local t="$1"
  shift
  local corpus="$FUZZ_DIR/corpus/$t" crashes="$FUZZ_DIR/crashes/$t/"
  mkdir -p "$corpus" "$crashes"
  local seeds
  seeds="$(seed_dir "$t")"
  "$FUZZ_DIR/fuzz/fuzz_$t" -timeout=25 -rss_limit_mb=2048 -close_fd_mask=2 -print_final_stats=1 \
    -artifact_prefix="$crashes" "$@" "$corpus" "$seeds"
}

case "${1:-}" in
  --list)
    targets
    ;;
  "")
    failed=()
    for t in $(targets); do
      echo "== $t"
      rc=0
      out="$(run_target "$t" -runs=0 2>&1)" || rc=$?
      grep -E "INFO: Loaded|INITED|ERROR|SUMMARY|check failed" <<<"$out" || true
      ((rc == 0)) || failed+=("$t")
    done
    if ((${#failed[@]})); then
      echo "failed: ${failed[*]}"
      exit 1
    fi
    echo "every corpus replayed without a finding"
    ;;
  *)
    t="$1"
    shift
    [[ -x "$FUZZ_DIR/fuzz/fuzz_$t" ]] || { echo "no fuzz target $t (scripts/fuzz.sh --list)"; exit 2; }
    secs=60
    if [[ "${1:-}" =~ ^[0-9]+$ ]]; then secs="$1"; shift; fi
    run_target "$t" -max_total_time="$secs" "$@"
    ;;
esac
