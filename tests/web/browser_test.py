#!/usr/bin/env python3
"""Staff phones and the VJ in a real browser: headless Chromium against `ambertide --headless
--demo`. A phone-sized session logs in (a wrong PIN first), delivers a message with a JPEG made
by the browser, and follows it to live and shown while a tablet-sized VJ session runs the show;
its event stream is dropped and must come back; a token the server no longer knows leads back to
the login. Exits 77 (skipped) where no browser or driver is installed.

  browser_test.py --binary build/dev/src/ambertide/ambertide [--shots DIR]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import traceback

SKIP = 77
AUTO_CLEAR_MS = 1500
# Well over what a 909 px wall shows in letters 90 px tall.
LONG_MESSAGE = (("We came from far away to celebrate with you tonight and wish you every happiness "
                "in the years ahead. ") * 9).strip()

try:
    from selenium.webdriver.common.by import By
    from web_support import PHONE, TABLET, Browser, Proxy, Show, chromium
except ImportError:
    print("skipped: python3-selenium is not installed")
    sys.exit(SKIP)


def deliver(phone, root, message):
    phone.tab("compose")
    phone.find("#message").send_keys(message)
    phone.find("#photo-library").send_keys(phone.generated_jpeg(root))
    phone.until("the send button enabled", lambda: phone.find("#send").is_enabled())
    phone.shot("compose")
    phone.tap("#send")
    phone.until("the delivery confirmed", lambda: phone.text("#compose-note").startswith("Sent!"))
    assert phone.attr("#progress", "value") == "100", "upload progress never reached the end"
    phone.tab("mine")
    return phone.until(f"{message!r} in My messages", lambda: phone.driver.execute_script(
        """const row = [...document.querySelectorAll('#mine li')]
               .find((li) => li.querySelector('.text').textContent === arguments[0]);
           return row && row.dataset.id;""", message))


def badge(phone, item_id):
    return phone.driver.execute_script(
        "const b = document.querySelector(arguments[0]); return b && b.textContent;",
        f'#mine li[data-id="{item_id}"] .badge')


def mine_status(phone, item_id):
    return phone.attr(f'#mine li[data-id="{item_id}"]', "data-status")


def legibility(browser, item_id):
    return browser.driver.execute_script(
        "const p = document.querySelector(arguments[0]); return p && p.textContent;",
        f'#queue li[data-id="{item_id}"] .legibility')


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

    # The show's templates: a tap puts one in with its blank selected.
    phone.tab("compose")
    chips = phone.until("the show's templates", lambda: (
        lambda found: found if len(found) == 2 else None)(
            phone.driver.find_elements(By.CSS_SELECTOR, "#templates .chip")))
    chips[0].click()
    selected = phone.driver.execute_script(
        "const t = document.getElementById('message');"
        "return [t.value, t.value.substring(t.selectionStart, t.selectionEnd)];")
    assert selected == ["Happy birthday ____!", "____"], f"template put in as {selected}"
    phone.find("#message").clear()

    first = deliver(phone, root, "Happy birthday Johanna!")
    phone.until("the delivery waiting", lambda: mine_status(phone, first) == "queued")
    assert badge(phone, first) == "waiting", badge(phone, first)
    phone.until("the card preview", lambda: phone.attr(f'#mine li[data-id="{first}"] img', "src"))
    phone.shot("my-messages")

    vj = browsers("vj", TABLET)
    vj.driver.get(url)
    vj.tap("#as-vj")
    vj.pin(show.vj_pin)
    send = f'#queue li[data-id="{first}"] [data-action="send"]'
    vj.until("the delivery in the VJ's queue", lambda: vj.find(send).is_displayed())
    vj.until("both card previews", lambda: len(vj.driver.find_elements(
        By.CSS_SELECTOR, f'#queue li[data-id="{first}"] img')) == 2)
    vj.shot("vj-queue")
    assert legibility(vj, first) is None, legibility(vj, first)
    vj.tap(send)

    phone.until("the message live", lambda: mine_status(phone, first) == "live")
    assert badge(phone, first) == "live now", badge(phone, first)
    phone.shot("live")
    phone.until("the message shown", lambda: mine_status(phone, first) == "expired")
    assert badge(phone, first) == "shown", badge(phone, first)

    second = deliver(phone, root, "Table 12 says hi")
    phone.until("the second delivery waiting", lambda: mine_status(phone, second) == "queued")
    phone.record_link_states()
    proxy.drop_all()
    phone.until("the stream reconnected", lambda: "waiting" in phone.link_states()
                and phone.attr("#link", "data-state") == "live")
    vj.until("the VJ's stream back", lambda: vj.attr("#link", "data-state") == "live")
    remove = f'#queue li[data-id="{second}"] [data-action="delete"]'
    vj.until("the second delivery in the VJ's queue", lambda: vj.find(remove).is_displayed())
    vj.tap(remove)
    phone.until("the removal after the reconnect", lambda: mine_status(phone, second) == "deleted")
    phone.shot("my-messages-after")

    # A long message: the VJ is told how small its letters come out on the wall.
    third = deliver(phone, root, LONG_MESSAGE)
    warning = vj.until("the small-letters warning in the VJ's queue",
                       lambda: legibility(vj, third))
    height = re.fullmatch(r"Long message: letters on the wall are (\d+) px tall", warning)
    assert height and 0 < int(height.group(1)) < 90, warning
    vj.shot("vj-queue-long-message")

    # One surface at a time: the wall alone carries it, and clearing the wall ends it.
    row = f'#queue li[data-id="{third}"]'
    assert vj.attr(f'{row} [data-action="send-screen"]', "aria-label") == "Send to the 4K only"
    vj.tap(f'{row} [data-action="send-wall"]')
    vj.until("the wall alone carrying it",
             lambda: vj.text(f"{row} .surfaces") == "On the Wide Wall only")
    phone.until("the one-surface message live", lambda: mine_status(phone, third) == "live")
    vj.tap("#clear-wall")
    phone.until("the message ended with its surface",
                lambda: mine_status(phone, third) == "canceled")
    assert phone.driver.find_elements(By.CSS_SELECTOR, "#queue .legibility") == [], \
        "a staff phone shows the VJ's warning"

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

    found = chromium()
    if not found:
        print("skipped: no Chromium with chromedriver on this machine")
        return SKIP
    usage = subprocess.run([args.binary, "--help"], capture_output=True, text=True).stdout
    if "--demo" not in usage:
        print("skipped: this ambertide has no --demo to run the show against")
        return SKIP
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)

    root = tempfile.mkdtemp(prefix="ambertide-web-")
    show = Show(args.binary, root, {"autoClearAfterMs": AUTO_CLEAR_MS})
    opened = []
    try:
        show.start()
        show.wait_until_serving()
        proxy = Proxy(show.port)

        def browsers(name, size):
            shots = args.shots and os.path.join(args.shots, name)
            if shots:
                os.makedirs(shots, exist_ok=True)
            opened.append(Browser(*found, root, size, shots))
            return opened[-1]

        scenario(show, proxy, browsers, root)
    except Exception:
        print(f"FAILED: {traceback.format_exc()}\n--- ambertide output ---\n{show.output()}")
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
