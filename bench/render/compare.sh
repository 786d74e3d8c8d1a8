#!/usr/bin/env bash
# Side by side, alternating in one run: ambertide-render against the peer baselines in
# shared/bench (ImageMagick for cards; libvips and ImageMagick for photo intake). Every run
# writes into a fresh folder and is checked for the same work (pixel sizes, RGBA, thumbnails);
# the figures are medians with their range, and the ratios are taken within each round.
#
# usage: bench/render/compare.sh [BUILD_DIR]       (default build/release; never built here)
#   ROUNDS=N     rounds (default 5)
#   ONE_CORE=1   pins every program to one CPU
#   PEERS=DIR    the peer scripts (default: shared/bench beside the checkout or its worktree)
#   BEFORE=FILE  another ambertide-render (an earlier build) for the card sets, in the same rounds
# Build first: cmake --preset release && cmake --build --preset release
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD="${1:-build/release}"
ROUNDS="${ROUNDS:-5}"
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
# ImageMagick near our PNG work: deflate level 4 with the default strategy, and each row under the
# filter with the smallest sum of absolute differences ("adaptive", as ours). We compress cards
# at libdeflate's level 2; zlib's level 4 is the one whose files come out nearest ours in size
# (the 12 MP landscape set: 6.0 MB at level 4, 5.5 MB at level 5, ours 5.8 MB), so this peer's
# work is close to ours.
EQUAL_WORK="deflate level 4 for ImageMagick (zlib); ours: libdeflate level 2; default strategy, adaptive filter per row"
mkdir "$work/equal-png"
cat >"$work/equal-png/convert" <<'WRAP'
#!/bin/sh
exec /usr/bin/convert -define png:compression-level=4 -define png:compression-filter=5 \
    -define png:compression-strategy=0 "$@"
WRAP
chmod +x "$work/equal-png/convert"
PIN=()
[ "${ONE_CORE:-0}" = 1 ] && PIN=(taskset -c 0)

fail() {
    echo "compare: $*" >&2
    exit 1
}

# png_shape FILE: "WIDTH HEIGHT DEPTH COLOUR_TYPE" from the PNG header.
png_shape() {
    [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$1 is no PNG"
    od -An -tu1 -j16 -N10 "$1" | awk '{
        printf "%d %d %d %d\n", $1 * 16777216 + $2 * 65536 + $3 * 256 + $4,
            $5 * 16777216 + $6 * 65536 + $7 * 256 + $8, $9, $10 }'
}

# check_cards DIR WALL SCREEN WALL_THUMB SCREEN_THUMB: the four files of a card set, each an 8-bit
# RGBA PNG of the card's size. Prints their byte sizes in that order.
check_cards() {
    local dir="$1" expected=("3500 909 8 6" "3840 2160 8 6" "960 249 8 6" "960 540 8 6")
    shift
    local i=0 sizes=()
    for name in "$@"; do
        local file
        file=$(find "$dir" -name "$name" | head -n 1)
        [ -n "$file" ] || fail "$dir has no $name"
        [ "$(png_shape "$file")" = "${expected[$i]}" ] ||
            fail "$file is $(png_shape "$file"), expected ${expected[$i]} (width height depth RGBA=6)"
        sizes+=("$(stat -c %s "$file")")
        i=$((i + 1))
    done
    echo "${sizes[*]}"
}

# check_intake DIR DISPLAY THUMB EXPECTED_DISPLAY (find -path patterns): the upright display JPEG and the square
# thumbnail. Prints their byte sizes.
check_intake() {
    local dir="$1" display thumb
    display=$(find "$dir" -path "$2" | head -n 1)
    thumb=$(find "$dir" -path "$3" | head -n 1)
    if [ -z "$display" ] || [ -z "$thumb" ]; then fail "$dir lacks $2 or $3"; fi
    [ "$(PATH=$PEER_PATH identify -format '%w %h %m' "$display")" = "$4 JPEG" ] ||
        fail "$display is not a $4 JPEG"
    [ "$(PATH=$PEER_PATH identify -format '%w %h %m' "$thumb")" = "360 360 JPEG" ] ||
        fail "$thumb is not a 360 360 JPEG"
    echo "$(stat -c %s "$display") $(stat -c %s "$thumb")"
}

