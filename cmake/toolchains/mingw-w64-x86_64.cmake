# Cross-compiles the plugin for 64-bit Windows with Debian's mingw-w64 (posix thread model:
# std::thread and std::mutex come from winpthreads, linked statically into the DLL).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QIV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QIV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QIV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QIV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QIV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
