#!/usr/bin/env bash
# Card files of two builds of ambertide-render, decoded by libpng side by side: renders the text,
# 12 MP landscape and 12 MP portrait card sets with each and runs png_decode_bench on every pair
# (A = the first build, B = the second), with the files' sizes.
#
# usage: bench/render/decode_compare.sh RENDER_A RENDER_B [BUILD_DIR]   (ROUNDS=N per set)
set -euo pipefail
cd "$(dirname "$0")/../.."
A="$1" B="$2" BUILD="${3:-build/release}"
TEXT="HAPPY BIRTHDAY JOHANNA! LOVE FROM THE WHOLE CREW"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
"$BUILD/bench/render/render_bench_fixtures" "$work" >/dev/null
echo "decode of card files: A = $A, B = $B, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "load average (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg) at the start"
for set in none landscape-12mp.jpg portrait-12mp.jpg; do
    photo=()
    [ "$set" != none ] && photo=(--photo "$work/$set")
    for side in A B; do
        bin=$A
        [ $side = B ] && bin=$B
        mkdir -p "$work/$set-$side"
        "$bin" --out "$work/$set-$side" "${photo[@]}" "$TEXT" >/dev/null
    done
    echo "card set: ${set/none/text only}"
    for side in A B; do
        echo "  $side sizes (wall, screen, wall thumb, screen thumb):" \
            $(for e in -wall.png -screen.png -wall-thumb.png -screen-thumb.png; do
                stat -c %s "$work/$set-$side"/*"$e" | head -n 1; done)
    done
    "$BUILD/bench/render/png_decode_bench" "$work/$set-A" "$work/$set-B" | tail -n +2
done
echo "load average (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg) at the end"
