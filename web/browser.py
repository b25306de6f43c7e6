"""The page in a real browser engine, for web/test_page.py and web/bench_page.py.

Serves a build/web folder on a free local port and drives one browser with a fresh profile
through one interface, whatever the engine:

  chromium  Debian's headless Chromium through chromedriver (python3-selenium); with
            mobile=True in its phone emulation (touch, 390x844, device pixel ratio 3)
  webkit    WebKitGTK's MiniBrowser through WebKitWebDriver (webkit2gtk-driver), on an X
            server of its own (Xvfb) unless one is set in DISPLAY
  firefox   Debian's Firefox ESR, headless, over WebDriver BiDi by puppeteer-core, which a
            small node bridge (web/firefox/bridge.js) runs; `make web-node` installs it

A missing browser or driver is an error, never a skip. What one engine cannot do raises
Unsupported, a unittest.SkipTest that says why.
"""

import contextlib
import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings

ENGINES = ("chromium", "webkit", "firefox")

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
WEBKIT_DRIVER = "/usr/bin/WebKitWebDriver"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
XVFB = "/usr/bin/Xvfb"
FIREFOX = "/usr/bin/firefox-esr"
NODE = "/usr/bin/node"
HERE = os.path.dirname(os.path.abspath(__file__))
BRIDGE = os.path.join(HERE, "firefox", "bridge.js")
# Where `make web-node` installs the bridge's packages; VRX_NODE_MODULES overrides it.
NODE_MODULES = os.environ.get(
    "VRX_NODE_MODULES", os.path.join(HERE, "..", "build", "web-node", "node_modules"))

PHONE = {"width": 390, "height": 844, "pixelRatio": 3.0, "touch": True}
PHONE_AGENT = ("Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
               "Chrome/120.0 Mobile Safari/537.36")


class Unsupported(unittest.SkipTest):
    """Something this engine cannot do; the reason says what and why."""


def _need(paths, hint):
    missing = [p for p in paths if not os.access(p, os.X_OK)]
    if missing:
        sys.exit("missing " + ", ".join(missing) + ": " + hint)


def require(engine):
    """Exits with what to install when `engine` cannot be started here."""
    if engine in ENGINES:  # Firefox's stand-in answers with selenium's exceptions too
        try:
            import selenium  # noqa: F401
        except ImportError:
            sys.exit("missing python3-selenium: install it (make deps) and run Debian's python3")
    if engine == "chromium":
        _need([CHROMIUM, CHROMEDRIVER], "install Debian's chromium and chromium-driver (make deps)")
    elif engine == "webkit":
        _need([WEBKIT_DRIVER, MINIBROWSER], "install Debian's webkit2gtk-driver (make deps)")
        if not os.environ.get("DISPLAY"):
            _need([XVFB], "install Debian's xvfb (make deps)")
    elif engine == "firefox":
        _need([FIREFOX, NODE], "install Debian's firefox-esr and nodejs (make deps)")
        if not os.path.isdir(os.path.join(NODE_MODULES, "puppeteer-core")):
            sys.exit(f"missing puppeteer-core in {NODE_MODULES}: make web-node installs it")
    else:
        sys.exit(f"no engine {engine!r}: one of {', '.join(ENGINES)}")


def require_chromium():
    require("chromium")


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class _QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser that drops a connection mid-answer (a page left, the server stopped
        # under it) is no fault of the page.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


@contextlib.contextmanager
def serve(folder):
    """The base URL of `folder` served on 127.0.0.1 at a free port."""
    handler = functools.partial(_QuietHandler, directory=folder)
    server = _QuietServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_port}/"
    finally:
        server.shutdown()
        server.server_close()


# ---- keys ------------------------------------------------------------------------------
# A key is text typed as it is, or a named key with modifiers: "enter", "ctrl+f10",
# "alt+left", "ctrl+shift+v" (a lower-case name of NAMED alone is always that key, never its
# letters). Names are given as W3C key values, which both WebDriver's actions and puppeteer
# take.

