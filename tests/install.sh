#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the files land where a desktop looks for them and validate,
# the installed command starts the installed program, and relative sources mean the shell's folder.
# Usage: install.sh BUILD_DIR CMAKE VERSION
set -euo pipefail
build=$1
cmake=$2
version=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix="$tmp/a prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# Exactly these files: the program with our library in its own folder, the command, the desktop's files.
expected='bin/sorvel
lib/sorvel/mpegdll.dll
lib/sorvel/sorvel
share/applications/org.sorvel.Sorvel.desktop
share/icons/hicolor/scalable/apps/org.sorvel.Sorvel.svg
share/metainfo/org.sorvel.Sorvel.metainfo.xml'
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
[ "$actual" = "$expected" ] || fail "installed files differ:"$'\n'"$actual"
[ -x "$prefix/bin/sorvel" ] || fail "bin/sorvel is not executable"

# The desktop entry, the icon it names, and the AppStream data that names the entry.
desktop-file-validate "$prefix/share/applications/org.sorvel.Sorvel.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/org.sorvel.Sorvel.metainfo.xml" || fail "metainfo"
icon=$(sed -n 's/^Icon=//p' "$prefix/share/applications/org.sorvel.Sorvel.desktop")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon named $icon"
grep -q '<launchable type="desktop-id">org.sorvel.Sorvel.desktop</launchable>' \
  "$prefix/share/metainfo/org.sorvel.Sorvel.metainfo.xml" || fail "metainfo does not launch the entry"
grep -q '<screenshot type="default">' "$prefix/share/metainfo/org.sorvel.Sorvel.metainfo.xml" ||
  fail "metainfo has no screenshot"
for size in 16 48 256; do
  rsvg-convert -w $size -h $size "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" -o "$tmp/icon.png" ||
    fail "icon does not render at $size"
  [ "$(head -c 8 "$tmp/icon.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "icon PNG at $size"
done

# The installed command starts the installed program, also through a link of the user's, and with no
# display: --version and --help answer on the terminal and exit 0.
ln -s "$prefix/bin/sorvel" "$tmp/my-sorvel"
for command in "$prefix/bin/sorvel" "$tmp/my-sorvel"; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$command" --version) || fail "--version exit $?"
  [ "$out" = "Sorvel $version" ] || fail "--version printed: $out"
done
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME=/cfg "$prefix/bin/sorvel" --help) ||
  fail "--help exit $?"
grep -qF "$prefix/lib/sorvel/Sorvel.ini" <<<"$out" || fail "--help does not name the program's Sorvel.ini"
grep -qF "/cfg/sorvel/Sorvel.ini" <<<"$out" || fail "--help does not name the user's Sorvel.ini"

# Relative arguments that name something in the shell's folder become absolute; the rest go unchanged.
cat >"$tmp/echo-args" <<'SH'
#!/bin/sh
for a do printf '[%s]\n' "$a"; done
SH
chmod +x "$tmp/echo-args"
mkdir -p "$tmp/shell/pics" "$tmp/shell/sub"
touch "$tmp/shell/a.jpg" "$tmp/shell/with space.jpg" "$tmp/shell/sub/b.jpg" "$tmp/shell/-v.jpg"
cd "$tmp/shell"
out=$(SORVEL_PROGRAM="$tmp/echo-args" "$prefix/bin/sorvel" a.jpg pics "with space.jpg" sub/b.jpg ./a.jpg \
  missing.jpg /abs/c.jpg --help -v.jpg '' 'pics/')
expected="[$PWD/a.jpg]
[$PWD/pics]
[$PWD/with space.jpg]
[$PWD/sub/b.jpg]
[$PWD/./a.jpg]
[missing.jpg]
[/abs/c.jpg]
[--help]
[$PWD/-v.jpg]
[]
[$PWD/pics/]"
[ "$out" = "$expected" ] || fail "launcher arguments:"$'\n'"$out"
out=$(SORVEL_PROGRAM="$tmp/echo-args" "$prefix/bin/sorvel")
[ -z "$out" ] || fail "no arguments became: $out"
echo "install: OK"
