#!/usr/bin/env bash
# Writes assets/fonts/DejaVuSans-subset.ttf, the font built into the program:
# DejaVu Sans (Debian's fonts-dejavu-core) cut to the scripts and symbols the
# bar draws itself: Latin with its accents, Greek, Cyrillic, punctuation,
# currency, arrows and the shapes and symbols of the bar and the panel.
# Characters outside it (other scripts, CJK) come from the system's fonts on
# Windows, as before. The glyph outlines and metrics are DejaVu's own; the
# hinting and layout tables, which the program's rasteriser never reads, are
# left out. Installs fonttools and the font if they are missing; commit the
# file it writes.
#   tools/make_font.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source_font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
target="$root/assets/fonts/DejaVuSans-subset.ttf"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
if ! command -v pyftsubset >/dev/null || [ ! -f "$source_font" ]; then
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends fonttools fonts-dejavu-core >/dev/null
fi

ranges=(
  U+0000-036F   # Basic Latin to Latin Extended-B, IPA, modifier letters, combining accents
  U+0370-03FF   # Greek
  U+0400-052F   # Cyrillic and its supplement
  U+1E00-1FFF   # Latin Extended Additional, Greek Extended
  U+2000-206F   # general punctuation (— • … ‹ ›)
  U+20A0-20CF   # currency
  U+2122        # ™
  U+2190-21FF   # arrows (→)
  U+2212 U+221E U+2260 U+2264-2265 U+22EE  # − ∞ ≠ ≤ ≥ ⋮
  U+25A0-25FF   # geometric shapes (▲ □ ○ ●)
  U+2600-26FF   # miscellaneous symbols (⚙)
  U+FFFD
)
unicodes=$(printf '%s\n' "${ranges[@]}" | sed 's/#.*//' | tr -s ' \n' ',' | sed 's/^,//; s/,$//')
mkdir -p "$(dirname "$target")"
pyftsubset "$source_font" --unicodes="$unicodes" --output-file="$target" \
  --no-hinting --layout-features='' --drop-tables+=GSUB,GPOS,GDEF,kern,FFTM,MATH \
  --name-IDs='*' --name-languages='*' --notdef-outline 2>/dev/null
echo "font written to $target ($(stat -c %s "$target") bytes)"
