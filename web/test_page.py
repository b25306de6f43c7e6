#!/usr/bin/python3
"""The web edition in Chromium, WebKit and Firefox: whole runs typed as key events, the files
they leave in the browser's storage, and the canvas against the project's own VGA-font
pictures; input methods, pastes, layouts and Alt keys, the way out by keyboard, what a
screen reader hears, phone layouts, storage refused or cleared, two tabs and two copies of
the page, the menu; and the page on a phone, in Chromium's emulation. Cases marked
@devtools drive Chromium's DevTools protocol and are skipped elsewhere.

  test_page.py WEB_DIR NATIVE_BIN_DIR [--engines=chromium,webkit,firefox] [TEST_NAME...]

WEB_DIR is what `make web` built; NATIVE_BIN_DIR holds the terminal edition, which draws the
reference screen in tmux exactly as `make pictures` does. Every case runs once in each
engine, as Chromium.test_..., WebKit.test_..., Firefox.test_... (KeysFirefox.test_... and
so on for the other groups); a case an engine cannot drive is skipped with the reason.
"""

import base64
import gzip
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import browser  # noqa: E402
import screen_marks  # noqa: E402
import cells2png  # noqa: E402

FONT = "/usr/share/consolefonts/default8x16.psf.gz"
WEB_DIR, NATIVE_BIN = None, None

# brivolox's worked example (the package's main flow test): every answer of one applicant
# and the file it gives.
CTRL_F10, ESC, ENTER, DOWN = "ctrl+f10", "esc", "enter", "down"
BRIVOLOX_KEYS = [
    "y", "Night Owl", ENTER, "Jane Roe", ENTER, "555-0123", ENTER, "Evenings", ENTER, "n",
    "Springfield", ENTER, "OH", ENTER, "12345", ENTER,
    "The Owl's Nest", ENTER, "555-0199", ENTER, "OwlBoard 2.1", ENTER,
    ENTER, "y", DOWN, ENTER, DOWN, DOWN, ENTER, "q",
    "Red Fox", ENTER, "Blue Jay", ENTER, ENTER,
    "The Den", ENTER, "Fox Hole", ENTER, "Jay's Perch", ENTER, " ",
]
HEADING = b"Personal/General Info\r\n---------------------\r\n"
BRIVOLOX_FILE = (
    HEADING + b"Handle: Night Owl\r\n"
    b"Real Name: Jane Roe\r\nPhone: 555-0123\r\nTime to Call: Evenings\r\nCollect: N\r\n"
    b"\r\nLocation Info\r\n-------------\r\nCity: Springfield\r\nState: OH\r\nZip: 12345\r\n"
    b"\r\nBBS Info\r\n--------\r\nName: The Owl's Nest\r\nPhone: 555-0199\r\n"
    b"Software: OwlBoard 2.1\r\n"
    b"\r\nMailer/Nodelist Info\r\n--------------------\r\nMailer: XA, CM\r\n"
    b"Nodelist Flags: V32b V42b \r\n"
    b"\r\nUser References\r\n---------------\r\n1st: Red Fox\r\n2nd: Blue Jay\r\n3rd: \r\n"
    b"\r\nBBS References\r\n--------------\r\n1st: The Den\r\n2nd: Fox Hole\r\n"
    b"3rd: Jay's Perch\r\n")

# loader's captions, in the order of its cycle.
LOADER_CAPTIONS = [
    "VRX » Pigmentry Design", "Proudly Presents", "The VRX Christmas ANSi Pack » Frostbite",
    "Loader Coded By Vantor Of VRX, December '93",
    "Logos Drawn By Corvane Of VRX » The /┤NSi Crew", "Greets To All, And To All A Good Night!"]


def artist_record(interest_padding):
    """vrxapp's ANSi artist record with every answer empty; each answer of the interest page
    is `interest_padding` blanks (Esc leaves a page with its fields' blanks)."""
    def label(name):
        return b"\xb3" + name.encode() + b"\xb3 "

    def box(top, inner, outer):
        corner_l, corner_r = (b"\xda", b"\xc2") if top else (b"\xc0", b"\xc1")
        return corner_l + b"\xc4" * inner + corner_r + b"\xc4" * outer

    general = ["Alias", "Name", "Age", "Voice Phone", "Data Phone", "Computer Type", "Modem",
               "Hard", "Groups"]
    interest = ["# of ansi's per week ", "Years Drawing Ansi   ", "References          1",
                "                    2", "Best Boards Called  1", "                    2",
                "What they draw       "]
    lines = [box(True, 15, 62)] + [label(n.ljust(15)) for n in general] + [box(False, 15, 62)]
    lines += [box(True, 21, 56)] + [label(n) + b" " * interest_padding for n in interest]
    lines += [box(False, 21, 56)]
    return b"".join(line + b"\r\n" for line in lines)


def devtools(test):
    """A case that drives the page through Chromium's DevTools protocol: skipped in an engine
    without it."""
    def run(self, *args):
        if not hasattr(self.driver, "execute_cdp_cmd"):
            self.skipTest("needs the DevTools protocol")
        return test(self, *args)
    run.__name__, run.__doc__ = test.__name__, test.__doc__
    return run


def put_stored(driver, base, folder, program, files):
    """Puts `files` ({name: bytes}) into the page's storage for `program` as the copy of the
    page in `folder` of the site keeps it, from that site's menu page."""
    driver.get(base + folder + "index.html")
    driver.execute_async_script(
        "const [name, program, files, done] = arguments;"
        "const request = indexedDB.open(name, 1);"
        "request.onupgradeneeded = () => request.result.createObjectStore('directories');"
        "request.onsuccess = () => { const db = request.result;"
        "  const tx = db.transaction('directories', 'readwrite');"
        "  tx.objectStore('directories').put(Object.fromEntries(Object.entries(files).map("
        "    ([n, b]) => [n, new Uint8Array(b)])), program);"
        "  tx.oncomplete = () => { db.close(); done(); }; };",
        "vrxpack/" + folder, program, {n: list(b) for n, b in files.items()})


def text_of(driver, element_id):
    return driver.execute_script(f"return document.getElementById('{element_id}').textContent")


def shown(driver, element_id):
    return driver.execute_script(f"return !document.getElementById('{element_id}').hidden")


