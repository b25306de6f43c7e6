// Drives Debian's Firefox ESR over WebDriver BiDi (puppeteer-core) for web/browser.py.
//
// One request a line on stdin, one answer a line on stdout, both JSON:
//   {"op": NAME, "args": [...]}  ->  {"ok": true, "value": ...} or {"ok": false, "error": TEXT}
// The browser is launched by the first line's arguments (see `launch`) and closed at the end
// of stdin, so a test that dies leaves no Firefox behind.
'use strict';

const readline = require('readline');
const puppeteer = require('puppeteer-core');

let browser = null;
const tabs = new Map();  // handle -> page, in the order the tabs were opened
let page = null;         // the tab the requests act on
let handles = 0;
let dialog = null;       // the alert or confirm a tab shows, until it is answered
let dialogShown = null;  // resolves when the next one shows
let leavesAsked = 0;     // how many times a page asked before it was left

function watch(tab) {
  tab.on('dialog', (d) => {
    // Leaving a page that asks first goes on, as WebDriver's own navigation does; the
    // question is counted.
    if (d.type() === 'beforeunload') {
      ++leavesAsked;
      d.accept().catch(() => {});
      return;
    }
    dialog = d;
    if (dialogShown) dialogShown();
  });
  const handle = 'tab-' + ++handles;
  tabs.set(handle, tab);
  return handle;
}

function currentHandle() {
  for (const [handle, tab] of tabs) if (tab === page) return handle;
  return null;
}

// The element a locator names: ["id", ID], ["css", SELECTOR] or ["active", null].
async function element([kind, value]) {
  const handle = await page.evaluateHandle(([k, v]) => k === 'id' ? document.getElementById(v)
    : k === 'css' ? document.querySelector(v) : document.activeElement, [kind, value]);
  const found = handle.asElement();
  if (!found) throw new Error(`no element ${kind} ${value}`);
  return found;
}

// Runs `source` as the body of a function with `args`, as WebDriver's Execute Script does.
function run(source, args) {
  return (new Function(source)).apply(window, args);
}

// The same for Execute Async Script: the function's last argument resolves it.
function runAsync(source, args) {
  return new Promise((resolve, reject) => {
    try {
      (new Function(source)).apply(window, [...args, resolve]);
    } catch (error) {
      reject(error);
    }
  });
}

const ops = {
  async launch(executablePath, width, height, prefs) {
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath, headless: true,
      defaultViewport: {width, height}, extraPrefsFirefox: prefs,
    });
    page = (await browser.pages())[0] || await browser.newPage();
    watch(page);
    return browser.process().pid;
  },
  async get(url) { await page.goto(url, {waitUntil: 'load'}); },
  async refresh() { await page.reload({waitUntil: 'load'}); },
  async url() { return page.url(); },
  async script(source, args) { return page.evaluate(run, source, args); },
  async asyncScript(source, args) { return page.evaluate(runAsync, source, args); },
  // Each step is [kind, key]: kind "down", "up" or "press" of a key value ("Enter",
  // "ArrowDown", "a"), or "type" of text.
  async keys(steps) {
    for (const [kind, key] of steps) {
      if (kind === 'down') await page.keyboard.down(key);
      else if (kind === 'up') await page.keyboard.up(key);
      else if (kind === 'press') await page.keyboard.press(key);
      else await page.keyboard.type(key);
    }
  },
  async exists(locator) {
    return page.evaluate(([k, v]) => (k === 'id' ? document.getElementById(v)
      : document.querySelector(v)) !== null, locator);
  },
  // A click that opens an alert or a confirm returns once it shows. An element the page
  // drew anew between finding and clicking it is found again, as the locator names it.
  async click(locator) {
    const shown = new Promise((resolve) => { dialogShown = resolve; });
    try {
      for (;;) {
        const target = await element(locator);
        try {
          await Promise.race([target.click(), shown]);
          return;
        } catch (error) {
          if (await target.evaluate((e) => e.isConnected).catch(() => false)) throw error;
        }
      }
    } finally {
      dialogShown = null;
    }
  },
  async attribute(locator, name) {
    return (await element(locator)).evaluate((e, n) => e.getAttribute(n), name);
  },
  async text(locator) { return (await element(locator)).evaluate((e) => e.innerText); },
  async dialog() { return dialog ? dialog.message() : null; },
  async leavesAsked() { return leavesAsked; },
  async answerDialog(accept) {
    const d = dialog;
    dialog = null;
    if (!d) throw new Error('no alert open');
    await (accept ? d.accept() : d.dismiss());
  },
  async viewport(width, height) { await page.setViewport({width, height}); },
  async screenshot(path) { await page.screenshot({path}); },
  async addInitScript(source) {
    return (await page.evaluateOnNewDocument(source)).identifier;
  },
  async removeInitScript(identifier) { await page.removeScriptToEvaluateOnNewDocument(identifier); },
  async newTab() {
    page = await browser.newPage();
    return watch(page);
  },
  async currentTab() { return currentHandle(); },
  async tabs() { return [...tabs.keys()]; },
  async switchTab(handle) {
    if (!tabs.has(handle)) throw new Error('no tab ' + handle);
    page = tabs.get(handle);
    await page.bringToFront();
  },
  // As WebDriver's Close Window: the current tab goes, and no tab is current until one is
  // switched to.
  async closeTab() {
    tabs.delete(currentHandle());
    await page.close();
    page = null;
  },
};

// No request waits longer than WebDriver's own script timeout and page load together: a page
// that never answers fails the request instead of stopping the tests.
const TIMEOUT_MS = 60000;
function withTimeout(promise, op) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${op}: no answer in ${TIMEOUT_MS / 1000} s`)),
                       TIMEOUT_MS);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

async function main() {
  const lines = readline.createInterface({input: process.stdin});
  for await (const line of lines) {
    let answer;
    try {
      const {op, args} = JSON.parse(line);
      if (!ops[op]) throw new Error('no such request: ' + op);
      const value = await withTimeout(ops[op](...args), op);
      answer = {ok: true, value: value === undefined ? null : value};
    } catch (error) {
      answer = {ok: false, error: String(error && error.message || error)};
    }
    process.stdout.write(JSON.stringify(answer) + '\n');
  }
  if (browser) await browser.close();
}

main().catch((error) => {
  process.stderr.write(String(error && error.stack || error) + '\n');
  process.exit(1);
});
