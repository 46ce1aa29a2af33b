#!/usr/bin/env bash
# Builds Google Benchmark for the win32 preset (mingw-w64 i686), which Debian
# ships only for the machine's own architecture: from Debian's source package
# of the same library, installed into build/win32-deps. The win32 benchmark
# suite is optional: without this, the win32 preset builds everything else.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
deps="$root/build/win32-deps"
prefix="$deps/benchmark"
if [ -f "$prefix/lib/cmake/benchmark/benchmarkConfig.cmake" ]; then
  exit 0
fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

mkdir -p "$deps/src"
cd "$deps/src"
if ! ls -d benchmark-*/ >/dev/null 2>&1; then
  # apt-get source needs source entries beside the binary ones: a list of our
  # own, the same archive as the machine's binary packages.
  list=/etc/apt/sources.list.d/morvel-sources.sources
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | "${sudo_cmd[@]}" tee "$list" >/dev/null
    "${sudo_cmd[@]}" apt-get update -qq
  fi
  apt-get source -qq --download-only benchmark >/dev/null 2>&1 || apt-get source -qq --download-only benchmark
  dpkg-source -x --no-check benchmark_*.dsc >/dev/null
fi
src="$(ls -d "$deps"/src/benchmark-*/ | head -n 1)"
version="$(basename "$src" | sed -e "s/^benchmark-//")"
cmake -S "$src" -B "$deps/benchmark-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DGIT_VERSION="$version" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
  -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON -DBUILD_SHARED_LIBS=OFF \
  -DCMAKE_CXX_FLAGS="-msse2 -mfpmath=sse" >/dev/null
cmake --build "$deps/benchmark-build" -j 8 >/dev/null
cmake --install "$deps/benchmark-build" >/dev/null
echo "win32 benchmark library: $prefix"
