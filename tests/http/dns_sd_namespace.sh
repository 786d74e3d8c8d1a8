#!/usr/bin/env bash
# Runs inside fresh network, mount and PID namespaces: only a loopback interface and a private
# /run, so the machine's own D-Bus system bus and avahi-daemon are out of sight and no multicast
# leaves the machine. Everything started here ends with the namespace.
#   dns_sd_namespace.sh PROBE daemon    private bus + avahi-daemon; prints what avahi-browse sees
#   dns_sd_namespace.sh PROBE nodaemon  no bus at all; prints the answer and the probe's log
# DNS_SD_TYPE names the service type the probe advertises (default _ambertide-test._tcp).
# Exits 77 when the daemons cannot be had.
set -euo pipefail
probe=$1
mode=$2
type=${DNS_SD_TYPE:-_ambertide-test._tcp}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ip link set lo up
ip link set lo multicast on
mount -t tmpfs tmpfs /run
mkdir -p /run/dbus /run/avahi-daemon

wait_for() { # SECONDS COMMAND...: polls the condition until it holds or the time is up
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        if ((SECONDS >= deadline)); then
            return 1
        fi
        sleep 0.05
    done
}

start_probe() {
    mkfifo "$work/stdin"
    "$probe" "$type" "Ambertide Test" api=1 pinRequired=1 <"$work/stdin" >"$work/out" 2>"$work/err" &
    exec 4>"$work/stdin" # the probe serves until this script ends
    wait_for 20 grep -q '^port ' "$work/out"
    port=$(sed -n 's/^port //p' "$work/out")
}

if [ "$mode" = nodaemon ]; then
    start_probe
    exec 3<>"/dev/tcp/127.0.0.1/$port"
    printf 'GET / HTTP/1.1\r\nConnection: close\r\n\r\n' >&3
    cat <&3
    echo
    wait_for 20 grep -q 'DNS-SD advertisement unavailable' "$work/err"
    echo "log: $(grep 'DNS-SD' "$work/err")"
    echo "log lines: $(grep -c 'DNS-SD' "$work/err")"
    exit 0
fi

command -v dbus-daemon >/dev/null && command -v avahi-daemon >/dev/null &&
    command -v avahi-browse >/dev/null || exit 77
dbus-daemon --system --fork --nopidfile >/dev/null 2>&1 || exit 77
cat >"$work/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
avahi-daemon --daemonize --no-chroot --no-rlimits -f "$work/avahi.conf" >/dev/null 2>&1 || exit 77
wait_for 20 avahi-daemon --check || exit 77

start_probe
visible() {
    avahi-browse --resolve --terminate --parsable "$type" 2>/dev/null | grep '^=' >"$work/seen" &&
        grep -q 'pinRequired=1' "$work/seen"
}
if wait_for 20 visible; then
    cat "$work/seen"
    echo "log lines: $(grep -c 'DNS-SD' "$work/err" || true)"
    echo "port $port"
    exit 0
fi
echo "service not visible; probe log:"
cat "$work/err"
exit 1
