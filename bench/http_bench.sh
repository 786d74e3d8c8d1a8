#!/usr/bin/env bash
# Side-by-side throughput of the LAN HTTP server and nginx (one worker) on loopback: a ~300 KB card
# file and a small JSON answer, measured with wrk at 1, 16 and 256 keep-alive connections; then
# the time for one event to reach the last of 1,000 open event streams. Installs wrk and nginx
# when missing. Traffic stays on 127.0.0.1; every run is bounded by DURATION.
set -euo pipefail
cd "$(dirname "$0")/.."

DURATION=${DURATION:-8s}
CONNECTIONS=(1 16 256)
NGINX_PORT=${NGINX_PORT:-18080}
OURS_PORT=${OURS_PORT:-18081}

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

cmake --preset release >/dev/null
cmake --build --preset release --target http_bench_server http_sse_fanout_bench >/dev/null

work=$(mktemp -d)
# nginx's worker runs as an unprivileged user: without read access it would answer 403 and be
# measured serving error pages.
chmod 755 "$work"
ours_pid=
cleanup() {
    [ -n "$ours_pid" ] && kill "$ours_pid" 2>/dev/null || true
    [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www"
head -c 307200 /dev/urandom >"$work/www/card.png"
printf '{"queue":3,"resolume":"online","wall":"live"}' >"$work/www/status"
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon on;
pid $work/nginx.pid;
error_log $work/error.log;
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
        listen 127.0.0.1:$NGINX_PORT;
        root $work/www;
        location = /card.png { default_type image/png; }
        location = /status { default_type application/json; }
    }
}
CONF
mkdir -p "$work/tmp"
"$NGINX" -c "$work/nginx.conf" -p "$work"

mkfifo "$work/stdin"
./build/release/bench/http/http_bench_server "$work/www/card.png" "$OURS_PORT" <"$work/stdin" >"$work/ours.out" &
ours_pid=$!
exec 3>"$work/stdin"
until grep -q '^port' "$work/ours.out"; do sleep 0.05; done

# Both servers must answer every path with 200 and the whole file before anything is measured.
for port in "$OURS_PORT" "$NGINX_PORT"; do
    for path in card.png status; do
        expected=$(stat -c %s "$work/www/$path")
        answer=$(curl -s -o /dev/null -w '%{http_code} %{size_download}' "http://127.0.0.1:$port/$path")
        if [ "$answer" != "200 $expected" ]; then
            echo "port $port /$path answered '$answer', expected '200 $expected'" >&2
            exit 1
        fi
    done
done

# wrk prints "Requests/sec: N" and latency percentiles; keep the throughput and p50/p99 in
# $work/result. Any answer other than 200 ends the run.
measure() { # URL CONNECTIONS
    local threads=$(($2 < 4 ? $2 : 4))
    wrk -t"$threads" -c"$2" -d"$DURATION" --latency "$1" >"$work/wrk.txt"
    if grep -q 'Non-2xx' "$work/wrk.txt"; then
        echo "$1: $(grep 'Non-2xx' "$work/wrk.txt")" >&2
        exit 1
    fi
    local rps p50 p99
    rps=$(awk '/Requests\/sec/ {print $2}' "$work/wrk.txt")
    p50=$(awk '$1 == "50%" {print $2}' "$work/wrk.txt")
    p99=$(awk '$1 == "99%" {print $2}' "$work/wrk.txt")
    echo "$rps $p50 $p99" >"$work/result"
}

printf '%-10s %6s | %12s %9s %9s | %12s %9s %9s | %6s\n' payload conns "ambertide/s" p50 p99 \
    "nginx/s" p50 p99 ratio
for path in card.png status; do
    for c in "${CONNECTIONS[@]}"; do
        measure "http://127.0.0.1:$OURS_PORT/$path" "$c"
        read -r ours o50 o99 <"$work/result"
        measure "http://127.0.0.1:$NGINX_PORT/$path" "$c"
        read -r theirs n50 n99 <"$work/result"
        ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.0f%%", 100 * a / b }')
        printf '%-10s %6s | %12s %9s %9s | %12s %9s %9s | %6s\n' "$path" "$c" "$ours" "$o50" \
            "$o99" "$theirs" "$n50" "$n99" "$ratio"
    done
done

echo
./build/release/bench/http/http_sse_fanout_bench --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true