class Page:
    """The cases every engine runs (the classes below name the engine)."""
    engine = None

    @classmethod
    def setUpClass(cls):
        cls.base = cls.enterClassContext(browser.serve(WEB_DIR))
        cls.driver = cls.enterClassContext(browser.open_browser(cls.engine))

    def open(self, program, empty=True):
        """Starts `program` on the page, its directory emptied first unless not `empty`."""
        self.driver.get(self.base + "?run=" + program)
        if empty:
            browser.reset(self.driver)
            self.driver.refresh()
        browser.wait_until("the first frame", lambda: browser.screen_text(self.driver))

    def press(self, *keys):
        """Types each of `keys` as key events: text as it is, or a named key (browser.NAMED)."""
        self.driver.press(*keys)

    def open_vrxapp_menu(self):
        """Starts vrxapp with its directory emptied and goes on past its two screens to the
        interest menu."""
        self.open("vrxapp")
        browser.wait_for_text(self.driver, "Press Return")
        self.press(ENTER)
        browser.wait_for_text(self.driver, "Please upload this")
        self.press(ENTER)
        browser.wait_for_text(self.driver, "Choose You Interest")

    def ended(self):
        browser.wait_until("the end of the run", lambda: browser.status(self.driver) is not None)
        return browser.status(self.driver)

    def test_brivolox_worked_example_writes_its_file_byte_for_byte(self):
        self.open("brivolox")
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        self.press(*BRIVOLOX_KEYS)
        self.assertEqual(self.ended(), 1)
        self.assertEqual(browser.files(self.driver), {"BRIVOLOX.TXT": BRIVOLOX_FILE})
        # The page lists the stored file with its size and a download of the same bytes.
        listed = self.driver.execute_script(
            "return [...document.querySelectorAll('#files li')].map((li) => li.textContent)")
        self.assertEqual(len(listed), 1)
        self.assertIn("BRIVOLOX.TXT", listed[0])
        self.assertIn(f"{len(BRIVOLOX_FILE)} bytes", listed[0])
        download = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(document.querySelector('#files a').href).then((r) => r.arrayBuffer())"
            "  .then((b) => done(Array.from(new Uint8Array(b))));")
        self.assertEqual(bytes(download), BRIVOLOX_FILE)

    def test_vrxapp_ctrl_f10_and_esc_give_the_exact_record(self):
        self.open_vrxapp_menu()
        self.assertEqual(sorted(browser.files(self.driver)), ["vrx2.ans", "vrx3.ans", "vrxlogo.ans"])
        self.press("1", ENTER)
        browser.wait_for_text(self.driver, "Your Previous Group Affil's")
        self.press(CTRL_F10)  # the general page, left empty
        browser.wait_for_text(self.driver, "Best Boards You Are On")
        self.press(ESC)       # the interest page: its answers padded to their fields
        browser.wait_for_text(self.driver, "Screen Property of VRX 1993")
        self.press(ENTER)
        self.assertEqual(self.ended(), 0)
        self.assertEqual(text_of(self.driver, "status"),
                         "vrxapp has finished; the application is stored as vrxansi.app.")
        # The screen files are gone again; the record stays.
        self.assertEqual(browser.files(self.driver), {"vrxansi.app": artist_record(47)})

    def test_loader_cycles_until_a_key_ends_it(self):
        self.open("loader")
        # A caption is written centred on row 24 over what the one before left there: the
        # captions in place after each change tell which one was written.
        def in_place():
            row = browser.screen_text(self.driver).split("\n")[23]
            return {c for c in LOADER_CAPTIONS
                    if row[(80 - len(c)) // 2:(80 - len(c)) // 2 + len(c)] == c}
        written, before = [], set()
        def next_caption():
            nonlocal before
            now = in_place()
            written.extend(sorted(now - before))
            before = now
            return len(written) > len(LOADER_CAPTIONS)
        browser.wait_until("the caption cycle to come round again", next_caption, 60)
        self.assertEqual(written, LOADER_CAPTIONS + LOADER_CAPTIONS[:1])
        self.assertIsNone(browser.status(self.driver))
        self.press("x")
        self.assertEqual(self.ended(), 255)

    def test_reload_mid_application_keeps_what_was_answered(self):
        self.open("brivolox")
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        self.press("y", "Night Owl", ENTER, "Jane Roé", ENTER)  # é is code page 437's 0x82
        so_far = HEADING + b"Handle: Night Owl\r\nReal Name: Jane Ro\x82\r\n"
        # The list shows a file once storage holds it: then the page is reloaded.
        browser.wait_until("the answers in storage", lambda: self.driver.execute_script(
            "return document.getElementById('files').textContent").find(
                f"{len(so_far)} bytes") >= 0)
        self.open("brivolox", empty=False)
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        self.assertEqual(browser.files(self.driver), {"BRIVOLOX.TXT": so_far})
        self.press("n")  # declining keeps the earlier application
        self.assertEqual(self.ended(), 1)
        self.assertEqual(browser.files(self.driver), {"BRIVOLOX.TXT": so_far})
        self.assertEqual(text_of(self.driver, "status"), "brivolox has finished without a new "
                         "application; the earlier BRIVOLOX.TXT is kept.")

    def test_storage_that_refuses_the_files_is_shown_and_tried_again(self):
        self.open("brivolox")
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        # Every put into IndexedDB aborts while window.failPuts is set.
        self.driver.execute_script(
            "window.failPuts = true; const put = IDBObjectStore.prototype.put;"
            "IDBObjectStore.prototype.put = function (...args) {"
            "  if (window.failPuts) { this.transaction.abort(); return undefined; }"
            "  return put.apply(this, args); };")
        notice = lambda: self.driver.execute_script(
            "return !document.getElementById('store-failed').hidden")
        self.press("y", "Night Owl", ENTER)
        browser.wait_until("the notice that storage refused", notice)
        self.driver.execute_script("window.failPuts = false")
        self.press("J")  # the next wait stores again
        # Gone once a store has succeeded, which may be of a state from before the Enter:
        # the list shows what storage took last, so wait for the answer's line in it too.
        answered = HEADING + b"Handle: Night Owl\r\n"
        listed = lambda: self.driver.execute_script(
            "return [...document.querySelectorAll('#files li')].map((li) => li.textContent)")
        browser.wait_until("the answer stored", lambda: not notice() and any(
            f"{len(answered)} bytes" in item for item in listed()))
        self.open("brivolox", empty=False)
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        self.assertEqual(browser.files(self.driver), {"BRIVOLOX.TXT": answered})

    def test_canvas_equals_the_terminal_edition_drawn_with_the_vga_font(self):
        self.open("brivolox")
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        # The canvas holds the 80x25 cells at a whole scale (1, or the next whole scale up
        # of a smooth resampling): each pixel of the screen is a square of that many.
        width, height = cells2png.COLUMNS * cells2png.CELL_W, cells2png.ROWS * cells2png.CELL_H
        scale, packed = self.driver.execute_script(
            "const c = document.getElementById('canvas'), k = c.width / 720;"
            "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            "if (c.height !== 400 * k) return [k, ''];"
            "const out = new Uint8Array(720 * 400 * 3); let o = 0, square = true;"
            "for (let y = 0; y < 400; ++y) for (let x = 0; x < 720; ++x) {"
            "  const i = 4 * (y * k * c.width + x * k);"
            "  for (let v = 0; v < k; ++v) for (let u = 0; u < k; ++u)"
            "    for (let j = 0; j < 3; ++j) square &&= d[i + 4 * (v * c.width + u) + j] === d[i + j];"
            "  out[o++] = d[i]; out[o++] = d[i + 1]; out[o++] = d[i + 2]; }"
            "if (!square) return [k, 'uneven'];"
            "let s = ''; for (let i = 0; i < out.length; i += 4096)"
            "  s += String.fromCharCode(...out.subarray(i, i + 4096));"
            "return [k, btoa(s)];")
        self.assertEqual(scale, int(scale), "a whole scale")
        self.assertNotEqual(packed, "uneven", "every pixel a whole square")
        raw = base64.b64decode(packed)
        self.assertEqual(len(raw), width * height * 3)
        got = [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
               for y in range(height)]
        # The terminal's screen once it shows the page's text and cursor (tmux may have
        # taken only part of the frame when the question first shows).
        cursor_cell = self.driver.execute_script(
            "const c = document.getElementById('canvas').getBoundingClientRect();"
            "const r = document.getElementById('cursor').getBoundingClientRect();"
            "const s = 720 / c.width;"
            "return [Math.round((r.left - c.left) * s / 9), Math.floor((r.top - c.top) * s / 16)];")
        rows = [r.rstrip() for r in browser.screen_text(self.driver).split("\n")]
        capture, cursor = terminal_screen(
            "brivolox", screen_marks.WELCOME_QUESTION,
            lambda text, at: [r.rstrip() for r in text.split("\n")][:25] == rows and
            list(at) == cursor_cell)
        font = cells2png.load_psf(FONT)
        want = cells2png.render(cells2png.parse(capture), font, None)  # no cursor drawn
        differ = [(x, y) for y in range(height) for x in range(width) if got[y][x] != want[y][x]]
        self.assertEqual(differ[:10], [], f"{len(differ)} pixels differ")
        # The cursor stands over the canvas where the terminal's does, as the VGA shows the
        # two-line shape (scan lines 13 and 14 of the 16), in the cell's foreground colour.
        box = self.driver.execute_script(
            "const c = document.getElementById('canvas').getBoundingClientRect();"
            "const k = document.getElementById('cursor');"
            "const r = k.getBoundingClientRect(), s = 720 / c.width;"
            "return [k.hidden, Math.round((r.left - c.left) * s), Math.round((r.top - c.top) * s),"
            "        Math.round(r.width * s), Math.round(r.height * s),"
            "        getComputedStyle(k).backgroundColor];")
        column, row = cursor
        fg = cells2png.parse(capture)[row][column][1]
        self.assertEqual(box, [False, column * 9, row * 16 + 13, 8, 2, "rgb(%d, %d, %d)" % fg])

    def test_the_cursor_blinks_after_a_key_then_stays_steady_until_the_next(self):
        self.open("brivolox")
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        # The times a key went down and the cursor went steady, by the page's clock.
        self.driver.execute_script(
            "window.vrxpack.blinkTimeout = 1000; window.blinkLog = {key: null, steady: null};"
            "const k = document.getElementById('cursor');"
            "addEventListener('keydown', () => { blinkLog.key = performance.now(); }, true);"
            "document.getElementById('keys').addEventListener('keydown', () => {"
            "  blinkLog.atKey = [!k.hidden, k.getAnimations().length > 0]; });"
            "new MutationObserver(() => { if (k.classList.contains('steady'))"
            "  blinkLog.steady = performance.now(); }).observe(k, {attributes: true});")
        # Shown; blinking; and the computed opacity (0 in the blink's off half).
        cursor = lambda: self.driver.execute_script(
            "const k = document.getElementById('cursor');"
            "return [!k.hidden, k.getAnimations().length > 0, getComputedStyle(k).opacity];")
        steady = lambda: cursor()[:2] == [True, False]
        for key, question in (("y", "What is your handle"), ("N", "N")):
            self.press(key)
            browser.wait_for_text(self.driver, question)
            self.assertEqual(self.driver.execute_script("return window.blinkLog.atKey"),
                             [True, True], f"blinking after {key!r}")
            browser.wait_until(f"the cursor steady after {key!r}", steady)
            self.assertEqual(cursor(), [True, False, "1"], "steady and shown")
            log = self.driver.execute_script("return window.blinkLog")
            self.assertGreaterEqual(log["steady"] - log["key"], 990, "not before the timeout")
        # A hidden page does not blink; shown again, it blinks until the timeout.
        self.driver.execute_script(
            "window.vrxpack.blinkTimeout = 60000;"
            "Object.defineProperty(document, 'hidden', {value: true, configurable: true});"
            "document.dispatchEvent(new Event('visibilitychange'));")
        self.assertTrue(steady())
        self.driver.execute_script(
            "delete document.hidden; document.dispatchEvent(new Event('visibilitychange'));")
        self.assertEqual(cursor()[:2], [True, True])

    @devtools
    def test_the_cursor_is_steady_for_whoever_asks_for_reduced_motion(self):
        self.open("brivolox")
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        blinks = lambda: self.driver.execute_script(
            "return document.getElementById('cursor').getAnimations().length > 0")
        self.assertTrue(blinks())
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-reduced-motion", "value": "reduce"}]})
        try:
            self.press("y")
            browser.wait_for_text(self.driver, "What is your handle")
            self.assertFalse(blinks(), "no blink, even right after a key")
            self.assertEqual(self.driver.execute_script(
                "const k = document.getElementById('cursor');"
                "return [k.hidden, getComputedStyle(k).opacity]"), [False, "1"])
        finally:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

    def files_listed(self):
        return self.driver.execute_script(
            "return [...document.querySelectorAll('#files li')].map((li) =>"
            "  [li.querySelector('a').textContent, li.querySelector('.size').textContent])")

    @devtools
    def test_an_input_method_types_only_the_committed_words(self):
        self.open("brivolox")
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        self.press("y")
        browser.wait_for_text(self.driver, "What is your handle")
        # The input method's words show on the cursor's cell: the key input stands there.
        keys, cursor, cell = self.driver.execute_script(
            "const r = (id) => document.getElementById(id).getBoundingClientRect();"
            "return [r('keys'), r('cursor'), r('canvas').height / 25];")
        self.assertAlmostEqual(keys["left"], cursor["left"], delta=0.5)
        self.assertTrue(keys["top"] <= cursor["top"] < keys["top"] + cell, (keys, cursor))
        # A phone keyboard composes the word letter by letter, then commits it; then a
        # word committed without a composition. Each stage shows over the cursor's cell
        # onwards, one cell a letter, and none is typed.
        cell_of = (
            "const c = document.getElementById('canvas').getBoundingClientRect();"
            "const s = 720 / c.width;"
            "const at = (r) => [Math.round((r.left - c.left) * s), Math.round((r.top - c.top) * s),"
            "                   Math.round(r.width * s), Math.round(r.height * s)];")
        cursor_at = self.driver.execute_script(
            cell_of + "return at(document.getElementById('cursor').getBoundingClientRect());")
        column, row = cursor_at[0] // 9, cursor_at[1] // 16
        shows = lambda: self.driver.execute_script(
            cell_of + "const b = document.getElementById('composition');"
            "return [b.hidden, ...at(b.getBoundingClientRect())];")
        for stage in ["N", "Ni", "Nig", "Nigh", "Night"]:
            self.driver.execute_cdp_cmd("Input.imeSetComposition", {
                "text": stage, "selectionStart": len(stage), "selectionEnd": len(stage)})
            self.assertEqual(shows(), [False, column * 9, row * 16, 9 * len(stage), 16], stage)
        self.assertNotIn("Nigh", browser.screen_text(self.driver))
        # The word being composed is drawn as the screen draws it once typed (at the
        # screen's scale), underlined.
        pixels = ("const [id, x, y, w, h] = arguments;"
                  "const c = document.getElementById(id), k = c.width / (id === 'canvas' ? 720 : 45);"
                  "const d = c.getContext('2d').getImageData(x * k, y * k, w * k, h * k).data;"
                  "let s = ''; for (let i = 0; i < d.length; i += 4096)"
                  "  s += String.fromCharCode(...d.subarray(i, i + 4096));"
                  "return [k, btoa(s)];")
        scale, composed = self.driver.execute_script(pixels, "composition", 0, 0, 45, 16)
        self.driver.execute_cdp_cmd("Input.insertText", {"text": "Night"})
        self.assertTrue(shows()[0], "no composition once committed")
        browser.wait_for_text(self.driver, "Night")
        screen_scale, typed = self.driver.execute_script(pixels, "canvas", column * 9, row * 16,
                                                         45, 16)
        self.assertEqual(scale, screen_scale)
        composed, typed = base64.b64decode(composed), base64.b64decode(typed)
        line = 45 * scale * 4 * scale  # the bytes of one pixel row of the cells
        glyphs = 15 * line
        differ = sum(composed[i:i + 4] != typed[i:i + 4] for i in range(0, glyphs, 4))
        self.assertEqual(differ, 0, "pixels differ from the screen's own glyphs and colours")
        underline = {composed[i:i + 3] for i in range(glyphs, len(composed), 4)}
        self.assertEqual(len(underline), 1)
        self.assertIn(underline.pop(), {typed[i:i + 3] for i in range(0, glyphs, 4)})
        self.driver.execute_cdp_cmd("Input.insertText", {"text": " Owls"})
        # A phone keyboard's Backspace deletes in the input (there is no key event to take).
        self.driver.execute_script("document.execCommand('delete')")
        self.press(ENTER)
        browser.wait_for_text(self.driver, "What is your real name")
        self.assertEqual(browser.files(self.driver),
                         {"BRIVOLOX.TXT": HEADING + b"Handle: Night Owl\r\n"})

    def test_leaving_asks_while_the_run_holds_answers_that_are_not_stored(self):
        # The page's beforeunload handling, as a browser asks it before leaving the page.
        asks = lambda: self.driver.execute_script(
            "const e = new Event('beforeunload', {cancelable: true});"
            "dispatchEvent(e); return e.defaultPrevented;")
        # vrxapp keeps its answers in memory until the run ends with the record.
        self.open_vrxapp_menu()
        self.press("1", ENTER)
        browser.wait_for_text(self.driver, "Your Previous Group Affil's")
        self.press("Nite")
        browser.wait_for_text(self.driver, "Nite")
        self.assertTrue(asks(), "an answer only in memory")
        self.press(CTRL_F10)
        browser.wait_for_text(self.driver, "Best Boards You Are On")
        self.press(ESC)
        browser.wait_for_text(self.driver, "Screen Property of VRX 1993")
        self.assertTrue(asks(), "both pages' answers only in memory")
        self.press(ENTER)
        self.assertEqual(self.ended(), 0)
        self.assertIn("vrxansi.app", browser.files(self.driver))
        self.assertFalse(asks(), "the run has ended with its record stored")
        # brivolox writes each answer at its Enter: asked only while one is being typed.
        self.open("brivolox")
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        self.press("y", "Night Owl", ENTER)
        so_far = HEADING + b"Handle: Night Owl\r\n"
        browser.wait_until("the handle stored", lambda: ["BRIVOLOX.TXT", f"{len(so_far)} bytes"]
                           in self.files_listed())
        browser.wait_until("nothing left to lose", lambda: not asks())
        self.press("Jane")
        browser.wait_for_text(self.driver, "Jane")
        self.assertTrue(asks(), "an answer being typed")
        if hasattr(self.driver, "leaves_asked"):  # Firefox's own question, counted
            before = self.driver.leaves_asked()
            self.driver.refresh()
            self.assertEqual(self.driver.leaves_asked(), before + 1)

    def test_a_paste_is_typed_with_each_line_end_as_enter(self):
        self.open("brivolox")
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        self.press("y")
        browser.wait_for_text(self.driver, "What is your handle")
        prevented = self.driver.paste("Night Owl\r\nJane Roé\n555-0123")
        self.assertTrue(prevented, "the paste is typed, not put into the page")
        browser.wait_for_text(self.driver, "555-0123")
        self.press(ENTER)
        browser.wait_until("three answers in the file", lambda: browser.files(self.driver) == {
            "BRIVOLOX.TXT": HEADING + b"Handle: Night Owl\r\nReal Name: Jane Ro\x82\r\n"
                            b"Phone: 555-0123\r\n"})

    def test_a_screen_reader_hears_the_question_what_was_typed_and_the_end(self):
        self.open("brivolox")
        keys = self.driver.switch_to.active_element
        self.assertEqual(keys.get_attribute("id"), "keys")
        self.assertIsNone(keys.get_attribute("aria-hidden"))
        self.assertIn("keys go to the program", keys.get_attribute("aria-label"))
        live = self.driver.find_element("id", "announce")
        self.assertEqual((live.get_attribute("role"), live.get_attribute("aria-live")),
                         ("status", "polite"))
        heard = lambda: text_of(self.driver, "announce")
        browser.wait_until("the welcome box announced",
                           lambda: screen_marks.WELCOME_QUESTION in heard())
        self.press("y")
        browser.wait_until("the question announced",
                           lambda: "What is your handle/alias?" in heard())
        self.press("Night Owl")
        browser.wait_until("what was typed announced", lambda: "Night Owl" in heard())
        # Text only: none of the art's block, shade or line glyphs.
        self.assertFalse(any("\u2500" <= c <= "\u25ff" for c in heard()), heard())
        self.assertEqual(self.driver.find_element("id", "status").get_attribute("role"),
                         "status")
        # The cursor moving on to the next field, with nothing else changed, says that field.
        self.open_vrxapp_menu()
        self.press("1", ENTER)
        browser.wait_until("the form announced", lambda: "Your Previous Group" in heard())
        self.press("Nite")
        browser.wait_until("the handle announced", lambda: heard().endswith("Alias :Nite"))
        self.press(ENTER)
        browser.wait_until("the next field announced", lambda: heard() == "Your Real Name :")

    def test_the_keyboard_leaves_the_screen_by_ctrl_bracket_shown_beside_it(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        self.open("loader")
        help_text = text_of(self.driver, "keys-help")
        self.assertIn("Ctrl+]", " ".join(help_text.split()))
        focused = lambda element_id: lambda: self.driver.switch_to.active_element.get_attribute(
            "id") == element_id
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys("]").key_up(
            Keys.CONTROL).perform()
        browser.wait_until("the focus on the page's links", focused("all"))
        self.assertIsNone(browser.status(self.driver), "the program got no key")
        # Tab goes on through the page; Shift+Tab comes back to the screen.
        self.press(Keys.TAB)
        browser.wait_until("the focus on the next control", focused("keyboard"))
        ActionChains(self.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).send_keys(
            Keys.TAB).key_up(Keys.SHIFT).perform()
        browser.wait_until("the focus back on the screen", focused("keys"))
        self.press("x")
        self.assertEqual(self.ended(), 255)
        self.assertEqual(text_of(self.driver, "status"), "loader has finished.")

    @devtools
    def test_a_phone_gets_the_80_columns_across_its_width(self):
        # (width, height, device pixel ratio, phone, whole, beside): the screen is `whole`
        # CSS pixels wide (a whole number of device pixels a pixel) where that fills 90 % of
        # its room, else at least 90 % of the room: the window's width beside the side panel
        # (with a file listed), or the whole width when the panel is below, as far as the
        # height allows.
        cases = [(390, 844, 3, True, None, False), (844, 390, 3, True, None, True),
                 (760, 500, 1, False, 720, False), (1040, 432, 1, False, 720, True),
                 (1200, 900, 1, False, None, True)]
        try:
            for width, height, ratio, phone, whole, panel_beside in cases:
                with self.subTest(width=width, height=height, ratio=ratio):
                    self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                        "width": width, "height": height, "deviceScaleFactor": ratio,
                        "mobile": phone})
                    self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                                {"enabled": phone})
                    self.open("brivolox", empty=False)
                    browser.wait_until("the file listed", self.files_listed)
                    got = self.driver.execute_script(
                        "const r = document.getElementById('canvas').getBoundingClientRect();"
                        "const s = document.getElementById('side').getBoundingClientRect();"
                        "return [r.width, r.height, innerWidth, devicePixelRatio,"
                        "        document.documentElement.scrollWidth, s.left >= r.right];")
                    css, tall, inner, dpr, scroll, beside = got
                    self.assertEqual((inner, dpr), (width, ratio))
                    self.assertEqual(beside, panel_beside)
                    self.assertLessEqual(scroll, inner, "nothing wider than the window")
                    self.assertAlmostEqual(tall, css * 400 / 720, delta=0.5)
                    if whole:
                        self.assertEqual(css, whole)
                    else:
                        room = min(width - 16 - (257 if beside else 0), (height - 16) * 720 / 400)
                        self.assertGreaterEqual(css, 0.9 * room)
                        self.assertLessEqual(css, room)
        finally:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
            self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})

    @devtools
    def test_site_data_cleared_with_the_tab_open_is_stored_again(self):
        self.open("brivolox")
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        self.press("y", "Night Owl", ENTER)
        listed = lambda size: lambda: ["BRIVOLOX.TXT", f"{size} bytes"] in self.files_listed()
        so_far = HEADING + b"Handle: Night Owl\r\n"
        browser.wait_until("the handle stored", listed(len(so_far)))
        browser.wait_until("the handle in storage", lambda: self.stored_now() == so_far)
        self.driver.execute_cdp_cmd("Storage.clearDataForOrigin", {
            "origin": self.base.rstrip("/"), "storageTypes": "indexeddb"})
        browser.wait_until("storage emptied", lambda: self.stored_now() is None)
        self.press("Jane Roe", ENTER)
        so_far += b"Real Name: Jane Roe\r\n"
        browser.wait_until("the next answer stored again", lambda: self.stored_now() == so_far)
        self.assertFalse(shown(self.driver, "store-failed"))

    def stored_now(self):
        """BRIVOLOX.TXT as the page's storage holds it (not the running page's memory)."""
        got = self.driver.execute_async_script(
            "const done = arguments[0]; const request = indexedDB.open('vrxpack/', 1);"
            "request.onupgradeneeded = () => request.result.createObjectStore('directories');"
            "request.onsuccess = () => { const db = request.result;"
            "  const get = db.transaction('directories').objectStore('directories')"
            "    .get('brivolox');"
            "  get.onsuccess = () => { db.close(); const f = (get.result || {})['BRIVOLOX.TXT'];"
            "    done(f ? Array.from(f) : null); }; };")
        return None if got is None else bytes(got)

    def test_a_second_tab_waits_takes_over_and_both_list_what_is_stored(self):
        first = self.driver.current_window_handle
        # From a browser that has stored nothing here yet: its first start reads no storage,
        # and no later start may take that for what another tab has stored since.
        self.driver.get(self.base)
        self.driver.execute_async_script(
            "const done = arguments[0], request = indexedDB.deleteDatabase('vrxpack/');"
            "request.onsuccess = request.onerror = () => done();")
        self.open("brivolox", empty=False)
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        self.press("y", "Night Owl", ENTER)
        mine = HEADING + b"Handle: Night Owl\r\n"
        browser.wait_until("the handle listed",
                           lambda: ["BRIVOLOX.TXT", f"{len(mine)} bytes"] in self.files_listed())
        self.driver.switch_to.new_window("tab")
        second = self.driver.current_window_handle
        try:
            self.driver.get(self.base + "?run=brivolox")
            browser.wait_until("the notice of the other tab", lambda: "running in another tab"
                               in text_of(self.driver, "status"))
            self.assertEqual(browser.screen_text(self.driver), "", "no second run")
            browser.wait_until("the stored file listed",
                               lambda: ["BRIVOLOX.TXT", f"{len(mine)} bytes"] in self.files_listed())
            self.driver.find_element("id", "take").click()
            browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
            self.press("y", "Jay", ENTER)
            theirs = HEADING + b"Handle: Jay\r\n"
            browser.wait_until("the new file stored", lambda: browser.files(self.driver) == {
                "BRIVOLOX.TXT": theirs})
            self.driver.switch_to.window(first)
            browser.wait_until("the first tab told", lambda: "taken over by another tab"
                               in text_of(self.driver, "status"))
            browser.wait_until("the first tab's list follows storage",
                               lambda: self.files_listed() == [
                                   ["BRIVOLOX.TXT", f"{len(theirs)} bytes"]])
            self.press("more", ENTER)  # the ended run takes no keys and stores nothing
            self.driver.switch_to.window(second)
            self.assertEqual(browser.files(self.driver), {"BRIVOLOX.TXT": theirs})
            # Taken back, the first tab runs the program afresh on what is stored.
            self.driver.switch_to.window(first)
            self.driver.find_element("id", "take").click()
            browser.wait_until("a new run", lambda: screen_marks.WELCOME_QUESTION
                               in browser.screen_text(self.driver) and
                               text_of(self.driver, "status") == "")
            self.assertEqual(browser.files(self.driver), {"BRIVOLOX.TXT": theirs})
            self.driver.switch_to.window(second)
            browser.wait_until("the second tab told", lambda: "taken over by another tab"
                               in text_of(self.driver, "status"))
        finally:
            self.driver.switch_to.window(second)
            self.driver.close()
            self.driver.switch_to.window(first)

    def test_a_file_the_program_has_open_stays_and_others_are_deleted_once_asked(self):
        self.open("brivolox")
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        self.press("y", "Night Owl", ENTER)
        so_far = HEADING + b"Handle: Night Owl\r\n"
        browser.wait_until("the handle listed",
                           lambda: self.files_listed() == [["BRIVOLOX.TXT", f"{len(so_far)} bytes"]])
        delete = lambda: browser.click(self.driver, "#files button")
        delete()
        self.assertIn("BRIVOLOX.TXT is open in brivolox", text_of(self.driver, "files-note"))
        self.assertEqual(browser.files(self.driver), {"BRIVOLOX.TXT": so_far})
        # Once the run has ended, a delete asks: declined, the file stays; accepted, it goes
        # from the page and from storage.
        self.open("brivolox", empty=False)
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        self.press("n")
        self.assertEqual(self.ended(), 1)
        delete()
        self.driver.switch_to.alert.dismiss()
        self.assertEqual(browser.files(self.driver), {"BRIVOLOX.TXT": so_far})
        delete()
        alert = self.driver.switch_to.alert
        self.assertIn("Delete BRIVOLOX.TXT?", alert.text)
        alert.accept()
        browser.wait_until("the file gone", lambda: self.files_listed() == [])
        browser.wait_until("the file gone from storage", lambda: self.stored_now() is None)

    def test_stored_names_that_are_no_dos_file_names_are_left_out(self):
        put_stored(self.driver, self.base, "", "loader", {
            "../UP.TXT": b"x", "SUB/A.TXT": b"y", "LONGERNAME.TXT": b"z",
            "GOOD.TXT": b"kept\r\n"})
        self.driver.get(self.base + "?run=loader")
        browser.wait_until("the first frame", lambda: browser.screen_text(self.driver))
        self.assertEqual(browser.files(self.driver), {"GOOD.TXT": b"kept\r\n"})
        notice = text_of(self.driver, "skipped")
        for name in ("../UP.TXT", "SUB/A.TXT", "LONGERNAME.TXT"):
            self.assertIn(name, notice)
        browser.reset(self.driver)
        self.assertEqual(browser.files(self.driver), {})

    def test_two_copies_of_the_page_on_one_site_keep_their_own_files(self):
        site = tempfile.mkdtemp(prefix="vrxpack-site-")
        try:
            for copy in ("a", "b"):
                os.symlink(os.path.abspath(WEB_DIR), os.path.join(site, copy))
            with browser.serve(site) as base:
                put_stored(self.driver, base, "a/", "loader", {"A.TXT": b"in a"})
                for copy, want in (("a/", {"A.TXT": b"in a"}), ("b/", {})):
                    self.driver.get(base + copy + "?run=loader")
                    browser.wait_until("the first frame", lambda: browser.screen_text(self.driver))
                    self.assertEqual(browser.files(self.driver), want, copy)
        finally:
            shutil.rmtree(site, ignore_errors=True)

    def test_the_menu_loads_no_program_and_shows_its_pictures_at_whole_scales(self):
        for ratio in (1, 2, 3):
            with self.subTest(ratio=ratio):
                if hasattr(self.driver, "execute_cdp_cmd"):
                    self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                        "width": 390 if ratio == 3 else 1200, "height": 844,
                        "deviceScaleFactor": ratio, "mobile": ratio == 3})
                elif ratio != 1:
                    continue
                self.driver.get(self.base)
                browser.wait_until("the pictures", lambda: self.driver.execute_script(
                    "return [...document.images].every((i) => i.complete && i.naturalWidth)"))
                fetched = self.driver.execute_script(
                    "return performance.getEntriesByType('resource').map((r) => r.name)")
                self.assertFalse([f for f in fetched if "vrxpack." in f or "program.js" in f],
                                 fetched)
                # Its budget: under 20 kB as gzip -9 would send what it fetched.
                names = {urllib.parse.urlparse(f).path.lstrip("/") or "index.html"
                         for f in fetched + [self.base]}
                sent = sum(len(gzip.compress(open(os.path.join(WEB_DIR, n), "rb").read(), 9))
                           for n in names)
                self.assertLess(sent, 20e3, sorted(names))
                scales = self.driver.execute_script(
                    "return [...document.images].map((i) =>"
                    "  i.getBoundingClientRect().width * devicePixelRatio / i.naturalWidth)")
                self.assertEqual(len(scales), 3)
                for scale in scales:
                    self.assertGreaterEqual(scale, 1)
                    self.assertAlmostEqual(scale, round(scale), places=3)
        if hasattr(self.driver, "execute_cdp_cmd"):
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_opened_as_a_file_the_page_says_to_serve_it_over_http(self):
        page = "file://" + os.path.abspath(os.path.join(WEB_DIR, "index.html"))
        self.driver.get(page + "?run=brivolox")
        self.assertIn("make web-serve", text_of(self.driver, "status"))
        self.driver.get(page)
        self.assertTrue(shown(self.driver, "from-file"))


