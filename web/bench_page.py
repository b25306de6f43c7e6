#!/usr/bin/python3
"""Figures of the web edition in each browser engine: what the program page and the menu page
transfer, navigation to the first frame (cold and warm), key to paint, CPU and memory while a
program waits for a key, and loader's cycle; one table at the end.

  bench_page.py WEB_DIR [--engines=chromium,webkit,firefox] [--only=blink [--window=WxH]]

--only=blink measures the blinking cursor beside its floor page alone (a few minutes), in a
window of 1200x900 CSS pixels or the one --window=WIDTHxHEIGHT gives (1920x1080 shows the
screen at a whole 2x).

Transfer counts the files the engine fetched for the page (Resource Timing), raw and as gzip
-9 would send them. Two figures are set beside a floor page of their own, in the same
engine: the cold first frame beside a page that fetches and instantiates a tiny WebAssembly
module and paints one 720x400 canvas (goal: at most twice the floor), and the CPU while the
cursor blinks beside a page that only blinks a small block at the same rate (goal: at or
below it). CPU and memory are the browser's own processes (everything under its
driver, from /proc): CPU time over 5 s, and the proportional set size, both beside the same
browser showing a blank page; CPU both while the cursor blinks (the first seconds after a
key) and once its blink has timed out. The blinking page and its floor are measured in
turn, BLINKS times each, from one origin, each SETTLE s after it is ready; the table gives
their medians and the spread of their middle half, the notes every turn.
"""

import contextlib
import gzip
import os
import statistics
import sys
import tempfile
import time
from urllib.parse import urlparse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import screen_marks  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
WAIT = 5.0  # seconds of waiting measured
BLINKS = 9  # measures of the blinking page and its floor, each, in turn: one varies by a
            # fifth, and the machine's load drifts
SETTLE = 2.0  # seconds after a page is ready before its CPU is measured: what loading left
              # running (storage, the service worker's cache, collecting the garbage) is
              # not the blink
COLD = 9    # browsers started afresh for the cold first frame (and its floor): one start
            # varies by a fifth

# Figures in table order: key, label, unit, goal text and the test of the goal.
ROWS = [
    ("program_raw", "program page transfer, raw", "KiB", "", None),
    ("program_gzip", "program page transfer, gzip", "KiB", "< 90 KB", lambda v: v * 1024 < 90e3),
    ("menu_raw", "menu page transfer, raw", "KiB", "", None),
    ("menu_gzip", "menu page transfer, gzip", "KiB", "< 20 KB", lambda v: v * 1024 < 20e3),
    ("cold", f"first frame, cold (median of {COLD} fresh profiles)", "ms", "< 100 ms",
     lambda v: v < 100),
    ("cold_module", "  of which the module fetched", "ms", "", None),
    ("cold_after", "  of which from the module to the frame", "ms", "", None),
    ("cold_floor", f"first frame of the floor page, cold (median of {COLD})", "ms", "", None),
    ("cold_ratio", "  cold first frame / its floor", "x", "<= 2", lambda v: v <= 2),
    ("warm", "first frame, warm (median of 5 reloads)", "ms", "", None),
    ("key_frame", "key to program's frame (median)", "ms", "", None),
    ("key_paint", "key to next display frame (median)", "ms", "<= 16.7 ms", lambda v: v <= 16.7),
    ("key_worst", "key to next display frame (worst)", "ms", "", None),
    ("cpu_blink", f"CPU over 5 s, the cursor blinking after a key (median of {BLINKS})", "ms",
     "", None),
    ("cpu_blink_q", "  its quartiles' spread", "%", "", None),
    ("cpu_blink_floor", f"CPU over 5 s, a page blinking one small block (median of {BLINKS})",
     "ms", "", None),
    ("cpu_blink_floor_q", "  its quartiles' spread", "%", "", None),
    ("blink_ratio", "  blinking cursor / its floor", "x", "<= 1", lambda v: v <= 1.05),
    ("cpu_blink_sharp", "  the same, sharp pixels (at 1200x900: unscaled, 1x)", "ms", "", None),
    ("blink_sharp_ratio", "  sharp pixels blinking cursor / its floor", "x", "", None),
    ("cpu_wait", "CPU over 5 s waiting, the blink timed out", "ms", "~ blank page", None),
    ("cpu_blank", "CPU over 5 s on a blank page", "ms", "", None),
    ("task_wait", "page main-thread tasks over 5 s", "ms", "none", lambda v: v < 5),
    ("pss_wait", "memory (PSS) waiting for a key", "MiB", "", None),
    ("pss_blank", "memory (PSS) on a blank page", "MiB", "", None),
    ("js_heap", "page's JS heap used", "MiB", "", None),
    ("loader_drift", "loader's cycle drift over 3 cycles", "ms", "", None),
]