NAMED = {"enter": "Enter", "esc": "Escape", "tab": "Tab", "backspace": "Backspace",
         "space": " ", "up": "ArrowUp", "down": "ArrowDown", "left": "ArrowLeft",
         "right": "ArrowRight", "home": "Home", "end": "End", "pgup": "PageUp",
         "pgdn": "PageDown", "insert": "Insert", "delete": "Delete",
         **{f"f{n}": f"F{n}" for n in range(1, 13)}}
MODIFIERS = {"ctrl": "Control", "alt": "Alt", "shift": "Shift", "meta": "Meta"}
_COMBO = re.compile(r"^((?:ctrl|alt|shift|meta)\+)*(%s|.)$" % "|".join(NAMED))


def key_steps(keys):
    """`keys` as [kind, key] steps: ("down"|"up"|"press", key value) or ("type", text)."""
    steps = []
    for key in keys:
        match = _COMBO.match(key)
        if not match or len(key) == 1:
            steps.append(("type", key))
            continue
        mods = key[:match.start(2)].split("+")[:-1]
        value = NAMED.get(match.group(2), match.group(2))
        steps += [("down", MODIFIERS[m]) for m in mods]
        steps.append(("press", value))
        steps += [("up", MODIFIERS[m]) for m in reversed(mods)]
    return steps


# ---- one browser ---------------------------------------------------------------------------
# Chromium and WebKit are selenium's own drivers with the calls below added; Firefox is a
# stand-in that answers the part of selenium's WebDriver the tests use (scripts, navigation,
# tabs, elements found by id or CSS, alerts, ActionChains' key actions) through the bridge.
# So a test written against selenium runs in all three, and a call one engine lacks raises
# there (execute_cdp_cmd exists in Chromium only).

# selenium's private-use code points of keys, as W3C key values (what puppeteer takes).
_SELENIUM_KEYS = {"\ue003": "Backspace", "\ue004": "Tab", "\ue006": "Enter", "\ue007": "Enter",
                  "\ue008": "Shift", "\ue009": "Control", "\ue00a": "Alt", "\ue00c": "Escape",
                  "\ue00d": " ", "\ue00e": "PageUp", "\ue00f": "PageDown", "\ue010": "End",
                  "\ue011": "Home", "\ue012": "ArrowLeft", "\ue013": "ArrowUp",
                  "\ue014": "ArrowRight", "\ue015": "ArrowDown", "\ue016": "Insert",
                  "\ue017": "Delete", "\ue03d": "Meta",
                  **{chr(0xE031 + n): f"F{n + 1}" for n in range(12)}}
_W3C_TO_SELENIUM = {v: k for k, v in reversed(_SELENIUM_KEYS.items()) if v != " "}


class _Extras:
    """What every engine's driver offers besides selenium's WebDriver."""

    engine = None

    def press(self, *keys):
        """Types each of `keys` into the focused element (see key_steps)."""
        from selenium.webdriver.common.action_chains import ActionChains
        chain = ActionChains(self)
        for kind, key in key_steps(keys):
            value = _W3C_TO_SELENIUM.get(key, key)
            if kind == "down":
                chain.key_down(value)
            elif kind == "up":
                chain.key_up(value)
            else:
                chain.send_keys(value)
        chain.perform()

    @contextlib.contextmanager
    def init_script(self, source):
        """Runs `source` in every document loaded while the block lasts, before its own."""
        raise Unsupported(f"{self.engine}: no script run before a page's own")
        yield  # noqa: unreachable, makes this a generator

    def cdp(self, method, params=None):
        """A DevTools protocol command (Chromium only)."""
        raise Unsupported(f"{self.engine}: no DevTools protocol ({method})")

    def paste(self, text):
        """Pastes `text` into the focused element as the browser's paste event; gives whether
        the page stopped the browser's own paste. A synthetic event carries the text here;
        Firefox gives such an event no data, so there the text is copied by keys from a
        scratch field and pasted with Ctrl+Shift+V, as a person would."""
        return self.execute_async_script(
            "const [text, done] = arguments; const target = document.activeElement;"
            "const data = new DataTransfer(); data.setData('text/plain', text);"
            "const paste = new ClipboardEvent('paste', {clipboardData: data, bubbles: true,"
            "                                           cancelable: true});"
            "target.dispatchEvent(paste); done(paste.defaultPrevented);", text)

    def new_tab(self):
        """Opens a tab, makes it current and gives its handle."""
        self.switch_to.new_window("tab")
        return self.current_window_handle

    def switch_tab(self, handle):
        self.switch_to.window(handle)

    def close_tab(self):
        """Closes the current tab; the first one left becomes current."""
        self.close()
        self.switch_to.window(self.window_handles[0])

    def pid(self):
        """The process the browser's processes descend from (its driver or the bridge)."""
        return self.service.process.pid