# A stand-in for the program module: it shows one page and takes every key the page queues
# into window.queued, so that the page's own part of the keys is seen exactly.
KEY_RECORDER = """
var createVrxPack = async ({vrx}) => {
  window.queued = [];
  const FS = {mkdirTree() {}, chdir() {}, writeFile() {}, readdir: () => [], streams: []};
  const ccall = async () => {
    // Every cell glyph 0xFF (a blank) in white on grey with the blink bit: a page holds
    // that as well as any other. The module draws the frame at the page's scale (its
    // raster): here the grey it draws for these cells.
    const cells = new Uint8Array(4000).fill(0xff), text = (' '.repeat(80) + '\\n').repeat(25);
    for (;;) {
      vrx.present(cells, text, {column: 1, row: 1, visible: true, top: 6, bottom: 7},
                  {first: 0, last: 24});
      await vrx.waitKey();
      window.queued.push(...vrx.keys.splice(0));
    }
  };
  let frame = null;
  const _vrx_scale_frame = (k) => {
    frame = new Uint8Array(720 * 400 * k * k * 4);
    new Uint32Array(frame.buffer).fill(0xffaaaaaa);
    return 0;
  };
  return {FS, ccall, _vrx_scale_frame, get HEAPU8() { return frame; }};
};
"""