# The floor pages: the least a page must do for each of the two figures set beside them.
TINY_WASM = bytes.fromhex(  # one function, f() -> 42, exported
    "0061736d01000000" "010501600001" "7f" "03020100" "070501016600" "00" "0a0601040041" "2a0b")
FLOOR_FRAME = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>floor: first frame</title></head>
<body style="margin: 0; background: #111">
<canvas id="c" width="720" height="400"></canvas>
<script>
WebAssembly.instantiateStreaming(fetch('tiny.wasm')).then(({instance}) => {
  const g = document.getElementById('c').getContext('2d', {alpha: false, willReadFrequently: true});
  const image = g.createImageData(720, 400);
  new Uint32Array(image.data.buffer).fill(0xffaa0000 | instance.exports.f());
  g.putImageData(image, 0, 0);
  performance.mark('vrxpack-first-frame');
});
</script></body></html>
"""
FLOOR_BLINK = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>floor: a blinking block</title>
<style>
  @keyframes blink { 50% { opacity: 0; } }
  div { position: absolute; left: 100px; top: 100px; width: 8px; height: 2px;
        background: #aaa; animation: blink calc(16s / 70) step-end infinite; }
</style></head>
<body style="margin: 0; background: #111"><div></div></body></html>
"""


@contextlib.contextmanager
def blink_site(folder):
    """The page's files (linked) beside the blinking floor page, so that both come from one
    origin: Firefox gives each origin a process of its own, and starting one for every
    change of page would land in the measure of the next."""
    with tempfile.TemporaryDirectory(prefix="vrxpack-blink-") as site:
        for name in os.listdir(folder):
            os.symlink(os.path.abspath(os.path.join(folder, name)), os.path.join(site, name))
        with open(os.path.join(site, "floor-blink.html"), "w") as f:
            f.write(FLOOR_BLINK)
        yield site


def quartiles(values):
    """The lower and upper quartiles of `values`."""
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def blinking(driver, folder, got, notes, sharp_too=False):
    """CPU over WAIT s of brivolox waiting at its welcome box, the cursor blinking, and of the
    floor page blinking its block, BLINKS times each, in turn (which goes first alternates);
    gives the page's blink timeout in seconds. The cursor blinks for that timeout after the
    frame that put it there, then stays steady. sharp_too: the page with "sharp pixels" as
    well, which at this window's size shows the screen unscaled."""
    floors, pages, sharps, timeout = [], [], [], None
    with blink_site(folder) as site, browser.serve(site) as base:
        def floor():
            driver.get(base + "floor-blink.html")
            time.sleep(SETTLE)
            floors.append(waiting(driver)[0])

        def page(setting="fill", into=pages):
            nonlocal timeout
            driver.get(base + "?run=brivolox")
            browser.wait_for_text(driver, screen_marks.WELCOME_QUESTION)
            timeout = driver.execute_script("return window.vrxpack.blinkTimeout") / 1000
            if setting != "fill":
                driver.find_element("css selector", f"input[value={setting}]").click()
            time.sleep(SETTLE)
            into.append(waiting(driver)[0])
            if not driver.execute_script(
                    "return document.getElementById('cursor').getAnimations().length > 0"):
                notes.append("blinking: the cursor had stopped blinking before the measure ended")
            if setting != "fill":  # the setting is remembered: back to the usual one
                driver.find_element("css selector", "input[value=fill]").click()

        measures = [floor, page] + ([lambda: page("sharp", sharps)] if sharp_too else [])
        for turn in range(BLINKS):
            for measure in (measures if turn % 2 == 0 else measures[::-1]):
                measure()
    if timeout < SETTLE + WAIT + 1:
        notes.append(f"blinking: the timeout ({timeout:.1f} s) is within the measure")
    got["cpu_blink"], got["cpu_blink_floor"] = statistics.median(pages), statistics.median(floors)
    for key, values in (("cpu_blink_q", pages), ("cpu_blink_floor_q", floors)):
        low, high = quartiles(values)
        got[key] = (high - low) / statistics.median(values) * 100
    got["blink_ratio"] = got["cpu_blink"] / max(got["cpu_blink_floor"], 1)
    ratios = sorted(p / max(f, 1) for p, f in zip(pages, floors))
    low, high = quartiles(ratios)
    notes.append("CPU blinking, the page: " + ", ".join(f"{v:.0f}" for v in pages) +
                 "; the floor page: " + ", ".join(f"{v:.0f}" for v in floors) +
                 f"; page / floor turn by turn: median {statistics.median(ratios):.2f}, "
                 f"quartiles {low:.2f}-{high:.2f}, {ratios[0]:.2f}-{ratios[-1]:.2f} in all")
    if sharps:
        got["cpu_blink_sharp"] = statistics.median(sharps)
        got["blink_sharp_ratio"] = got["cpu_blink_sharp"] / max(got["cpu_blink_floor"], 1)
        notes.append("CPU blinking, the page with sharp pixels: " +
                     ", ".join(f"{v:.0f}" for v in sharps))
    return timeout


