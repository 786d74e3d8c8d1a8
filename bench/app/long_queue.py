#!/usr/bin/env python3
"""The built program restarted with a long queue: how soon a phone's login is answered, how long
deliveries take while the queue is that long, the process's threads and memory, and how soon
SIGTERM ends it.

usage: bench/app/long_queue.py [BUILD_DIR]     (default build/release, else build/dev)
  QUEUED=3000   rows seeded into the store (no cards drawn yet, as after a crash)
  DELIVERIES=200 sequential photo deliveries timed after the restart
  PHOTO=480x360  size of the delivered PNG (its intake is most of a delivery's time)
The show runs with --headless --demo (the bundled Resolume stand-in) in a scratch data folder;
the rows are written by SQL while it is stopped. Traffic stays on 127.0.0.1.
"""

import http.client
import json
import os
import random
import signal
import socket
import sqlite3
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def program(build):
    path = os.path.join(ROOT, build, "src", "ambertide", "ambertide")
    if not os.access(path, os.X_OK):
        sys.exit(f"long_queue: {path} missing; build first")
    return path


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start(binary, data):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.Popen([binary, "--headless", "--demo", "--data-dir", data], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def lay_out(binary, data, port):
    """Starts the program once so it lays out its data folder, stops it and gives the show
    `port`; returns the database path."""
    db = os.path.join(data, "sqlite", "ambertide.db")
    first = start(binary, data)
    deadline = time.time() + 30
    while time.time() < deadline and not (os.path.exists(db) and config(db, "pin")):
        time.sleep(0.1)
    first.send_signal(signal.SIGTERM)
    first.wait(60)
    with sqlite3.connect(db) as conn:
        conn.execute("UPDATE app_config SET value = ? WHERE key = 'lanPort'", (str(port),))
    return db


def config(db, key):
    try:
        with sqlite3.connect(db) as conn:
            row = conn.execute("SELECT value FROM app_config WHERE key = ?", (key,)).fetchone()
    except sqlite3.OperationalError:
        return None  # the program has not laid out its tables yet
    return json.loads(row[0]) if row else None


def request(port, method, path, body=b"", headers=None, timeout=30):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        conn.request(method, path, body=body, headers=headers or {})
        answer = conn.getresponse()
        return answer.status, answer.read()
    finally:
        conn.close()


def login(port, pin, timeout=30):
    return request(port, "POST", "/api/v1/auth", json.dumps({"pin": pin}).encode(),
                   {"Content-Type": "application/json"}, timeout)


def photo(width=1000, height=750):
    """A photo-like PNG (a gradient with noise), made with the standard library."""
    noise = random.Random(7)
    rows = []
    for y in range(height):
        row = bytearray(b"\0")
        for x in range(width):
            jitter = noise.randrange(24)
            row += bytes(((x * 255 // width + jitter) & 255, (y * 255 // height + jitter) & 255,
                          (128 + jitter) & 255))
        rows.append(bytes(row))

    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload +
                struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


def delivery_body(message, png):
    boundary = "benchboundary7d1f"
    parts = [
        f"--{boundary}\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\n{message}\r\n"
        .encode(),
        f"--{boundary}\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"p.png\"\r\n"
        "Content-Type: image/png\r\n\r\n".encode() + png + b"\r\n",
        f"--{boundary}--\r\n".encode(),
    ]
    return b"".join(parts), f"multipart/form-data; boundary={boundary}"


def seed(db, count):
    with sqlite3.connect(db) as conn:
        conn.execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO queue_items (id, table_number, message, status, layout, created_at, "
            "updated_at) SELECT printf('seeded-%05d', i), 'T', 'LONG NIGHT ' || i, 'queued', "
            "'auto', strftime('%Y-%m-%dT%H:%M:%fZ', '2026-12-31 18:00:00', '+' || i || "
            "' seconds'), '2026-12-31T18:00:00.000Z' FROM n", (count,))


class Sampler:
    """Peak threads and resident memory of the process, read from /proc every 50 ms."""

    def __init__(self, pid):
        self.pid, self.threads, self.rss_kb, self.running = pid, 0, 0, True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            try:
                with open(f"/proc/{self.pid}/status") as f:
                    for line in f:
                        if line.startswith("Threads:"):
                            self.threads = max(self.threads, int(line.split()[1]))
                        elif line.startswith("VmRSS:"):
                            self.rss_kb = max(self.rss_kb, int(line.split()[1]))
            except OSError:
                return
            time.sleep(0.05)

    def stop(self):
        self.running = False
        self.thread.join()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else (
        "build/release" if os.path.isdir(os.path.join(ROOT, "build/release")) else "build/dev")
    binary = program(build)
    queued = int(os.environ.get("QUEUED", "3000"))
    deliveries = int(os.environ.get("DELIVERIES", "200"))
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "show")
        port = free_port()
        db = lay_out(binary, data, port)
        seed(db, queued)
        pin = config(db, "pin")
        width, height = (int(v) for v in os.environ.get("PHOTO", "480x360").split("x"))
        picture = photo(width, height)

        began = time.monotonic()
        show = start(binary, data)
        sampler = Sampler(show.pid)
        token = None
        while time.monotonic() - began < 120 and show.poll() is None:
            try:
                status, body = login(port, pin, timeout=60)
                if status == 200:
                    token = json.loads(body)["token"]
                    break
            except OSError:
                time.sleep(0.02)
        answered = time.monotonic() - began
        if token is None:
            show.kill()
            sys.exit("long_queue: no login answered")
        load = os.getloadavg()
        print(f"long queue: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, "
              f"{os.cpu_count()} CPUs, build {build}, load {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")
        print(f"restart with {queued} queued items: first login answered after {answered:.3f} s")

        times = []
        body, content_type = delivery_body("BENCH", picture)
        headers = {"Content-Type": content_type, "Authorization": f"Bearer {token}"}
        for _ in range(deliveries):
            sent = time.monotonic()
            status, _ = request(port, "POST", "/api/v1/deliveries", body, headers, timeout=60)
            times.append((time.monotonic() - sent) * 1000)
            if status != 202:
                sys.exit(f"long_queue: a delivery answered {status}")
        times.sort()
        p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
        print(f"{deliveries} photo deliveries ({width}x{height} PNG, {len(picture) // 1024} KB) at {queued}+ items: "
              f"p50 {statistics.median(times):.1f} ms, p99 {p99:.1f} ms, max {times[-1]:.1f} ms")

        stopping = time.monotonic()
        show.send_signal(signal.SIGTERM)
        show.wait(300)
        stopped = time.monotonic() - stopping
        sampler.stop()
        print(f"SIGTERM to exit: {stopped:.3f} s (exit status {show.returncode})")
        print(f"peak threads {sampler.threads}, peak RSS {sampler.rss_kb / 1024:.0f} MB")


if __name__ == "__main__":
    main()
