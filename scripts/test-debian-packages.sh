#!/usr/bin/env bash
# Makes the Debian packages of a native build (cpack -G DEB) and checks them
# with lintian (no errors). In CI (CI=true), or when MORVEL_TEST_DEBS=1, it
# then installs them with apt-get as a user does, uses everything from /usr
# (the tool, its manual pages and completion, the examples built through
# pkg-config and find_package, the Python module), purges them and checks
# that nothing of them is left. That part changes the machine's packages: it
# runs as root only, never where one of the packages or one of their files
# is there already, installs nothing but these four (no dependency), and
# purges them whatever happens (an interrupt included).
#   scripts/test-debian-packages.sh [BUILD_DIR]        default build/native
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/native}" && pwd)"
sample="$root/samples/seeding_720x576.field"
packages=(libmorvel0 libmorvel-dev morvel-tools python3-morvel)
work="$(mktemp -d "${TMPDIR:-/tmp}/morvel-debs.XXXXXX")"
installed=()
cleanup() {
  local status=$?
  if [ ${#installed[@]} -gt 0 ]; then
    echo "--- purging ${installed[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 "${installed[@]}" >/dev/null ||
      dpkg --purge "${installed[@]}" || status=1
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

echo "--- cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
debs=()
for p in "${packages[@]}"; do
  deb="$(ls "$work"/cpack/"${p}"_*.deb 2>/dev/null || true)"
  [ -n "$deb" ] || { echo "cpack made no package $p" >&2; exit 1; }
  debs+=("$deb")
  echo "  $(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
done

echo "--- lintian"
# Warnings are printed; an error fails. (Run as root here, which lintian
# only remarks on.)
lintian --pedantic -I "${debs[@]}" 2>&1 | grep -v '^running with root privileges' | tee "$work/lintian.txt" | sed 's/^/  /' || true
if grep -q '^E: ' "$work/lintian.txt"; then
  echo "lintian reports errors" >&2
  exit 1
fi

if [ "${CI:-}" != true ] && [ "${MORVEL_TEST_DEBS:-}" != 1 ]; then
  echo "=== Debian packages made and checked; installing them is for CI (CI=true or MORVEL_TEST_DEBS=1)"
  exit 0
fi
[ "$(id -u)" -eq 0 ] || { echo "installing the packages needs root" >&2; exit 1; }

# One run at a time on this machine.
exec 9>/var/lock/morvel-debian-packages-test.lock
flock -w 600 9

echo "--- nothing of them is there yet"
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'installed'; then
    echo "$p is installed already: this test installs and purges its packages only where none is (apt-get purge ${packages[*]})" >&2
    exit 1
  fi
done
for deb in "${debs[@]}"; do
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}' >>"$work/files"
done
while read -r f; do
  if [ -e "$f" ] || [ -L "$f" ]; then
    echo "$f exists already: this test never replaces a file that is not its own" >&2
    exit 1
  fi
done <"$work/files"
dpkg-query -W -f='${Package} ${Status}\n' | sort >"$work/before"

echo "--- apt-get install ./...deb"
# Only these four: what they depend on is there already (the build needed
# it), so that the purge leaves the machine as it was.
apt-get install -s -o DPkg::Lock::Timeout=300 "${debs[@]}" >"$work/simulated" 2>&1 ||
  { cat "$work/simulated" >&2; exit 1; }
others="$(awk '$1 == "Inst" {print $2}' "$work/simulated" | grep -vxF -f <(printf '%s\n' "${packages[@]}") || true)"
[ -z "$others" ] || { echo "installing the packages would install others too: $others" >&2; exit 1; }
installed=("${packages[@]}")
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 "${debs[@]}" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; exit 1; }

echo "--- the tool, its manual pages and its completion from /usr"
(
  cd "$work"
  env -i PATH=/usr/bin:/bin HOME="$work" morvel --version
  [ "$(command -v morvel)" = /usr/bin/morvel ]
  env -i PATH=/usr/bin:/bin morvel decode "$sample" -o tool.ppm
  for page in morvel morvel-decode morvel-encode morvel-audio morvel-inspect; do
    [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ]
  done
  bash -c 'source /usr/share/bash-completion/completions/morvel && complete -p morvel' >/dev/null
)

echo "--- the examples through pkg-config and find_package from /usr"
(
  cd "$work"
  unset PKG_CONFIG_PATH CMAKE_PREFIX_PATH LD_LIBRARY_PATH
  # shellcheck disable=SC2046
  cc -std=c99 -pedantic -Wall -Werror "$root/examples/decode_field.c" -o decode_field $(pkg-config --cflags --libs morvel)
  [ "$(readlink -f "$(ldd decode_field | awk '/libmorvel/ {print $3}')")" = "$(readlink -f /usr/lib/libmorvel.so.0)" ]
  ./decode_field "$sample" pc.ppm >/dev/null
  cmake -S "$root/examples" -B cm -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build cm >/dev/null
  cm/decode_field "$sample" cm.ppm >/dev/null
  cmp pc.ppm tool.ppm && cmp cm.ppm tool.ppm
)

echo "--- the Python module from /usr"
(
  cd "$work"
  env -i PATH=/usr/bin:/bin /usr/bin/python3 -c "
import morvel, sys
assert morvel.__file__.startswith('/usr/lib/python3/dist-packages/morvel/'), morvel.__file__
picture = morvel.decode(open(sys.argv[1], 'rb').read())
assert picture.shape == (576, 720, 3)
print('  morvel', morvel.__version__, 'from', morvel.__file__)
" "$sample"
)

grep -qx 'libmorvel 0 libmorvel0 (>= [0-9.]*)' /var/lib/dpkg/info/libmorvel0:*.shlibs /var/lib/dpkg/info/libmorvel0.shlibs 2>/dev/null ||
  { echo "libmorvel0 has no shlibs entry for libmorvel.so.0" >&2; exit 1; }

echo "--- apt-get purge, and nothing is left"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 "${packages[@]}" >/dev/null
installed=()
dpkg-query -W -f='${Package} ${Status}\n' | sort >"$work/after"
diff "$work/before" "$work/after" || { echo "the packages' purge left the installed packages changed" >&2; exit 1; }
while read -r f; do
  if [ -e "$f" ] || [ -L "$f" ]; then
    echo "$f is left after the purge" >&2
    exit 1
  fi
done <"$work/files"
for d in /usr/lib/python3/dist-packages/morvel /usr/lib/cmake/morvel /usr/share/doc/libmorvel0 \
  /usr/share/doc/libmorvel-dev /usr/share/doc/morvel-tools /usr/share/doc/python3-morvel; do
  [ ! -e "$d" ] || { echo "$d is left after the purge" >&2; exit 1; }
done
echo "=== Debian packages: made, checked, installed, used and purged"