# run NAME CHECK COMMAND...: one timed run into a fresh folder, then CHECK on that folder. Appends
# "wall_s peak_kB cpu_s bytes..." to $work/NAME.
run() {
    local name="$1" check="$2"
    shift 2
    local out="$work/out-$name"
    rm -rf "$out" && mkdir -p "$out"
    local cmd=()
    for arg in "$@"; do cmd+=("${arg//@OUT@/$out}"); done
    /usr/bin/time -f "%e %M %U %S" -o "$work/time" "${PIN[@]}" "${cmd[@]}" >/dev/null \
        2>"$work/err" || { cat "$work/err" >&2; fail "$name failed"; }
    local sizes
    sizes=$("$check" "$out")
    awk -v s="$sizes" '{ printf "%s %s %.3f %s\n", $1, $2, $3 + $4, s }' "$work/time" >>"$work/$name"
    rm -rf "$out"
}

check_cards_ours() {
    check_cards "$1" 'card-*-wall.png' 'card-*-screen.png' 'card-*-wall-thumb.png' \
        'card-*-screen-thumb.png'
}
check_cards_im() { check_cards "$1" wall.png screen.png wall_thumb.png screen_thumb.png; }
check_ours12() { check_intake "$1" '*/processed/*.jpg' '*/thumbnails/*.jpg' "3024 4032"; }
check_ours48() { check_intake "$1" '*/processed/*.jpg' '*/thumbnails/*.jpg' "3072 4096"; }
check_vips12() { check_intake "$1" '*/vips-display.jpg' '*/vips-thumb.jpg' "3024 4032"; }
check_vips48() { check_intake "$1" '*/vips-display.jpg' '*/vips-thumb.jpg' "3072 4096"; }
check_im12() { check_intake "$1" '*/im-display.jpg' '*/im-thumb.jpg' "3024 4032"; }
check_im48() { check_intake "$1" '*/im-display.jpg' '*/im-thumb.jpg' "3072 4096"; }

IM_CARD=(sh "$PEERS/imagemagick-card.sh")
# cards NAME PHOTO|none: ours, ImageMagick as users run it and ImageMagick at our PNG work.
cards() {
    local name="$1" photo="$2" ours=("$RENDER" --out @OUT@)
    [ "$photo" != none ] && ours+=(--photo "$photo")
    local runs=(ours im im-equal)
    [ -n "${BEFORE:-}" ] && runs=(before ours im im-equal)
    [ $((round % 2)) = 0 ] && runs=(im-equal im ours ${BEFORE:+before})
    for who in "${runs[@]}"; do
        case "$who" in
        ours) run "$name-ours" check_cards_ours "${ours[@]}" "$TEXT" ;;
        before) run "$name-before" check_cards_ours "$BEFORE" "${ours[@]:1}" "$TEXT" ;;
        im) run "$name-im" check_cards_im env PATH="$PEER_PATH" "${IM_CARD[@]}" "$photo" @OUT@ \
            "$TEXT" ;;
        im-equal) run "$name-im-equal" check_cards_im env PATH="$work/equal-png:$PEER_PATH" \
            "${IM_CARD[@]}" "$photo" @OUT@ "$TEXT" ;;
        esac
    done
}

# intake MP: ours, libvips and ImageMagick on the sideways phone photo.
intake() {
    local mp="$1" photo="$work/rotated-$1mp.jpg"
    local runs=(ours vips im)
    [ $((round % 2)) = 0 ] && runs=(im vips ours)
    for who in "${runs[@]}"; do
        case "$who" in
        ours) run "intake$mp-ours" "check_ours$mp" "$RENDER" --intake "$photo" --out @OUT@ ;;
        vips) run "intake$mp-vips" "check_vips$mp" env PATH="$PEER_PATH" sh "$PEERS/vips-intake.sh" \
            "$photo" @OUT@ ;;
        im) run "intake$mp-im" "check_im$mp" env PATH="$PEER_PATH" \
            sh "$PEERS/imagemagick-intake.sh" "$photo" @OUT@ ;;
        esac
    done
}

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
for ((round = 1; round <= ROUNDS; round++)); do
    cards text none
    cards landscape "$work/landscape-12mp.jpg"
    cards portrait "$work/portrait-12mp.jpg"
    intake 12
    intake 48
done
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

