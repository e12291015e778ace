#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Sorvel need, only those missing.
# Further packages named as arguments are installed the same way (tools/fuzz.sh asks for clang).
set -euo pipefail

packages=(
  g++ make cmake pkg-config
  ccache                   # tools/test.sh compiles only what changed since an earlier run
  clang-format-14          # tools/format.sh: the layout of every C++ file (.clang-format)
  qt6-base-dev             # Qt 6 Widgets, Qt Test, the offscreen and xcb platforms
  libjemalloc-dev          # the program's heap (src/engine/Heap.h)
  libjpeg62-turbo-dev      # JPEGs decoded row by row (src/engine/JpegDecode.h)
  qt6-image-formats-plugins # WebP, TIFF, Targa and other picture kinds that Extensions may name
  libmpg123-dev mpg123     # MP3 decoding and sound output (libout123 and its output modules)
  fonts-liberation         # metric twins of Arial and Times New Roman
  fonts-dejavu-core        # stands in for Verdana
  fonts-symbola            # the menu's glyphs, with open and filled circled digits 0 to 10
  xvfb xauth xdotool       # end-to-end tests drive the real program on a virtual screen
  openbox                  # with a window manager that frames it and makes it full screen
  libx11-dev libxext-dev   # and read its screen through the X server's shared memory
  dpkg-dev file            # the Debian package: CPack computes its dependencies with dpkg-shlibdeps
  desktop-file-utils appstream librsvg2-bin # the desktop entry, AppStream data and icon are checked
  x11-xkb-utils xkb-data   # setxkbmap: tests type on French, German and Russian layouts
  libxkbcommon-dev         # the key test compiles those layouts itself
  pulseaudio pulseaudio-utils # a sound server with a null output for the music test, and pactl
  lame twolame sox         # the music tests make songs of every MPEG audio kind as they run
  libxcb1-dev              # the monitor's colour profile is read from the X server
  liblcms2-dev             # Little CMS converts the colour profiles that Qt cannot (CMYK, tables)
  libjpeg62-turbo-dev      # CMYK JPEGs under a profile are read with libjpeg
  colord-data              # colour profiles (ProPhoto RGB, red and green swapped) for the colour tests
  libgs-common liblcms2-utils # a CMYK profile (ghostscript's SWOP-like one), and jpgicc, which makes
                           # CMYK JPEGs with it and converts them for the colour tests to compare with
  libfuse3-dev fuse3       # tests hold reads on a FUSE mount (tests/holdfs) to play a stalled disk
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  if [ "$(id -u)" -ne 0 ]; then
    echo "Installing packages needs root (or run: sudo apt-get install ${missing[*]})" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
