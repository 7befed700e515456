# What the Windows build needs beyond the toolchain file (cmake/mingw-w64.cmake).

# Windows 10 API; wide (…W) functions; no min/max macros.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)

# Test programs are listed when ctest runs them (under Wine), not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Tests run under Wine through cmake/wine-run.sh, given the prefix of the libraries whose
# DLLs they load. One program without arguments, as the test listing wants it.
if(CMAKE_CROSSCOMPILING)
  set(wine_run "${CMAKE_BINARY_DIR}/wine-run")
  file(WRITE "${wine_run}"
    "#!/bin/sh\nexec '${CMAKE_CURRENT_LIST_DIR}/wine-run.sh' '${ZELPHAR_WIN_PREFIX}' \"$@\"\n")
  file(CHMOD "${wine_run}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${wine_run}")
endif()
