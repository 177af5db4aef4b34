#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test offscreen.
#
#   scripts/test.sh [CTEST OPTIONS...]              the normal build, in build/
#   scripts/test.sh --sanitize [CTEST OPTIONS...]   every test program built with
#       AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/
#       (VELMORA_SANITIZE_BUILD_DIR overrides it); a memory error, a leak or
#       undefined behaviour fails the test. When -R, -E or -L pick tests,
#       only their programs are built.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
sanitize=0
if [[ "${1:-}" == "--sanitize" ]]; then
  sanitize=1
  shift
fi
install_deps
if ((sanitize)); then
  BUILD_DIR="${VELMORA_SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}"
  configure -DVELMORA_SANITIZE=ON
  # The programs of the chosen tests: tst_x and tst_x_system are built by the
  # target tst_x, fuzz_replay_x by fuzz_x; any other test needs the whole build.
  mapfile -t chosen < <(cd "$BUILD_DIR" && ctest -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p')
  targets=()
  for t in "${chosen[@]}"; do
    case "$t" in
      tst_*_system) targets+=("${t%_system}") ;;
      tst_*) targets+=("$t") ;;
      fuzz_replay_*) targets+=("fuzz_${t#fuzz_replay_}") ;;
      *) targets=(); break ;;
    esac
  done
  build "${targets[@]}"
  supp="$ROOT/tests/sanitizer"
  export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
else
  build
fi
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" "$@"
