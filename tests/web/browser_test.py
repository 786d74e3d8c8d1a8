#!/usr/bin/env python3
"""Staff phones and the VJ in a real browser: headless Chromium against `ambertide --headless
--demo`. A phone-sized session logs in (a wrong PIN first), delivers a message with a JPEG made
by the browser, and follows it to live and shown while a tablet-sized VJ session runs the show;
its event stream is dropped and must come back; a message with a flagged word waits for the VJ's
approval while autoplay is held; files that are no photo are refused when picked; a phone on a
Wi-Fi that stops carrying keeps its header whole, its draft over a refresh, and gives a stalled
upload up with Retry; a token the server no longer knows leads back to the login. Exits 77
(skipped) where no browser or driver is installed.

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
# Long enough for the VJ's taps on a live message to land before it clears.
AUTO_CLEAR_MS = 6000
# Well over what a 909 px wall shows in letters 90 px tall.
LONG_MESSAGE = (("We came from far away to celebrate with you tonight and wish you every happiness "
                "in the years ahead. ") * 9).strip()

try:
    from selenium.webdriver.common.by import By
    from web_support import NARROW, PHONE, TABLET, Browser, Proxy, Show, chromium
except ImportError:
    print("skipped: python3-selenium is not installed")
    sys.exit(SKIP)


def deliver(phone, root, message):
    phone.tab("compose")
    phone.find("#message").send_keys(message)
    assert phone.text("#send-hint") == "Add a photo to send", "no word on why Send waits"
    phone.find("#photo-library").send_keys(phone.generated_jpeg(root))
    phone.until("the send button enabled", lambda: phone.find("#send").is_enabled())
    assert not phone.find("#send-hint").is_displayed(), "the photo hint outlives the photo"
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


def on_air(vj, phone, root, item_id):
    """The VJ gives the live message more time, replaces it with the next one and clears."""
    row = f'#queue li[data-id="{item_id}"]'
    vj.until("the long message up next", lambda: vj.text(f"{row} .next") == "Up next")
    # Send, not "Replace on air", once the VJ's own stream has the last message ended too.
    vj.until("nothing live in the VJ's queue", lambda: vj.driver.find_elements(
        By.CSS_SELECTOR, f'{row} [data-action="send"]'))
    vj.tap(f'{row} [data-action="send"]')
    vj.until("the long message on air", lambda: vj.text("#on-air-title") == "ON AIR")
    vj.tap("#extend")
    vj.until("30 s more on air", lambda: vj.text("#on-air-countdown").startswith("clears in 0:3"))

    fourth = deliver(phone, root, "Last round at the bar")
    replace = f'#queue li[data-id="{fourth}"] [data-action="replace"]'
    vj.until("Send reading Replace on air", lambda: vj.text(replace) == "Replace on air")
    vj.tap(replace)
    vj.until("the replacement on air", lambda: vj.text("#on-air-text") == "Last round at the bar")
    phone.until("the replaced message canceled", lambda: mine_status(phone, item_id) == "canceled")
    vj.shot("vj-replaced")
    vj.tap("#clear-now")
    vj.until("nothing on air", lambda: vj.text("#on-air-title") == "Nothing on air")
    vj.until("the undo bar", lambda: vj.text("#undo-text") == "Cleared ·")
    vj.shot("vj-undo")
    vj.tap("#undo-button")
    vj.until("the cleared message back on air",
             lambda: vj.text("#on-air-text") == "Last round at the bar")
    vj.tap("#clear-now")
    vj.until("nothing on air again", lambda: vj.text("#on-air-title") == "Nothing on air")
    phone.until("the cleared message canceled", lambda: mine_status(phone, fourth) == "canceled")

    # Shown tonight: the cleared message is shown again as a new waiting copy.
    vj.tap("#shown summary")
    again = f'#shown-list li[data-id="{fourth}"] [data-action="again"]'
    vj.until("the message in Shown tonight", lambda: vj.find(again).is_displayed())
    vj.tap(again)
    vj.until("a waiting copy in the queue", lambda: vj.driver.execute_script(
        """return [...document.querySelectorAll('#queue li[data-status="queued"] .text')]
               .some((p) => p.textContent === arguments[0]);""", "Last round at the bar"))
    vj.shot("vj-shown-tonight")


NOT_AN_IMAGE = "That file isn't a readable image"
# The phone gives an upload up after this long without progress.
STALL_S = 30
STALLED = (f"The upload stopped: nothing got through for {STALL_S} s. Check the Wi-Fi and tap "
           "Retry.")
HEIC_HEAD = b"\x00\x00\x00\x18ftypheic\x00\x00\x00\x00mif1heic"
JPEG_HEAD = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"

# The first bytes of a file, and the photo type the phone takes it for.
SNIFF_CASES = [
    ("JPEG", JPEG_HEAD, "image/jpeg"),
    ("PNG", b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", "image/png"),
    ("WebP", b"RIFF\x24\x00\x00\x00WEBPVP8 ", "image/webp"),
    ("HEIC", HEIC_HEAD, "image/heic"),
    ("HEIF", b"\x00\x00\x00\x18ftypmif1\x00\x00\x00\x00", "image/heif"),
    ("AVIF, which the show does not take", b"\x00\x00\x00\x1cftypavif\x00\x00\x00\x00", None),
    ("PDF", b"%PDF-1.7\n%\xe2\xe3\xcf\xd3", None),
    ("GIF", b"GIF89a\x01\x00\x01\x00", None),
    ("a RIFF file that is no WebP", b"RIFF\x24\x00\x00\x00WAVEfmt ", None),
    ("a PNG signature cut short", b"\x89PNG", None),
    ("an empty file", b"", None),
]

# Files picked for a message: what the phone says about each before anything is uploaded ("" for
# a photo it takes). HEIC is taken though this browser cannot decode it; the show computer can.
PICKED_CASES = [
    ("party.heic", HEIC_HEAD + bytes(4000), ""),
    ("invoice.jpg", b"%PDF-1.7\n" + bytes(4000), NOT_AN_IMAGE),
    ("broken.jpg", JPEG_HEAD + bytes(4000), NOT_AN_IMAGE),
]


def page_module(browser, module, call, *args):
    """Calls an export of one of the app's modules in the page and returns its result."""
    return browser.driver.execute_async_script(f"""
        const done = arguments[arguments.length - 1];
        import('/app/{module}').then((m) => done(({call})(m, ...arguments)),
                                     (e) => done('import failed: ' + e));""", *args)


