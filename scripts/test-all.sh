#!/usr/bin/env bash
# Sets up a Debian 12 machine where needed, builds every preset and runs every
# test suite: native, under the sanitizers, and the Windows DLL under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh

jobs="$(nproc)"
for preset in native asan win32; do
  echo "=== ${preset}: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== ${preset}: test"
  ctest --preset "$preset" -j "$jobs"
  if [ "$preset" = native ]; then
    echo "=== native: install, and the examples through pkg-config and find_package"
    scripts/test-install.sh build/native
    echo "=== native: the Python package through pip and cmake --install"
    scripts/test-python-package.sh
    echo "=== native: the Debian packages (installed and purged again in CI)"
    scripts/test-debian-packages.sh build/native
  fi
done

if [ -f fuzz/CMakeLists.txt ]; then
  echo "=== fuzz: build and a short run of every target"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  scripts/fuzz-smoke.sh build/fuzz 20
fi
echo "=== all suites passed"