class Keys:
    """The DOS keys the page makes of key events, with the module replaced by a recorder."""
    engine = None

    @classmethod
    def setUpClass(cls):
        cls._stack = __import__("contextlib").ExitStack()
        cls.addClassCleanup(cls._stack.close)  # also when this setup fails
        site = tempfile.mkdtemp(prefix="vrxpack-keys-")
        cls._stack.callback(shutil.rmtree, site, ignore_errors=True)
        # The page as it is, and in apple/ the same page on an Apple system (its platform
        # set before the page's script runs).
        os.mkdir(os.path.join(site, "apple"))
        for name in os.listdir(WEB_DIR):
            if name not in ("vrxpack.js", "index.html"):
                for folder in (site, os.path.join(site, "apple")):
                    os.symlink(os.path.abspath(os.path.join(WEB_DIR, name)),
                               os.path.join(folder, name))
        with open(os.path.join(WEB_DIR, "index.html")) as f:
            page = f.read()
        apple = page.replace('<script src="page.js"', "<script>Object.defineProperty("
                             "Navigator.prototype, 'platform', {get: () => 'MacIntel'});"
                             '</script>\n<script src="page.js"', 1)
        for folder, text in (("", page), ("apple", apple)):
            for name, content in (("index.html", text), ("vrxpack.js", KEY_RECORDER)):
                with open(os.path.join(site, folder, name), "w") as f:
                    f.write(content)
        cls.base = cls._stack.enter_context(browser.serve(site))
        cls.driver = cls._stack.enter_context(browser.open_browser(cls.engine))
        cls.driver.get(cls.base)  # a page to go back to
        cls.load("?run=vrxapp")

    @classmethod
    def load(cls, path):
        """Opens the recorder's page at `path` and waits for its first frame; each keydown's
        end state (whether it was prevented) is kept in window.prevented."""
        cls.driver.get(cls.base + path)
        browser.wait_until("the first frame", lambda: cls.driver.execute_script(
            "return performance.getEntriesByName('vrxpack-first-frame').length > 0"))
        cls.driver.execute_script(
            "document.getElementById('keys').addEventListener('keydown',"
            "  (e) => { window.prevented = e.defaultPrevented; });")

    def queued(self, event):
        """The keys queued for one keydown of `event` (KeyboardEvent fields) on the key
        input, and whether the browser's own action was stopped. Chromium gets a real key
        event through its DevTools protocol (which sets no AltGraph state: such an event is
        a script's there too); the other engines get a script's event."""
        if not hasattr(self.driver, "execute_cdp_cmd") or "modifierAltGraph" in event:
            return self.driver.execute_async_script(
                "const done = arguments[1]; window.queued.length = 0;"
                "const e = new KeyboardEvent('keydown',"
                "  Object.assign({bubbles: true, cancelable: true}, arguments[0]));"
                "document.getElementById('keys').focus(); document.activeElement.dispatchEvent(e);"
                "setTimeout(() => done([window.queued.slice(), e.defaultPrevented]), 0);", event)
        self.driver.execute_script("window.queued.length = 0; window.prevented = null;"
                                   "document.getElementById('keys').focus();")
        modifiers = sum(bit for name, bit in (("altKey", 1), ("ctrlKey", 2), ("metaKey", 4),
                                              ("shiftKey", 8)) if event.get(name))
        key = event["key"]
        typed = len(key) == 1 and not (event.get("ctrlKey") or event.get("metaKey"))
        fields = {"modifiers": modifiers, "key": key, "code": event["code"]}
        self.driver.cdp("Input.dispatchKeyEvent", {
            "type": "keyDown" if typed else "rawKeyDown", "text": key if typed else "", **fields})
        self.driver.cdp("Input.dispatchKeyEvent", {"type": "keyUp", **fields})
        return self.driver.execute_async_script(
            "const done = arguments[0];"
            "setTimeout(() => done([window.queued.slice(), window.prevented]), 0);")

    def test_layouts_modifiers_and_the_bios_extended_codes(self):
        x = 0x110000  # an extended key: this plus its scan code
        cases = [
            # Ctrl+letter by the letter the layout gives: Dvorak's S is on the O key, its O
            # on the S key; AZERTY's A on the Q key. Without Latin letters, by the key.
            ({"key": "s", "code": "KeyO", "ctrlKey": True}, [19]),
            ({"key": "o", "code": "KeyS", "ctrlKey": True}, [15]),
            ({"key": "a", "code": "KeyQ", "ctrlKey": True}, [1]),
            ({"key": "ы", "code": "KeyS", "ctrlKey": True}, [19]),
            ({"key": "V", "code": "KeyV", "ctrlKey": True}, [22]),
            # Alt+letter by the key's place, as the PC's scan codes are.
            ({"key": "s", "code": "KeyO", "altKey": True}, [x + 24]),
            ({"key": "q", "code": "KeyA", "altKey": True}, [x + 30]),
            # Alt with editing keys, Enter, the digits, minus and equals.
            ({"key": "ArrowLeft", "code": "ArrowLeft", "altKey": True}, [x + 155]),
            ({"key": "ArrowRight", "code": "ArrowRight", "altKey": True}, [x + 157]),
            ({"key": "ArrowUp", "code": "ArrowUp", "altKey": True}, [x + 152]),
            ({"key": "ArrowDown", "code": "ArrowDown", "altKey": True}, [x + 160]),
            ({"key": "Home", "code": "Home", "altKey": True}, [x + 151]),
            ({"key": "End", "code": "End", "altKey": True}, [x + 159]),
            ({"key": "PageUp", "code": "PageUp", "altKey": True}, [x + 153]),
            ({"key": "PageDown", "code": "PageDown", "altKey": True}, [x + 161]),
            ({"key": "Enter", "code": "Enter", "altKey": True}, [x + 28]),
            ({"key": "1", "code": "Digit1", "altKey": True}, [x + 120]),
            ({"key": "0", "code": "Digit0", "altKey": True}, [x + 129]),
            ({"key": "-", "code": "Minus", "altKey": True}, [x + 130]),
            ({"key": "=", "code": "Equal", "altKey": True}, [x + 131]),
            # AltGr gives the layout's character, not Ctrl+Alt: German AltGr+Q and AltGr+9,
            # whose ] is no way out of the screen.
            ({"key": "@", "code": "KeyQ", "ctrlKey": True, "altKey": True,
              "modifierAltGraph": True}, [ord("@")]),
            ({"key": "]", "code": "Digit9", "ctrlKey": True, "altKey": True,
              "modifierAltGraph": True}, [ord("]")]),
            # The unmodified keys as before.
            ({"key": "ArrowLeft", "code": "ArrowLeft"}, [x + 75]),
            ({"key": "Tab", "code": "Tab"}, [9]),
            ({"key": "Tab", "code": "Tab", "shiftKey": True}, [x + 15]),
            ({"key": "Escape", "code": "Escape"}, [27]),
            ({"key": "é", "code": "Digit2"}, [ord("é")]),
        ]
        alt_graph = self.driver.execute_script(
            "return new KeyboardEvent('keydown', {modifierAltGraph: true})"
            "  .getModifierState('AltGraph')")
        for event, want in cases:
            with self.subTest(event=event):
                if "modifierAltGraph" in event and not alt_graph:
                    self.skipTest(f"{self.engine} makes no AltGraph key event from a script")
                self.assertEqual(self.queued(event), [want, True])

    def test_a_page_of_cells_0xff_is_drawn(self):
        colours = self.driver.execute_script(
            "const c = document.getElementById('canvas').getContext('2d');"
            "return [[0, 0], [719, 399], [360, 200]].map(([x, y]) =>"
            "  Array.from(c.getImageData(x, y, 1, 1).data.subarray(0, 3)));")
        self.assertEqual(colours, [[0xaa, 0xaa, 0xaa]] * 3)

    def test_keys_the_program_does_not_get(self):
        for event in [
            {"key": "V", "code": "KeyV", "ctrlKey": True, "shiftKey": True},  # the paste
            {"key": "Process", "code": "KeyA"},                               # an input method
            {"key": "Unidentified", "code": ""},                              # a phone keyboard
            {"key": "+", "code": "BracketRight", "ctrlKey": True},           # German zoom in
            # The way out, by the character wherever the layout has it.
            {"key": "]", "code": "BracketRight", "ctrlKey": True},
            {"key": "]", "code": "Digit9", "ctrlKey": True},
        ]:
            with self.subTest(event=event):
                got, prevented = self.queued(event)
                self.assertEqual(got, [])
                self.assertEqual(prevented, event["key"] == "]")
                self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"),
                                 "all" if event["key"] == "]" else "keys")

    def test_option_on_apple_systems_types_the_layouts_character_or_is_alt_as_set(self):
        x = 0x110000
        option = lambda key, code, **more: {"key": key, "code": code, "altKey": True, **more}
        # A German Mac's Option+L, Option+5, Option+6 and Option+Shift+7; the keys that
        # type nothing stay Alt keys; Ctrl+Option's ] leaves the screen.
        typing = [(option("@", "KeyL"), [ord("@")]), (option("[", "Digit5"), [ord("[")]),
                  (option("]", "Digit6"), [ord("]")]),
                  (option("\\", "Digit7", shiftKey=True), [ord("\\")]),
                  (option("ArrowLeft", "ArrowLeft"), [x + 155]),
                  (option("Enter", "Enter"), [x + 28]),
                  (option("]", "Digit6", ctrlKey=True), [])]
        # Set as Alt, Option+L is Alt+L by the key's place, and so is a dead key's Option+E.
        as_alt = [(option("@", "KeyL"), [x + 38]), (option("Dead", "KeyE"), [x + 18]),
                  (option("ArrowLeft", "ArrowLeft"), [x + 155])]
        try:
            self.load("apple/?run=vrxapp")
            for event, want in typing:
                with self.subTest(event=event):
                    self.assertEqual(self.queued(event), [want, True])
            self.assertEqual(self.driver.execute_script(
                "return document.getElementById('option-as-alt').checked"), False)
            self.assertTrue(shown(self.driver, "option-setting"))
            self.driver.find_element("id", "option-as-alt").click()
            for reloaded in (False, True):  # and remembered by the browser
                if reloaded:
                    self.load("apple/?run=vrxapp")
                self.assertTrue(self.driver.execute_script(
                    "return document.getElementById('option-as-alt').checked"))
                for event, want in as_alt:
                    with self.subTest(event=event, reloaded=reloaded):
                        self.assertEqual(self.queued(event), [want, True])
        finally:
            self.driver.execute_script("localStorage.clear()")
            self.load("?run=vrxapp")
        self.assertFalse(shown(self.driver, "option-setting"), "Alt is Alt elsewhere")

    def test_alt_left_is_the_programs_not_the_browsers_back(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys as K
        self.driver.find_element("id", "keys").click()
        url = self.driver.current_url
        self.driver.execute_script("window.queued.length = 0")
        ActionChains(self.driver).key_down(K.ALT).send_keys(K.ARROW_LEFT).key_up(K.ALT).perform()
        # A key after it reaches the same page once the browser has done with Alt+Left.
        self.driver.press("x")
        browser.wait_until("the keys queued", lambda: self.driver.execute_script(
            "return window.queued.length >= 2"))
        self.assertEqual(self.driver.current_url, url)
        self.assertEqual(self.driver.execute_script("return window.queued"),
                         [0x110000 + 155, ord("x")])


class RefusedStorage:
    """A browser whose settings block every site's data."""
    engine = None

    def test_the_program_runs_in_memory_with_the_notice(self):
        with browser.serve(WEB_DIR) as base, \
                browser.open_browser(self.engine, site_data=False) as driver:
            driver.get(base + "?run=brivolox")
            browser.wait_for_text(driver, screen_marks.WELCOME_QUESTION)
            self.assertTrue(shown(driver, "store-failed"))
            from selenium.webdriver.common.action_chains import ActionChains
            from selenium.webdriver.common.keys import Keys as K
            ActionChains(driver).send_keys("y", "Night Owl", K.ENTER).perform()
            browser.wait_for_text(driver, "What is your real name")
            self.assertEqual(browser.files(driver),
                             {"BRIVOLOX.TXT": HEADING + b"Handle: Night Owl\r\n"})
            self.assertEqual(["BRIVOLOX.TXT"], driver.execute_script(
                "return [...document.querySelectorAll('#files a')].map((a) => a.textContent)"))
            browser.reset(driver)  # storage refuses, the directory is emptied all the same
            self.assertEqual(browser.files(driver), {})



# What makes the screen's pixels uneven, measured on a screenshot of the page: for each cell
# showing `letter`, the shape of its ink (the pixels unlike the cell's background, cropped
# to their bounds) and its amount (each pixel's distance from the background as a share of
# the glyph's own colour's). One shape a letter means a whole scale; an even amount, a
# smooth resampling rather than columns doubled here and not there.
LETTER_SHAPES = """
const [png, letter, done] = arguments;
const picture = new Image();
picture.src = 'data:image/png;base64,' + png;
picture.decode().then(() => {
  const c = document.createElement('canvas');
  c.width = picture.naturalWidth; c.height = picture.naturalHeight;
  const g = c.getContext('2d', {willReadFrequently: true});
  g.drawImage(picture, 0, 0);
  const data = g.getImageData(0, 0, c.width, c.height).data;
  const ratio = c.width / innerWidth;
  const r = document.getElementById('canvas').getBoundingClientRect();
  const s = r.width * ratio / 720, left = r.left * ratio, top = r.top * ratio;
  const rows = document.getElementById('screen-text').textContent.split('\\n');
  const at = (x, y) => { const i = 4 * (y * c.width + x); return [data[i], data[i + 1], data[i + 2]]; };
  const far = (a, b) => Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]);
const PALETTE = [0, 0xaa, 0xaa00, 0xaaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa, 0x555555,
                 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff]
  .map((v) => [v >> 16, (v >> 8) & 255, v & 255]);
  const shapes = new Set(), inks = {};
  rows.forEach((row, y) => [...row].forEach((ch, x) => {
    if (ch !== letter) return;
    // Within the cell, clear of what its neighbours' glyphs blur into it (the letter's ink
    // lies within its columns 1-6 and rows 2-13 of 9x16).
    const x0 = Math.floor(left + (x * 9 + 0.2) * s), x1 = Math.ceil(left + (x * 9 + 8) * s);
    const y0 = Math.floor(top + (y * 16 + 2) * s), y1 = Math.ceil(top + (y * 16 + 14) * s);
    const bg = at(x0, y0);
    let most = bg;
    for (let v = y0; v < y1; ++v) for (let u = x0; u < x1; ++u) if (far(at(u, v), bg) > far(most, bg)) most = at(u, v);
    const fg = PALETTE.reduce((a, b) => far(a, most) <= far(b, most) ? a : b);
    const span = far(fg, bg);
    if (span < 96) return;
    let ink = 0, minU = x1, maxU = -1, minV = y1, maxV = -1;
    for (let v = y0; v < y1; ++v) for (let u = x0; u < x1; ++u) {
      const d = far(at(u, v), bg);
      ink += d / span;
      if (d > 0) { minU = Math.min(minU, u); maxU = Math.max(maxU, u); minV = Math.min(minV, v); maxV = Math.max(maxV, v); }
    }
    let shape = '';
    for (let v = minV; v <= maxV; ++v) {
      for (let u = minU; u <= maxU; ++u) shape += far(at(u, v), bg) > span / 2 ? '#' : '.';
      shape += '/';
    }
    shapes.add(shape);
    const colours = bg.join() + ':' + fg.join();
    (inks[colours] = inks[colours] || []).push(ink);
  }));
  const most = Object.values(inks).sort((a, b) => b.length - a.length)[0] || [];
  const mean = most.reduce((a, b) => a + b, 0) / most.length;
  const cv = document.getElementById('canvas');
  done({shapes: shapes.size, count: most.length,
        spread: (Math.max(...most) - Math.min(...most)) / mean, scale: s,
        backing: cv.width / 720, rendering: getComputedStyle(cv).imageRendering});
}, (error) => done({error: String(error)}));
"""

DECORATION = re.compile("[\u2500-\u25ff\u2219\u00b7\u2261\u2022]|(^|\\s)\\+(\\s|$)")


class Reach:
    """The page for every screen and every reader: crisp glyphs at any window size, what a
    screen reader hears and browses, the accessibility rules, and the page offline."""
    engine = None

    @classmethod
    def setUpClass(cls):
        cls.base = cls.enterClassContext(browser.serve(WEB_DIR))
        cls.driver = cls.enterClassContext(browser.open_browser(cls.engine))

    def letter_shapes(self, letter="e"):
        """LETTER_SHAPES of the page as the screen shows it now."""
        # Once the page has painted what it last laid out.
        self.driver.execute_async_script(
            "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "screen.png")
            self.driver.save_screenshot(path)
            with open(path, "rb") as f:
                png = base64.b64encode(f.read()).decode()
        got = self.driver.execute_async_script(LETTER_SHAPES, png, letter)
        self.assertNotIn("error", got)
        self.assertGreaterEqual(got["count"], 8, "enough of the letter on the screen")
        return got

    def window(self, width, height, ratio):
        """The viewport (Chromium: exactly, by its DevTools; elsewhere the window, at ratio 1)."""
        if hasattr(self.driver, "execute_cdp_cmd"):
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False})
        elif ratio == 1:
            self.driver.set_window_size(width, height)
        else:
            self.skipTest(f"{self.engine}: no device pixel ratio but the screen's")

    def test_every_glyph_has_one_shape_or_is_resampled_evenly(self):
        # (viewport, device pixel ratio, whole): common desktops less a browser's bars; whole
        # means a whole device-pixel scale is expected there (it fills 85 % of the room).
        cases = [((1920, 950), 1, True), ((1536, 734), 1.25, True), ((1280, 590), 1.5, True),
                 ((1200, 770), 1, False), ((1366, 638), 1, False), ((960, 410), 2, False)]
        try:
            for (width, height), ratio, whole in cases:
                with self.subTest(width=width, height=height, ratio=ratio):
                    self.window(width, height, ratio)
                    self.driver.get(self.base + "?run=brivolox")
                    browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
                    got = self.letter_shapes()
                    exact = abs(got["scale"] - round(got["scale"])) < 1e-3
                    if hasattr(self.driver, "execute_cdp_cmd"):
                        self.assertEqual(exact, whole, got)
                    if exact:
                        self.assertEqual((got["shapes"], got["backing"]), (1, 1), got)
                    else:
                        # Drawn at the next whole scale up, scaled down smoothly: each copy
                        # of the letter carries about the same ink (nearest-neighbour at 1.29x
                        # and 1.52x varies by 28 % and 34 %, this resampling by 7-11 %).
                        self.assertEqual(got["backing"], math.floor(got["scale"]) + 1, got)
                        self.assertEqual(got["rendering"], "auto", got)
                        self.assertLess(got["spread"], 0.15, got)
            # "Sharp pixels", remembered: a whole scale whatever it fills, after a reload too.
            self.window(1200, 770, 1)
            self.driver.get(self.base + "?run=brivolox")
            browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
            self.driver.find_element("css selector", "input[value=sharp]").click()
            for reloaded in (False, True):
                if reloaded:
                    self.driver.refresh()
                    browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
                got = self.letter_shapes()
                self.assertAlmostEqual(got["scale"], round(got["scale"]), places=3)
                self.assertEqual(got["shapes"], 1, got)
            self.driver.find_element("css selector", "input[value=fill]").click()
            self.assertEqual(self.driver.execute_script(
                "return localStorage.getItem('vrxpack-scale')"), "fill")
        finally:
            if hasattr(self.driver, "execute_cdp_cmd"):
                self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
            else:
                self.driver.set_window_size(1200, 900)

    def heard(self):
        return self.driver.execute_script("return window.heardLog")

    def test_a_screen_reader_hears_words_only_through_the_worked_example(self):
        self.driver.get(self.base + "?run=brivolox")
        browser.reset(self.driver)
        self.driver.refresh()
        browser.wait_until("the first frame", lambda: browser.screen_text(self.driver))
        # Every announcement from here on is logged (the first may have come already).
        self.driver.execute_script(
            "const a = document.getElementById('announce'); window.heardLog = [a.textContent];"
            "new MutationObserver(() => heardLog.push(a.textContent)).observe(a,"
            "  {childList: true, characterData: true, subtree: true});")
        # The keys of the worked example in steps, each until what it should announce.
        steps = [
            ([], "Welcome\nWelcome to the Brivolox application"),
            (["y"], "What is your handle/alias?"),
            (["Night Owl"], "Night Owl"),
            ([ENTER, "Jane Roe", ENTER, "555-0123", ENTER, "Evenings", ENTER, "n"],
             "Location Info\nCity\nState\nZip"),
            (["Springfield", ENTER, "OH"], "State OH"),
            ([ENTER, "12345", ENTER, "The Owl's Nest", ENTER, "555-0199", ENTER, "OwlBoard 2.1",
              ENTER], "Mailer Software\n"),
            ([ENTER], "Do you run your mailer\n24 hours a day [Y/N]?"),
            (["y"], "Nodelist Flags\n"),
            ([DOWN], "V32b CCITT v32bis - 14400bps"),
            ([ENTER, DOWN, DOWN, ENTER, "q"], "User References\n"),
            (["Red Fox", ENTER, "Blue Jay", ENTER, ENTER], "BBS References\n"),
            (["The Den", ENTER, "Fox Hole", ENTER, "Jay's Perch", ENTER], "Final Notes"),
        ]
        for keys, want in steps:
            if keys:
                self.press(*keys)
            browser.wait_until(f"{want!r} announced", lambda: any(
                want in h + "\n" for h in self.heard()[-3:]))
        heard = self.heard()
        for said in heard:
            self.assertIsNone(DECORATION.search(said), said)
            for art in ("Brivolox Network", "rivolox Network", "est. 1993", "never sleeps",
                        "ansi by lumen", "Version 1.01", "Personal Data/General"):
                self.assertNotIn(art, said)
        # What browse mode reads: the box in front, without decoration; the full screen
        # text stays for automation, out of the accessibility tree.
        words = text_of(self.driver, "screen-words")
        self.assertIn("This package has created the file BRIVOLOX.TXT", words)
        self.assertIsNone(DECORATION.search(words), words)
        self.assertEqual(self.driver.find_element("id", "screen-text").get_attribute(
            "aria-hidden"), "true")
        self.press(" ")
        browser.wait_until("the end", lambda: browser.status(self.driver) is not None)
        self.assertEqual(text_of(self.driver, "status"),
                         "brivolox has finished; the application is stored as BRIVOLOX.TXT.")

    def press(self, *keys):
        self.driver.press(*keys)

    def test_axe_finds_no_violation_on_any_page(self):
        with open(os.path.join(browser.NODE_MODULES, "axe-core", "axe.min.js")) as f:
            axe = f.read()
        for page in ("", "?run=vrxapp", "?run=brivolox", "?run=loader"):
            with self.subTest(page=page or "menu"):
                self.driver.get(self.base + page)
                if page:
                    browser.wait_until("the first frame", lambda: browser.screen_text(self.driver))
                else:
                    browser.wait_until("the menu", lambda: shown(self.driver, "menu"))
                self.driver.execute_script(axe)
                found = self.driver.execute_async_script(
                    "const done = arguments[0];"
                    "axe.run(document).then((r) => done(r.violations.map((v) =>"
                    "  [v.id, v.impact, v.nodes.map((n) => n.target.join(' '))])),"
                    "  (e) => done(String(e)));")
                self.assertEqual(found, [])

    def test_offline_after_the_first_visit(self):
        ready = ("const done = arguments[0];"
                 "navigator.serviceWorker.ready.then(() => caches.open('vrxpack/'))"
                 "  .then((c) => c.match('vrxpack.wasm')).then((r) => done(!!r), () => done(false));")
        with browser.serve(WEB_DIR) as base:
            self.driver.get(base)
            self.driver.get(base + "?run=brivolox")
            browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
            browser.wait_until("the program kept", lambda: self.driver.execute_async_script(ready))
        # The server has stopped: the program and the menu start all the same.
        self.driver.refresh()
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        self.press("y")
        browser.wait_for_text(self.driver, "What is your handle")
        self.driver.get(base)
        browser.wait_until("the menu and its pictures", lambda: self.driver.execute_script(
            "return !document.getElementById('menu').hidden &&"
            "  [...document.images].every((i) => i.complete && i.naturalWidth > 0)"))

    @devtools
    def test_the_page_can_be_installed(self):
        self.driver.get(self.base)
        browser.wait_until("the worker", lambda: self.driver.execute_async_script(
            "navigator.serviceWorker.ready.then(() => arguments[0](true))"))
        manifest = self.driver.execute_cdp_cmd("Page.getAppManifest", {})
        self.assertEqual(manifest["errors"], [])
        self.assertEqual(self.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {}),
                         {"installabilityErrors": []})

