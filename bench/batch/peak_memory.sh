#!/usr/bin/env bash
# A batch's peak memory against its length: qvconvert converts FEW and then
# MANY small clips at --jobs JOBS, and the peak resident sizes (from
# /usr/bin/time -v) are printed with their ratio. The peak should depend on
# how many run at once, not on how many have run: a ratio near 1.
#
# usage: bench/batch/peak_memory.sh [BUILD_DIR] [FEW] [MANY] [JOBS]
#        (defaults: build 20 200 10)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
few=${2:-20}
many=${3:-200}
jobs=${4:-10}
work="$build/benchmedia/peak_memory"
mkdir -p "$work/in"
clip="$work/clip.mp4"
if [ ! -f "$clip" ]; then
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x360:rate=25:duration=2 \
    -f lavfi -i sine=duration=2 -pix_fmt yuv420p -c:v libx264 -c:a aac "$clip.tmp.mp4"
  mv "$clip.tmp.mp4" "$clip"
fi
for i in $(seq 1 "$many"); do
  [ -f "$work/in/c$i.mp4" ] || cp "$clip" "$work/in/c$i.mp4"
done

# peak COUNT: the batch's peak resident size in kB.
peak() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  local files=()
  for i in $(seq 1 "$1"); do files+=("$work/in/c$i.mp4"); done
  /usr/bin/time -v "$build/bin/qvconvert" -p 0 --jobs "$jobs" --out "$work/out" "${files[@]}" \
    2>"$work/time.txt" >/dev/null || { cat "$work/time.txt" >&2; exit 1; }
  sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt"
}
a=$(peak "$few")
b=$(peak "$many")
echo "peak RSS, $few items at --jobs $jobs: $((a / 1024)) MB"
echo "peak RSS, $many items at --jobs $jobs: $((b / 1024)) MB"
awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio %d/%d items: %.2f\n", '"$many"', '"$few"', b / a }'
