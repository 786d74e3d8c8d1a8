#!/usr/bin/env python3
"""A phone's message on air, end to end, against `ambertide --headless --demo` on loopback: a
delivery is POSTed, the VJ sends it at the 202, and the clock runs until both surfaces' active
clips are its cards in the demo stand-in (which runs inside the program with Arena's delays:
40 ms from open to loaded, 15 ms from connect to connected, and it decodes every card it opens).
Small photo and 12 MP photo alternate within every round; then the whole road: phones deliver
small photos as fast as they are answered, and cards rendered per minute are counted.

  bench/app/e2e_bench.py [--build build/release] [--rounds 5] [--sends 6] [--road 120]
"""

import argparse
import http.client
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
from web_support import Show  # noqa: E402

LOAD_DELAY_MS = 40
CONNECT_DELAY_MS = 15
WALL_LAYER, SCREEN_LAYER = 10, 11
SENT = re.compile(r"Sent (\w{8}) slot offset \d+: total ([\d.]+) ms \(stage ([\d.]+) ms, "
                  r"trigger->confirmed ([\d.]+) ms, position skew ([\d.]+ ms|n/a), via ([\w-]+)\)")


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class Client:
    def __init__(self, port):
        self.port = port
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)

    def call(self, method, path, body=None, headers=None):
        self.connection.request(method, path, body=body, headers=headers or {})
        res = self.connection.getresponse()
        data = res.read()
        return res.status, data


def login(port, path, pin):
    status, data = Client(port).call("POST", path, json.dumps({"pin": pin}),
                                     {"Content-Type": "application/json"})
    if status != 200:
        raise SystemExit(f"login {path} answered {status}")
    return json.loads(data)["token"]


def multipart(message, photo):
    boundary = uuid.uuid4().hex
    body = (f'--{boundary}\r\nContent-Disposition: form-data; name="message"\r\n\r\n{message}\r\n'
            f'--{boundary}\r\nContent-Disposition: form-data; name="photo"; filename="p.jpg"\r\n'
            f'Content-Type: image/jpeg\r\n\r\n').encode() + photo + f"\r\n--{boundary}--\r\n".encode()
    return boundary, body


def deliver(client, token, message, photo):
    boundary, body = multipart(message, photo)
    status, data = client.call("POST", "/api/v1/deliveries", body,
                               {"Authorization": f"Bearer {token}",
                                "Content-Type": f"multipart/form-data; boundary={boundary}"})
    if status != 202:
        raise SystemExit(f"delivery answered {status}: {data[:200]}")
    return json.loads(data)["id"]


def card_files(cards_dir):
    return {name for name in os.listdir(cards_dir) if name.endswith(("-wall.png", "-screen.png"))}


def layer_clips(sim, layer):
    status, data = sim.call("GET", f"/api/v1/composition/layers/{layer}")
    clips = json.loads(data)["clips"] if status == 200 else []
    paths = [((c.get("video") or {}).get("fileinfo") or {}).get("path", "") for c in clips]
    connected = [c["connected"]["value"].startswith("Connected") for c in clips]
    return paths, connected