# Each group of cases once in each engine: Chromium, WebKit and Firefox run Page's cases,
# KeysChromium and so on the others'.
for _cases in (Page, Keys, RefusedStorage, Reach):
    for _engine, _title in (("chromium", "Chromium"), ("webkit", "WebKit"), ("firefox", "Firefox")):
        _name = _title if _cases is Page else _cases.__name__ + _title
        globals()[_name] = type(_name, (_cases, unittest.TestCase),
                                {"engine": _engine, "__qualname__": _name})


class Phone(unittest.TestCase):
    """The page in Chromium's phone emulation: touch, 390x844 CSS px, device pixel ratio 3."""
    engine = "chromium"

    @classmethod
    def setUpClass(cls):
        cls.base = cls.enterClassContext(browser.serve(WEB_DIR))
        cls.driver = cls.enterClassContext(browser.open_browser("chromium", mobile=True))

    def test_a_program_runs_on_a_touch_screen_within_its_width(self):
        self.driver.get(self.base + "?run=brivolox")
        browser.wait_for_text(self.driver, screen_marks.WELCOME_QUESTION)
        got = self.driver.execute_script(
            "const c = document.getElementById('canvas').getBoundingClientRect();"
            "return [innerWidth, devicePixelRatio, matchMedia('(pointer: coarse)').matches,"
            "        navigator.maxTouchPoints > 0, c.left >= 0 && c.right <= innerWidth];")
        self.assertEqual(got, [390, 3, True, True, True])