def photo_checks(phone, root):
    """A file that is no photo is refused when picked, before any upload."""
    seen = page_module(phone, "photo_check.js",
                       "(m, cases) => cases.map((b) => m.sniffType(new Uint8Array(b)))",
                       [list(head) for _, head, _ in SNIFF_CASES])
    for (name, _, want), got in zip(SNIFF_CASES, seen):
        assert got == want, f"{name} taken for {got}, not {want}"
    phone.tab("compose")
    phone.find("#message").send_keys("Checking the photo")
    for name, data, said in PICKED_CASES:
        path = os.path.join(root, name)
        with open(path, "wb") as f:
            f.write(data)
        phone.find("#photo-library").send_keys(path)
        if said:
            phone.until(f"{name} refused", lambda: phone.text("#compose-error") == said)
            assert not phone.find("#send").is_enabled(), f"Send enabled with {name}"
            assert phone.text("#photo-name") == "Add a photo: take one or pick one.", name
        else:
            phone.until(f"{name} taken", lambda: phone.find("#send").is_enabled())
            assert phone.text("#compose-error") == "", phone.text("#compose-error")
            assert phone.text("#photo-name") == name, phone.text("#photo-name")
        assert not phone.find("#progress").is_displayed(), f"{name} was uploaded"
    phone.shot("photo-refused")
    phone.find("#message").clear()


