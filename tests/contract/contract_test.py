#!/usr/bin/env python3
"""The LAN API document is the contract: drives every route of `ambertide --headless --demo`
from a table of cases, error answers included, and checks each answer (status, Content-Type,
documented headers, JSON body) and every event of a stream against the schemas of
docs/lan-api.yaml. An answer or an event the document does not describe fails the run.

  contract_test.py --binary build/dev/src/ambertide/ambertide --document docs/lan-api.yaml
"""

import argparse
import http.client
import json
import os
import re
import shutil
import socket
import struct
import sys
import tempfile
import threading
import time
import traceback
import zlib

import jsonschema
import yaml

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
from web_support import Show  # noqa: E402  (the show run from the built program)

WAIT_S = 60
# Long enough that a message sent by the VJ's cases is still live for the two cases after it,
# short enough that the last one's expiry comes soon.
AUTO_CLEAR_MS = 10000
BOGUS_TOKEN = "00000000-0000-4000-8000-000000000000"
UNKNOWN_ID = "11111111-1111-4111-8111-111111111111"
# Only the operator window edits a message; no route here can make this event.
EVENTS_NO_ROUTE_MAKES = {"queue:item_updated"}


def openapi_to_json_schema(node):
    """OpenAPI 3.0's `nullable` as JSON Schema's null type; everything else is JSON Schema."""
    if isinstance(node, list):
        return [openapi_to_json_schema(n) for n in node]
    if not isinstance(node, dict):
        return node
    out = {k: openapi_to_json_schema(v) for k, v in node.items() if k != "nullable"}
    if node.get("nullable"):
        if "type" in out:
            out["type"] = [out["type"], "null"]
        if "enum" in out:
            out["enum"] = out["enum"] + [None]
    return out


class Contract:
    """The document, and the checks of one answer or one event against it."""

    def __init__(self, path):
        with open(path) as f:
            self.doc = openapi_to_json_schema(yaml.safe_load(f))
        self.resolver = jsonschema.RefResolver("", self.doc)
        self.driven = set()  # (method, path template) of every documented operation answered
        hole = r"\\\{[^/]+?\\\}"  # a {name} of an escaped path template
        self.templates = [(re.compile("^" + re.sub(hole, "[^/]+", re.escape(p)) + "$"), p)
                          for p in self.doc["paths"]]

    def resolve(self, node):
        while isinstance(node, dict) and "$ref" in node:
            node = self.resolver.resolve(node["$ref"])[1]
        return node

    def validate(self, instance, schema, what):
        validator = jsonschema.Draft7Validator(schema, resolver=self.resolver)
        error = jsonschema.exceptions.best_match(validator.iter_errors(instance))
        if error is not None:
            path = "/".join(str(p) for p in error.absolute_path)
            shown = json.dumps(instance)[:400]
            raise AssertionError(f"{what}: {error.message} at /{path}\n{shown}")

    def operation(self, method, path):
        for pattern, template in self.templates:
            if pattern.match(path.split("?")[0]):
                return template, self.doc["paths"][template].get(method.lower())
        return None, None

    def unlisted_answer(self, method, path, status):
        """What the document promises for a request no operation describes: the routing rules of
        its description (401 without a token, 404 with one, 405 on the logins and the VJ's item
        routes), or a refusal of the HTTP layer, each an Error."""
        allowed = {400, 401, 403, 404, 405, 411, 413, 431}
        assert status in allowed, f"{method} {path}: {status} is not an answer the document gives"
        return {"application/json": {"schema": {"$ref": "#/components/schemas/Error"}}}, {}

    def check_answer(self, method, path, answer):
        template, operation = self.operation(method, path)
        where = f"{method} {path} -> {answer.status}"
        if operation is None:
            content, headers = self.unlisted_answer(method, path, answer.status)
        else:
            responses = operation["responses"]
            self.driven.add((method.lower(), template))
            response = responses.get(str(answer.status), responses.get("default"))
            assert response is not None, f"{where}: not documented for {method} {template}"
            response = self.resolve(response)
            content, headers = response.get("content", {}), response.get("headers", {})
        for name, header in headers.items():
            header = self.resolve(header)
            value = answer.headers.get(name)
            assert value is not None, f"{where}: documented header {name} is missing"
            schema = header.get("schema", {})
            self.validate(int(value) if schema.get("type") == "integer" else value, schema,
                          f"{where}: header {name}")
        if method == "HEAD" or not content:
            return
        ctype = answer.headers.get("Content-Type", "")
        media = next((content[m] for m in content if m == ctype or (
            m.endswith("/*") and ctype.startswith(m[:-1]))), None)
        assert media is not None, f"{where}: Content-Type {ctype!r} not among {list(content)}"
        if ctype.startswith("application/json"):
            self.validate(json.loads(answer.body), media["schema"], where)

    def undriven(self):
        operations = {(m, p) for p, item in self.doc["paths"].items() for m in item
                      if m in ("get", "put", "post", "delete", "patch", "head", "options")}
        return sorted(operations - self.driven)

    def event_variants(self):
        """Each event name with the schema of its data, from the stream's StreamEvent."""
        stream = self.doc["paths"]["/api/v1/events"]["get"]["responses"]["200"]["content"]
        variants = {}
        for variant in self.resolve(stream["text/event-stream"]["schema"]["items"])["oneOf"]:
            properties = self.resolve(variant)["properties"]
            for name in properties["event"]["enum"]:
                variants[name] = properties["data"]
        return variants

    def check_event(self, name, data):
        schema = self.event_variants().get(name)
        assert schema is not None, f"event {name!r} is not in the document"
        self.validate(data, schema, f"event {name}")


