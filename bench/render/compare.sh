#!/usr/bin/env bash
# Side by side, alternating in one run: ambertide-render against the peer baselines in
# ../shared/bench (ImageMagick for cards; libvips and ImageMagick for photo intake). Prints the
# median wall time and peak memory of every program and the ratios.
#
# usage: bench/render/compare.sh [ROUNDS]      (default 5; ONE_CORE=1 pins everything to CPU 0)
# Needs a release build: cmake --preset release && cmake --build --preset release
set -euo pipefail
cd "$(dirname "$0")/../.."

ROUNDS="${1:-5}"
BUILD=build/release
# The peer scripts sit in shared/bench beside the checkout (or beside its worktree folder).
if [ -z "${PEERS:-}" ]; then
    for dir in ../shared/bench ../../shared/bench; do
        [ -d "$dir" ] && PEERS=$(cd "$dir" && pwd) && break
    done
fi
PEERS="${PEERS:-../shared/bench}"
RENDER="$BUILD/tools/render/ambertide-render"
FIXTURES="$BUILD/bench/render/render_bench_fixtures"
TEXT="HAPPY BIRTHDAY JOHANNA! LOVE FROM THE WHOLE CREW"

for tool in "$RENDER" "$FIXTURES"; do
    [ -x "$tool" ] || { echo "compare: $tool missing; build the release preset first" >&2; exit 1; }
done
for script in imagemagick-card.sh vips-intake.sh imagemagick-intake.sh; do
    [ -r "$PEERS/$script" ] || { echo "compare: $PEERS/$script missing" >&2; exit 1; }
done

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
missing=()
# fonts-liberation holds the face the ImageMagick card script names.
for p in imagemagick libvips-tools fonts-liberation time; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$FIXTURES" "$work" >/dev/null
export QT_QPA_PLATFORM=offscreen
# The peers run as Debian ships them, whatever else is earlier on this PATH.
PEER_PATH=/usr/bin:/bin
PIN=()
[ "${ONE_CORE:-0}" = 1 ] && PIN=(taskset -c 0)

# run NAME COMMAND...: one timed run into a fresh output directory, appended to $work/NAME.
run() {
    local name="$1"
    shift
    rm -rf "$work/out" && mkdir -p "$work/out"
    /usr/bin/time -f "%e %M" -o "$work/time" "${PIN[@]}" "$@" >/dev/null 2>"$work/err" || {
        echo "compare: $name failed:" >&2
        cat "$work/err" >&2
        exit 1
    }
    cat "$work/time" >>"$work/$name"
}

for ((round = 1; round <= ROUNDS; round++)); do
    run ours-text "$RENDER" --out "$work/out" "$TEXT"
    run im-text env PATH="$PEER_PATH" sh "$PEERS/imagemagick-card.sh" none "$work/out" "$TEXT"
    run ours-photo "$RENDER" --out "$work/out" --photo "$work/landscape-12mp.jpg" "$TEXT"
    run im-photo env PATH="$PEER_PATH" sh "$PEERS/imagemagick-card.sh" "$work/landscape-12mp.jpg" \
        "$work/out" "$TEXT"
    run ours-portrait "$RENDER" --out "$work/out" --photo "$work/portrait-12mp.jpg" "$TEXT"
    run im-portrait env PATH="$PEER_PATH" sh "$PEERS/imagemagick-card.sh" \
        "$work/portrait-12mp.jpg" "$work/out" "$TEXT"
    for mp in 12 48; do
        photo="$work/rotated-${mp}mp.jpg"
        run "ours-intake$mp" "$RENDER" --intake "$photo" --out "$work/out"
        run "vips-intake$mp" env PATH="$PEER_PATH" sh "$PEERS/vips-intake.sh" "$photo" "$work/out"
        run "im-intake$mp" env PATH="$PEER_PATH" sh "$PEERS/imagemagick-intake.sh" "$photo" "$work/out"
    done
done

# median FILE COLUMN
median() { sort -n -k"$2","$2" "$1" | awk -v c="$2" '{v[NR]=$c} END {print v[int((NR+1)/2)]}'; }
line() {
    local ours="$1" peer="$2" label="$3"
    local ot pt om pm
    ot=$(median "$work/$ours" 1); pt=$(median "$work/$peer" 1)
    om=$(median "$work/$ours" 2); pm=$(median "$work/$peer" 2)
    awk -v l="$label" -v ot="$ot" -v pt="$pt" -v om="$om" -v pm="$pm" 'BEGIN {
        printf "%-34s %7.3f s %6.0f MB | %7.3f s %6.0f MB | %5.1fx faster, memory %.2f of peer\n",
            l, ot, om / 1024, pt, pm / 1024, pt / ot, om / pm }'
}
echo "median of $ROUNDS alternating rounds${ONE_CORE:+ (one core)}: ours | peer"
line ours-text im-text "cards, text only vs ImageMagick"
line ours-photo im-photo "cards, 12 MP landscape vs IM"
line ours-portrait im-portrait "cards, 12 MP portrait vs IM"
line ours-intake12 vips-intake12 "intake 12 MP (EXIF 6) vs libvips"
line ours-intake12 im-intake12 "intake 12 MP (EXIF 6) vs IM"
line ours-intake48 vips-intake48 "intake 48 MP (EXIF 6) vs libvips"
line ours-intake48 im-intake48 "intake 48 MP (EXIF 6) vs IM"
