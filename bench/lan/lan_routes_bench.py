#!/usr/bin/env python3
"""What phones get: a rendered card fetched through the program's real route
(/api/v1/assets/cards/FILE, with its token check, from `ambertide --headless --demo`) beside the
bare HTTP server (`http_bench_server`) answering the same file, with wrk at 16 and 256 keep-alive
connections, the two alternating within every round. Prints medians with their range of
requests per second and per CPU-second of the serving process, and the ratios round by round.

  bench/lan/lan_routes_bench.py [--build build/release] [--rounds 3] [--duration 5s]
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from e2e_bench import Client, deliver, load_average, login  # noqa: E402
from web_support import Show  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def fetch(url, token):
    request = urllib.request.Request(url, headers={"Authorization": f"Bearer {token}"} if token else {})
    with urllib.request.urlopen(request) as res:
        return res.read()


def wrk(url, connections, duration, token, pid):
    command = ["wrk", f"-t{min(4, connections)}", f"-c{connections}", f"-d{duration}", url]
    if token:
        command[1:1] = ["-H", f"Authorization: Bearer {token}"]
    before = cpu_seconds(pid)
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    used = cpu_seconds(pid) - before
    if "Non-2xx" in out or "Socket errors" in out:
        raise SystemExit(f"wrk on {url} at {connections}: errors\n{out}")
    requests = int(re.search(r"(\d+) requests in", out).group(1))
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    return rate, requests / used if used > 0 else float("nan")


def spread(values, unit):
    return f"{statistics.median(values):9.0f} {unit} ({min(values):.0f}-{max(values):.0f})"


def ratio(values):
    return f"{statistics.median(values):.2f}x ({min(values):.2f}-{max(values):.2f})"


def measure(args, show, token, card, name, bare_port, bare_pid):
    """Both servers on one card file, alternating within every round."""
    targets = {
        "bare server": (f"http://127.0.0.1:{bare_port}/card.png", None, bare_pid),
        "program's card route": (f"http://127.0.0.1:{show.port}/api/v1/assets/cards/{name}", token,
                                 show.process.pid),
    }
    with open(card, "rb") as f:
        expected = f.read()
    for label, (url, key, _) in targets.items():
        if fetch(url, key) != expected:
            raise SystemExit(f"{label} did not answer the card's bytes")
    print(f"card {name}, {len(expected)} bytes; median of {args.rounds} alternating rounds of "
          f"{args.duration} (range); CPU of the serving process")
    for connections in (16, 256):
        results = {label: [] for label in targets}
        for r in range(args.rounds):
            order = list(targets) if r % 2 == 0 else list(reversed(list(targets)))
            for label in order:
                url, key, pid = targets[label]
                results[label].append(wrk(url, connections, args.duration, key, pid))
        print(f"{connections} connections")
        for label, runs in results.items():
            print(f"  {label:22s} {spread([r[0] for r in runs], 'req/s')}  "
                  f"{spread([r[1] for r in runs], 'req/CPU-s')}")
        pairs = list(zip(results["program's card route"], results["bare server"]))
        print(f"  {'route / bare':22s} throughput {ratio([p[0] / b[0] for p, b in pairs])}, "
              f"per CPU-second {ratio([p[1] / b[1] for p, b in pairs])}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--duration", default="5s")
    args = parser.parse_args()
    binary = os.path.join(args.build, "src", "ambertide", "ambertide")
    root = tempfile.mkdtemp(prefix="ambertide-routes-bench-")
    subprocess.run([os.path.join(args.build, "bench", "render", "render_bench_fixtures"), root],
                   check=True, stdout=subprocess.DEVNULL, env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
    with open(os.path.join(root, "small-1mp.jpg"), "rb") as f:
        photo = f.read()
    print(f"LAN routes: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {os.cpu_count()} CPUs, {binary}")
    print(f"load average (1, 5, 15 min): {load_average()} at the start")
    show = Show(binary, root, {})
    show.start()
    try:
        show.wait_until_serving()
        token = login(show.port, "/api/v1/auth", show.pin)
        deliver(Client(show.port), token, "ROUTES", photo)
        cards = os.path.join(root, "data", "cards")
        until = time.monotonic() + 30
        while not [n for n in os.listdir(cards) if n.endswith("-wall-thumb.png")] and time.monotonic() < until:
            time.sleep(0.05)
        wall = next(n for n in os.listdir(cards) if n.endswith("-wall.png"))
        for name in (wall, wall.replace("-wall.png", "-wall-thumb.png")):
            card = os.path.join(cards, name)
            bare = subprocess.Popen([os.path.join(args.build, "bench", "http", "http_bench_server"), card, "0"],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            try:
                measure(args, show, token, card, name, int(bare.stdout.readline().split()[1]), bare.pid)
            finally:
                bare.stdin.close()
                bare.wait()
    finally:
        show.stop()
    print(f"load average (1, 5, 15 min): {load_average()} at the end")


if __name__ == "__main__":
    main()
