#!/usr/bin/env bash
# Side-by-side throughput of the LAN HTTP server and nginx on loopback: a ~300 KB card file and a
# small JSON answer, measured with wrk at 1, 16 and 256 keep-alive connections, alternating the
# servers within every round; then the time for one event to reach the last of 1,000 open event
# streams. nginx runs with one worker, with as many workers as our server has serving threads, with
# four (the figure the targets name) and as Debian ships it (one per CPU). Both sides must give
# full answers; the figures are medians with their range, requests per CPU-second of the server
# processes, and ratios taken within each round. Traffic stays on 127.0.0.1.
#
# usage: bench/http_bench.sh [BUILD_DIR]       (default build/release; never built here)
#   ROUNDS=N (default 3), DURATION=5s (per wrk run), NGINX_WORKERS="1 4 auto" (extra configs)
#   NGINX_PORT=18080 (nginx listens on the first free ports from there)
# Build first: cmake --preset release && cmake --build --preset release
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD="${1:-build/release}"
ROUNDS=${ROUNDS:-3}
DURATION=${DURATION:-5s}
CONNECTIONS=(1 16 256)
NGINX_PORT=${NGINX_PORT:-18080}
SERVER="$BUILD/bench/http/http_bench_server"
FANOUT="$BUILD/bench/http/http_sse_fanout_bench"
for tool in "$SERVER" "$FANOUT"; do
    [ -x "$tool" ] || { echo "http_bench: $tool missing; build the release preset first" >&2; exit 1; }
done

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
missing=()
command -v wrk >/dev/null || missing+=(wrk)
command -v curl >/dev/null || missing+=(curl)
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || missing+=(nginx-light)
if [ "${#missing[@]}" -gt 0 ]; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi
NGINX=$(command -v nginx || echo /usr/sbin/nginx)

fail() {
    echo "http_bench: $*" >&2
    exit 1
}

work=$(mktemp -d)
# nginx's worker runs as an unprivileged user: without read access it would answer 403 and be
# measured serving error pages.
chmod 755 "$work"
ours_pid=
nginx_pids=()
cleanup() {
    if [ -n "$ours_pid" ]; then kill "$ours_pid" 2>/dev/null || true; fi
    for pid in "${nginx_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/tmp" "$work/res"
head -c 307200 /dev/urandom >"$work/www/card.png"
printf '{"queue":3,"resolume":"online","wall":"live"}' >"$work/www/status"

mkfifo "$work/stdin"
"$SERVER" "$work/www/card.png" 0 <"$work/stdin" >"$work/ours.out" &
ours_pid=$!
exec 3>"$work/stdin"
for _ in $(seq 100); do grep -q '^port' "$work/ours.out" && break; sleep 0.05; done
OURS_PORT=$(awk '/^port/ {print $2}' "$work/ours.out")
[ -n "$OURS_PORT" ] || fail "our server did not start"
# Every thread but the main one, which only waits for the end of standard input.
OURS_THREADS=$(($(find "/proc/$ours_pid/task" -mindepth 1 -maxdepth 1 | wc -l) - 1))

# Servers: "name port pid-of-master-or-process".
servers=("ambertide $OURS_PORT $ours_pid")
read -ra extra <<<"${NGINX_WORKERS:-4 auto}"
workers=(1 "$OURS_THREADS" "${extra[@]}")
# free_port FROM: the first port from FROM on that nothing listens on.
free_port() {
    local p="$1"
    while ss -Hltn "sport = :$p" | grep -q .; do p=$((p + 1)); done
    echo "$p"
}
port=$NGINX_PORT
seen=" "
for w in "${workers[@]}"; do
    case "$seen" in *" $w "*) continue ;; esac
    seen="$seen$w "
    port=$(free_port "$port")
    conf="$work/nginx-$w.conf"
    cat >"$conf" <<CONF
worker_processes $w;
daemon on;
pid $work/nginx-$w.pid;
error_log $work/error-$w.log;
events { worker_connections 4096; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    tcp_nodelay on;
    keepalive_requests 100000000;
    keepalive_timeout 60s;
    client_body_temp_path $work/tmp;
    proxy_temp_path $work/tmp;
    fastcgi_temp_path $work/tmp;
    uwsgi_temp_path $work/tmp;
    scgi_temp_path $work/tmp;
    server {
        listen 127.0.0.1:$port;
        root $work/www;
        location = /card.png { default_type image/png; }
        location = /status { default_type application/json; }
    }
}
CONF
    "$NGINX" -c "$conf" -p "$work" || fail "nginx with $w workers did not start (port $port taken?)"
    nginx_pids+=("$(cat "$work/nginx-$w.pid")")
    label="nginx-$w"
    [ "$w" = auto ] && label="nginx-auto($(nproc))"
    servers+=("$label $port $(cat "$work/nginx-$w.pid")")
    port=$((port + 1))
done

# Every server must answer both paths with 200 and the very bytes nginx would send.
for server in "${servers[@]}"; do
    read -r name p _ <<<"$server"
    for path in card.png status; do
        answer=$(curl -s -o "$work/body" -w '%{http_code}' "http://127.0.0.1:$p/$path")
        if [ "$answer" != 200 ] || ! cmp -s "$work/body" "$work/www/$path"; then
            fail "$name /$path answered $answer with $(stat -c %s "$work/body") bytes, not the file"
        fi
    done
done

# cpu_ticks PID: user + system time of the process and its children processes (nginx workers).
cpu_ticks() {
    local total=0 pid
    for pid in "$1" $(pgrep -P "$1" || true); do
        total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
    done
    echo "$total"
}
TICKS=$(getconf CLK_TCK)