class Answer:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body

    def json(self):
        return json.loads(self.body)


def exchange(port, raw):
    """Sends one request as these bytes and reads its answer (None when the connection closes
    without one)."""
    with socket.create_connection(("127.0.0.1", port), timeout=WAIT_S) as s:
        s.sendall(raw)
        res = http.client.HTTPResponse(s, method=raw.split(b" ", 1)[0].decode())
        try:
            res.begin()
        except OSError:  # closed without an answer (RemoteDisconnected is one)
            return None
        return Answer(res.status, res.headers, res.read())


def request_bytes(method, path, headers=(), body=b"", close=True):
    lines = [f"{method} {path} HTTP/1.1", "Host: 127.0.0.1", *headers]
    if close:
        lines.append("Connection: close")
    if body or method in ("POST", "PUT"):
        framing = ("content-length:", "transfer-encoding:")
        if not any(h.lower().startswith(framing) for h in headers):
            lines.append(f"Content-Length: {len(body)}")
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


def png_bytes(size=48):
    """A small opaque PNG, made here so the test needs no image library."""
    row = b"\x00" + b"".join(bytes((x * 5 % 256, 120, 200)) for x in range(size))

    def chunk(kind, data):
        crc = struct.pack(">I", zlib.crc32(kind + data))
        return struct.pack(">I", len(data)) + kind + data + crc
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(row * size)) + chunk(b"IEND", b""))


def multipart(fields):
    """fields: (name, value, content type or None); the photo carries a file name."""
    boundary = "contract-boundary-7d1f"
    out = b""
    for name, value, ctype in fields:
        disposition = f'form-data; name="{name}"' + ('; filename="photo.png"' if ctype else "")
        out += f"--{boundary}\r\nContent-Disposition: {disposition}\r\n".encode()
        if ctype:
            out += f"Content-Type: {ctype}\r\n".encode()
        out += b"\r\n" + (value if isinstance(value, bytes) else value.encode()) + b"\r\n"
    out += f"--{boundary}--\r\n".encode()
    return f"multipart/form-data; boundary={boundary}", out


class EventStream:
    """One open event stream; every event is checked against the document as it arrives."""

    def __init__(self, port, token, contract):
        self.contract = contract
        self.history = []  # (name, data) of every event, in order
        self.arrived = threading.Condition()
        self.failed = set()  # the names already reported, one failure each
        self.failures = []
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=None)
        self.sock.sendall(request_bytes("GET", "/api/v1/events",
                                        [f"Authorization: Bearer {token}"], close=False))
        self.file = self.sock.makefile("rb")
        status_line = self.file.readline().decode()
        headers = http.client.parse_headers(self.file)
        status = int(status_line.split()[1])
        contract.check_answer("GET", "/api/v1/events", Answer(status, headers, b""))
        assert status == 200, status_line
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        name = None
        try:
            for raw in self.file:
                line = raw.decode().rstrip("\r\n")
                if line.startswith("event: "):
                    name = line[len("event: "):]
                elif line.startswith("data: "):
                    data = json.loads(line[len("data: "):])
                    try:
                        self.contract.check_event(name, data)
                    except AssertionError as error:
                        if name not in self.failed:
                            self.failed.add(name)
                            self.failures.append(str(error))
                    with self.arrived:
                        self.history.append((name, data))
                        self.arrived.notify_all()
                elif line:
                    self.failures.append(f"a line the document does not describe: {line!r}")
        except (OSError, ValueError):
            pass

    def until(self, what, test):
        """The data of the first event so far, in any order, that passes the test; waits for it."""
        deadline = time.monotonic() + WAIT_S
        with self.arrived:
            while True:
                found = next((data for name, data in self.history if test(name, data)), None)
                if found is not None:
                    return found
                left = deadline - time.monotonic()
                assert left > 0, f"no event {what} within {WAIT_S} s"
                self.arrived.wait(left)

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


