"""The page in Debian's headless Chromium, for web/test_page.py and web/bench_page.py.

Serves a build/web folder on a free local port and drives one Chromium with a fresh profile
through chromedriver (python3-selenium). Chromium missing is an error, never a skip.
"""

import contextlib
import functools
import http.server
import os
import shutil
import sys
import tempfile
import threading
import time

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def require_chromium():
    missing = [p for p in (CHROMIUM, CHROMEDRIVER) if not os.access(p, os.X_OK)]
    if missing:
        sys.exit("missing " + ", ".join(missing) +
                 ": install Debian's chromium and chromium-driver (make deps)")
    try:
        import selenium  # noqa: F401
    except ImportError:
        sys.exit("missing python3-selenium: install it (make deps) and run Debian's python3")


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@contextlib.contextmanager
def serve(folder):
    """The base URL of `folder` served on 127.0.0.1 at a free port."""
    handler = functools.partial(_QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_port}/"
    finally:
        server.shutdown()
        server.server_close()


@contextlib.contextmanager
def chromium(width=1200, height=900, prefs=None):
    """A headless Chromium with a profile of its own, removed afterwards; `prefs` go into
    that profile's settings (content settings, for example)."""
    require_chromium()
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    profile = tempfile.mkdtemp(prefix="vrxpack-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    if prefs:
        options.add_experimental_option("prefs", prefs)
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    try:
        driver.set_window_size(width, height)
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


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
