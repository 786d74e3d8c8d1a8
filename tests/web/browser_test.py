#!/usr/bin/env python3
"""Staff phones and the VJ in a real browser: headless Chromium against `ambertide --headless
--demo`. A phone-sized session logs in (a wrong PIN first), delivers a message with a JPEG made
by the browser, and follows it to live and shown while a tablet-sized VJ session runs the show;
its event stream is dropped and must come back; a token the server no longer knows leads back to
the login. Exits 77 (skipped) where no browser or driver is installed.

  browser_test.py --binary build/dev/src/app/ambertide [--shots DIR]
"""

import argparse
import base64
import json
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

SKIP = 77
PHONE = (390, 844)
TABLET = (820, 1180)
WAIT_S = 30
AUTO_CLEAR_MS = 1500

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("skipped: python3-selenium is not installed")
    sys.exit(SKIP)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Proxy:
    """A TCP relay in front of the show, so the test can drop every open connection."""

    def __init__(self, target_port):
        self.target = ("127.0.0.1", target_port)
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.open = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            try:
                upstream = socket.create_connection(self.target)
            except OSError:
                client.close()
                continue
            with self.lock:
                self.open += [client, upstream]
            for a, b in ((client, upstream), (upstream, client)):
                threading.Thread(target=self.pump, args=(a, b), daemon=True).start()

    @staticmethod
    def pump(source, sink):
        try:
            while data := source.recv(65536):
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def drop_all(self):
        with self.lock:
            dropped, self.open = self.open, []
        for s in dropped:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()


