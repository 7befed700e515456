#!/usr/bin/env bash
# The Windows program's window under Xvfb + Wine: the packaged zelphar.exe opens a small
# LAS file and saves its window (ZELPHAR_SHOT); the Linux build does the same under SDL's
# offscreen driver, and the two pictures are compared pixel by pixel.
#   window_test.sh <linux build> <windows build area> <LAS file>
# DISPLAY must name the X server (and screen) the Wine server was started with; the
# pointer must not be over that screen's middle, where the window opens: over the view it
# would draw the hover mark and its coordinates.
set -euo pipefail
linux=$(realpath "$1")
area=$(realpath "$2")
las=$(realpath "$3")
# Both draw with the host's Mesa, through EGL on one side and GLX on Xvfb on the other,
# and match but for the frame-rate caption and the status bar's right-hand group, which
# is laid out from that caption's width: at most about 0.15 % of the pixels.
tolerance=8
max_percent=0.3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
win_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }

# Each side gets a home of its own, and keeps its temporary area there.
mkdir -p "$work/linux" "$work/windows"
printf '%s' "$work/linux" >"$work/linux/.zelphar_tmp"
printf '%s' "$(win_path "$work/windows")" >"$work/windows/.zelphar_tmp"

started=$SECONDS
HOME="$work/linux" SDL_VIDEODRIVER=offscreen ZELPHAR_SHOT="$work/linux.png" \
  timeout 120 "$linux/app/zelphar" "$las" >"$work/linux.log" 2>&1 ||
  { cat "$work/linux.log"; echo "the Linux program failed"; exit 1; }
linux_done=$SECONDS

USERPROFILE="$(win_path "$work/windows")" ZELPHAR_SHOT="$(win_path "$work/windows.png")" \
  timeout 240 "$area/wine-run" "$area/package/Zelphar/zelphar.exe" "$(win_path "$las")" >"$work/windows.log" 2>&1 ||
  { cat "$work/windows.log"; echo "the Windows program failed under Wine"; exit 1; }
if [ ! -f "$work/windows.png" ]; then
  cat "$work/windows.log"
  echo "the Windows program saved no picture"
  exit 1
fi
echo "window test: Linux $((linux_done - started)) s, Windows under Wine $((SECONDS - linux_done)) s"
if ! "$linux/app/compare_pictures" "$work/linux.png" "$work/windows.png" "$tolerance" "$max_percent"; then
  mkdir -p "$area/window_test"
  cp "$work/linux.png" "$work/windows.png" "$area/window_test/"
  echo "the pictures differ: both are kept in $area/window_test"
  exit 1
fi
