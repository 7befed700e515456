#!/usr/bin/env bash
# Writes 著作権表示と部品のライセンス.txt: the header, then for every part the Debian copyright
# file of the package it comes from, unchanged.
#   scripts/make-notices.sh OUT HEADER [--linked BINARY] [TITLE=COPYRIGHT-FILE ...]
# --linked adds every shared library the ELF program names itself (its NEEDED entries),
# each found through ldd and dpkg; the TITLE=FILE entries are the parts built into the
# program or shipped beside it. A part without a copyright file stops the script.
set -euo pipefail
out=$1
header=$2
shift 2
entries=()

# The Debian package that holds the file, looked for also without the /usr of a merged /usr.
package_of() {
  local path=$1 real
  real=$(readlink -f "$path")
  for p in "$real" "$path" "${real#/usr}" "${path#/usr}"; do
    if pkg=$(dpkg -S "$p" 2> /dev/null | head -1 | cut -d: -f1) && [ -n "$pkg" ]; then
      echo "$pkg"
      return
    fi
  done
}

if [ "${1:-}" = "--linked" ]; then
  binary=$2
  shift 2
  while read -r lib; do
    path=$(ldd "$binary" | awk -v l="$lib" '$1 == l { print $3 }')
    if [ -z "$path" ] || [ ! -e "$path" ]; then
      echo "make-notices: $lib, linked by $binary, was not found" >&2
      exit 1
    fi
    pkg=$(package_of "$path")
    if [ -z "$pkg" ] || [ ! -f "/usr/share/doc/$pkg/copyright" ]; then
      echo "make-notices: no Debian copyright file for $lib ($path)" >&2
      exit 1
    fi
    entries+=("$lib（Debian の $pkg）=/usr/share/doc/$pkg/copyright")
  done < <(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
fi
entries+=("$@")

# One section per distinct text: libraries of one package, or of packages sharing one
# copyright file (GCC's runtime libraries), are named together.
declare -A titles_of=()
order=()
for entry in "${entries[@]}"; do
  title=${entry%%=*}
  file=${entry#*=}
  if [ ! -f "$file" ]; then
    echo "make-notices: no copyright file $file for $title" >&2
    exit 1
  fi
  key=$(md5sum < "$file" | cut -d' ' -f1)
  if [ -z "${titles_of[$key]:-}" ]; then
    order+=("$key=$file")
    titles_of[$key]=$title
  else
    titles_of[$key]="${titles_of[$key]}、$title"
  fi
done

tmp="$out.tmp.$$"
trap 'rm -f "$tmp"' EXIT
{
  cat "$header"
  for item in "${order[@]}"; do
    printf '\n\n■ %s\n\n' "${titles_of[${item%%=*}]}"
    cat "${item#*=}"
  done
} > "$tmp"
mv "$tmp" "$out"
