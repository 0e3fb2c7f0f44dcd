#!/usr/bin/env bash
# Wall time of a conversion killed (SIGKILL) at 40 % and gone on with
# --resume, against the same conversion uninterrupted; also the size of a
# long output written in spans against the same output under a minute's
# bound (the first 59 s, whole) scaled to its length. Median of the runs.
# usage: bench/resume/resume_ratio.sh [build dir] [runs] [seconds]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
seconds=${3:-120}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip=$work/film.mp4
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=640x360:rate=25:duration="$seconds" \
  -f lavfi -i sine=duration="$seconds" -pix_fmt yuv420p -c:v libx264 -preset ultrafast \
  -c:a aac "$clip"
qv=$build/bin/qvconvert
profile="MP4 - MPEG-4 Video (H.264)"
export XDG_STATE_HOME=$work/state
now() { date +%s.%N; }
full() {  # prints seconds
  local out=$work/full-$1; rm -rf "$out"; mkdir -p "$out"
  local start=$(now)
  "$qv" -p "$profile" --size 640x360 --out "$out" "$clip" 2>/dev/null
  awk -v a="$(now)" -v b="$start" 'BEGIN {printf "%.3f\n", a - b}'
}
resumed() {  # kills at 40 %, then prints the resumed run's seconds
  local out=$work/cut-$1; rm -rf "$out"; mkdir -p "$out"
  "$qv" -p "$profile" --size 640x360 --out "$out" "$clip" 2>"$work/err" &
  local pid=$!
  until grep -qE ': (4|5|6|7|8|9)[0-9]%' "$work/err" || ! kill -0 "$pid" 2>/dev/null; do
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local start=$(now)
  "$qv" -p "$profile" --size 640x360 --out "$out" "$clip" --resume 2>/dev/null
  awk -v a="$(now)" -v b="$start" 'BEGIN {printf "%.3f\n", a - b}'
}
f=(); r=()
for i in $(seq "$runs"); do
  f+=("$(full "$i")")
  r+=("$(resumed "$i")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
fm=$(median "${f[@]}"); rm_=$(median "${r[@]}")
echo "${seconds} s 640x360 H.264: uninterrupted ${fm}s, resumed after a kill at 40 % ${rm_}s," \
  "ratio $(awk -v a="$rm_" -v b="$fm" 'BEGIN {printf "%.3f", a / b}')"
# Size: spans (the whole length) against one piece (59 s, under the bound), per second.
"$qv" -p "$profile" --size 640x360 --trim 0,59 --out "$work/whole59" "$clip" 2>/dev/null
spans=$(stat -c %s "$work"/full-1/*.mp4)
whole=$(stat -c %s "$work"/whole59/*.mp4)
echo "size per second, spans against one piece: $(awk -v a="$spans" -v b="$whole" -v s="$seconds" \
  'BEGIN {printf "%.3f", (a / s) / (b / 59)}')"