class Show:
    """`ambertide --headless --demo` on a scratch data directory, with known PINs."""

    def __init__(self, binary, root):
        self.binary = binary
        self.root = root
        self.log = open(os.path.join(root, "ambertide.log"), "w+")
        self.process = None
        self.port = free_port()
        self.run_once_to_seed()
        self.pin, self.vj_pin = self.configure()

    def database(self):
        return os.path.join(self.root, "data", "sqlite", "ambertide.db")

    def command(self):
        return [self.binary, "--headless", "--demo", "--data-dir", os.path.join(self.root, "data")]

    def run_once_to_seed(self):
        self.start()
        until = time.monotonic() + WAIT_S
        while not self.seeded():
            if time.monotonic() > until or self.process.poll() is not None:
                raise AssertionError("the show never created its database:\n" + self.output())
            time.sleep(0.05)
        self.stop()

    def seeded(self):
        try:
            with sqlite3.connect(self.database()) as db:
                return db.execute("SELECT COUNT(*) FROM app_config WHERE key = 'pin'").fetchone()[0] == 1
        except sqlite3.Error:
            return False

    def configure(self):
        with sqlite3.connect(self.database()) as db:
            for key, value in (("lanPort", self.port), ("autoClearAfterMs", AUTO_CLEAR_MS)):
                db.execute("UPDATE app_config SET value = ? WHERE key = ?", (json.dumps(value), key))
            pins = dict(db.execute("SELECT key, value FROM app_config WHERE key IN ('pin', 'vjPin')"))
        return json.loads(pins["pin"]), json.loads(pins["vjPin"])

    def start(self):
        self.process = subprocess.Popen(self.command(), stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL)

    def wait_until_serving(self):
        until = time.monotonic() + WAIT_S
        while True:
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/", timeout=2) as res:
                    if res.status == 200:
                        return
            except OSError:
                pass
            if time.monotonic() > until or self.process.poll() is not None:
                raise AssertionError("the show never served its page:\n" + self.output())
            time.sleep(0.05)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(WAIT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    """One Chromium session with a device-sized viewport."""

    def __init__(self, binary, driver, root, size, shots):
        options = Options()
        options.binary_location = binary
        for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--hide-scrollbars",
                     "--user-data-dir=" + tempfile.mkdtemp(dir=root)):
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": size[0], "height": size[1], "pixelRatio": 2},
            "userAgent": "Mozilla/5.0 (Linux; Android 14) Mobile",
        })
        self.size = size
        self.shots = shots
        self.driver = webdriver.Chrome(service=Service(driver), options=options)

    def quit(self):
        self.driver.quit()

    def until(self, what, condition):
        try:
            return WebDriverWait(self.driver, WAIT_S, poll_frequency=0.05).until(lambda d: condition())
        except Exception as error:
            raise AssertionError(f"{what}: not seen (page says: {self.text('body')!r})") from error

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def text(self, css):
        try:
            return self.find(css).text
        except Exception:
            return ""

    def attr(self, css, name):
        try:
            return self.find(css).get_attribute(name)
        except Exception:
            return None

    def pin(self, digits):
        self.until("an enabled keypad", lambda: self.find('#keypad [data-digit="0"]').is_enabled())
        for digit in digits:
            self.find(f'#keypad [data-digit="{digit}"]').click()

    def tab(self, name):
        button = self.find(f'.tabs [data-tab="{name}"]')
        if button.is_displayed():
            button.click()

    def shot(self, name):
        """Saves the screen at phone and at tablet size."""
        if not self.shots:
            return
        for label, (width, height) in (("phone", PHONE), ("tablet", TABLET)):
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": width, "height": height, "deviceScaleFactor": 2, "mobile": True})
            self.driver.execute_async_script(
                "requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")
            self.driver.save_screenshot(os.path.join(self.shots, f"{name}-{label}.png"))
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": self.size[0], "height": self.size[1], "deviceScaleFactor": 2, "mobile": True})

    def generated_jpeg(self, root):
        """A photo drawn and encoded as JPEG by the browser itself, saved for the file picker."""
        data_url = self.driver.execute_script("""
            const c = document.createElement('canvas'); c.width = 800; c.height = 600;
            const g = c.getContext('2d');
            const grad = g.createLinearGradient(0, 0, 800, 600);
            grad.addColorStop(0, '#006e96'); grad.addColorStop(1, '#e04c63');
            g.fillStyle = grad; g.fillRect(0, 0, 800, 600);
            g.fillStyle = '#fff'; g.beginPath(); g.arc(400, 300, 150, 0, 7); g.fill();
            return c.toDataURL('image/jpeg', 0.9);""")
        assert data_url.startswith("data:image/jpeg;base64,"), data_url[:40]
        path = os.path.join(root, "party.jpg")
        with open(path, "wb") as f:
            f.write(base64.b64decode(data_url.split(",", 1)[1]))
        return path

    def record_link_states(self):
        self.driver.execute_script("""
            window.linkStates = [];
            const link = document.getElementById('link');
            new MutationObserver(() => window.linkStates.push(link.dataset.state))
                .observe(link, { attributes: true, attributeFilter: ['data-state'] });""")

    def link_states(self):
        return self.driver.execute_script("return window.linkStates || []")


def deliver(phone, root, message):
    phone.tab("compose")
    phone.find("#message").send_keys(message)
    phone.find("#photo-library").send_keys(phone.generated_jpeg(root))
    phone.until("the send button enabled", lambda: phone.find("#send").is_enabled())
    phone.shot("compose")
    phone.find("#send").click()
    phone.until("the delivery confirmed", lambda: phone.text("#compose-note").startswith("Sent!"))
    assert phone.attr("#progress", "value") == "100", "upload progress never reached the end"
    phone.tab("mine")
    return phone.attr("#mine li", "data-id")


def mine_status(phone, item_id):
    return phone.attr(f'#mine li[data-id="{item_id}"]', "data-status")


