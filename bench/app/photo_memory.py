#!/usr/bin/env python3
"""Peak memory of the built program while many phones deliver large photos at once.

usage: bench/app/photo_memory.py [BUILD_DIR]   (default build/release, else build/dev)
  CONCURRENT="10 30 60"  deliveries started together, one run each on a fresh show
  PHOTO_MB=24            size of the delivered PNG (random pixels, so it does not compress)
Each run starts --headless --demo in a scratch folder, logs in, sends every delivery at once from
its own connection and reads the process's peak resident memory (VmHWM) once all are answered.
"""

import json
import math
import os
import signal
import sys
import tempfile
import threading
import time
import zlib
import struct

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from long_queue import (  # noqa: E402
    ROOT, config, delivery_body, free_port, lay_out, login, program, request, start)


def noisy_png(megabytes):
    side = int(math.sqrt(megabytes * 1024 * 1024 / 3))
    rows = b"".join(b"\0" + os.urandom(side * 3) for _ in range(side))

    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload +
                struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 1)) +
            chunk(b"IEND", b"")), side


def peak_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def run(binary, count, body, content_type):
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "show")
        port = free_port()
        db = lay_out(binary, data, port)
        pin = config(db, "pin")
        show = start(binary, data)
        token = None
        while token is None and show.poll() is None:
            try:
                status, answer = login(port, pin)
                if status == 200:
                    token = json.loads(answer)["token"]
            except OSError:
                time.sleep(0.05)
        idle = peak_kb(show.pid)
        headers = {"Content-Type": content_type, "Authorization": f"Bearer {token}"}
        statuses = []
        lock = threading.Lock()

        def deliver():
            try:
                status, _ = request(port, "POST", "/api/v1/deliveries", body, headers, timeout=600)
            except OSError as error:
                status = str(error)
            with lock:
                statuses.append(status)

        began = time.monotonic()
        threads = [threading.Thread(target=deliver) for _ in range(count)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        took = time.monotonic() - began
        peak = peak_kb(show.pid)
        show.send_signal(signal.SIGTERM)
        show.wait(120)
        accepted = statuses.count(202)
        print(f"{count:3d} at once: peak RSS {peak / 1024:6.0f} MB (idle {idle / 1024:.0f} MB), "
              f"{accepted}/{count} answered 202, all answered in {took:.1f} s; others: "
              f"{sorted(set(s for s in statuses if s != 202), key=str)}")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else (
        "build/release" if os.path.isdir(os.path.join(ROOT, "build/release")) else "build/dev")
    binary = program(build)
    png, side = noisy_png(float(os.environ.get("PHOTO_MB", "24")))
    body, content_type = delivery_body("BIG PHOTO", png)
    load = os.getloadavg()
    print(f"photo memory: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {os.cpu_count()} "
          f"CPUs, build {build}, load {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}; "
          f"{side}x{side} PNG of {len(png) / 1048576:.1f} MB")
    for count in (int(c) for c in os.environ.get("CONCURRENT", "10 30 60").split()):
        run(binary, count, body, content_type)


if __name__ == "__main__":
    main()