class Driver:
    """Sends the cases of a table and checks each answer against the document."""

    def __init__(self, port, contract):
        self.port, self.contract = port, contract
        self.tokens = {None: None, "bogus": BOGUS_TOKEN}
        self.values = {}
        self.failures = []
        self.passed = 0

    def send(self, method, path, token=None, body=None, headers=()):
        path = path.format(**self.values)
        headers = list(headers)
        if self.tokens[token]:
            headers.append(f"Authorization: Bearer {self.tokens[token]}")
        if isinstance(body, dict):
            headers.append("Content-Type: application/json")
            body = json.dumps(body).encode()
        elif isinstance(body, list):
            ctype, body = multipart(body)
            headers.append(f"Content-Type: {ctype}")
        answer = exchange(self.port, request_bytes(method, path, headers, body or b""))
        assert answer is not None, f"{method} {path}: the connection closed without an answer"
        self.contract.check_answer(method, path, answer)
        return answer

    def run(self, cases):
        for case in cases:
            name, method, path, token, body, expected = case[:6]
            headers = case[6] if len(case) > 6 else ()
            try:
                answer = self.send(method, path, token, body, headers)
                allowed = expected if isinstance(expected, tuple) else (expected,)
                assert answer.status in allowed, \
                    f"answered {answer.status}, expected {expected}: {answer.body[:300]!r}"
                self.passed += 1
            except AssertionError as error:
                self.failures.append(f"{name}: {error}")


def photo(ctype="image/png"):
    return ("photo", png_bytes(), ctype)


def delivery(message):
    return [("message", message, None), ("layout", "side", None), photo()]


# name, method, path, token (None, "bogus", "staff", "vj"), body, expected status[, headers]
SIGNED_OUT_CASES = [
    ("the page", "GET", "/", None, None, 200),
    ("an app file", "GET", "/app/main.js", None, None, 200),
    ("the app's style sheet", "GET", "/app/style.css", None, None, 200),
    ("the app's icon", "GET", "/app/icon.svg", None, None, 200),
    ("an app file it does not have", "GET", "/app/nothing.js", None, None, 404),
    ("a staff login with a wrong PIN", "POST", "/api/v1/auth", None, {"pin": "{wrong_pin}"}, 401),
    ("a staff login that is not JSON", "POST", "/api/v1/auth", None, b"pin=1234", 415),
    ("a staff login with a number", "POST", "/api/v1/auth", None, {"pin": 1234}, 400),
    ("a staff login with GET", "GET", "/api/v1/auth", None, None, 405),
    ("the VJ login with the staff PIN", "POST", "/api/v1/operator/auth", None,
     {"pin": "{pin}"}, 401),
    ("the VJ login with DELETE", "DELETE", "/api/v1/operator/auth", None, None, 405),
    ("the stream without a token", "GET", "/api/v1/events", None, None, 401),
    ("the stream with an unknown token", "GET", "/api/v1/events", "bogus", None, 401),
    ("a card without a token", "GET", "/api/v1/assets/cards/x.png", None, None, 401),
    ("a delivery without a token", "POST", "/api/v1/deliveries", None, delivery("hi"), 401),
    ("a VJ action without a token", "POST", "/api/v1/operator/clear", None, None, 401),
    ("an unknown path without a token", "GET", "/api/v1/nothing", None, None, 401),
    ("POST on the page without a token", "POST", "/", None, None, 401),
    ("a login declaring a body over the limit", "POST", "/api/v1/auth", None, None, 413,
     ["Content-Type: application/json", "Content-Length: 300000"]),
    ("a chunked login", "POST", "/api/v1/auth", None, None, 411,
     ["Transfer-Encoding: chunked"]),
    ("a head over 32 KiB", "GET", "/", None, None, 431, ["X-Filler: " + "a" * 33000]),
    ("a Content-Length that is not a number", "POST", "/api/v1/auth", None, None, 400,
     ["Content-Length: ten"]),
    ("two Content-Lengths that disagree", "POST", "/api/v1/auth", None, None, 400,
     ["Content-Length: 2", "Content-Length: 3"]),
    ("a header name with a space before its colon", "GET", "/", None, None, 400,
     ["X-Name : value"]),
    ("a lone carriage return in the head", "GET", "/", None, None, 400, ["X-Name: a\rb"]),
]

