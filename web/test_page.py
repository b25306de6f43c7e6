#!/usr/bin/python3
"""The web edition in Chromium, WebKit and Firefox: whole runs typed as key events, the files
they leave in the browser's storage, and the canvas against the project's own VGA-font
pictures; and the page on a phone, in Chromium's emulation.

  test_page.py WEB_DIR NATIVE_BIN_DIR [--engines=chromium,webkit,firefox] [TEST_NAME...]

WEB_DIR is what `make web` built; NATIVE_BIN_DIR holds the terminal edition, which draws the
reference screen in tmux exactly as `make pictures` does. Every case of Page runs once in
each engine, as Chromium.test_..., WebKit.test_... and Firefox.test_...; a case an engine
cannot drive is skipped with the reason.
"""

import base64
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import browser  # noqa: E402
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

    def ended(self):
        browser.wait_until("the end of the run", lambda: browser.status(self.driver) is not None)
        return browser.status(self.driver)

    def test_brivolox_worked_example_writes_its_file_byte_for_byte(self):
        self.open("brivolox")
        browser.wait_for_text(self.driver, "Do you want to continue [Y/N]?")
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
        self.open("vrxapp")
        browser.wait_for_text(self.driver, "Press Return")
        self.press(ENTER)
        browser.wait_for_text(self.driver, "Please upload this")
        self.press(ENTER)
        browser.wait_for_text(self.driver, "Choose You Interest")
        self.assertEqual(sorted(browser.files(self.driver)), ["vrx2.ans", "vrx3.ans", "vrxlogo.ans"])
        self.press("1", ENTER)
        browser.wait_for_text(self.driver, "Your Previous Group Affil's")
        self.press(CTRL_F10)  # the general page, left empty
        browser.wait_for_text(self.driver, "Best Boards You Are On")
        self.press(ESC)       # the interest page: its answers padded to their fields
        browser.wait_for_text(self.driver, "Screen Property of VRX 1993")
        self.press(ENTER)
        self.assertEqual(self.ended(), 0)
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
        browser.wait_until("the caption cycle to come round again", next_caption, 30)
        self.assertEqual(written, LOADER_CAPTIONS + LOADER_CAPTIONS[:1])
        self.assertIsNone(browser.status(self.driver))
        self.press("x")
        self.assertEqual(self.ended(), 255)

    def test_reload_mid_application_keeps_what_was_answered(self):
        self.open("brivolox")
        browser.wait_for_text(self.driver, "Do you want to continue [Y/N]?")
        self.press("y", "Night Owl", ENTER, "Jane Roé", ENTER)  # é is code page 437's 0x82
        so_far = HEADING + b"Handle: Night Owl\r\nReal Name: Jane Ro\x82\r\n"
        # The list shows a file once storage holds it: then the page is reloaded.
        browser.wait_until("the answers in storage", lambda: self.driver.execute_script(
            "return document.getElementById('files').textContent").find(
                f"{len(so_far)} bytes") >= 0)
        self.open("brivolox", empty=False)
        browser.wait_for_text(self.driver, "Do you want to continue [Y/N]?")
        self.assertEqual(browser.files(self.driver), {"BRIVOLOX.TXT": so_far})
        self.press("n")  # declining keeps the earlier application
        self.assertEqual(self.ended(), 1)
        self.assertEqual(browser.files(self.driver), {"BRIVOLOX.TXT": so_far})

    def test_storage_that_refuses_the_files_is_shown_and_tried_again(self):
        self.open("brivolox")
        browser.wait_for_text(self.driver, "Do you want to continue [Y/N]?")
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
        browser.wait_until("the notice gone", lambda: not notice())
        self.open("brivolox", empty=False)
        browser.wait_for_text(self.driver, "Do you want to continue [Y/N]?")
        self.assertEqual(browser.files(self.driver),
                         {"BRIVOLOX.TXT": HEADING + b"Handle: Night Owl\r\n"})

    def test_canvas_equals_the_terminal_edition_drawn_with_the_vga_font(self):
        self.open("brivolox")
        browser.wait_for_text(self.driver, "Do you want to continue [Y/N]?")
        raw = base64.b64decode(self.driver.execute_script(
            "const c = document.getElementById('canvas');"
            "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            "let s = ''; for (let i = 0; i < d.length; i += 4096)"
            "  s += String.fromCharCode(...d.subarray(i, i + 4096));"
            "return [c.width, c.height, btoa(s)];")[2])
        width, height = cells2png.COLUMNS * cells2png.CELL_W, cells2png.ROWS * cells2png.CELL_H
        self.assertEqual(len(raw), width * height * 4, "the canvas holds 80x25 cells at scale 1")
        got = [[tuple(raw[(y * width + x) * 4:(y * width + x) * 4 + 3]) for x in range(width)]
               for y in range(height)]
        capture, cursor = terminal_screen("brivolox", "Do you want to continue [Y/N]?")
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


class Chromium(Page, unittest.TestCase):
    engine = "chromium"


class WebKit(Page, unittest.TestCase):
    engine = "webkit"


class Firefox(Page, unittest.TestCase):
    engine = "firefox"


class Phone(unittest.TestCase):
    """The page in Chromium's phone emulation: touch, 390x844 CSS px, device pixel ratio 3."""

    @classmethod
    def setUpClass(cls):
        cls.base = cls.enterClassContext(browser.serve(WEB_DIR))
        cls.driver = cls.enterClassContext(browser.open_browser("chromium", mobile=True))

    def test_a_program_runs_on_a_touch_screen_within_its_width(self):
        self.driver.get(self.base + "?run=brivolox")
        browser.wait_for_text(self.driver, "Do you want to continue [Y/N]?")
        got = self.driver.execute_script(
            "const c = document.getElementById('canvas').getBoundingClientRect();"
            "return [innerWidth, devicePixelRatio, matchMedia('(pointer: coarse)').matches,"
            "        navigator.maxTouchPoints > 0, c.left >= 0 && c.right <= innerWidth];")
        self.assertEqual(got, [390, 3, True, True, True])


def terminal_screen(program, text):
    """The terminal edition's screen as tmux captures it once `text` shows, and its cursor."""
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
        time.sleep(0.2)  # the frame is written whole; let tmux take all of it
        column, row = tm("display", "-p", "-t", "ref", "#{cursor_x} #{cursor_y}").split()
        return tm("capture-pane", "-p", "-e", "-N", "-t", "ref"), (int(column), int(row))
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
    # The engines not asked for are left out (Phone is Chromium's).
    classes = {"chromium": [Chromium, Phone], "webkit": [WebKit], "firefox": [Firefox]}
    for name in [c.__name__ for e, left in classes.items() if e not in engines for c in left]:
        del globals()[name]
    result = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]], exit=False).result
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)