def scenario(show, proxy, browsers, root):
    url = f"http://127.0.0.1:{proxy.port}/"
    phone = browsers("phone", PHONE)
    phone.driver.get(url)
    phone.shot("login")

    wrong = f"{(int(show.pin) + 1) % 10000:04d}"
    phone.pin(wrong)
    phone.until("the wrong PIN answer", lambda: phone.text("#login-error") == "wrong PIN")
    phone.shot("wrong-pin")
    phone.pin(show.pin)
    phone.until("the event stream", lambda: phone.attr("#link", "data-state") == "live")
    phone.shot("signed-in")

    first = deliver(phone, root, "Happy birthday Johanna!")
    phone.until("the delivery waiting", lambda: mine_status(phone, first) == "queued")
    assert phone.text(f'#mine li[data-id="{first}"] .badge') == "waiting"
    phone.until("the card preview", lambda: phone.attr(f'#mine li[data-id="{first}"] img', "src"))
    phone.shot("my-messages")

    vj = browsers("vj", TABLET)
    vj.driver.get(url)
    vj.find("#as-vj").click()
    vj.pin(show.vj_pin)
    send = f'#queue li[data-id="{first}"] [data-action="send"]'
    vj.until("the delivery in the VJ's queue", lambda: vj.find(send).is_displayed())
    vj.until("both card previews", lambda: len(vj.driver.find_elements(
        By.CSS_SELECTOR, f'#queue li[data-id="{first}"] img')) == 2)
    vj.shot("vj-queue")
    vj.find(send).click()

    phone.until("the message live", lambda: mine_status(phone, first) == "live")
    assert phone.text(f'#mine li[data-id="{first}"] .badge') == "live now"
    phone.shot("live")
    phone.until("the message shown", lambda: mine_status(phone, first) == "expired")
    assert phone.text(f'#mine li[data-id="{first}"] .badge') == "shown"

    second = deliver(phone, root, "Table 12 says hi")
    phone.until("the second delivery waiting", lambda: mine_status(phone, second) == "queued")
    phone.record_link_states()
    proxy.drop_all()
    phone.until("the stream reconnected", lambda: "waiting" in phone.link_states()
                and phone.attr("#link", "data-state") == "live")
    vj.until("the VJ's stream back", lambda: vj.attr("#link", "data-state") == "live")
    remove = f'#queue li[data-id="{second}"] [data-action="delete"]'
    vj.until("the second delivery in the VJ's queue", lambda: vj.find(remove).is_displayed())
    vj.find(remove).click()
    phone.until("the removal after the reconnect", lambda: mine_status(phone, second) == "deleted")
    phone.shot("my-messages-after")

    phone.driver.execute_script("""
        const s = JSON.parse(localStorage.getItem('ambertide.session'));
        s.token = '00000000-0000-4000-8000-000000000000';
        localStorage.setItem('ambertide.session', JSON.stringify(s));
        location.reload();""")
    phone.until("the login after a refused token", lambda: phone.find("#login").is_displayed()
                and phone.text("#login-error").startswith("Your session has ended"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--shots", help="save screenshots of each screen into this directory")
    args = parser.parse_args()

    browser = chromium()
    driver = shutil.which("chromedriver")
    if not browser or not driver:
        print("skipped: no Chromium with chromedriver on this machine")
        return SKIP
    usage = subprocess.run([args.binary, "--help"], capture_output=True, text=True).stdout
    if "--demo" not in usage:
        print("skipped: this ambertide has no --demo to run the show against")
        return SKIP
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)

    root = tempfile.mkdtemp(prefix="ambertide-web-")
    show = Show(args.binary, root)
    opened = []
    try:
        show.start()
        show.wait_until_serving()
        proxy = Proxy(show.port)

        def browsers(name, size):
            shots = args.shots and os.path.join(args.shots, name)
            if shots:
                os.makedirs(shots, exist_ok=True)
            opened.append(Browser(browser, driver, root, size, shots))
            return opened[-1]

        scenario(show, proxy, browsers, root)
    except AssertionError as failure:
        print(f"FAILED: {failure}\n--- ambertide output ---\n{show.output()}")
        return 1
    finally:
        for b in opened:
            b.quit()
        show.stop()
        shutil.rmtree(root, ignore_errors=True)
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
