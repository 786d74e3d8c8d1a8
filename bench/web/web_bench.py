#!/usr/bin/env python3
"""The browser app's figures against `ambertide --headless --demo` on loopback: the page weight,
the time from opening the join URL to an interactive login in headless Chromium, and the delay
from a delivery's 202 to its "queue:item_created" event at 200 clients following the stream.

  bench/web/web_bench.py --binary build/release/src/ambertide/ambertide [--loads 20] [--clients 200]
"""

import argparse
import json
import os
import selectors
import socket
import statistics
import sys
import tempfile
import threading
import time
import urllib.request
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
from web_support import PHONE, Browser, Show, chromium  # noqa: E402

WEB_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web")


def page_weight():
    total = 0
    for folder, _, files in os.walk(WEB_DIR):
        total += sum(os.path.getsize(os.path.join(folder, f)) for f in files)
    return total


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def login_times(url, found, root, loads):
    browser = Browser(*found, root, PHONE, None)
    try:
        browser.driver.execute_cdp_cmd("Network.enable", {})
        browser.driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        times = []
        for _ in range(loads):
            browser.driver.get("about:blank")
            browser.driver.get(url)
            browser.until("the keypad", lambda: browser.find('#keypad [data-digit="1"]').is_enabled())
            # Module scripts run before DOMContentLoaded ends: the keypad then answers taps.
            times.append(browser.driver.execute_script("""
                const nav = performance.getEntriesByType('navigation')[0];
                const paint = performance.getEntriesByName('first-contentful-paint')[0];
                return Math.max(nav.domContentLoadedEventEnd, paint ? paint.startTime : 0);"""))
        return times
    finally:
        browser.quit()


def login(port, pin):
    request = urllib.request.Request(f"http://127.0.0.1:{port}/api/v1/auth", method="POST",
                                     data=json.dumps({"pin": pin}).encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request) as res:
        return json.load(res)["token"]


class Followers:
    """Many stream clients on one selector, noting when each sees each item's creation."""

    def __init__(self, port, token, count):
        self.selector = selectors.DefaultSelector()
        self.seen = {}
        self.lock = threading.Lock()
        self.buffers = {}
        self.primed = set()
        head = (f"GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nAccept: text/event-stream\r\n"
                f"Authorization: Bearer {token}\r\nUser-Agent: Mozilla/5.0\r\n\r\n").encode()
        for _ in range(count):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(head)
            s.setblocking(False)
            self.buffers[s] = b""
            self.selector.register(s, selectors.EVENT_READ)
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            for key, _ in self.selector.select(0.1):
                data = key.fileobj.recv(1 << 20)
                at = time.monotonic()
                buffer = self.buffers[key.fileobj] + data
                while b"\n\n" in buffer:
                    frame, buffer = buffer.split(b"\n\n", 1)
                    if frame.endswith(b"}") and b"event: queue:full_state\n" in frame:
                        with self.lock:
                            self.primed.add(key.fileobj)
                    if b"event: queue:item_created\n" in frame:
                        item = json.loads(frame.split(b"data: ", 1)[1])
                        with self.lock:
                            self.seen.setdefault(item["id"], []).append(at)
                self.buffers[key.fileobj] = buffer

    def all_primed(self):
        with self.lock:
            return len(self.primed) == len(self.buffers)

    def arrivals(self, item_id):
        with self.lock:
            return list(self.seen.get(item_id, []))

    def close(self):
        self.running = False
        self.thread.join()
        for s in self.buffers:
            s.close()


def multipart(message, photo):
    boundary = uuid.uuid4().hex
    parts = [f'--{boundary}\r\nContent-Disposition: form-data; name="message"\r\n\r\n{message}\r\n'.encode(),
             f'--{boundary}\r\nContent-Disposition: form-data; name="layout"\r\n\r\nauto\r\n'.encode(),
             f'--{boundary}\r\nContent-Disposition: form-data; name="photo"; filename="p.jpg"\r\n'
             f'Content-Type: image/jpeg\r\n\r\n'.encode() + photo + b"\r\n",
             f"--{boundary}--\r\n".encode()]
    return boundary, b"".join(parts)


def fanout_delays(port, token, photo, clients, deliveries):
    followers = Followers(port, token, clients)
    delays = []
    try:
        until = time.monotonic() + 30
        while not followers.all_primed():
            if time.monotonic() > until:
                raise SystemExit("not every stream opened")
            time.sleep(0.01)
        for n in range(deliveries):
            boundary, body = multipart(f"Benchmark {n}", photo)
            request = urllib.request.Request(
                f"http://127.0.0.1:{port}/api/v1/deliveries", data=body, method="POST",
                headers={"Authorization": f"Bearer {token}",
                         "Content-Type": f"multipart/form-data; boundary={boundary}"})
            with urllib.request.urlopen(request) as res:
                accepted = time.monotonic()
                item_id = json.load(res)["id"]
            until = time.monotonic() + 10
            while len(followers.arrivals(item_id)) < clients and time.monotonic() < until:
                time.sleep(0.005)
            arrivals = followers.arrivals(item_id)
            if len(arrivals) < clients:
                raise SystemExit(f"only {len(arrivals)} of {clients} clients saw delivery {n}")
            delays += [(at - accepted) * 1000 for at in arrivals]
    finally:
        followers.close()
    return delays


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--loads", type=int, default=20)
    parser.add_argument("--clients", type=int, default=200)
    parser.add_argument("--deliveries", type=int, default=20)
    args = parser.parse_args()
    found = chromium()
    if not found:
        raise SystemExit("no Chromium with chromedriver: run ./scripts/bootstrap")

    print(f"page weight: {page_weight()} bytes (all files of web/, uncompressed)")
    root = tempfile.mkdtemp(prefix="ambertide-web-bench-")
    show = Show(args.binary, root, {})
    show.start()
    try:
        show.wait_until_serving()
        url = f"http://127.0.0.1:{show.port}/"
        times = login_times(url, found, root, args.loads)
        print(f"join URL to interactive login, {args.loads} cold loads: median {statistics.median(times):.1f} ms, "
              f"worst {max(times):.1f} ms")
        browser = Browser(*found, root, PHONE, None)
        try:
            browser.driver.get(url)
            with open(browser.generated_jpeg(root), "rb") as f:
                photo = f.read()
        finally:
            browser.quit()
        token = login(show.port, show.pin)
        delays = fanout_delays(show.port, token, photo, args.clients, args.deliveries)
        print(f"202 to queue:item_created at {args.clients} streams, {args.deliveries} deliveries: "
              f"median {statistics.median(delays):.2f} ms, p99 {percentile(delays, 0.99):.2f} ms, "
              f"worst {max(delays):.2f} ms (negative: the event came before the 202)")
    finally:
        show.stop()


if __name__ == "__main__":
    main()