# stats FILE COLUMN: "median min max" of one column.
stats() {
    awk -v c="$2" '{ print $c }' "$1" | sort -g |
        awk '{ v[NR] = $1 } END { printf "%s %s %s\n", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
# ratios OURS PEER COLUMN: "median min max" of peer / ours in one column, round by round.
ratios() {
    paste -d' ' "$work/$1" "$work/$2" |
        awk -v c="$3" '{ n = NF / 2; printf "%.4f\n", $(n + c) / $c }' >"$work/ratio" &&
        stats "$work/ratio" 1
}
row() { # LABEL FILE: median wall (range), peak memory, CPU seconds
    local t m c
    read -r t tmin tmax < <(stats "$work/$2" 1)
    read -r m _ _ < <(stats "$work/$2" 2)
    read -r c _ _ < <(stats "$work/$2" 3)
    printf '  %-26s %6.3f s (%5.3f-%5.3f) %5.0f MB %6.3f CPU s\n' "$1" "$t" "$tmin" "$tmax" \
        "$(awk -v m="$m" 'BEGIN { print m / 1024 }')" "$c"
}
versus() { # LABEL OURS PEER
    read -r r rmin rmax < <(ratios "$2" "$3" 1)
    read -r c _ _ < <(ratios "$2" "$3" 3)
    printf '  %-26s %5.1fx faster (%.1f-%.1f), %.1fx less CPU time, round by round\n' "$1" "$r" \
        "$rmin" "$rmax" "$c"
}
sizes() { # LABEL FILE: output bytes of the last run
    printf '  %-26s %s\n' "$1" "$(tail -n 1 "$work/$2" | cut -d' ' -f4- |
        awk '{ for (i = 1; i <= NF; i++) printf "%8.0f kB", $i / 1000 }')"
}

echo "ambertide-render vs peers: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs$(
    [ "${ONE_CORE:-0}" = 1 ] && echo ', everything pinned to CPU 0'), build $BUILD"
echo "load average (1, 5, 15 min): $load_start at the start, $load_end at the end"
echo "median of $ROUNDS alternating rounds: wall time (range), peak memory, CPU time"
echo "\"our PNG work\": $EQUAL_WORK"
for job in text landscape portrait; do
    case "$job" in
    text) echo "card set, text only" ;;
    landscape) echo "card set, 12 MP landscape photo" ;;
    portrait) echo "card set, 12 MP portrait photo" ;;
    esac
    row ambertide "$job-ours"
    row "ImageMagick" "$job-im"
    row "ImageMagick, our PNG work" "$job-im-equal"
    versus "vs ImageMagick" "$job-ours" "$job-im"
    versus "vs IM at our PNG work" "$job-ours" "$job-im-equal"
    if [ -n "${BEFORE:-}" ]; then
        row "ambertide before" "$job-before"
        versus "vs before" "$job-ours" "$job-before"
    fi
    echo "  files: wall, screen, wall thumb, screen thumb"
    sizes ambertide "$job-ours"
    [ -n "${BEFORE:-}" ] && sizes "ambertide before" "$job-before"
    sizes "ImageMagick" "$job-im"
    sizes "ImageMagick, our PNG work" "$job-im-equal"
    paste -d' ' <(tail -n 1 "$work/$job-ours" | cut -d' ' -f4-) \
        <(tail -n 1 "$work/$job-im" | cut -d' ' -f4-) | awk '{
            n = NF / 2; line = ""; over = 0
            for (i = 1; i <= n; i++) {
                r = $i / $(i + n); line = line sprintf("%8.2fx   ", r); if (r > 1.4) over = 1
            }
            sub(/ +$/, "", line)
            printf "  %-26s %s%s\n", "ours / IM default size", line,
                over ? "   <- above 1.4x" : "" }'
done
for mp in 12 48; do
    echo "intake, ${mp} MP JPEG, EXIF orientation 6 (display JPEG and 360 px thumbnail)"
    row ambertide "intake$mp-ours"
    row libvips "intake$mp-vips"
    row ImageMagick "intake$mp-im"
    versus "vs libvips" "intake$mp-ours" "intake$mp-vips"
    versus "vs ImageMagick" "intake$mp-ours" "intake$mp-im"
    read -r om _ _ < <(stats "$work/intake$mp-ours" 2)
    read -r vm _ _ < <(stats "$work/intake$mp-vips" 2)
    awk -v o="$om" -v v="$vm" 'BEGIN { printf "  %-26s %.2f of libvips\n", "peak memory", o / v }'
done
