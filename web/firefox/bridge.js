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
let pages = [];     // the tabs, in the order they were opened
let page = null;    // the tab the requests act on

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
    pages = [page];
    return browser.process().pid;
  },
  async get(url) { await page.goto(url, {waitUntil: 'load'}); },
  async refresh() { await page.reload({waitUntil: 'load'}); },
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
  async viewport(width, height) { await page.setViewport({width, height}); },
  async screenshot(path) { await page.screenshot({path}); },
  async addInitScript(source) {
    return (await page.evaluateOnNewDocument(source)).identifier;
  },
  async removeInitScript(identifier) { await page.removeScriptToEvaluateOnNewDocument(identifier); },
  async newTab() {
    page = await browser.newPage();
    pages.push(page);
    return pages.length - 1;
  },
  async switchTab(index) {
    page = pages[index];
    await page.bringToFront();
  },
  async closeTab() {
    const index = pages.indexOf(page);
    await page.close();
    pages.splice(index, 1);
    page = pages[0];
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