STAFF_CASES = [
    ("a delivery", "POST", "/api/v1/deliveries", "staff", delivery("Happy birthday, Sam!"), 202),
    ("a delivery that is not multipart", "POST", "/api/v1/deliveries", "staff", {"message": "x"},
     400),
    ("a delivery without a message", "POST", "/api/v1/deliveries", "staff", [photo()], 400),
    ("a delivery with a blank message", "POST", "/api/v1/deliveries", "staff",
     [("message", "   ", None), photo()], 400),
    ("a delivery with an unknown layout", "POST", "/api/v1/deliveries", "staff",
     [("message", "hi", None), ("layout", "tilted", None), photo()], 400),
    ("a delivery without a photo", "POST", "/api/v1/deliveries", "staff",
     [("message", "hi", None)], 400),
    ("a delivery with a GIF", "POST", "/api/v1/deliveries", "staff",
     [("message", "hi", None), photo("image/gif")], 415),
    ("a delivery whose photo is no image", "POST", "/api/v1/deliveries", "staff",
     [("message", "hi", None), ("photo", b"not an image at all", "image/png")], 415),
    ("a delivery declaring a body over the limit", "POST", "/api/v1/deliveries", "staff", None,
     413, ["Content-Type: multipart/form-data; boundary=x", "Content-Length: 99999999999"]),
    ("GET on the deliveries", "GET", "/api/v1/deliveries", "staff", None, 404),
    ("a wall card", "GET", "{wall_card}", "staff", None, 200),
    ("a screen card", "GET", "{screen_card}", "staff", None, 200),
    ("a wall card thumbnail", "GET", "{wall_thumb}", "staff", None, 200),
    ("a photo thumbnail", "GET", "{photo_thumb}", "staff", None, 200),
    ("a card that does not exist", "GET", "/api/v1/assets/cards/card-0000000000000000-wall.png",
     "staff", None, 404),
    ("a card name climbing out", "GET", "/api/v1/assets/cards/..%2Fsqlite", "staff", None, 404),
    ("a thumbnail that does not exist", "GET", "/api/v1/assets/thumbnails/none.jpg", "staff",
     None, 404),
    ("a clip thumbnail", "GET", "/api/v1/assets/resolume-clips/1", "staff", None, (200, 404)),
    ("a clip thumbnail, long form", "GET", "/api/v1/assets/resolume-clips/-1/thumbnail", "staff",
     None, (200, 404)),
    ("a clip id that is no number", "GET", "/api/v1/assets/resolume-clips/abc", "staff", None,
     400),
    ("a clip path going on", "GET", "/api/v1/assets/resolume-clips/1/other", "staff", None, 400),
    ("the templates", "GET", "/api/v1/templates", "staff", None, 200),
    ("the settings with a staff token", "GET", "/api/v1/operator/config", "staff", None, 403),
    ("the night's export with a staff token", "GET", "/api/v1/operator/export", "staff", None,
     403),
    ("a VJ action with a staff token", "POST", "/api/v1/operator/clear", "staff", None, 403),
    ("a send with a staff token", "POST", "/api/v1/operator/items/{queued}/send", "staff", None,
     403),
    ("an unknown path with a token", "GET", "/api/v1/nothing", "staff", None, 404),
    ("HEAD on the page", "HEAD", "/", "staff", None, 404),
]

