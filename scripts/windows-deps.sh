#!/usr/bin/env bash
# Installs the Debian packages the Windows cross-build needs and builds the libraries
# Debian does not ship for MinGW from Debian's own source packages, into
#   <build area>/deps/prefix      (default build area: build-win)
# Each library is rebuilt only when its source version or its recipe changes.
#   scripts/windows-deps.sh [build-area]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
area=$(realpath -m "${1:-build-win}")
deps="$area/deps"
prefix="$deps/prefix"
jobs=${ZELPHAR_JOBS:-6}
host=x86_64-w64-mingw32

# ---- Debian packages ------------------------------------------------------------------
./scripts/install-deps.sh mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
  binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine64 meson dpkg-dev libboost-dev libstb-dev

# ---- Source packages --------------------------------------------------------------------
# Source entries live in a private apt state inside the build area, made from a copy of
# the machine's own sources with `Types: deb` turned into `deb-src`; the system's apt
# configuration is left as it is.
apt_dir="$deps/apt"
APT=(apt-get -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
APT_CACHE=(apt-cache -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")

prepare_source_lists() {
  [ -f "$apt_dir/updated" ] && return
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  local found=0
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -e 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
    found=1
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n -e 's/^deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list"
    [ -s "$apt_dir/sources.list" ] && found=1
  fi
  if [ "$found" = 0 ]; then
    echo "no apt sources found to take the source entries from" >&2
    exit 1
  fi
  "${APT[@]}" update
  touch "$apt_dir/updated"
}

# Unpacks a source package into $deps/src/<package>-<version> and prints that folder.
# The newest revision is tried first; a revision the archive no longer serves is
# skipped for the next older one.
fetch_source() {
  local pkg=$1 want=$2
  prepare_source_lists >&2
  local versions
  versions=$("${APT_CACHE[@]}" showsrc --only-source "$pkg" | sed -n 's/^Version: //p' | sort -Vr -u)
  mkdir -p "$deps/src"
  local v orig_only=""
  for v in $versions; do
    case "$v" in "$want"*) ;; *) continue ;; esac
    if [ -f "$deps/src/$pkg-$v/.unpacked" ]; then
      echo "$deps/src/$pkg-$v"
      return
    fi
  done
  for v in $versions; do
    case "$v" in "$want"*) ;; *) continue ;; esac
    local dir="$deps/src/$pkg-$v"
    local dl="$deps/src/dl-$pkg-$v"
    rm -rf "$dl" "$dir"
    mkdir -p "$dl"
    if (cd "$dl" && "${APT[@]}" source --download-only "$pkg=$v" >&2); then
      (cd "$dl" && dpkg-source --no-check -x ./*.dsc "$dir" >&2)
      rm -rf "$dl"
      touch "$dir/.unpacked"
      echo "$dir"
      return
    fi
    echo "source $pkg $v did not download; trying an older revision" >&2
    # Keep the upstream tarball, if it came, for when no revision downloads whole.
    if [ -z "$orig_only" ] && ls "$dl"/*.orig.tar.* >/dev/null 2>&1; then
      orig_only="$dir"
      mkdir -p "$deps/src/orig-$pkg-$v"
      mv "$dl"/*.orig.tar.* "$deps/src/orig-$pkg-$v/"
    fi
    rm -rf "$dl"
  done
  if [ -n "$orig_only" ]; then
    # The archive lost this revision's Debian changes: build the upstream source alone.
    local tarball
    tarball=$(ls "$deps/src/orig-$(basename "$orig_only")"/*.orig.tar.*)
    echo "only the upstream source of $(basename "$orig_only") downloaded; building it without Debian's changes" >&2
    mkdir -p "$orig_only"
    tar -xf "$tarball" -C "$orig_only" --strip-components=1
    touch "$orig_only/.unpacked" "$orig_only/.upstream-only"
    echo "$orig_only"
    return
  fi
  echo "no source of $pkg $want could be downloaded" >&2
  exit 1
}

# ---- Building -----------------------------------------------------------------------------
# Bump when a recipe below changes, so the stamps no longer match.
recipe=2
toolchain="$root/cmake/mingw-w64.cmake"
mkdir -p "$prefix" "$deps/stamps" "$deps/build"

# Runs the build of <lib> unless its stamp says this source version was built by this recipe.
build_once() {
  local lib=$1 pkg=$2 want=$3 fn=$4
  local src
  src=$(fetch_source "$pkg" "$want")
  local key
  key="$(basename "$src") recipe $recipe"
  if [ "$(cat "$deps/stamps/$lib" 2>/dev/null)" = "$key" ]; then
    echo "$lib: up to date ($(basename "$src"))"
    return
  fi
  local started=$SECONDS
  rm -rf "$deps/build/$lib"
  mkdir -p "$deps/build/$lib"
  "$fn" "$src" "$deps/build/$lib"
  echo "$key" >"$deps/stamps/$lib"
  echo "$lib: built $(basename "$src") in $((SECONDS - started)) s"
}

cmake_dep() {
  local src=$1 build=$2
  shift 2
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZELPHAR_WIN_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$build/configure.log" ||
    { cat "$build/configure.log"; return 1; }
  ninja -C "$build" -j "$jobs" install >"$build/build.log" || { tail -50 "$build/build.log"; return 1; }
}

build_sdl2() {
  cmake_dep "$1" "$2" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_TESTS=OFF
}

build_tbb() {
  # The thread pool is one DLL (tbb12.dll) shared by every module that uses it.
  cmake_dep "$1" "$2" -DBUILD_SHARED_LIBS=ON -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF -DTBB_STRICT=OFF \
    -DTBBMALLOC_BUILD=OFF -DTBB_DISABLE_HWLOC_AUTOMATIC_SEARCH=ON
}

build_tiff() {
  cmake_dep "$1" "$2" -DBUILD_SHARED_LIBS=ON -Dzlib=ON -Djpeg=OFF -Dold-jpeg=OFF -Djbig=OFF -Dlerc=OFF \
    -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlibdeflate=OFF -Dpixarlog=ON -Dcxx=OFF \
    -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF
}

build_gtest() {
  cmake_dep "$1" "$2" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_epoxy() {
  # libepoxy resolves GL entry points per context: on Windows it must be a DLL.
  local cross="$2/cross.ini"
  cat >"$cross" <<EOF
[binaries]
c = '$host-gcc-posix'
cpp = '$host-g++-posix'
ar = '$host-ar'
strip = '$host-strip'
windres = '$host-windres'
pkgconfig = 'pkg-config'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
  meson setup "$2/out" "$1" --cross-file "$cross" --prefix "$prefix" --buildtype release \
    -Ddefault_library=shared -Dtests=false -Ddocs=false -Degl=no -Dglx=no -Dx11=false >"$2/configure.log" ||
    { cat "$2/configure.log"; return 1; }
  ninja -C "$2/out" -j "$jobs" install >"$2/build.log" || { tail -50 "$2/build.log"; return 1; }
}

build_imgui() {
  # The program compiles Dear ImGui in; the library and its SDL2 and OpenGL 3 back-ends
  # are kept here as sources and as one static library with a pkg-config file.
  local src=$1 build=$2 share="$prefix/share/imgui"
  rm -rf "$share" "$prefix/include/imgui"
  mkdir -p "$share/backends" "$prefix/include/imgui/backends" "$prefix/lib/pkgconfig"
  cp "$src"/imgui*.cpp "$src"/imgui*.h "$src"/imconfig.h "$src"/imstb_*.h "$share/"
  cp "$src"/backends/imgui_impl_sdl.* "$src"/backends/imgui_impl_opengl3.* "$src"/backends/imgui_impl_opengl3_loader.h \
    "$share/backends/"
  cp "$share"/*.h "$prefix/include/imgui/"
  cp "$share"/backends/*.h "$prefix/include/imgui/backends/"
  local objs=() pids=()
  for f in "$share"/imgui*.cpp "$share"/backends/imgui_impl_sdl.cpp "$share"/backends/imgui_impl_opengl3.cpp; do
    local o
    o="$build/$(basename "$f" .cpp).o"
    $host-g++-posix -std=c++17 -O2 -w -I"$share" -I"$prefix/include/SDL2" -c "$f" -o "$o" &
    pids+=($!)
    objs+=("$o")
  done
  local pid
  for pid in "${pids[@]}"; do wait "$pid"; done
  rm -f "$prefix/lib/libimgui.a"
  $host-ar rcs "$prefix/lib/libimgui.a" "${objs[@]}"
  local version
  version=$(sed -n 's/^#define IMGUI_VERSION[[:space:]]*"\(.*\)"/\1/p' "$share/imgui.h")
  cat >"$prefix/lib/pkgconfig/imgui.pc" <<EOF
prefix=$prefix
includedir=\${prefix}/include/imgui
libdir=\${prefix}/lib

Name: imgui
Description: Dear ImGui with the SDL2 and OpenGL 3 back-ends, built in statically
Version: $version
Requires: sdl2
Cflags: -I\${includedir} -I\${includedir}/backends
Libs: -L\${libdir} -limgui -limm32
EOF
}

# CGAL is header-only: Debian's headers, with Boost.Multiprecision for exact numbers
# instead of GMP (CGAL_DISABLE_GMP). Linked into the prefix, and seen to build and run
# under Wine once per CGAL version.
check_cgal() {
  local version key
  version=$(dpkg-query -W -f='${Version}' libcgal-dev)
  key="libcgal-dev $version recipe $recipe"
  mkdir -p "$prefix/include"
  ln -sfn /usr/include/CGAL "$prefix/include/CGAL"
  ln -sfn /usr/include/boost "$prefix/include/boost"
  if [ "$(cat "$deps/stamps/cgal" 2>/dev/null)" = "$key" ]; then
    echo "cgal: up to date ($version)"
    return
  fi
  local started=$SECONDS build="$deps/build/cgal"
  mkdir -p "$build"
  $host-g++-posix -std=c++20 -O2 -Wall -Wextra -DCGAL_DISABLE_GMP=1 -Wa,-mbig-obj -isystem "$prefix/include" \
    "$root/scripts/windows/cgal_check.cpp" -o "$build/cgal_check.exe"
  "$root/cmake/wine-run.sh" "$prefix" "$build/cgal_check.exe"
  echo "$key" >"$deps/stamps/cgal"
  echo "cgal: checked $version in $((SECONDS - started)) s"
}

# stb is header-only too: Debian's headers (libstb-dev), with the parts the program uses
# (PNG reading and writing, font rasterising) compiled once into a static library.
build_stb() {
  local version key build="$deps/build/stb"
  version=$(dpkg-query -W -f='${Version}' libstb-dev)
  key="libstb-dev $version recipe $recipe"
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$build"
  ln -sfn /usr/include/stb "$prefix/include/stb"
  if [ "$(cat "$deps/stamps/stb" 2>/dev/null)" = "$key" ]; then
    echo "stb: up to date ($version)"
    return
  fi
  local part
  : >"$build/stb.c"
  for part in IMAGE:stb_image IMAGE_WRITE:stb_image_write TRUETYPE:stb_truetype; do
    printf '#define STB_%s_IMPLEMENTATION\n#include <%s.h>\n' "${part%%:*}" "${part#*:}" >>"$build/stb.c"
  done
  $host-gcc-posix -O2 -w -isystem "$prefix/include/stb" -c "$build/stb.c" -o "$build/stb.o"
  rm -f "$prefix/lib/libstb.a"
  $host-ar rcs "$prefix/lib/libstb.a" "$build/stb.o"
  cat >"$prefix/lib/pkgconfig/stb.pc" <<EOF
prefix=$prefix
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: stb
Description: stb image and font libraries, built in statically
Version: 0.0
Libs: -L\${libdir} -lstb
Cflags: -I\${includedir} -I\${includedir}/stb
EOF
  echo "$key" >"$deps/stamps/stb"
  echo "stb: built $version"
}

# libepoxy's entry asks for the system's OpenGL, which on Windows is opengl32 of the toolchain.
write_gl_entry() {
  mkdir -p "$prefix/lib/pkgconfig"
  printf 'Name: gl\nDescription: the system OpenGL (opengl32)\nVersion: 1.1\nLibs: -lopengl32\nCflags:\n' \
    >"$prefix/lib/pkgconfig/gl.pc"
}

build_once sdl2 libsdl2 2.26.5 build_sdl2
build_once tbb onetbb 2021.8 build_tbb
build_once tiff tiff 4.5.0 build_tiff
build_once gtest googletest 1.12.1 build_gtest
build_once epoxy libepoxy 1.5.10 build_epoxy
build_once imgui imgui 1.86 build_imgui
check_cgal
build_stb
write_gl_entry
echo "Windows libraries are in $prefix"
