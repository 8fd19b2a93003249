# Cross build for 64-bit Windows with Debian's MinGW-w64, posix thread model (std::thread
# and std::mutex need it). Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/WindowsToolchain.cmake
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (ZELMO_MINGW_TRIPLE x86_64-w64-mingw32)
set (CMAKE_C_COMPILER   ${ZELMO_MINGW_TRIPLE}-gcc-posix)
set (CMAKE_CXX_COMPILER ${ZELMO_MINGW_TRIPLE}-g++-posix)
set (CMAKE_RC_COMPILER  ${ZELMO_MINGW_TRIPLE}-windres)

get_filename_component (ZELMO_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# binutils' ld takes minutes per executable and ar minutes for JUCE: lld and llvm-ar take
# under a second. GCC ignores -fuse-ld=lld for this target, so a launcher links with clang.
find_program (ZELMO_LLVM_AR llvm-ar)
find_program (ZELMO_LLVM_RANLIB llvm-ranlib)
find_program (ZELMO_CLANGXX clang++)
find_program (ZELMO_LLD ld.lld)
if (ZELMO_LLVM_AR AND ZELMO_LLVM_RANLIB)
    set (CMAKE_AR "${ZELMO_LLVM_AR}" CACHE FILEPATH "")
    set (CMAKE_RANLIB "${ZELMO_LLVM_RANLIB}" CACHE FILEPATH "")
endif()
if (ZELMO_CLANGXX AND ZELMO_LLD)
    set (CMAKE_C_LINKER_LAUNCHER   "${ZELMO_SOURCE_ROOT}/windows/link-with-lld")
    set (CMAKE_CXX_LINKER_LAUNCHER "${ZELMO_SOURCE_ROOT}/windows/link-with-lld")
endif()

# The .exe files carry libstdc++, libgcc and winpthread: they run on a Windows without MinGW.
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Libraries for the target: MinGW's own, and libpng/libjpeg-turbo cross-built into
# build-windows/deps by windows/build-image-libs.sh.
set (ZELMO_WINDOWS_DEPS "" CACHE PATH "Prefix of the cross-built libpng and libjpeg-turbo")
set (CMAKE_FIND_ROOT_PATH /usr/${ZELMO_MINGW_TRIPLE} ${ZELMO_WINDOWS_DEPS})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)     # JUCE's package is the host's

# Debian's JUCE; its helper juceaide is a host program and runs as one.
set (JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "")

# Test discovery and test runs go through Wine (private prefix, quiet).
set (CMAKE_CROSSCOMPILING_EMULATOR "${ZELMO_SOURCE_ROOT}/windows/wine-run;--prefix;${CMAKE_BINARY_DIR}/wine")
