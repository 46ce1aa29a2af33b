#!/usr/bin/env bash
# Makes the bundled samples again: the photograph, brought to the 720x576 full
# frame, and the field file our encoder makes from it. The photograph is
# seeding_by_Clements_Engelhardt.jpg (Clemens Engelhardt, CC0-1.0) from the
# Debian package lomiri-wallpapers-16.04.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
[ -x /usr/bin/convert ] || need+=(imagemagick)
[ -f /usr/share/backgrounds/seeding_by_Clements_Engelhardt.jpg ] || need+=(lomiri-wallpapers-16.04)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# Scaled to cover 720x576, then the centre cut out.
/usr/bin/convert /usr/share/backgrounds/seeding_by_Clements_Engelhardt.jpg -resize '720x576^' -gravity center \
  -extent 720x576 -strip -define png:compression-level=9 samples/seeding_720x576.png

scripts/setup-debian.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target morvel_tool
build/native/morvel encode samples/seeding_720x576.png --quality 50 -o samples/seeding_720x576.field
