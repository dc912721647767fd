#!/usr/bin/env bash
# Regenerates the class pictures in assets/images/ from assets/classes.tsv.
# Builds the generator natively in build/tools (under the shared build lock)
# and runs it; commit the PNG files it writes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib.sh"
build="$root/build/tools"

(
  flock 9
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTARVO_TOOLS=ON -DTARVO_TESTS=OFF -DTARVO_BENCH=OFF >/dev/null
  cmake --build "$build" --target make_assets
) 9>"$TARVO_BUILD_LOCK"

"$build/make_assets" "$root/assets/classes.tsv" "$root/assets/images"
echo "pictures written to $root/assets/images"

# The executable's icon (Explorer, the taskbar): the DEFAULT picture at 48, 32 and 16 pixels.
convert "$root/assets/images/DEFAULT.png" -define icon:auto-resize=48,32,16 "$root/assets/tarvo_rozu.ico"
echo "icon written to $root/assets/tarvo_rozu.ico"
