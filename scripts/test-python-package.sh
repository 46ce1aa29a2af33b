#!/usr/bin/env bash
# Builds the Python package as a user does, offline with Debian's setuptools,
# wheel, pybind11 and CMake, from a copy of the sources (so that nothing of a
# build tree helps it): `pip wheel` gives a wheel, which installs into a fresh
# virtual environment; the commands of docs/library.md install into another. Each decodes
# the sample and passes the module's tests from outside the source tree; and
# `cmake --install` with a site folder puts the same package there.
#   scripts/test-python-package.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
python=/usr/bin/python3
work="$(mktemp -d "${TMPDIR:-/tmp}/morvel-python.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PYTHONDONTWRITEBYTECODE=1
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

echo "--- a copy of the sources"
mkdir "$work/src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z --cached --others --exclude-standard | (cd "$root" && xargs -0 cp --parents -t "$work/src")
else
  tar -C "$root" --exclude=./build -cf - . | tar -C "$work/src" -xf -
fi

# The package, used from a folder that is not the source tree: the sample
# decodes, the version is the header's, and the module's tests pass.
check() {
  local venv="$1"
  (cd "$work" && "$venv/bin/python" - "$root/samples/seeding_720x576.field" <<'PY'
import sys, pathlib, morvel
assert pathlib.Path(morvel.__file__).is_relative_to(sys.prefix), morvel.__file__
picture = morvel.decode(pathlib.Path(sys.argv[1]).read_bytes())
assert picture.shape == (576, 720, 3), picture.shape
print(f"morvel {morvel.__version__} from {pathlib.Path(morvel.__file__).parent}: {picture.shape[1]} x {picture.shape[0]}")
PY
  )
  (cd "$work" && "$venv/bin/python" -m pytest -q -p no:cacheprovider "$root/python/tests")
}

echo "--- pip wheel, and the wheel in a fresh virtual environment"
(cd "$work/src" && "$python" -m pip wheel -q --no-build-isolation --no-deps -w "$work/wheels" .)
wheel="$(ls "$work"/wheels/morvel-*.whl)"
"$python" -m zipfile -l "$wheel" | awk 'NR > 1 {print "  " $1}'
"$python" -m venv --system-site-packages "$work/wheel-venv"
"$work/wheel-venv/bin/pip" install -q "$wheel"
check "$work/wheel-venv"

echo "--- docs/library.md: pip install . in a fresh virtual environment, and the example"
mkdir "$work/home"
"$root/scripts/doc-block.py" "$root/docs/library.md" "## Python" sh >"$work/install.sh"
cat "$work/install.sh"
(cd "$work/src" && HOME="$work/home" PATH="/usr/bin:$PATH" PIP_QUIET=1 bash -euo pipefail "$work/install.sh")
check "$work/home/.venvs/morvel"
"$root/scripts/doc-block.py" "$root/docs/library.md" "## Python" python >"$work/example.py"
(cd "$work/src" && "$work/home/.venvs/morvel/bin/python" "$work/example.py")
echo "--- cmake --install into a virtual environment's site folder"
"$python" -m venv --system-site-packages "$work/cmake-venv"
site="$("$work/cmake-venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')"
cmake_build="$(ls -d "$work"/src/build/temp.*/cmake)"  # the build that pip made: only the setting is new
cmake -S "$work/src" -B "$cmake_build" -DMORVEL_PYTHON_INSTALL_DIR="$site" >/dev/null
cmake --build "$cmake_build" --target morvel_python >/dev/null
cmake --install "$cmake_build" --prefix "$work/prefix" --component python >/dev/null
check "$work/cmake-venv"
echo "=== the Python package: passed"
