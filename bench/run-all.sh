#!/usr/bin/env bash
# Reruns every figure of bench/README.md in one go, in the README's order: builds the release and
# dev presets, then runs each benchmark with the rounds its section names, writes each one's
# output to a file of its own in OUT, and prints how long each step and the whole run took with
# the machine's load before and after. Nothing is compared here: copy the figures from OUT.
#
# usage: bench/run-all.sh [OUT]         (default bench-results-YYYYmmdd-HHMM in the checkout)
#   BEFORE=FILE       an earlier ambertide-render: compare.sh and decode_compare.sh set it
#                     beside this build (decode_compare.sh is skipped without it)
#   FUZZ_SECONDS=N    seconds per fuzz target (default 900, as the README's figures; 0 skips)
#   ONLY="a b"        only the named steps (the names printed beside each step)
set -euo pipefail
cd "$(dirname "$0")/.."

OUT="${1:-bench-results-$(date -u +%Y%m%d-%H%M)}"
FUZZ_SECONDS="${FUZZ_SECONDS:-900}"
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
PY=/usr/bin/python3
export QT_QPA_PLATFORM=offscreen

load() { cut -d' ' -f1-3 /proc/loadavg; }
started=$(date +%s)
echo "bench/run-all.sh: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, load $(load), into $OUT"

# step NAME COMMAND...: runs one benchmark into OUT/NAME.txt and reports its time.
step() {
    local name="$1"
    shift
    if [ -n "${ONLY:-}" ] && [[ " $ONLY " != *" $name "* ]]; then
        return
    fi
    local t0 status=0
    t0=$(date +%s)
    printf '%-18s load %-16s ' "$name" "$(load)"
    "$@" >"$OUT/$name.txt" 2>&1 || status=$?
    printf '%5d s%s\n' "$(($(date +%s) - t0))" "$([ "$status" = 0 ] || echo "  FAILED ($status), see $OUT/$name.txt")"
}

step build-release sh -c 'cmake --preset release >/dev/null && cmake --build --preset release'
step build-dev sh -c 'cmake --preset dev >/dev/null && cmake --build --preset dev'

# Cards and photos
step compare env ROUNDS=3 ${BEFORE:+BEFORE="$BEFORE"} bench/render/compare.sh
step compare-1core env ONE_CORE=1 ROUNDS=3 ${BEFORE:+BEFORE="$BEFORE"} bench/render/compare.sh
if [ -n "${BEFORE:-}" ]; then
    step decode env ROUNDS=15 bench/render/decode_compare.sh "$BEFORE" \
        build/release/tools/render/ambertide-render
fi
step render-bench build/release/bench/render/render_bench
# The show
step coordinator build/release/bench/app/coordinator_bench --benchmark_repetitions=3
step headless-memory build/release/bench/app/headless_memory_bench
step show build/release/bench/resolume/show_bench --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true
# Both surfaces in the same frame
step trigger-skew env ROUNDS=5 build/release/bench/resolume/trigger_skew_bench
# A phone's message on air
step e2e "$PY" bench/app/e2e_bench.py --rounds 3 --sends 3 --road 120
step long-queue "$PY" bench/app/long_queue.py build/dev
step photo-memory "$PY" bench/app/photo_memory.py build/dev
# LAN server
step http env ROUNDS=3 bench/http_bench.sh
step lan-routes "$PY" bench/lan/lan_routes_bench.py --rounds 3
step lan-delivery build/dev/bench/lan/lan_delivery_bench
step slow-strangers "$PY" bench/lan/slow_strangers.py --binary build/release/src/ambertide/ambertide
step slow-strangers-4k "$PY" bench/lan/slow_strangers.py \
    --binary build/release/src/ambertide/ambertide --declare 4096
# Browser app
step web "$PY" bench/web/web_bench.py --binary build/release/src/ambertide/ambertide
# Hostile input
step hostile-render build/release/bench/render/render_hostile_bench
step hostile-http build/release/bench/http/http_hostile_bench
if [ "$FUZZ_SECONDS" -gt 0 ]; then
    step fuzz scripts/fuzz "$FUZZ_SECONDS"
fi

echo "all steps: $(($(date +%s) - started)) s, load $(load) at the end"