def standin_opens(sim_port, cards):
    """The stand-in's own cost of taking the two cards: it reads and decodes a file before it
    answers the open, so two opens at once into spare slots of layer 1 time it, under the same
    load as the show's."""
    took = []

    def open_one(clip, path):
        begin = time.monotonic()
        status, _ = Client(sim_port).call("POST", f"/api/v1/composition/layers/1/clips/{clip}/open",
                                          f"file://{path}", {"Content-Type": "text/plain"})
        took.append((time.monotonic() - begin) * 1000)
        if status != 204:
            raise SystemExit(f"the stand-in answered an open with {status}")

    threads = [threading.Thread(target=open_one, args=(n + 1, path)) for n, path in enumerate(cards)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return max(took)


def one_message(show, sim_port, tokens, photo, n):
    """Times from the POST: 202, cards rendered, both loaded in the stand-in, the send answered,
    both connected in the stand-in."""
    cards_dir = os.path.join(show.root, "data", "cards")
    before = card_files(cards_dir)
    phone, vj, sim = Client(show.port), Client(show.port), Client(sim_port)
    start = time.monotonic()
    item = deliver(phone, tokens[0], f"ON AIR {n}", photo)
    times = {"202": time.monotonic()}
    answered = {}

    def send():
        status, data = vj.call("POST", f"/api/v1/operator/items/{item}/send", b"",
                               {"Authorization": f"Bearer {tokens[1]}"})
        answered["at"], answered["status"], answered["body"] = time.monotonic(), status, data

    sender = threading.Thread(target=send)
    sender.start()
    cards = None
    until = start + 30
    while time.monotonic() < until and "live" not in times:
        now = time.monotonic()
        if cards is None:
            fresh = card_files(cards_dir) - before
            if len(fresh) == 2:
                times["rendered"] = now
                cards = sorted(os.path.join(cards_dir, name) for name in fresh)  # screen, wall
            continue
        wall_paths, wall_on = layer_clips(sim, WALL_LAYER)
        screen_paths, screen_on = layer_clips(sim, SCREEN_LAYER)
        wall_at = [i for i, p in enumerate(wall_paths) if p == cards[1]]
        screen_at = [i for i, p in enumerate(screen_paths) if p == cards[0]]
        if wall_at and screen_at:
            times.setdefault("loaded", now)
            if wall_on[wall_at[0]] and screen_on[screen_at[0]]:
                times["live"] = now
        time.sleep(0.001)
    sender.join()
    if answered.get("status") != 200 or "live" not in times:
        raise SystemExit(f"message {n} never went live: {answered.get('status')} {answered.get('body')}")
    times["sent"] = answered["at"]
    status, _ = vj.call("POST", "/api/v1/operator/clear", b"", {"Authorization": f"Bearer {tokens[1]}"})
    if status != 200:
        raise SystemExit(f"clear answered {status}")
    ms = {k: (v - start) * 1000 for k, v in times.items()}
    ms["stand-in decode"] = standin_opens(sim_port, cards)
    line = [m for m in SENT.finditer(show.output()) if item.startswith(m.group(1))]
    if line:
        ms["stage"], ms["trigger->confirmed"] = float(line[-1].group(3)), float(line[-1].group(4))
        skew = line[-1].group(5)
        ms["skew"] = float(skew.split()[0]) if skew != "n/a" else float("nan")
    return ms


def road(show, tokens, photo, total, phones):
    """Phones deliver as fast as they are answered; cards rendered per minute."""
    cards_dir = os.path.join(show.root, "data", "cards")
    before = len(card_files(cards_dir))
    left = [total]
    lock = threading.Lock()

    def phone():
        client = Client(show.port)
        while True:
            with lock:
                if left[0] == 0:
                    return
                left[0] -= 1
                n = left[0]
            deliver(client, tokens[0], f"ROAD {n}", photo)

    start = time.monotonic()
    threads = [threading.Thread(target=phone) for _ in range(phones)]
    for t in threads:
        t.start()
    until = start + 600
    while len(card_files(cards_dir)) - before < 2 * total and time.monotonic() < until:
        time.sleep(0.01)
    for t in threads:
        t.join()
    done = (len(card_files(cards_dir)) - before) // 2
    return done / ((time.monotonic() - start) / 60)


def spread(values):
    values = [v for v in values if v == v]
    return f"{statistics.median(values):7.1f} ms ({min(values):.1f}-{max(values):.1f})" if values else "n/a"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--sends", type=int, default=4, help="messages per photo per round")
    parser.add_argument("--road", type=int, default=120, help="messages in the whole-road run")
    parser.add_argument("--phones", type=int, default=8)
    args = parser.parse_args()
    binary = os.path.join(args.build, "src", "ambertide", "ambertide")
    fixtures = os.path.join(args.build, "bench", "render", "render_bench_fixtures")
    root = tempfile.mkdtemp(prefix="ambertide-e2e-bench-")
    photo_dir = os.path.join(root, "photos")
    os.makedirs(photo_dir)
    subprocess.run([fixtures, photo_dir], check=True, stdout=subprocess.DEVNULL,
                   env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
    photos = {}
    for name, file in (("small photo", "small-1mp.jpg"), ("12 MP photo", "landscape-12mp.jpg")):
        with open(os.path.join(photo_dir, file), "rb") as f:
            photos[name] = f.read()

    print(f"e2e: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {os.cpu_count()} CPUs, {binary}")
    print(f"load average (1, 5, 15 min): {load_average()} at the start")
    show = Show(binary, root, {"autoClearAfterMs": 600000})
    show.start()
    try:
        show.wait_until_serving()
        # The show ran once before to make its database: the last stand-in is this run's.
        ports = re.findall(r"stand-in is listening on http://127\.0\.0\.1:(\d+)", show.output())
        sim_port = int(ports[-1])
        tokens = (login(show.port, "/api/v1/auth", show.pin),
                  login(show.port, "/api/v1/operator/auth", show.vj_pin))
        results = {name: [] for name in photos}
        for r in range(args.rounds):
            order = list(photos) if r % 2 == 0 else list(reversed(list(photos)))
            for name in order:
                for n in range(args.sends):
                    results[name].append(one_message(show, sim_port, tokens, photos[name], n))
        print(f"median of {args.rounds} alternating rounds x {args.sends} messages (range), "
              "ms from the POST")
        for name, runs in results.items():
            print(name)
            for key, label in (("202", "202 answered"), ("rendered", "both cards written"),
                               ("loaded", "both loaded in the stand-in"),
                               ("sent", "send answered (confirmed)"),
                               ("live", "both active in the stand-in"),
                               ("stage", "  send's stage (log line)"),
                               ("trigger->confirmed", "  trigger->confirmed (log line)"),
                               ("skew", "  position skew (log line)")):
                print(f"  {label:34s} {spread([run.get(key, float('nan')) for run in runs])}")
            waits = [run["live"] - run["rendered"] for run in runs]
            print(f"  {'cards written to both active':34s} {spread(waits)}")
            print(f"    {'the stand-in: opening both cards':32s} {spread([r['stand-in decode'] for r in runs])}"
                  f" (read and decoded before it answers), then its {LOAD_DELAY_MS} ms load and "
                  f"{CONNECT_DELAY_MS} ms connect delays")
            own = [r["live"] - r["rendered"] - r["stand-in decode"] - LOAD_DELAY_MS - CONNECT_DELAY_MS
                   for r in runs]
            label = "the show's own waits"
            print(f"    {label:32s} {spread(own)}")
        rate = road(show, tokens, photos["small photo"], args.road, args.phones)
        print(f"whole road, small photos, {args.phones} phones, {args.road} messages: "
              f"{rate:.0f} messages/min rendered")
    finally:
        show.stop()
        # Hundreds of cards: a run leaves nothing behind.
        shutil.rmtree(root, ignore_errors=True)
    print(f"load average (1, 5, 15 min): {load_average()} at the end")


if __name__ == "__main__":
    main()
