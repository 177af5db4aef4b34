# Instrumented builds, each in a build folder of its own:
#   -DVELMORA_SANITIZE=ON  every target with AddressSanitizer and
#                          UndefinedBehaviorSanitizer (scripts/test.sh --sanitize)
#   -DVELMORA_FUZZ=ON      clang only: our code with libFuzzer's coverage as
#                          well, and the targets of fuzz/ linked to libFuzzer
#                          (scripts/fuzz.sh)
# Undefined behaviour stops the program, so a test or a fuzz run fails on it.
# Qt, TagLib and the other system libraries stay as Debian builds them.
option(VELMORA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VELMORA_FUZZ "Build the fuzz targets of fuzz/ with libFuzzer (clang)" OFF)

set(_velmora_san address,undefined)
if(VELMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELMORA_FUZZ needs clang (e.g. -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14)")
  endif()
  target_compile_options(velmora_common INTERFACE -fsanitize=fuzzer-no-link,${_velmora_san}
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(velmora_common INTERFACE -fsanitize=${_velmora_san})
elseif(VELMORA_SANITIZE)
  target_compile_options(velmora_common INTERFACE -fsanitize=${_velmora_san}
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(velmora_common INTERFACE -fsanitize=${_velmora_san})
endif()