def relative_times(vj):
    """The rows' "2 min ago", from the time each message came in."""
    cases = [(0, "just now"), (59_999, "just now"), (-5_000, "just now"), (60_000, "1 min ago"),
             (150_000, "2 min ago"), (3_599_999, "59 min ago"), (3_600_000, "1 h ago"),
             (9_000_000, "2 h ago")]
    now = 1_800_000_000_000
    said = page_module(vj, "lists.js", """(m, times, now) => times.map((ms) =>
                           m.agoText(new Date(now - ms).toISOString(), now))""",
                       [ms for ms, _ in cases], now)
    assert said == [text for _, text in cases], said
    assert page_module(vj, "lists.js", "(m) => m.agoText('not a time')") == ""


def queue_rows(vj, item_id):
    """A queue row on the tablet: two lines of text with an ellipsis, the photo's thumbnail, how
    long ago it came in, and pills of one height."""
    row = f'#queue li[data-id="{item_id}"]'
    vj.until("the photo's thumbnail on the row",
             lambda: vj.driver.execute_script(
                 "const i = document.querySelector(arguments[0]); return i && i.complete"
                 " && i.naturalWidth > 0", f"{row} img.thumb"))
    assert vj.text(f"{row} .ago") == "just now", vj.text(f"{row} .ago")
    lines, clamped = vj.driver.execute_script("""
        const p = document.querySelector(arguments[0]);
        const line = parseFloat(getComputedStyle(p).lineHeight);
        return [Math.round(p.clientHeight / line), p.scrollHeight > p.clientHeight + 1];""",
                                              f"{row} .text")
    assert (lines, clamped) == (2, True), f"the long message takes {lines} lines, cut: {clamped}"
    heights = vj.driver.execute_script(
        "return [...document.querySelectorAll('#queue .badge, #queue .next')]"
        ".map((b) => b.getBoundingClientRect().height)")
    assert len(set(heights)) == 1, f"pills of heights {heights}"
    vj.tap(f"{row} .text")
    assert vj.driver.execute_script(
        "const p = document.querySelector(arguments[0]); return p.scrollHeight <= p.clientHeight + 1",
        f"{row} .text"), "a tap does not show the whole message"


def header_fit(browser):
    """Where the top bar's parts are, and whether any is cut off or off the screen."""
    return browser.driver.execute_script("""
        const box = (id) => document.getElementById(id).getBoundingClientRect();
        const cut = (id) => { const el = document.getElementById(id);
          return el.scrollWidth > el.clientWidth || box(id).right > innerWidth + 0.5
                 || box(id).left < 0; };
        const buttons = ['open-settings', 'logout'].filter((id) => box(id).width > 0);
        return { state: document.getElementById('link').dataset.state,
                 link: document.getElementById('link').textContent,
                 cut: ['link', ...buttons].filter(cut),
                 overlap: buttons.some((id) => box(id).left < box('link').right),
                 wide: document.documentElement.scrollWidth > innerWidth };""")


def header_fits(browser, relay, who):
    """At 320 and 390 px wide, "Log out" stays whole, connected and while the link says it is
    reconnecting."""
    for state in ("live", "waiting"):
        if state == "waiting":
            relay.refusing = True
            relay.drop_all()
        for size in (NARROW, PHONE):
            browser.resize(size)
            fit = browser.until(f"{who}: {state} at {size[0]} px", lambda: (
                lambda f: f if f["state"] == state else None)(header_fit(browser)))
            assert (fit["cut"], fit["overlap"], fit["wide"]) == ([], False, False), (size, fit)
        assert state == "live" or fit["link"].startswith("Reconnecting in"), fit
    browser.resize(browser.size)
    browser.shot(f"reconnecting-{who}")
    relay.refusing = False
    browser.until("the stream back", lambda: browser.attr("#link", "data-state") == "live")


def leaving_warned(browser):
    return browser.driver.execute_script("""
        const leaving = new Event('beforeunload', { cancelable: true });
        window.dispatchEvent(leaving);
        return leaving.defaultPrevented;""")


def draft_of(browser):
    return browser.driver.execute_script("""
        return [document.getElementById('table').value, document.getElementById('message').value,
                document.querySelector('input[name="layout"]:checked').value];""")