VJ_CASES = [
    ("a send of an unknown item", "POST", f"/api/v1/operator/items/{UNKNOWN_ID}/send", "vj",
     None, 404),
    ("a cancel of a waiting item", "POST", "/api/v1/operator/items/{queued}/cancel", "vj", None,
     409),
    ("GET on a send", "GET", "/api/v1/operator/items/{queued}/send", "vj", None, 405),
    ("an approve of a message not held", "POST", "/api/v1/operator/items/{queued}/approve", "vj",
     None, 409),
    ("a reject of a message not held", "POST", "/api/v1/operator/items/{queued}/reject", "vj",
     None, 409),
    ("the autoplay status", "GET", "/api/v1/operator/autoplay", "vj", None, 200),
    ("autoplay held", "POST", "/api/v1/operator/autoplay", "vj", {"on": False, "hold": True},
     200),
    ("autoplay with a word for a flag", "POST", "/api/v1/operator/autoplay", "vj", {"on": "yes"},
     400),
    ("GET on an item", "GET", "/api/v1/operator/items/{queued}", "vj", None, 405),
    ("GET on the clear", "GET", "/api/v1/operator/clear", "vj", None, 404),
    ("an unknown VJ path", "POST", "/api/v1/operator/nothing", "vj", None, 404),
    ("a send naming no surface", "POST", "/api/v1/operator/items/{queued}/send", "vj",
     {"surfaces": ["4k"]}, 400),
    ("a send whose body is not JSON", "POST", "/api/v1/operator/items/{queued}/send", "vj",
     b"surfaces=wall", 400),
    ("a clear naming no surface", "POST", "/api/v1/operator/clear", "vj", {"surface": "both"},
     400),
    ("a send", "POST", "/api/v1/operator/items/{queued}/send", "vj", None, 200),
    ("the test card while a message is live", "POST", "/api/v1/operator/test-card", "vj", None,
     409),
    ("a second send while it is live", "POST", "/api/v1/operator/items/{second}/send", "vj",
     None, 409),
    ("a cancel of the live item", "POST", "/api/v1/operator/items/{queued}/cancel", "vj", None,
     200),
    ("an extend of a canceled item", "POST", "/api/v1/operator/items/{queued}/extend", "vj",
     {"seconds": 30}, 409),
    ("an undo of the cancel", "POST", "/api/v1/operator/items/{queued}/restore", "vj", None, 200),
    ("an extend of the live item", "POST", "/api/v1/operator/items/{queued}/extend", "vj",
     {"seconds": 30}, 200),
    ("an extend by no time", "POST", "/api/v1/operator/items/{queued}/extend", "vj",
     {"seconds": 0}, 400),
    ("a delete of a waiting item", "POST", "/api/v1/operator/items/{second}", "vj", None, 405),
    ("a delete", "DELETE", "/api/v1/operator/items/{second}", "vj", None, 200),
    ("a delete of a deleted item", "DELETE", "/api/v1/operator/items/{second}", "vj", None,
     (404, 409)),
    ("a clear", "POST", "/api/v1/operator/clear", "vj", None, 200),
    ("shown tonight", "GET", "/api/v1/operator/shown", "vj", None, 200),
    ("a shown message again", "POST", "/api/v1/operator/items/{queued}/again", "vj", None, 200),
    ("a deleted message again", "POST", "/api/v1/operator/items/{second}/again", "vj", None,
     409),
    ("a staff token reading a card", "GET", "{wall_card}", "vj", None, 200),
    ("the night's export", "GET", "/api/v1/operator/export", "vj", None, 200),
    ("the settings", "GET", "/api/v1/operator/config", "vj", None, 200),
    ("a settings change", "PATCH", "/api/v1/operator/config", "vj", {"textColor": "#FFFFFF"},
     200),
    ("a settings change out of range", "PATCH", "/api/v1/operator/config", "vj",
     {"lanPort": 99999}, 400),
]

# One surface at a time, with {fourth} waiting and nothing live.
SURFACE_CASES = [
    ("a send to the wall alone", "POST", "/api/v1/operator/items/{fourth}/send", "vj",
     {"surfaces": ["wall"]}, 200),
    ("a clear of the screen, which does not carry it", "POST", "/api/v1/operator/clear", "vj",
     {"surface": "screen"}, 200),
    ("a clear of the wall, which ends it", "POST", "/api/v1/operator/clear", "vj",
     {"surface": "wall"}, 200),
    ("a cancel once it ended", "POST", "/api/v1/operator/items/{fourth}/cancel", "vj", None, 409),
]

# The staff PIN tried at the VJ login above counts as the first wrong VJ PIN.
LOCKOUT_CASES = [("a wrong VJ PIN", "POST", "/api/v1/operator/auth", None,
                  {"pin": "{wrong_pin}"}, 401)] * 4 + [
    ("the VJ login locked out", "POST", "/api/v1/operator/auth", None, {"pin": "{vj_pin}"}, 429),
    ("the staff login keeps its own count", "POST", "/api/v1/auth", None, {"pin": "{pin}"}, 200),
]