@functools.cache
def _selenium_classes():
    from selenium import webdriver

    class ChromiumDriver(_Extras, webdriver.Chrome):
        engine = "chromium"

        def cdp(self, method, params=None):
            return self.execute_cdp_cmd(method, params or {})

        @contextlib.contextmanager
        def init_script(self, source):
            hook = self.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": source})
            try:
                yield
            finally:
                self.cdp("Page.removeScriptToEvaluateOnNewDocument",
                         {"identifier": hook["identifier"]})

    class WebKitDriver(_Extras, webdriver.WebKitGTK):
        engine = "webkit"

    return ChromiumDriver, WebKitDriver


class _Element:
    """An element found by id or CSS selector, or the focused one, looked up at each call."""

    def __init__(self, driver, locator):
        self._driver, self._locator = driver, locator

    def click(self):
        self._driver._call("click", self._locator)

    def get_attribute(self, name):
        return self._driver._call("attribute", self._locator, name)

    @property
    def text(self):
        return self._driver._call("text", self._locator)

    def send_keys(self, *keys):
        self.click()
        self._driver.press(*keys)


class _Alert:
    def __init__(self, driver, text):
        self._driver, self.text = driver, text

    def accept(self):
        self._driver._call("answerDialog", True)

    def dismiss(self):
        self._driver._call("answerDialog", False)


class _SwitchTo:
    def __init__(self, driver):
        self._driver = driver

    def new_window(self, kind="tab"):
        self._driver._call("newTab")

    def window(self, handle):
        self._driver._call("switchTab", handle)

    @property
    def active_element(self):
        return _Element(self._driver, ["active", None])

    @property
    def alert(self):
        text = wait_until("an alert", lambda: self._driver._call("dialog"))
        return _Alert(self._driver, text)


