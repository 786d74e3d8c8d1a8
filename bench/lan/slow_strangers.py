#!/usr/bin/env python3
"""Slow strangers against the built program: 1,024 connections from four loopback addresses,
without a PIN, each send the head of a login declaring a body, then one byte every 25 s; meanwhile
ten phones, each from an address of its own, log in and deliver a 1.2 MB photo at once, then again
a little later. Prints what the strangers were answered and how long each delivery took. With
--slow-token N, one staff token also sends N deliveries declaring 27 MiB from addresses of their
own, 4 KiB a second each (above the minimum rate), for as long as the phones deliver.

  slow_strangers.py --binary build/release/src/ambertide/ambertide [--declare BYTES]
                    [--strangers N] [--phones N] [--rounds N] [--photo FILE] [--slow-token N]

Runs `--headless --demo` on a scratch data directory (tests/web/web_support.py's Show). The photo
is made with ImageMagick's convert when it is there, else random bytes (answered 415, still
measured); pass --photo for your own.
"""

import argparse
import http.client
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "web"))
from web_support import Show  # noqa: E402

STRANGER_ADDRESSES = [f"127.0.0.{n}" for n in range(2, 6)]
TRICKLE_S = 25


def photo_bytes(root, path):
    if path:
        with open(path, "rb") as f:
            return f.read()
    if shutil.which("convert"):
        out = os.path.join(root, "photo.jpg")
        subprocess.run(["convert", "-size", "1700x1275", "plasma:", "-quality", "95", out],
                       check=True)
        with open(out, "rb") as f:
            return f.read()
    return os.urandom(1_200_000)


def login(port, source, pin):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10, source_address=(source, 0))
    conn.request("POST", "/api/v1/auth", json.dumps({"pin": pin}),
                 {"Content-Type": "application/json"})
    answer = conn.getresponse()
    body = json.loads(answer.read())
    conn.close()
    return body["token"]


def deliver(port, source, token, photo):
    boundary = uuid.uuid4().hex
    body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\n"
            f"Hello from {source}\r\n--{boundary}\r\nContent-Disposition: form-data; "
            f"name=\"photo\"; filename=\"p.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n").encode()
    body += photo + f"\r\n--{boundary}--\r\n".encode()
    start = time.monotonic()
    try:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60,
                                          source_address=(source, 0))
        conn.request("POST", "/api/v1/deliveries", body,
                     {"Authorization": f"Bearer {token}",
                      "Content-Type": f"multipart/form-data; boundary={boundary}"})
        status = conn.getresponse().status
        conn.close()
    except OSError as error:
        status = f"failed ({error})"
    return status, time.monotonic() - start


class Strangers:
    """The slow connections, each trickling on its own clock from one thread."""

    def __init__(self, port, count, declare):
        self.sockets = []
        self.outcomes = {}
        head = (f"POST /api/v1/auth HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                f"Content-Length: {declare}\r\n\r\n").encode()
        for i in range(count):
            s = socket.socket()
            s.bind((STRANGER_ADDRESSES[i % len(STRANGER_ADDRESSES)], 0))
            s.connect(("127.0.0.1", port))
            s.sendall(head)
            s.setblocking(False)
            self.sockets.append(s)
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.trickle)
        self.thread.start()

    def look(self, s):
        try:
            data = s.recv(65536)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        status = data[9:12].decode() if data.startswith(b"HTTP/1.1 ") else "closed"
        self.outcomes.setdefault(s, (status, time.monotonic() - self.started))

    def trickle(self):
        self.started = time.monotonic()
        while not self.stop.wait(0.5):
            for s in self.sockets:
                if s not in self.outcomes:
                    self.look(s)
            if int(time.monotonic() - self.started) % TRICKLE_S == 0:
                for s in self.sockets:
                    if s not in self.outcomes:
                        try:
                            s.send(b" ")
                        except OSError:
                            pass

    def close(self):
        self.stop.set()
        self.thread.join()
        for s in self.sockets:
            s.close()

    def summary(self):
        counts = {}
        for status, after in self.outcomes.values():
            entry = counts.setdefault(status, [0, after, after])
            entry[0] += 1
            entry[1] = min(entry[1], after)
            entry[2] = max(entry[2], after)
        still = len(self.sockets) - len(self.outcomes)
        parts = [f"{n} {status} after {lo:.1f}-{hi:.1f} s" for status, (n, lo, hi) in counts.items()]
        if still:
            parts.append(f"{still} still open")
        return ", ".join(parts)


class SlowDeliveries:
    """One token's large deliveries, each on a connection of its own, a little at a time."""

    DECLARED = 27 * 1048576
    PIECE = 4096

    def __init__(self, port, token, count):
        head = (f"POST /api/v1/deliveries HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                f"Authorization: Bearer {token}\r\n"
                f"Content-Type: multipart/form-data; boundary=slow\r\n"
                f"Content-Length: {self.DECLARED}\r\n\r\n").encode()
        self.sockets = []
        for i in range(count):
            s = socket.socket()
            s.bind((f"127.0.2.{i + 1}", 0))
            s.connect(("127.0.0.1", port))
            s.sendall(head + b"--slow\r\n")
            s.setblocking(False)
            self.sockets.append(s)
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.trickle)
        self.thread.start()

    def trickle(self):
        while not self.stop.wait(1.0):
            for s in self.sockets:
                try:
                    s.send(b"x" * self.PIECE)
                except OSError:
                    pass

    def close(self):
        self.stop.set()
        self.thread.join()
        for s in self.sockets:
            s.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--declare", type=int, default=262144)
    parser.add_argument("--strangers", type=int, default=1024)
    parser.add_argument("--phones", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--pause", type=float, default=12.0, help="seconds between rounds")
    parser.add_argument("--photo")
    parser.add_argument("--slow-token", type=int, default=0)
    args = parser.parse_args()

    root = tempfile.mkdtemp(prefix="slow-strangers-")
    show = Show(args.binary, root, {})
    show.start()
    try:
        show.wait_until_serving()
        photo = photo_bytes(root, args.photo)
        phones = [f"127.0.1.{n + 1}" for n in range(args.phones)]
        tokens = [login(show.port, phone, show.pin) for phone in phones]
        strangers = Strangers(show.port, args.strangers, args.declare)
        slow = SlowDeliveries(show.port, login(show.port, "127.0.2.1", show.pin), args.slow_token)
        print(f"{args.strangers} strangers declaring {args.declare} bytes; {args.slow_token} slow "
              f"deliveries of one token; photo {len(photo)} B")
        try:
            for round_ in range(args.rounds):
                time.sleep(1.0 if round_ == 0 else args.pause)
                results = [None] * len(phones)

                def one(i):
                    results[i] = deliver(show.port, phones[i], tokens[i], photo)

                threads = [threading.Thread(target=one, args=(i,)) for i in range(len(phones))]
                at = time.monotonic() - strangers.started
                for t in threads:
                    t.start()
                for t in threads:
                    t.join()
                times = sorted(seconds for _, seconds in results)
                statuses = sorted({str(status) for status, _ in results})
                print(f"round {round_ + 1} at {at:.1f} s: statuses {statuses}, "
                      f"max {times[-1]:.3f} s, median {times[len(times) // 2]:.3f} s")
            print("strangers:", strangers.summary())
        finally:
            slow.close()
            strangers.close()
    finally:
        show.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
