#!/usr/bin/env bash
# Seeds for the DVD title and media probe fuzz targets, from the media the
# tests made (run a DVD and a media test suite first):
#   tests/fuzz/make_seeds.sh build/testmedia seeds
# writes seeds/dvdtitles/ and seeds/mediaprobe/.
set -euo pipefail
media=${1:?test media folder}
out=${2:?seed folder}
mkdir -p "$out/dvdtitles" "$out/mediaprobe"

# One seed per disc: the head (title 1, chapters 1 to 9), then VIDEO_TS.IFO,
# VIDEO_TS.BUP and each title set's IFO and BUP, joined by "#IFO#".
n=0
while IFS= read -r -d '' vts; do
  n=$((n + 1))
  seed="$out/dvdtitles/disc$n"
  printf '\x01\x01\x09' >"$seed"
  for base in VIDEO_TS $(cd "$vts" && ls VTS_*_0.IFO 2>/dev/null | sed 's/\.IFO$//' | sort); do
    for ext in IFO BUP; do
      printf '#IFO#' >>"$seed"
      [ -f "$vts/$base.$ext" ] && cat "$vts/$base.$ext" >>"$seed"
    done
  done
done < <(find "$media" -type d -name VIDEO_TS -print0)

# One seed per media file: a byte choosing its extension, then its first
# megabyte (the byte orders the target's table: .mp4 .avi .ts .webm .mkv
# .h264 .m4v .mpg .flv .mov .wmv .vob .3gp .dv .ogv).
exts=(mp4 avi ts webm mkv h264 m4v mpg flv mov wmv vob 3gp dv ogv)
m=0
while IFS= read -r -d '' file; do
  ext=${file##*.}
  pick=15
  for i in "${!exts[@]}"; do [ "${exts[$i]}" = "$ext" ] && pick=$i; done
  m=$((m + 1))
  { printf "\\x$(printf %02x "$pick")"; head -c 1048576 "$file"; } >"$out/mediaprobe/file$m"
done < <(find "$media" -type f \( -iname '*.mp4' -o -iname '*.avi' -o -iname '*.ts' \
  -o -iname '*.webm' -o -iname '*.mkv' -o -iname '*.h264' -o -iname '*.m4v' -o -iname '*.mpg' \
  -o -iname '*.flv' -o -iname '*.mov' -o -iname '*.wmv' -o -iname '*.vob' -o -iname '*.3gp' \
  -o -iname '*.dv' -o -iname '*.ogv' -o -iname '*.mts' \) -size -64M -print0)
echo "$n disc seeds, $m media seeds in $out"