@contextlib.contextmanager
def floor_site():
    """A folder with the floor pages, removed afterwards."""
    with tempfile.TemporaryDirectory(prefix="vrxpack-floor-") as folder:
        for name, data in (("frame.html", FLOOR_FRAME.encode()), ("blink.html", FLOOR_BLINK.encode()),
                           ("tiny.wasm", TINY_WASM)):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        yield folder


# The page's marks of its start, in order (program.js), for the split of the median cold start.
STAGES = ("glue", "compiled", "owner", "stored", "instance", "run", "presented", "painted",
          "first-frame")


def stages(driver):
    return driver.execute_script(
        "return Object.fromEntries(arguments[0].map((n) => {"
        "  const m = performance.getEntriesByName('vrxpack-' + n);"
        "  return [n, m.length ? m[0].startTime : null]; }))", list(STAGES))


def transfer(folder, urls):
    """Raw and gzip bytes of the served files behind `urls` (data: and others left out)."""
    raw = packed = 0
    for path in sorted({urlparse(u).path.lstrip("/") or "index.html"
                        for u in urls if u.startswith("http")}):
        data = open(os.path.join(folder, path), "rb").read()
        raw += len(data)
        packed += len(gzip.compress(data, 9))
    return raw / 1024, packed / 1024


def fetched(driver):
    return driver.execute_script(
        "return [location.href, ...performance.getEntriesByType('resource').map((e) => e.name)]")


def first_frame(driver):
    return browser.wait_until("the first frame", lambda: driver.execute_script(
        "const m = performance.getEntriesByName('vrxpack-first-frame');"
        "return m.length ? m[0].startTime : null;"))


def cold_start(driver, url):
    """The first frame of `url` in a browser that has loaded nothing yet, and when its
    module had arrived (None where the engine lists no such entry)."""
    driver.get(url)
    frame = first_frame(driver)
    module = driver.execute_script(
        "const m = performance.getEntriesByType('resource')"
        "  .filter((e) => e.name.endsWith('/vrxpack.wasm'));"
        "return m.length ? m[0].responseEnd : null;")
    return frame, module, stages(driver)


