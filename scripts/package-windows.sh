#!/usr/bin/env bash
# Makes the Windows folder a user unzips: zelphar.exe, the DLLs it loads (found by
# walking the import tables, taking only DLLs of the library prefix and of the
# compiler's runtime, never the system's own), the Japanese fonts the program looks for
# beside itself, and the documents with the licence texts of everything bundled; then
# zips it.
#   scripts/package-windows.sh [build-area]     (default build-win)
# Gives <build-area>/package/Zelphar/ and <build-area>/package/Zelphar-windows-x64.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
area=$(realpath -m "${1:-build-win}")
prefix="$area/deps/prefix"
host=x86_64-w64-mingw32
jobs=${ZELPHAR_JOBS:-$(nproc)}

if [ ! -f "$area/build.ninja" ]; then
  ZELPHAR_JOBS=$jobs ./scripts/windows-deps.sh "$area"
  cmake -S . -B "$area" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZELPHAR_BUILD_BENCH=OFF
fi
ninja -C "$area" -j "$jobs" zelphar

out="$area/package/Zelphar"
rm -rf "$area/package"
mkdir -p "$out/fonts" "$out/licences" "$out/ライセンス"
notice_parts=()  # TITLE=COPYRIGHT-FILE for 著作権表示と部品のライセンス.txt
$host-objcopy --strip-debug "$area/app/zelphar.exe" "$out/zelphar.exe"

# Where a DLL of ours can come from: the prefix, then the compiler's runtime.
runtime=$(dirname "$($host-g++-posix -print-libgcc-file-name)")
search=("$prefix/bin" "$runtime" "/usr/$host/lib" "/usr/$host/bin")
find_dll() {
  local dir hit
  for dir in "${search[@]}"; do
    hit=$(find "$dir" -maxdepth 1 -iname "$1" -print -quit 2>/dev/null)
    if [ -n "$hit" ]; then
      echo "$hit"
      return
    fi
  done
}
imports() { $host-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }

# The licence text that goes with a bundled DLL: Debian's copyright file of the source
# package it was built from (the prefix's) or of the package that installed it.
licence_of() {
  local dll=$1 pkg=""
  case "$(basename "$dll")" in
    SDL2.dll) pkg=libsdl2 ;;
    libtbb*.dll) pkg=onetbb ;;
    libtiff*.dll) pkg=tiff ;;
    libepoxy*.dll) pkg=libepoxy ;;
  esac
  if [ -n "$pkg" ]; then
    # A source built without Debian's changes has only its upstream licence file.
    local src
    src=$(find "$area/deps/src" -maxdepth 1 -type d -name "$pkg-[0-9]*" | sort -V | tail -1)
    for f in "$src/debian/copyright" "$src/COPYING" "$src/LICENSE.txt" "$src/LICENSE"; do
      if [ -f "$f" ]; then
        echo "$f"
        return
      fi
    done
    return
  fi
  pkg=$(dpkg -S "$dll" 2>/dev/null | head -1 | cut -d: -f1)
  [ -n "$pkg" ] && [ -f "/usr/share/doc/$pkg/copyright" ] && echo "/usr/share/doc/$pkg/copyright"
}

declare -A seen=()
queue=("$out/zelphar.exe")
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  for dll in $(imports "$file"); do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    found=$(find_dll "$dll")
    [ -z "$found" ] && continue  # the system's own (KERNEL32.dll, opengl32.dll, ...)
    $host-objcopy --strip-debug "$found" "$out/$(basename "$found")"
    queue+=("$out/$(basename "$found")")
    licence=$(licence_of "$found")
    if [ -z "$licence" ]; then
      echo "no licence text found for $found" >&2
      exit 1
    fi
    cp "$licence" "$out/licences/$(basename "$found" .dll)-copyright.txt"
    notice_parts+=("$(basename "$found")=$licence")
    echo "bundled $(basename "$found") (from $(dirname "$found")), its licence from $licence"
  done
done

# Built into zelphar.exe itself.
imgui_copyright=$(find "$area/deps/src" -maxdepth 3 -path '*/imgui-[0-9]*/debian/copyright' | sort -V | tail -1)
cp "$imgui_copyright" "$out/licences/imgui-copyright.txt"
cp /usr/share/doc/libstb-dev/copyright "$out/licences/stb-copyright.txt"
notice_parts+=("Dear ImGui（Debian の imgui）=$imgui_copyright" "stb（Debian の libstb-dev）=/usr/share/doc/libstb-dev/copyright"
  "CGAL（Debian の libcgal-dev）=/usr/share/doc/libcgal-dev/copyright"
  "Material Design Icons（ボタンの絵。Debian の fonts-materialdesignicons-webfont）=/usr/share/doc/fonts-materialdesignicons-webfont/copyright")

fonts=(
  /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc:/usr/share/doc/fonts-noto-cjk/copyright
  /usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf:/usr/share/doc/fonts-ipaexfont-gothic/copyright
)
for entry in "${fonts[@]}"; do
  font=${entry%%:*}
  cp "$font" "$out/fonts/"
  cp "${entry#*:}" "$out/licences/$(basename "${font%.*}")-copyright.txt"
  notice_parts+=("$(basename "$font")（同梱のフォント）=${entry#*:}")
done
cp README.md "$out/README.md"
# The documents the help window opens: the terms and the notices in ライセンス, the manual
# beside the program.
cp "app/resources/利用規約.txt" "$out/ライセンス/"
./scripts/make-notices.sh "$out/ライセンス/著作権表示と部品のライセンス.txt" app/resources/notices_header.txt \
  "${notice_parts[@]}"
./scripts/make-manual.sh "$out/説明書.docx"

(cd "$area/package" && cmake -E tar cf Zelphar-windows-x64.zip --format=zip Zelphar)
echo "Windows folder: $out"
echo "zipped: $area/package/Zelphar-windows-x64.zip ($(du -h "$area/package/Zelphar-windows-x64.zip" | cut -f1))"