def stalled_upload(show, browsers, root):
    """A phone on a Wi-Fi that stops carrying: its header fits while it reconnects, its draft
    outlives a refresh, and an upload that makes no progress is given up, said so with Retry,
    and goes through on Retry; leaving during an upload is warned of."""
    relay = Proxy(show.port)
    phone = browsers("stalled", PHONE)
    phone.driver.get(f"http://127.0.0.1:{relay.port}/")
    phone.pin(show.pin)
    phone.until("the event stream", lambda: phone.attr("#link", "data-state") == "live")
    header_fits(phone, relay, "staff")

    phone.tab("compose")
    phone.find("#table").send_keys("7")
    phone.find("#message").send_keys("Cheers from the terrace")
    phone.tap('input[value="stacked"] + span')
    phone.find("#photo-library").send_keys(phone.generated_jpeg(root))
    phone.until("the photo taken", lambda: phone.find("#send").is_enabled())
    assert not leaving_warned(phone), "leaving is warned of with no upload running"
    phone.driver.refresh()
    phone.until("the draft back after a refresh",
                lambda: draft_of(phone) == ["7", "Cheers from the terrace", "stacked"])
    phone.until("its photo back", lambda: phone.find("#send").is_enabled())
    assert phone.text("#compose-note") == "Your message was kept.", phone.text("#compose-note")
    phone.shot("draft-kept")

    relay.hold()
    phone.tap("#send")
    assert leaving_warned(phone), "leaving during the upload is not warned of"
    phone.until("the stalled upload named", lambda: phone.text("#compose-error") == STALLED,
                wait_s=STALL_S * 3)
    assert phone.find("#upload-retry").is_displayed(), "no Retry after the stalled upload"
    assert not leaving_warned(phone), "leaving is warned of after the upload gave up"
    assert draft_of(phone) == ["7", "Cheers from the terrace", "stacked"], draft_of(phone)
    phone.shot("upload-stalled")
    relay.drop_all()
    relay.release()
    phone.tap("#upload-retry")
    phone.until("the retried delivery confirmed",
                lambda: phone.text("#compose-note").startswith("Sent!"))
    assert not phone.find("#upload-retry").is_displayed(), "Retry outlives the delivery"
    phone.driver.refresh()
    phone.until("the page back", lambda: phone.attr("#link", "data-state") == "live")
    assert draft_of(phone) == ["7", "", "stacked"], f"a sent message kept as {draft_of(phone)}"

    phone.tap("#logout")
    phone.tap("#as-vj")
    phone.pin(show.vj_pin)
    phone.until("the VJ's stream", lambda: phone.text("#role") == "VJ"
                and phone.attr("#link", "data-state") == "live")
    header_fits(phone, relay, "vj")


