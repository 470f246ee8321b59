# MinGW-w64 cross compiler (posix threads) for the Windows build
# (./build.sh windows). MP_WINDOWS_SYSROOT names the folder that holds the
# libraries built from Debian's sources; the cross compiler's own folder
# provides zlib (libz-mingw-w64-dev) and the system headers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MP_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MP_MINGW_TRIPLE}-windres)
if(NOT MP_WINDOWS_SYSROOT AND DEFINED ENV{MP_WINDOWS_SYSROOT})
  set(MP_WINDOWS_SYSROOT $ENV{MP_WINDOWS_SYSROOT})
endif()
# Try-compile projects get their own copy of the toolchain file and need the
# sysroot passed on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MP_WINDOWS_SYSROOT)
set(CMAKE_FIND_ROOT_PATH ${MP_WINDOWS_SYSROOT} /usr/${MP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
