# The libFuzzer build (ZELMO_FUZZ=ON, clang): coverage and ASan/UBSan on every target, JUCE
# included, so its XML and string code is explored and checked too. -fsanitize=fuzzer, which
# brings libFuzzer's main(), goes on the fuzz executables only (fuzz/CMakeLists.txt).
if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message (FATAL_ERROR "ZELMO_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
endif()

if (ZELMO_SANITIZE)
    message (FATAL_ERROR "ZELMO_FUZZ brings its own sanitizers: leave ZELMO_SANITIZE empty")
endif()

# -O1, as libFuzzer advises: several times the executions of an unoptimised build, and the
# sanitizers still see every access. The Debug configuration keeps JUCE's own checks on.
add_compile_options (-O1 -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
add_link_options (-fsanitize=address,undefined)
