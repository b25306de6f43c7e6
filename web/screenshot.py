#!/usr/bin/python3
"""The README's picture of the page: brivolox at its welcome box, in headless Chromium.

  screenshot.py WEB_DIR OUT.png
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import screen_marks  # noqa: E402

if len(sys.argv) != 3:
    sys.exit(__doc__)
with browser.serve(sys.argv[1]) as base, browser.chromium(width=1040, height=432) as driver:
    # The window's own furniture takes some of its height: make the viewport exactly fit.
    inner = driver.execute_script("return window.innerHeight")
    driver.set_window_size(1040, 432 + 432 - inner)
    driver.get(base + "?run=brivolox")
    browser.reset(driver)
    driver.refresh()
    browser.wait_for_text(driver, screen_marks.WELCOME_QUESTION)
    driver.execute_script("document.activeElement.blur()")  # no focus ring in the picture
    driver.save_screenshot(sys.argv[2])