# measure NAME PORT PID PATH CONNECTIONS: one wrk run. Appends "req/s p50_ms p99_ms cpu_s requests"
# to $work/res/PATH-CONNECTIONS-NAME. Any error, or answers shorter than the file, ends the run.
to_ms() { awk -v v="$1" 'BEGIN { u = v; sub(/[0-9.]+/, "", u); x = v + 0
    printf "%.3f", u == "us" ? x / 1000 : (u == "s" ? x * 1000 : x) }'; }
measure() {
    local name="$1" p="$2" pid="$3" path="$4" c="$5"
    local threads=$(($5 < 4 ? $5 : 4))
    local before after
    before=$(cpu_ticks "$pid")
    wrk -t"$threads" -c"$c" -d"$DURATION" --latency "http://127.0.0.1:$p/$path" >"$work/wrk.txt"
    after=$(cpu_ticks "$pid")
    if grep -qE 'Non-2xx|Socket errors' "$work/wrk.txt"; then
        fail "$name /$path at $c connections: $(grep -E 'Non-2xx|Socket errors' "$work/wrk.txt")"
    fi
    local requests bytes
    read -r requests bytes < <(awk '/requests in/ {
        v = $5; sub(/,$/, "", v); u = v; sub(/[0-9.]+/, "", u); x = v + 0
        m = u == "KB" ? 1024 : u == "MB" ? 1048576 : u == "GB" ? 1073741824 : 1
        printf "%d %.0f\n", $1, x * m }' "$work/wrk.txt")
    local size
    size=$(stat -c %s "$work/www/$path")
    # wrk rounds the bytes read to three figures.
    awk -v b="$bytes" -v r="$requests" -v s="$size" 'BEGIN { exit !(r > 0 && b / r >= 0.99 * s) }' ||
        fail "$name /$path at $c connections: $bytes bytes for $requests answers of $size"
    local rps p50 p99
    rps=$(awk '/Requests\/sec/ {print $2}' "$work/wrk.txt")
    p50=$(to_ms "$(awk '$1 == "50%" {print $2}' "$work/wrk.txt")")
    p99=$(to_ms "$(awk '$1 == "99%" {print $2}' "$work/wrk.txt")")
    awk -v r="$rps" -v a="$p50" -v b="$p99" -v t=$((after - before)) -v k="$TICKS" -v n="$requests" \
        'BEGIN { printf "%s %s %s %.2f %s\n", r, a, b, t / k, n }' >>"$work/res/$path-$c-$name"
}

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
for ((round = 1; round <= ROUNDS; round++)); do
    order=("${servers[@]}")
    if [ $((round % 2)) = 0 ]; then
        order=()
        for ((i = ${#servers[@]} - 1; i >= 0; i--)); do order+=("${servers[$i]}"); done
    fi
    for path in card.png status; do
        for c in "${CONNECTIONS[@]}"; do
            for server in "${order[@]}"; do
                read -r name p pid <<<"$server"
                measure "$name" "$p" "$pid" "$path" "$c"
            done
        done
    done
done
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

# stats FILE COLUMN: "median min max" of one column.
stats() {
    awk -v c="$2" '{ print $c }' "$1" | sort -g |
        awk '{ v[NR] = $1 } END { printf "%s %s %s\n", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

echo "LAN server vs nginx: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, build $BUILD," \
    "our server: $OURS_THREADS serving threads"
echo "load average (1, 5, 15 min): $load_start at the start, $load_end at the end"
echo "median of $ROUNDS alternating rounds of $DURATION each: requests/s (range), latency," \
    "CPU (server processes' CPU seconds per second), requests per CPU-second;"
echo "ratios are ours / nginx, round by round: throughput (range) and per CPU-second"
for path in card.png status; do
    for c in "${CONNECTIONS[@]}"; do
        [ "$path" = card.png ] && what="300 KB file" || what="small JSON"
        echo "$what, $c connection(s)"
        ours="$work/res/$path-$c-ambertide"
        for server in "${servers[@]}"; do
            read -r name _ _ <<<"$server"
            f="$work/res/$path-$c-$name"
            awk -v d="${DURATION%s}" '{ printf "%.0f %.2f\n", ($4 > 0 ? $5 / $4 : 0), $4 / d }' \
                "$f" >"$f.cpu"
            read -r rps rmin rmax < <(stats "$f" 1)
            read -r p50 _ _ < <(stats "$f" 2)
            read -r p99 _ _ < <(stats "$f" 3)
            read -r percpu _ _ < <(stats "$f.cpu" 1)
            read -r cores _ _ < <(stats "$f.cpu" 2)
            line=$(printf '  %-15s %7.0f req/s (%.0f-%.0f)  p50 %6.3f ms  p99 %6.3f ms  CPU %4.2f  %6.0f req/CPU-s' \
                "$name" "$rps" "$rmin" "$rmax" "$p50" "$p99" "$cores" "$percpu")
            if [ "$name" != ambertide ]; then
                paste -d' ' "$ours" "$f" | awk '{ printf "%.4f\n", $1 / $6 }' >"$work/r1"
                paste -d' ' "$ours.cpu" "$f.cpu" | awk '{ printf "%.4f\n", ($3 > 0 ? $1 / $3 : 0) }' \
                    >"$work/r2"
                read -r r r0 r1 < <(stats "$work/r1" 1)
                read -r q _ _ < <(stats "$work/r2" 1)
                line=$(printf '%s | %.2fx (%.2f-%.2f), per CPU-s %.2fx' "$line" "$r" "$r0" "$r1" "$q")
            fi
            echo "$line"
        done
    done
done

echo
echo "one 2 KB event to the last of 1,000 open event streams (5 repetitions of 50 events):"
"$FANOUT" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '/manual_time_(median|mean|stddev|cv)/ { sub(/.*manual_time_/, ""); print "  " $1, $2, $3 }'
