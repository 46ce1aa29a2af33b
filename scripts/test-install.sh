#!/usr/bin/env bash
# Installs the native build into a scratch prefix and builds the example
# programs against it, once through pkg-config and once through CMake's
# find_package; runs both on the bundled sample and checks that they, and the
# installed morvel tool, give the same pictures and fields byte for byte.
#   scripts/test-install.sh [BUILD_DIR]        default build/native
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/native}" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/morvel-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
sample="$root/samples/seeding_720x576.field"

echo "--- install into a scratch prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in lib/libmorvel.so lib/libmorvel.so.0 lib/libmorvel.so.0.1.0 include/libmorvel.h include/morvel.h \
  lib/pkgconfig/morvel.pc lib/cmake/morvel/morvelConfig.cmake lib/cmake/morvel/morvelConfigVersion.cmake bin/morvel; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
soname="$(readelf -d "$prefix/lib/libmorvel.so.0.1.0" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')"
[ "$soname" = libmorvel.so.0 ] || { echo "SONAME is \"$soname\", not libmorvel.so.0" >&2; exit 1; }

echo "--- examples through pkg-config"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
mkdir -p "$work/pc"
for example in decode_field encode_picture; do
  # shellcheck disable=SC2046
  cc -std=c99 -pedantic -Wall -Werror "$root/examples/$example.c" -o "$work/pc/$example" \
    $(pkg-config --cflags --libs morvel) -Wl,-rpath,"$(pkg-config --variable=libdir morvel)"
done

echo "--- examples through find_package"
cmake -S "$root/examples" -B "$work/cm" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS="-std=c99 -pedantic -Wall -Werror" >/dev/null
cmake --build "$work/cm" >/dev/null

echo "--- the examples and the tool on the sample"
for kind in pc cm; do
  "$work/$kind/decode_field" "$sample" "$work/$kind.ppm"
  "$work/$kind/encode_picture" "$work/$kind.ppm" "$work/$kind.field" 60
  "$work/$kind/decode_field" "$work/$kind.field" "$work/$kind-again.ppm"
done
"$prefix/bin/morvel" decode "$sample" -o "$work/tool.ppm" >/dev/null
"$prefix/bin/morvel" encode "$work/tool.ppm" --quality 60 -o "$work/tool.field" >/dev/null
for pair in "pc.ppm cm.ppm" "pc.ppm tool.ppm" "pc.field cm.field" "pc.field tool.field" "pc-again.ppm cm-again.ppm"; do
  set -- $pair
  cmp "$work/$1" "$work/$2" || { echo "$1 and $2 differ" >&2; exit 1; }
done
echo "--- docs/library.md: a program and the library in a private prefix (rpath, LD_LIBRARY_PATH)"
mkdir -p "$work/doc/home"
ln -s "$root/examples" "$root/samples" "$work/doc/"
"$root/scripts/doc-block.py" "$root/docs/library.md" "## Installing, and building against the installed library" sh \
  >"$work/doc/block.sh"
# Its first line builds and installs the native build as above: here into the
# private prefix that the rest of the block uses.
head -1 "$work/doc/block.sh" | grep -q '^cmake --preset native .*cmake --install build/native --prefix "$HOME/.local"$'
cmake --install "$build" --prefix "$work/doc/home/.local" >/dev/null
tail -n +2 "$work/doc/block.sh" >"$work/doc/rest.sh"
(cd "$work/doc" && env -u LD_LIBRARY_PATH HOME="$work/doc/home" bash -euo pipefail rest.sh >/dev/null)
cmp "$work/doc/seeding.ppm" "$work/tool.ppm"
if (cd "$work/doc" && env -u LD_LIBRARY_PATH ./decode_field_plain samples/seeding_720x576.field x.ppm 2>/dev/null); then
  echo "a program without rpath found the library of a private prefix: docs/library.md says it does not" >&2
  exit 1
fi
echo "=== install, pkg-config and find_package: passed"
