# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the POSIX-thread compilers,
# which std::thread needs) and the libraries of scripts/windows-deps.sh. What is built
# runs under Wine (cmake/windows.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZELPHAR_WIN_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ZELPHAR_WIN_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELPHAR_WIN_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELPHAR_WIN_HOST}-windres)

# Where scripts/windows-deps.sh installs; try_compile projects reread this file, so the
# default comes from this file's place, not from the project being configured.
if(NOT ZELPHAR_WIN_PREFIX)
  if(DEFINED ENV{ZELPHAR_WIN_PREFIX})
    set(ZELPHAR_WIN_PREFIX "$ENV{ZELPHAR_WIN_PREFIX}")
  else()
    get_filename_component(ZELPHAR_WIN_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build-win/deps/prefix" ABSOLUTE)
  endif()
endif()
set(ZELPHAR_WIN_PREFIX "${ZELPHAR_WIN_PREFIX}" CACHE PATH "Prefix of the libraries built for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZELPHAR_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH "${ZELPHAR_WIN_PREFIX}" /usr/${ZELPHAR_WIN_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(PREPEND CMAKE_PREFIX_PATH "${ZELPHAR_WIN_PREFIX}")

# pkg-config sees only the cross prefix, never the build machine's own .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${ZELPHAR_WIN_PREFIX}/lib/pkgconfig:${ZELPHAR_WIN_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