def scenario(show, proxy, browsers, root):
    url = f"http://127.0.0.1:{proxy.port}/"
    phone = browsers("phone", PHONE)
    phone.driver.get(url)
    phone.shot("login")

    wrong = f"{(int(show.pin) + 1) % 10000:04d}"
    phone.pin(wrong)
    phone.until("the wrong PIN answer", lambda: phone.text("#login-error")
                == "Wrong PIN. 4 tries left.")
    phone.shot("wrong-pin")
    tries = page_module(phone, "strings.js", "(m, left) => left.map((n) => m.TEXT.wrongPin(n))",
                        [4, 1, 0, None])
    assert tries == ["Wrong PIN. 4 tries left.", "Wrong PIN. 1 try left.",
                     "Wrong PIN. No tries left.", "Wrong PIN."], tries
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
    photo_checks(phone, root)

    phone.find("#table").send_keys("  12 ")
    first = deliver(phone, root, "Happy birthday Johanna!")
    phone.until("the delivery waiting", lambda: mine_status(phone, first) == "queued")
    phone.until("its place in line", lambda: phone.text(f'#mine li[data-id="{first}"] .place')
                == "1st in line")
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
        By.CSS_SELECTOR, f'#queue li[data-id="{first}"] .previews img')) == 2)
    vj.shot("vj-queue")
    assert vj.text(f'#queue li[data-id="{first}"] .table') == "12", "the phone's table is not shown"
    assert legibility(vj, first) is None, legibility(vj, first)
    assert vj.text("#on-air-title") == "Nothing on air", vj.text("#on-air-title")
    vj.tap(send)
    vj.until("the message ON AIR", lambda: vj.text("#on-air-title") == "ON AIR"
             and vj.text("#on-air-text") == "Happy birthday Johanna!")
    assert vj.text("#on-air-countdown").startswith("clears in 0:0"), vj.text("#on-air-countdown")
    vj.shot("vj-on-air")

    phone.until("the message live", lambda: mine_status(phone, first) == "live")
    phone.until("the countdown on the phone", lambda: phone.text(
        f'#mine li[data-id="{first}"] .place').startswith("clears in 0:0"))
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
    vj.until("the undo bar after the delete", lambda: vj.text("#undo-text") == "Deleted ·")
    phone.until("the removal after the reconnect", lambda: mine_status(phone, second) == "deleted")
    phone.shot("my-messages-after")

    # A long message: the VJ is told how small its letters come out on the wall.
    third = deliver(phone, root, LONG_MESSAGE)
    warning = vj.until("the small-letters warning in the VJ's queue",
                       lambda: legibility(vj, third))
    height = re.fullmatch(r"Long message: letters on the wall are (\d+) px tall", warning)
    assert height and 0 < int(height.group(1)) < 90, warning
    vj.shot("vj-queue-long-message")
    queue_rows(vj, third)
    relative_times(vj)

    # One surface at a time: the wall alone carries it, and clearing the wall ends it.
    one_surface = deliver(phone, root, "Wall only for table 9")
    row = f'#queue li[data-id="{one_surface}"]'
    vj.until("it in the VJ's queue",
             lambda: vj.find(f'{row} [data-action="send-wall"]').is_displayed())
    vj.until("the 4K-only send named for screen readers", lambda: vj.attr(
        f'{row} [data-action="send-screen"]', "aria-label") == "Send to the 4K only")
    vj.tap(f'{row} [data-action="send-wall"]')
    vj.until("the wall alone carrying it",
             lambda: vj.text(f"{row} .surfaces") == "On the Wide Wall only")
    phone.until("the one-surface message live", lambda: mine_status(phone, one_surface) == "live")
    vj.tap("#clear-wall")
    phone.until("the message ended with its surface",
                lambda: mine_status(phone, one_surface) == "canceled")
    assert phone.driver.find_elements(By.CSS_SELECTOR, "#queue .legibility") == [], \
        "a staff phone shows the VJ's warning"
    on_air(vj, phone, root, third)

    # The VJ's settings page: the stored values, the staff PIN masked until revealed, a refused
    # value named as the show computer names it, and a save the show takes.
    assert not phone.find("#open-settings").is_displayed(), "a staff phone offers the settings"
    vj.tap("#open-settings")
    vj.until("the settings loaded", lambda: vj.attr("#setting-lanPort", "value") == str(show.port))
    assert vj.attr("#setting-pin", "type") == "password", "the staff PIN is not masked"
    vj.tap("#reveal-pin")
    assert vj.attr("#setting-pin", "type") == "text", "the staff PIN is not revealed"
    assert vj.attr("#setting-pin", "value") == show.pin, vj.attr("#setting-pin", "value")
    # Auto clear reads in seconds; what is stored stays in milliseconds.
    assert vj.attr("#setting-autoClearAfterMs", "value") == str(AUTO_CLEAR_MS // 1000)
    for value, said, stored in [
            ("soon", "Enter the seconds for Auto clear (s), for example 180 or 2.5.", AUTO_CLEAR_MS),
            ("6,5", "Saved.", 6500), (str(AUTO_CLEAR_MS // 1000), "Saved.", AUTO_CLEAR_MS)]:
        clear_after = vj.find("#setting-autoClearAfterMs")
        clear_after.clear()
        clear_after.send_keys(value)
        vj.tap("#settings-save")
        where = "#settings-note" if said == "Saved." else "#settings-error"
        vj.until(f"{said!r} after {value}", lambda: vj.text(where) == said)
        assert show.stored("autoClearAfterMs") == stored, (value, show.stored("autoClearAfterMs"))
    for value, where, said in [("99", "#settings-error", "wallWidth: out of range"),
                               ("wide", "#settings-error", "Enter a whole number for Wide wall width."),
                               ("3000", "#settings-note", "Saved.")]:
        width = vj.find("#setting-wallWidth")
        width.clear()
        width.send_keys(value)
        vj.tap("#settings-save")
        vj.until(f"{said!r} after {value}", lambda: vj.text(where) == said)
    vj.shot("vj-settings")
    vj.tap("#close-settings")
    vj.until("the queue back", lambda: vj.find("#queue").is_displayed())

    # A flagged word holds a message for the VJ; a rejected one is "Not shown" on the phone. Once
    # autoplay is released it plays the waiting message, never the flagged one, which a person
    # sends.
    vj.driver.execute_script("""
        const s = JSON.parse(localStorage.getItem('ambertide.session'));
        fetch('/api/v1/operator/autoplay', {method: 'POST', body: '{"on": true, "hold": true}',
              headers: {Authorization: `Bearer ${s.token}`}});""")
    vj.until("autoplay held on the VJ page", lambda: vj.text("#autoplay-status") == "Autoplay held")
    autoplayed = deliver(phone, root, "Cheers from table 7")
    flagged = deliver(phone, root, "Sparkler time!")
    phone.until("the flagged message held", lambda: mine_status(phone, flagged) == "held")
    assert badge(phone, flagged) == "Waiting for approval", badge(phone, flagged)
    approve = f'#queue li[data-id="{flagged}"] [data-action="approve"]'
    vj.until("the held message in the VJ's queue", lambda: vj.find(approve).is_displayed())
    # The row and its group heading come with the stream's next full state.
    vj.until("the Needs approval heading", lambda: vj.text("#queue li:first-child")
             == "Needs approval")
    vj.until("the flagged words on the row",
             lambda: vj.text(f'#queue li[data-id="{flagged}"] .flagged') == "Flagged: sparkler")
    vj.shot("vj-needs-approval")
    vj.tap(approve)
    phone.until("the approved message waiting", lambda: mine_status(phone, flagged) == "queued")

    refused = deliver(phone, root, "No sparkler for table 3")
    reject = f'#queue li[data-id="{refused}"] [data-action="reject"]'
    vj.until("the second held message in the VJ's queue", lambda: vj.find(reject).is_displayed())
    vj.tap(reject)
    phone.until("the rejected message not shown", lambda: mine_status(phone, refused) == "rejected")
    assert badge(phone, refused) == "Not shown", badge(phone, refused)

    assert vj.text("#autoplay-hold") == "Release", vj.text("#autoplay-hold")
    vj.tap("#autoplay-hold")
    vj.until("autoplay released", lambda: vj.text("#autoplay-status") != "Autoplay held")
    phone.until("the waiting message played by autoplay",
                lambda: mine_status(phone, autoplayed) in ("live", "expired"))
    send_flagged = f'#queue li[data-id="{flagged}"] [data-action="send"]'
    phone.until("the autoplayed message shown",
                lambda: mine_status(phone, autoplayed) == "expired")
    assert mine_status(phone, flagged) == "queued", mine_status(phone, flagged)
    vj.until("Send on the approved message", lambda: vj.find(send_flagged).is_displayed())
    vj.tap(send_flagged)
    phone.until("the approved message sent by the VJ",
                lambda: mine_status(phone, flagged) in ("live", "expired"))

    # Before doors open: the test card on both surfaces, with the queue left alone.
    phone.until("the approved message shown", lambda: mine_status(phone, flagged) == "expired")
    vj.until("Test the wall enabled", lambda: vj.find("#test-card").is_enabled())
    vj.tap("#test-card")
    vj.until("the test card on both surfaces",
             lambda: vj.text("#surfaces").endswith("Wall: other clip · 4K: other clip"))
    assert vj.text("#action-error") == "", vj.text("#action-error")
    vj.shot("vj-test-card")
    stalled_upload(show, browsers, root)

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
    show = Show(args.binary, root, {"autoClearAfterMs": AUTO_CLEAR_MS, "flaggedWords": ["sparkler"]})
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