def fill(cases, values):
    """Puts the PINs into the login bodies of a table."""
    def one(body):
        if isinstance(body, dict):
            return {k: v.format(**values) if isinstance(v, str) else v for k, v in body.items()}
        return body
    return [(c[0], c[1], c[2], c[3], one(c[4]), *c[5:]) for c in cases]


def item_with_cards(item_id):
    def test(name, data):
        if name != "queue:full_state":
            return False
        return any(i["id"] == item_id and "wallCardUrl" in i and "photoThumbnailUrl" in i
                   for i in data["items"])
    return test


def named(event, item_id=None):
    return lambda name, data: name == event and (item_id is None or data.get("id") == item_id)


def scenario(show, contract, driver):
    values = driver.values
    values.update(pin=show.pin, vj_pin=show.vj_pin,
                  wrong_pin=f"{(int(show.pin) + 1) % 10000:04d}")
    while values["wrong_pin"] == show.vj_pin:
        values["wrong_pin"] = f"{(int(values['wrong_pin']) + 1) % 10000:04d}"
    driver.tokens["staff"] = driver.send("POST", "/api/v1/auth", None,
                                         {"pin": show.pin}).json()["token"]
    driver.tokens["vj"] = driver.send("POST", "/api/v1/operator/auth", None,
                                      {"pin": show.vj_pin}).json()["token"]
    driver.run(fill(SIGNED_OUT_CASES, values))

    stream = EventStream(show.port, driver.tokens["staff"], contract)
    try:
        opening = ["queue:full_state", "server:status", "config:updated"]
        stream.until("config:updated", named("config:updated"))
        assert [name for name, _ in stream.history[:3]] == opening, stream.history[:3]
        first = driver.send("POST", "/api/v1/deliveries", "staff", delivery("First")).json()["id"]
        second = driver.send("POST", "/api/v1/deliveries", "staff", delivery("Second")).json()["id"]
        stream.until("item_created", named("queue:item_created", second))
        state = stream.until("the first item's cards", item_with_cards(first))
        item = next(i for i in state["items"] if i["id"] == first)
        values.update(queued=first, second=second, wall_card=item["wallCardUrl"],
                      screen_card=item["screenCardUrl"], wall_thumb=item["wallThumbUrl"],
                      photo_thumb=item["photoThumbnailUrl"])
        driver.run(fill(STAFF_CASES, values))
        driver.run(fill(VJ_CASES, values))

        third = driver.send("POST", "/api/v1/deliveries", "staff", delivery("Third")).json()["id"]
        stream.until("the third item's cards", item_with_cards(third))
        assert driver.send("POST", f"/api/v1/operator/items/{third}/send", "vj").status == 200
        stream.until("the expiry", named("queue:item_expired", third))
        stream.until("a surface at rest", lambda name, data: name ==
                     "server:status" and "clear" in {v["kind"] for v in data["surfaces"].values()})
        fourth = driver.send("POST", "/api/v1/deliveries", "staff", delivery("Fourth")).json()["id"]
        stream.until("the fourth item's cards", item_with_cards(fourth))
        values.update(fourth=fourth)
        driver.run(fill(SURFACE_CASES, values))
        stream.until("the fourth item canceled", named("queue:item_canceled", fourth))
        seen = {name for name, _ in stream.history}
        missing = set(contract.event_variants()) - EVENTS_NO_ROUTE_MAKES - seen
        assert not missing, f"the stream never carried {sorted(missing)}"
    finally:
        stream.close()
    driver.failures += stream.failures
    driver.run(fill(LOCKOUT_CASES, values))
    assert not contract.undriven(), f"no case drives {contract.undriven()}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--document", required=True)
    args = parser.parse_args()

    contract = Contract(args.document)
    root = tempfile.mkdtemp(prefix="ambertide-contract-")
    show = Show(args.binary, root, {"autoClearAfterMs": AUTO_CLEAR_MS})
    driver = Driver(show.port, contract)
    try:
        show.start()
        show.wait_until_serving()
        scenario(show, contract, driver)
    except Exception:
        driver.failures.append(traceback.format_exc())
    finally:
        show.stop()
    for failure in driver.failures:
        print(f"FAILED: {failure}")
    if driver.failures:
        print(f"--- ambertide output ---\n{show.output()}")
    shutil.rmtree(root, ignore_errors=True)
    print(f"{driver.passed} passed, {len(driver.failures)} failed")
    return 1 if driver.failures else 0


if __name__ == "__main__":
    sys.exit(main())
