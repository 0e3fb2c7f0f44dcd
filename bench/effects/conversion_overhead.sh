#!/usr/bin/env bash
# Wall time of a 720p conversion with brightness, contrast and saturation on,
# against the same conversion without effects; alternating runs, median ratio.
# usage: bench/effects/conversion_overhead.sh [build dir] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip=$work/clip720.mp4
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=25:duration=10 \
  -f lavfi -i sine=duration=10 -pix_fmt yuv420p -c:v libx264 -b:v 3M -c:a aac "$clip"
profile=$("$build/bin/qvconvert" --list-profiles | awk -F'\t' '$2=="HD" && $3 ~ /MP4/ {print $1; exit}')
run() {  # prints seconds
  local out=$work/out-$1; rm -rf "$out"; mkdir -p "$out"
  local start=$(date +%s.%N)
  "$build/bin/qvconvert" -p "$profile" --size 1280x720 --out "$out" "${@:2}" "$clip" 2>/dev/null
  awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN {printf "%.3f\n", a - b}'
}
plain=(); fx=()
for i in $(seq "$runs"); do
  plain+=("$(run plain)")
  fx+=("$(run fx --effect brightness=20 --effect contrast=20 --effect saturation=20)")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
p=$(median "${plain[@]}"); f=$(median "${fx[@]}")
echo "720p 10 s conversion: without effects ${p}s, with brightness+contrast+saturation ${f}s, ratio $(awk -v a="$f" -v b="$p" 'BEGIN {printf "%.3f", a / b}')"
