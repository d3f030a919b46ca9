# Cross build for 64-bit Windows with Debian's MinGW-w64, the POSIX threads variant (the
# standard library's threads and clocks as on Linux). SDL2, libpng and zlib come from
# scripts/windows-deps.sh, built for the target under build/windows-deps/prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)

get_filename_component(pemi2_source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(PEMI2_WINDOWS_DEPS "${pemi2_source}/build/windows-deps/prefix"
    CACHE PATH "SDL2, libpng and zlib built for Windows (scripts/windows-deps.sh)")
set(CMAKE_FIND_ROOT_PATH /usr/${mingw} "${PEMI2_WINDOWS_DEPS}")
set(CMAKE_PREFIX_PATH "${PEMI2_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One program without DLLs beside it: the compiler's runtime linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