def terminal_screen(program, text, settled):
    """The terminal edition's screen as tmux captures it, and its cursor, once `text` shows
    and settled(the screen's text, (column, row)) holds; after a while the last capture is
    given all the same, for the caller to tell what differs."""
    work = tempfile.mkdtemp(prefix="vrxpack-ref-")
    socket = f"vrxpack-web-test-{os.getpid()}"
    tm = lambda *a: subprocess.run(["tmux", "-L", socket, *a], check=True, text=True,
                                   capture_output=True).stdout
    try:
        tm("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-s", "ref",
           f"cd '{work}' && env TERM=tmux-256color COLORTERM=truecolor LC_ALL=C.UTF-8 "
           f"'{os.path.abspath(os.path.join(NATIVE_BIN, program))}'; sleep 60")
        tm("set-option", "-g", "status", "off")
        browser.wait_until(f"{text!r} in the terminal",
                           lambda: text in tm("capture-pane", "-p", "-t", "ref"))
        cursor = lambda: tuple(int(n) for n in tm(
            "display", "-p", "-t", "ref", "#{cursor_x} #{cursor_y}").split())
        try:
            browser.wait_until("the terminal's whole frame", lambda: settled(
                tm("capture-pane", "-p", "-N", "-t", "ref"), cursor()))
        except AssertionError:
            pass  # compared all the same: the caller's assertions say what differs
        return tm("capture-pane", "-p", "-e", "-N", "-t", "ref"), cursor()
    finally:
        subprocess.run(["tmux", "-L", socket, "kill-server"], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    engines = list(browser.ENGINES)
    for arg in [a for a in sys.argv if a.startswith("--engines=")]:
        engines = [e for e in arg.split("=", 1)[1].split(",") if e]
        sys.argv.remove(arg)
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    WEB_DIR, NATIVE_BIN = sys.argv[1], sys.argv[2]
    for needed in (os.path.join(WEB_DIR, "vrxpack.wasm"), FONT):
        if not os.path.exists(needed):
            sys.exit(f"{needed} is missing: make web, make build and make deps first")
    if shutil.which("tmux") is None:
        sys.exit("tmux is missing: make deps installs it")
    for engine in engines:
        browser.require(engine)
    # The engines not asked for are left out.
    for name in [n for n, c in globals().items() if isinstance(c, type) and
                 issubclass(c, unittest.TestCase) and getattr(c, "engine", None) not in engines]:
        del globals()[name]
    result = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]], exit=False).result
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)
