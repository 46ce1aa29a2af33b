#!/usr/bin/env bash
# The main job on the bundled sample: sets up a Debian 12 machine where needed,
# builds the native preset's morvel tool and decodes the bundled full-frame
# field file into a PNG, measured against the photograph it was encoded from.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target morvel_tool >/dev/null
mkdir -p build/sample
build/native/morvel decode samples/seeding_720x576.field --type 0 -o build/sample/seeding_720x576.png \
  --compare samples/seeding_720x576.png
echo "picture: build/sample/seeding_720x576.png"