class FirefoxDriver(_Extras):
    """Firefox through web/firefox/bridge.js: one JSON request a line, answered in turn."""

    engine = "firefox"

    def __init__(self, width, height, prefs):
        env = dict(os.environ, NODE_PATH=NODE_MODULES, PUPPETEER_SKIP_DOWNLOAD="1")
        self.process = subprocess.Popen([NODE, BRIDGE], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, env=env, text=True)
        self.switch_to = _SwitchTo(self)
        try:
            self._call("launch", FIREFOX, width, height, prefs)
        except BaseException:
            self.quit()
            raise

    def _call(self, op, *args):
        self.process.stdin.write(json.dumps({"op": op, "args": list(args)}) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError(f"the Firefox bridge ended (exit status {self.process.wait()})")
        answer = json.loads(line)
        if not answer["ok"]:
            raise RuntimeError(f"Firefox: {op}: {answer['error']}")
        return answer["value"]

    def get(self, url):
        self._call("get", url)

    def refresh(self):
        self._call("refresh")

    @property
    def current_url(self):
        return self._call("url")

    @property
    def current_window_handle(self):
        return self._call("currentTab")

    @property
    def window_handles(self):
        return self._call("tabs")

    def close(self):
        self._call("closeTab")

    def execute_script(self, source, *args):
        return self._call("script", source, list(args))

    def execute_async_script(self, source, *args):
        return self._call("asyncScript", source, list(args))

    def find_element(self, by, value):
        kinds = {"id": "id", "css selector": "css"}
        if by not in kinds:
            raise Unsupported(f"firefox: elements found by {by}")
        if not self._call("exists", [kinds[by], value]):
            from selenium.common.exceptions import NoSuchElementException
            raise NoSuchElementException(f"no element {by} {value!r}")
        return _Element(self, [kinds[by], value])

    def press(self, *keys):
        steps = []
        for kind, key in key_steps(keys):
            if kind != "type":
                steps.append((kind, _SELENIUM_KEYS.get(key, key)))
                continue
            # selenium's key code points in text are pressed as their keys.
            for part in re.split("([\ue000-\ue05f])", key):
                if part in _SELENIUM_KEYS:
                    steps.append(("press", _SELENIUM_KEYS[part]))
                elif part:
                    steps.append(("type", part))
        self._call("keys", steps)

    def paste(self, text):
        self.execute_script(
            "const target = document.activeElement;"
            "const scratch = document.createElement('textarea');"
            "scratch.value = arguments[0]; document.body.append(scratch);"
            "scratch.focus(); scratch.select();"
            "window.__pasteDone = () => { scratch.remove(); target.focus(); };"
            "window.__pasted = null;"
            "addEventListener('paste', (e) => setTimeout(() => {"
            "  window.__pasted = e.defaultPrevented; }), {capture: true, once: true});", text)
        self.press("ctrl+c")
        self.execute_script("window.__pasteDone()")
        self.press("ctrl+shift+v")
        return wait_until("the paste event", lambda: self.execute_script(
            "return window.__pasted === null ? null : [window.__pasted]"))[0]

    def leaves_asked(self):
        """How many times a page of this browser asked before it was left (and was left)."""
        return self._call("leavesAsked")

    def execute(self, command, params=None):
        """selenium's ActionChains perform through this: its key actions, in order."""
        if command != "actions":
            raise Unsupported(f"firefox: WebDriver command {command}")
        steps = []
        for device in params["actions"]:
            if device["type"] != "key":
                if any(a["type"] != "pause" for a in device["actions"]):
                    raise Unsupported("firefox: pointer actions")
                continue
            for action in device["actions"]:
                if action["type"] in ("keyDown", "keyUp"):
                    steps.append(("down" if action["type"] == "keyDown" else "up",
                                  _SELENIUM_KEYS.get(action["value"], action["value"])))
        self._call("keys", steps)
        return {"value": None}

    def set_window_size(self, width, height):
        self._call("viewport", width, height)

    def save_screenshot(self, path):
        self._call("screenshot", os.path.abspath(path))

    @contextlib.contextmanager
    def init_script(self, source):
        identifier = self._call("addInitScript", source)
        try:
            yield
        finally:
            self._call("removeInitScript", identifier)

    def pid(self):
        return self.process.pid

    def quit(self):
        self.process.stdin.close()  # the bridge closes Firefox at the end of its input
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


def process_tree(root):
    """`root` and every process descending from it, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(parent, []).append(int(entry))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo += children.get(pid, [])
    return tree


def _zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


_xvfb = None


def _display():
    """An X display for WebKit: DISPLAY's, or an Xvfb started once for this process."""
    global _xvfb
    if os.environ.get("DISPLAY"):
        return os.environ["DISPLAY"]
    if _xvfb is None:
        read, write = os.pipe()
        process = subprocess.Popen([XVFB, "-displayfd", str(write), "-screen", "0", "1600x1200x24",
                                    "-nolisten", "tcp"], pass_fds=(write,),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        import atexit
        atexit.register(lambda: (process.terminate(), process.wait()))
        _xvfb = ":" + number
    return _xvfb


@contextlib.contextmanager
def open_browser(engine="chromium", width=1200, height=900, mobile=False, site_data=True,
                 prefs=None):
    """A browser of `engine` with a profile of its own, removed afterwards.

    mobile: Chromium's phone emulation (other engines raise Unsupported).
    site_data=False: a profile that refuses every site's storage (cookies, IndexedDB).
    prefs: settings of the profile in the engine's own names (Chromium's or Firefox's).
    """
    require(engine)
    if mobile and engine != "chromium":
        raise Unsupported(f"{engine}: no phone emulation (Chromium's DevTools only)")
    profile = tempfile.mkdtemp(prefix=f"vrxpack-{engine}-")
    try:
        if engine == "chromium":
            browser = _start_chromium(profile, mobile, site_data, prefs)
        elif engine == "webkit":
            if prefs:
                raise Unsupported("webkit: no profile settings")
            browser = _start_webkit(profile, site_data)
        else:
            # The network is closed: Firefox checks no portal or connectivity (puppeteer's
            # profile turns off its other services). cookieBehavior 2 refuses cookies and
            # every other kind of site data.
            firefox_prefs = {"network.captive-portal-service.enabled": False,
                             "network.connectivity-service.enabled": False,
                             "network.dns.disablePrefetch": True}
            if not site_data:
                firefox_prefs["network.cookie.cookieBehavior"] = 2
            browser = FirefoxDriver(width, height, {**firefox_prefs, **(prefs or {})})
        try:
            if not mobile:
                browser.set_window_size(width, height)
            yield browser
        finally:
            # The profile goes only once every process of the browser has ended.
            processes = process_tree(browser.pid())
            browser.quit()
            end = time.monotonic() + 10
            while time.monotonic() < end and any(os.path.exists(f"/proc/{p}") and
                                                 not _zombie(p) for p in processes):
                time.sleep(0.05)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def _start_chromium(profile, mobile, site_data, prefs):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    # The network is closed: nothing in the background reaches out.
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    if mobile:
        options.add_experimental_option("mobileEmulation",
                                        {"deviceMetrics": PHONE, "userAgent": PHONE_AGENT})
    prefs = dict(prefs or {})
    if not site_data:
        prefs["profile.default_content_setting_values.cookies"] = 2
    if prefs:
        options.add_experimental_option("prefs", prefs)
    chromium_driver, _ = _selenium_classes()
    return chromium_driver(service=Service(CHROMEDRIVER), options=options)


def _start_webkit(profile, site_data):
    if not site_data:
        raise Unsupported("webkit: MiniBrowser's settings refuse cookies but not IndexedDB")
    from selenium.webdriver.webkitgtk.options import Options

    options = Options()
    options.binary_location = MINIBROWSER
    options.add_argument("--automation")
    # WebKitWebDriver passes its environment to MiniBrowser; the profile goes under the
    # temporary XDG folders so that each browser starts with empty storage.
    env = {"DISPLAY": _display(), "XDG_DATA_HOME": os.path.join(profile, "data"),
           "XDG_CACHE_HOME": os.path.join(profile, "cache")}
    for folder in ("data", "cache"):
        os.makedirs(os.path.join(profile, folder))
    saved = {k: os.environ.get(k) for k in env}
    os.environ.update(env)
    try:
        with warnings.catch_warnings():  # selenium's own WebKitGTK class uses its deprecated calls
            warnings.simplefilter("ignore", DeprecationWarning)
            _, webkit_driver = _selenium_classes()
            return webkit_driver(executable_path=WEBKIT_DRIVER, options=options)
    finally:
        for k, v in saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v


def chromium(width=1200, height=900, prefs=None):
    """A desktop Chromium; `prefs` go into its profile's settings (content settings, say)."""
    return open_browser("chromium", width, height, prefs=prefs)


def wait_until(what, predicate, timeout=20.0):
    """Polls `predicate` until it gives something true, which is returned."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.02)


def click(driver, selector):
    """Clicks the element of CSS `selector`, found again if the page drew it anew between
    finding and clicking it."""
    from selenium.common.exceptions import StaleElementReferenceException

    def clicked():
        try:
            driver.find_element("css selector", selector).click()
        except StaleElementReferenceException:
            return False
        return True
    wait_until(f"{selector} clicked", clicked)


def screen_text(driver):
    return driver.execute_script("return document.getElementById('screen-text').textContent")


def wait_for_text(driver, text, timeout=20.0):
    return wait_until(f"{text!r} on the screen",
                      lambda: text in (screen_text(driver) or ""), timeout)


def files(driver):
    """window.vrxpack.files() as {name: bytes}."""
    got = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "window.vrxpack.files().then((f) => done(Object.fromEntries("
        "  Object.entries(f).map(([n, b]) => [n, Array.from(b)]))));")
    return {name: bytes(data) for name, data in got.items()}


def reset(driver):
    driver.execute_async_script(
        "const done = arguments[arguments.length - 1]; window.vrxpack.reset().then(done);")


def status(driver):
    return driver.execute_script("return window.vrxpack.status")