def cpu_ms(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total * 1000 / TICKS


def pss_mib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def waiting(driver):
    """CPU (ms over WAIT s) and memory (MiB) of the browser's processes as they are now."""
    pids = browser.process_tree(driver.pid())
    before = cpu_ms(pids)
    time.sleep(WAIT)
    return cpu_ms(pids) - before, pss_mib(pids)


def measure(engine, folder):
    with contextlib.ExitStack() as stack:
        return _measure(engine, folder, stack)


def _measure(engine, folder, stack):
    got, notes = {}, []
    # The menu page in a browser of its own: the program page's files, cached, would be
    # left out of its Resource Timing (Firefox lists no entry for what its memory cache gave).
    with browser.serve(folder) as base, browser.open_browser(engine) as driver:
        driver.get(base)
        browser.wait_until("the menu and its thumbnails", lambda: driver.execute_script(
            "return !document.getElementById('menu').hidden &&"
            "  document.readyState === 'complete' && [...document.images].every((i) => i.complete)"))
        got["menu_raw"], got["menu_gzip"] = transfer(folder, fetched(driver))
    cold, floor = [], []
    site = stack.enter_context(floor_site())
    floor_base = stack.enter_context(browser.serve(site))
    for _ in range(COLD):
        with browser.open_browser(engine) as driver:
            driver.get(floor_base + "frame.html")
            floor.append(first_frame(driver))
    got["cold_floor"] = statistics.median(floor)
    notes.append("floor page's cold first frames: " + ", ".join(f"{f:.1f}" for f in floor))
    for _ in range(COLD - 1):
        with browser.serve(folder) as base, browser.open_browser(engine) as driver:
            cold.append(cold_start(driver, base + "?run=brivolox"))
    with browser.serve(folder) as base, browser.open_browser(engine) as driver:
        url = base + "?run=brivolox"
        cold.append(cold_start(driver, url))
        # The median start, with its own split.
        got["cold"], module, split = sorted(cold, key=lambda c: c[0])[len(cold) // 2]
        got["cold_ratio"] = got["cold"] / got["cold_floor"]
        if module is not None:
            got["cold_module"] = module
            got["cold_after"] = got["cold"] - module
        notes.append("cold first frames: " + ", ".join(f"{c[0]:.1f}" for c in cold))
        notes.append("the median cold start's stages (ms from navigation): " + ", ".join(
            f"{n} {t:.1f}" for n, t in split.items() if t is not None))
        got["program_raw"], got["program_gzip"] = transfer(folder, fetched(driver))
        warm = []
        for _ in range(5):
            driver.get(url)
            warm.append(first_frame(driver))
        got["warm"] = statistics.median(warm)

        driver.get("about:blank")
        time.sleep(1)
        got["cpu_blank"], got["pss_blank"] = waiting(driver)

        timeout = blinking(driver, folder, got, notes)
        driver.get(url)
        browser.wait_for_text(driver, screen_marks.WELCOME_QUESTION)
        browser.wait_until("the blink's timeout", lambda: driver.execute_script(
            "return document.getElementById('cursor').getAnimations().length === 0"),
            timeout + 5)
        time.sleep(0.5)
        try:
            driver.cdp("Performance.enable")
            tasks = lambda: {m["name"]: m["value"] for m in
                             driver.cdp("Performance.getMetrics")["metrics"]}["TaskDuration"]
        except browser.Unsupported as why:
            tasks = None
            notes.append(f"page main-thread tasks: {why}")
        before = tasks() if tasks else None
        got["cpu_wait"], got["pss_wait"] = waiting(driver)
        if tasks:
            got["task_wait"] = (tasks() - before) * 1000
        heap = driver.execute_script(
            "return performance.memory ? performance.memory.usedJSHeapSize : null")
        if heap is None:
            notes.append(f"JS heap: {engine} has no performance.memory")
        else:
            got["js_heap"] = heap / 1048576

        # Key to paint: from the key event to the program's frame, and to the next display
        # frame after it, for characters typed into the first question.
        driver.press("y")
        browser.wait_for_text(driver, "What is your handle")
        driver.execute_script("""
          window.latency = [];
          let pressed = null;
          addEventListener('keydown', (e) => { pressed = e.timeStamp; }, true);
          new MutationObserver(() => {
            if (pressed === null) return;
            const key = pressed, shown = performance.now();
            pressed = null;
            requestAnimationFrame((frame) => window.latency.push([shown - key, frame - key]));
          }).observe(document.getElementById('screen-text'), {childList: true, characterData: true, subtree: true});
        """)
        for ch in "Night Owl Lumen":
            driver.press(ch)
            time.sleep(0.1)
        latency = driver.execute_script("return window.latency")
        got["key_frame"] = statistics.median(l[0] for l in latency)
        got["key_paint"] = statistics.median(l[1] for l in latency)
        got["key_worst"] = max(l[1] for l in latency)
        if len(latency) != len("Night Owl Lumen"):
            notes.append(f"key to paint: {len(latency)} of {len('Night Owl Lumen')} keys painted")

        # loader's cycle: the times its first caption is written, over three cycles.
        driver.get(base + "?run=loader")
        first_frame(driver)
        driver.execute_script("""
          window.cycle = [];
          const caption = 'VRX » Pigmentry Design';
          const at = (80 - caption.length) >> 1;
          let was = false;
          new MutationObserver(() => {
            const row = document.getElementById('screen-text').textContent.split('\\n')[23];
            const now = row.substr(at, caption.length) === caption;
            if (now && !was) window.cycle.push(performance.now());
            was = now;
          }).observe(document.getElementById('screen-text'), {childList: true, characterData: true, subtree: true});
        """)
        starts = browser.wait_until("three cycles", lambda: (
            lambda c: c if len(c) >= 4 else None)(driver.execute_script("return window.cycle")),
            40)
        periods = [b - a for a, b in zip(starts, starts[1:])]
        got["loader_drift"] = starts[-1] - starts[0] - 8925 * len(periods)
        notes.append("loader's cycles (8925 ms each): " + ", ".join(f"{p:.1f}" for p in periods))
    return got, notes


def measure_blink(engine, folder, window=(1200, 900)):
    """The blink's figures alone, beside a blank page's, in a window of `window` CSS pixels."""
    got, notes = {}, []
    with browser.open_browser(engine, *window) as driver:
        driver.get("about:blank")
        time.sleep(1)
        got["cpu_blank"], got["pss_blank"] = waiting(driver)
        blinking(driver, folder, got, notes, sharp_too=True)
    return got, notes


BLINK_ROWS = ("cpu_blink", "cpu_blink_q", "cpu_blink_floor", "cpu_blink_floor_q", "blink_ratio",
              "cpu_blink_sharp", "blink_sharp_ratio", "cpu_blank")


def main(folder, engines, only_blink=False, window=None):
    for engine in engines:
        browser.require(engine)
    results = {}
    for engine in engines:
        print(f"measuring in {engine} ...", flush=True)
        if only_blink:
            results[engine] = measure_blink(engine, folder, *([window] if window else []))
        else:
            results[engine] = measure(engine, folder)
    # The unscaled screen's rows are measured by --only=blink alone.
    rows = [r for r in ROWS if r[0] in BLINK_ROWS] if only_blink else \
        [r for r in ROWS if not r[0].startswith("blink_sharp") and r[0] != "cpu_blink_sharp"]
    width = max(len(r[1]) + len(r[2]) + 3 for r in rows)
    print("\nweb edition" + " " * (width - 11) +
          "".join(f"{e:>12}" for e in engines) + "   goal")
    for key, label, unit, goal, ok in rows:
        line = f"{label} ({unit})".ljust(width)
        for engine in engines:
            value = results[engine][0].get(key)
            if value is None:
                line += f"{'n/a':>12}"
            else:
                mark = "" if ok is None else (" " if ok(value) else "!")
                line += f"{value:>11.1f}{mark or ' '}"
        print(line + ("   " + goal if goal else ""))
    print("(! marks a figure that misses its goal; n/a: the engine cannot give it, see below)")
    for engine in engines:
        for note in results[engine][1]:
            print(f"  {engine}: {note}")


if __name__ == "__main__":
    engines = list(browser.ENGINES)
    for arg in [a for a in sys.argv if a.startswith("--engines=")]:
        engines = [e for e in arg.split("=", 1)[1].split(",") if e]
        sys.argv.remove(arg)
    only_blink = "--only=blink" in sys.argv
    if only_blink:
        sys.argv.remove("--only=blink")
    window = None
    for arg in [a for a in sys.argv if a.startswith("--window=")]:
        window = tuple(int(n) for n in arg.split("=", 1)[1].split("x"))
        sys.argv.remove(arg)
    if len(sys.argv) != 2 or (window and (not only_blink or len(window) != 2)):
        sys.exit(__doc__)
    main(sys.argv[1], engines, only_blink, window)
