"""What the browser test and the browser benchmarks share: the show run from the built program
with known PINs, a TCP relay that can drop every connection, and headless Chromium sessions."""

import base64
import json
import os
import random
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import threading
import time
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

PHONE = (390, 844)
TABLET = (820, 1180)
NARROW = (320, 640)
LANDSCAPE = (1024, 768)
WAIT_S = 30


def free_port():
    """A port free at the moment, for the show to bind later: below the kernel's ephemeral range
    (32768 and up), so other tests' connections and port-0 listeners never take it meanwhile."""
    while True:
        port = random.randrange(20000, 32768)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue


class Proxy:
    """A TCP relay in front of the show, so the test can drop every open connection, hold every
    byte in transit (a Wi-Fi that stops carrying) or refuse new connections."""

    def __init__(self, target_port):
        self.target = ("127.0.0.1", target_port)
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.open = []
        self.flowing = threading.Event()
        self.flowing.set()
        self.refusing = False
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            if self.refusing:
                client.close()
                continue
            try:
                upstream = socket.create_connection(self.target)
            except OSError:
                client.close()
                continue
            with self.lock:
                self.open += [client, upstream]
            for a, b in ((client, upstream), (upstream, client)):
                threading.Thread(target=self.pump, args=(a, b), daemon=True).start()

    def pump(self, source, sink):
        try:
            while data := source.recv(65536):
                self.flowing.wait()
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def hold(self):
        self.flowing.clear()

    def release(self):
        self.flowing.set()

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
    """`ambertide --headless --demo` on a scratch data directory, with known PINs, on a free
    port, with the given settings stored before it starts."""

    def __init__(self, binary, root, settings):
        self.binary = binary
        self.root = root
        self.log = open(os.path.join(root, "ambertide.log"), "w+")
        self.process = None
        self.port = free_port()
        self.run_once_to_seed()
        self.pin, self.vj_pin = self.configure(settings)

    def database(self):
        return os.path.join(self.root, "data", "sqlite", "ambertide.db")

    def command(self):
        return [self.binary, "--headless", "--demo", "--data-dir", os.path.join(self.root, "data")]

    def run_once_to_seed(self):
        # On any free LAN port: a show whose port is taken stops.
        self.start({**os.environ, "AMBERTIDE_LAN_PORT": "0"})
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

    def configure(self, settings):
        with sqlite3.connect(self.database()) as db:
            for key, value in {**settings, "lanPort": self.port}.items():
                db.execute("UPDATE app_config SET value = ? WHERE key = ?", (json.dumps(value), key))
            pins = dict(db.execute("SELECT key, value FROM app_config WHERE key IN ('pin', 'vjPin')"))
        return json.loads(pins["pin"]), json.loads(pins["vjPin"])

    def stored(self, key):
        with sqlite3.connect(self.database()) as db:
            return json.loads(db.execute("SELECT value FROM app_config WHERE key = ?", (key,)).fetchone()[0])

    def start(self, env=None):
        self.process = subprocess.Popen(self.command(), stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, env=env)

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
    """The installed Chromium and its driver, or None."""
    driver = shutil.which("chromedriver")
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path and driver:
            return path, driver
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

    def until(self, what, condition, wait_s=WAIT_S):
        # An element the app redraws between finding and reading it is looked up again.
        try:
            return WebDriverWait(self.driver, wait_s, poll_frequency=0.05,
                                 ignored_exceptions=(StaleElementReferenceException,)).until(
                                     lambda d: condition())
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

    def tap(self, css):
        """Scrolls the element to the middle of the screen, as a thumb would, and taps it; an
        element redrawn in between is looked up again."""
        for attempt in range(5):
            try:
                element = self.find(css)
                self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
                element.click()
                return
            except StaleElementReferenceException:
                if attempt == 4:
                    raise

    def pin(self, digits):
        self.until("an enabled keypad", lambda: self.find('#keypad [data-digit="0"]').is_enabled())
        for digit in digits:
            self.tap(f'#keypad [data-digit="{digit}"]')

    def tab(self, name):
        if self.find(f'.tabs [data-tab="{name}"]').is_displayed():
            self.tap(f'.tabs [data-tab="{name}"]')

    def shot(self, name):
        """Saves the screen at phone and at tablet size, and at the narrowest phone's and a
        landscape tablet's."""
        if not self.shots:
            return
        for label, size in (("phone", PHONE), ("tablet", TABLET),
                            ("narrow", NARROW), ("landscape", LANDSCAPE)):
            self.resize(size)
            self.driver.save_screenshot(os.path.join(self.shots, f"{name}-{label}.png"))
        self.resize(self.size)

    def resize(self, size):
        """Gives the page another screen size, laid out before this returns."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": size[0], "height": size[1], "deviceScaleFactor": 2, "mobile": True})
        self.driver.execute_async_script(
            "requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")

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
