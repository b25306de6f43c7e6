#!/usr/bin/python3
"""Figures of the web edition in headless Chromium: the page's transfer size, navigation to
the first frame, key to paint, CPU while a program waits for a key, and loader's cycle.

  bench_page.py WEB_DIR
"""

import gzip
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

PAGE = ["index.html", "page.css", "page.js", "vrxpack.js", "vrxpack.wasm", "vga8x16.bin"]
PROGRAMS = ["vrxpack.js", "vrxpack.wasm"]


def sizes(folder, names):
    raw = sum(os.path.getsize(os.path.join(folder, n)) for n in names)
    packed = sum(len(gzip.compress(open(os.path.join(folder, n), "rb").read(), 9))
                 for n in names)
    return raw, packed


def first_frame(driver):
    return browser.wait_until("the first frame", lambda: driver.execute_script(
        "const m = performance.getEntriesByName('vrxpack-first-frame');"
        "return m.length ? m[0].startTime : null;"))


def main(folder):
    print("web edition, headless Chromium")
    raw, packed = sizes(folder, PAGE)
    print(f"  page of a program (html, css, js, wasm, font): {raw / 1024:.1f} KiB raw, "
          f"{packed / 1024:.1f} KiB gzip")
    raw, packed = sizes(folder, PROGRAMS)
    print(f"  the three programs (vrxpack.js + vrxpack.wasm): {raw / 1024:.1f} KiB raw, "
          f"{packed / 1024:.1f} KiB gzip (goal: under 250 KB gzip)")

    from selenium.webdriver.common.action_chains import ActionChains
    with browser.serve(folder) as base, browser.chromium() as driver:
        url = base + "?run=brivolox"
        driver.get(url)
        cold = first_frame(driver)
        warm = []
        for _ in range(5):
            driver.get(url)
            warm.append(first_frame(driver))
        print(f"  navigation to first frame: {cold:.0f} ms first load, "
              f"{statistics.median(warm):.0f} ms median of 5 reloads (goal: 150 ms)")

        # CPU while brivolox waits at its welcome box (the cursor blinks meanwhile).
        browser.wait_for_text(driver, "Do you want to continue")
        driver.execute_cdp_cmd("Performance.enable", {})
        def metrics():
            got = driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
            return {m["name"]: m["value"] for m in got}
        before = metrics()
        time.sleep(5)
        after = metrics()
        task = (after["TaskDuration"] - before["TaskDuration"]) * 1000
        script = (after["ScriptDuration"] - before["ScriptDuration"]) * 1000
        print(f"  CPU over 5 s of waiting for a key: {task:.1f} ms of tasks "
              f"({task / 50:.2f} %), {script:.1f} ms of script (goal: none)")

        # Key to paint: from the key event to the program's frame, and to the next display
        # frame after it, for characters typed into the first question.
        ActionChains(driver).send_keys("y").perform()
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
            ActionChains(driver).send_keys(ch).perform()
            time.sleep(0.1)
        latency = driver.execute_script("return window.latency")
        shown = statistics.median(l[0] for l in latency)
        frame = statistics.median(l[1] for l in latency)
        worst = max(l[1] for l in latency)
        print(f"  key to paint ({len(latency)} keys): {shown:.2f} ms to the program's frame, "
              f"{frame:.1f} ms median to the next display frame ({worst:.1f} ms worst; "
              "goal: one frame, 16.7 ms)")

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
        print("  loader's cycle: " + ", ".join(f"{p:.1f}" for p in periods) +
              f" ms (8925 ms each; drift over {len(periods)} cycles: "
              f"{starts[-1] - starts[0] - 8925 * len(periods):+.1f} ms)")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
