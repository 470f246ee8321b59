# The Windows build (./build.sh windows, preset "windows"): MinGW-w64 against
# the sysroot that cmake/windows/sysroot.sh builds from Debian's sources. The
# test programs run under Wine, in a Wine prefix of this build folder of their
# own (wine-run.sh, also CTest's emulator for every test command).
if(NOT MP_WINDOWS_SYSROOT OR NOT EXISTS ${MP_WINDOWS_SYSROOT}/lib/cmake/Qt6)
  message(FATAL_ERROR "The Windows build needs MP_WINDOWS_SYSROOT, the folder that "
                      "cmake/windows/sysroot.sh prints (./build.sh windows sets it)")
endif()
set(MP_WINEPREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH "Wine prefix of the test runs")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
set(OPENSSL_ROOT_DIR ${MP_WINDOWS_SYSROOT})
# Warnings fail the Windows build (as they failed the compile check before it).
add_compile_options(-Werror)
