// The web page around the three programs: picks the program (?run=NAME), draws its screen
// with the PC's VGA font, turns key events into DOS keys, keeps its directory in IndexedDB
// and offers the automation interface window.vrxpack (see the README).
'use strict';

(function () {
  const PROGRAMS = ['vrxapp', 'brivolox', 'loader'];
  const COLUMNS = 80, ROWS = 25, CELL_W = 9, CELL_H = 16;
  const WIDTH = COLUMNS * CELL_W, HEIGHT = ROWS * CELL_H;
  // The VGA palette by PC colour number.
  const VGA = ['000000', '0000aa', '00aa00', '00aaaa', 'aa0000', 'aa00aa', 'aa5500', 'aaaaaa',
               '555555', '5555ff', '55ff55', '55ffff', 'ff5555', 'ff55ff', 'ffff55', 'ffffff'];
  // As 32-bit pixels of an ImageData (RGBA in memory, so ABGR as a little-endian number).
  const PIXEL = VGA.map((hex) => {
    const v = parseInt(hex, 16);
    return (0xff000000 | ((v & 0xff) << 16) | (v & 0xff00) | (v >> 16)) >>> 0;
  });
  const EXTENDED = 0x110000;  // web_host.h: an extended key is this plus its scan code

  const vrxpack = { status: null, files: () => Promise.resolve({}), reset: () => Promise.resolve() };
  window.vrxpack = vrxpack;

  const params = new URLSearchParams(location.search);
  const program = params.get('run');
  if (!PROGRAMS.includes(program)) {
    document.getElementById('menu').hidden = false;
    document.getElementById('unknown').hidden = program === null;
    return;
  }
  document.title = program + ' - the VRX pack';
  document.getElementById('run').hidden = false;

  const screenBox = document.getElementById('screen');
  const canvas = document.getElementById('canvas');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(WIDTH, HEIGHT);
  const pixels = new Uint32Array(image.data.buffer);
  const screenText = document.getElementById('screen-text');
  const touchInput = document.getElementById('touch-input');
  const cursorBox = document.getElementById('cursor');
  let font = null;                 // 256 glyphs of 16 rows, code page 437 order
  let shown = null;                // the cells drawn, 4000 bytes as video memory holds them
  let firstFrame = true;

  // ---- drawing --------------------------------------------------------------------------

  function drawCell(index, glyph, attr) {
    const fg = PIXEL[attr & 15], bg = PIXEL[(attr >> 4) & 7];
    const lineGlyph = glyph >= 0xc0 && glyph <= 0xdf;  // its eighth column goes on into the ninth
    let at = Math.floor(index / COLUMNS) * CELL_H * WIDTH + (index % COLUMNS) * CELL_W;
    for (let y = 0; y < CELL_H; ++y, at += WIDTH) {
      const bits = font[glyph * CELL_H + y];
      for (let x = 0; x < 8; ++x) pixels[at + x] = bits & (0x80 >> x) ? fg : bg;
      pixels[at + 8] = lineGlyph && (bits & 1) ? fg : bg;
    }
  }

  // The scan lines of the cursor in a 16-line cell, as the VGA BIOS turns the PC's 8-line
  // shapes into them (6-7 is lines 13-14, 7-7 line 14, 0-7 the whole cell); null when the
  // shape shows nothing.
  function cursorLines(top, bottom) {
    const last = CELL_H - 1;
    if (top > 31 || bottom > 31) return null;  // no shape the console sets
    if (bottom < top) return bottom === 0 ? null : [bottom, last];
    if (bottom <= 3) return [top, bottom];
    if (top + 2 < bottom) return top > 2 ? [(last + 1) / 2, last] : [top, last];
    return [top - bottom + last - 1, last - 1];
  }

  // The cursor is an element over the canvas, blinking by a CSS animation, so that the
  // blink costs the page no work: in the cell's foreground colour, over its first 8 columns.
  function showCursor(cells, c) {
    const lines = c.visible ? cursorLines(c.top, c.bottom) : null;
    if (lines === null) {
      cursorBox.hidden = true;
      return;
    }
    const attr = cells[2 * ((c.row - 1) * COLUMNS + (c.column - 1)) + 1];
    const style = cursorBox.style;
    style.left = (c.column - 1) * CELL_W / WIDTH * 100 + '%';
    style.top = ((c.row - 1) * CELL_H + lines[0]) / HEIGHT * 100 + '%';
    style.width = 8 / WIDTH * 100 + '%';
    style.height = (lines[1] - lines[0] + 1) / HEIGHT * 100 + '%';
    style.background = '#' + VGA[attr & 15];
    cursorBox.hidden = false;
  }

  function present(cells, text, cursor) {
    if (shown === null) shown = new Uint8Array(4000).fill(0xff);
    let minRow = ROWS, maxRow = -1;
    for (let i = 0; i < COLUMNS * ROWS; ++i) {
      const glyph = cells[2 * i], attr = cells[2 * i + 1];
      if (glyph === shown[2 * i] && attr === shown[2 * i + 1]) continue;
      shown[2 * i] = glyph;
      shown[2 * i + 1] = attr;
      drawCell(i, glyph, attr);
      const row = Math.floor(i / COLUMNS);
      if (row < minRow) minRow = row;
      if (row > maxRow) maxRow = row;
    }
    if (maxRow >= 0) {
      context.putImageData(image, 0, 0, 0, minRow * CELL_H, WIDTH, (maxRow - minRow + 1) * CELL_H);
    }
    showCursor(cells, cursor);
    screenText.textContent = text.replace(/\n$/, '');
    if (firstFrame) {
      firstFrame = false;
      performance.mark('vrxpack-first-frame');
    }
  }

  // Scale by whole device pixels: the largest multiple that fits beside the side panel, or
  // above it when the window is narrow; a window too small for one gets the screen shrunk.
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const padding = 16, side = 14 * 16 + 16;
    const height = window.innerHeight - padding;
    const scaleFor = (width) => Math.floor(Math.min(width * dpr / WIDTH, height * dpr / HEIGHT));
    let scale = scaleFor(window.innerWidth - padding - side);
    if (scale < 1) scale = scaleFor(window.innerWidth - padding);
    let cssWidth = WIDTH * scale / dpr;
    if (scale < 1) cssWidth = Math.max(1, Math.min(window.innerWidth - padding, height * WIDTH / HEIGHT));
    canvas.style.width = cssWidth + 'px';
    canvas.style.height = cssWidth * HEIGHT / WIDTH + 'px';
  }
  window.addEventListener('resize', fit);
  matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)')
    .addEventListener('change', fit);
  fit();

  // ---- keys -----------------------------------------------------------------------------

  const keys = [];       // queued for the program (web_host.h's form)
  let keyWaiter = null;  // resolves the program's wait for a key
  let running = false;

  function queue(...queued) {
    if (!running) return;
    keys.push(...queued);
    if (keyWaiter) {
      const wake = keyWaiter;
      keyWaiter = null;
      wake();
    }
  }
  const ext = (scan) => EXTENDED + scan;

  const MOVES = { Home: 71, ArrowUp: 72, PageUp: 73, ArrowLeft: 75, ArrowRight: 77, End: 79,
                  ArrowDown: 80, PageDown: 81, Insert: 82, Delete: 83 };
  const CTRL_MOVES = { ArrowLeft: 115, ArrowRight: 116, End: 117, PageDown: 118, Home: 119,
                       PageUp: 132, ArrowUp: 141, ArrowDown: 145, Insert: 146, Delete: 147 };
  // Alt+letter gives the letter key's scan code.
  const ALT_LETTERS = {};
  ['qwertyuiop', 'asdfghjkl', 'zxcvbnm'].forEach((row, r) => {
    [...row].forEach((letter, i) => { ALT_LETTERS[letter] = [16, 30, 44][r] + i; });
  });

  function functionKey(n, e) {  // F1-F12 and their Shift, Ctrl and Alt forms
    if (n <= 10) {
      if (e.altKey) return ext(103 + n);
      if (e.ctrlKey) return ext(93 + n);
      if (e.shiftKey) return ext(83 + n);
      return ext(58 + n);
    }
    const i = n - 11;
    if (e.altKey) return ext(139 + i);
    if (e.ctrlKey) return ext(137 + i);
    if (e.shiftKey) return ext(135 + i);
    return ext(133 + i);
  }

  // The DOS key of a key event, or null for a key the program does not get.
  function dosKey(e) {
    const k = e.key;
    const letter = /^Key[A-Z]$/.test(e.code) ? e.code[3].toLowerCase() : null;
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    if (e.metaKey || e.isComposing) return null;
    const f = /^F([1-9]|1[0-2])$/.exec(k);
    if (f) return functionKey(Number(f[1]), e);
    if (k in MOVES) {
      if (e.ctrlKey) return ext(CTRL_MOVES[k]);
      return ext(MOVES[k]);
    }
    switch (k) {
      case 'Enter': return e.ctrlKey ? 10 : 13;
      case 'Backspace': return e.ctrlKey ? 127 : 8;
      case 'Tab': return e.shiftKey ? ext(15) : 9;
      case 'Escape': return 27;
    }
    if (!altGraph) {
      if (e.altKey && letter) return ext(ALT_LETTERS[letter]);
      if (e.ctrlKey && !e.altKey && letter) return letter.charCodeAt(0) - 96;  // Ctrl+A is 1
      if (e.ctrlKey || e.altKey) return null;
    }
    if ([...k].length === 1) return k.codePointAt(0);  // a character: web_host makes it CP437
    return null;
  }

  screenBox.addEventListener('keydown', (e) => {
    const key = dosKey(e);
    if (key === null) return;
    e.preventDefault();  // no Backspace navigation, Tab focus move or F-key shortcut
    e.stopPropagation();
    queue(key);
  });
  // A phone's on-screen keyboard types into the hidden input; its characters are keys too.
  touchInput.addEventListener('input', (e) => {
    if (e.inputType === 'deleteContentBackward') queue(8);
    else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') queue(13);
    else if (e.data) queue(...[...e.data].map((c) => c.codePointAt(0)));
    touchInput.value = '';
  });
  document.getElementById('keyboard').addEventListener('click', () => touchInput.focus());
  canvas.addEventListener('mousedown', (e) => { e.preventDefault(); screenBox.focus(); });

  let audio = null;
  function beep() {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator(), gain = audio.createGain();
      tone.type = 'square';
      tone.frequency.value = 800;
      gain.gain.value = 0.05;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.15);
    } catch (error) {
      // No sound in this browser: the bell stays silent.
    }
  }

  // ---- files ----------------------------------------------------------------------------
  // The program's directory lives in MEMFS while it runs; at every wait and at the end of
  // the run it is compared with what storage holds and, when it differs, stored whole in
  // one transaction (so storage always holds one consistent state of the directory).

  const dir = '/pack/' + program;
  let FS = null;
  let stored = {};                  // what storage holds for this directory; null: not known
  let saving = Promise.resolve();   // the chain of stores, in order

  function openDatabase() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open('vrxpack', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('directories');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }
  const database = openDatabase();

  async function loadStored() {
    const db = await database;
    return new Promise((resolve, reject) => {
      const request = db.transaction('directories').objectStore('directories').get(program);
      request.onsuccess = () => resolve(request.result || {});
      request.onerror = () => reject(request.error);
    });
  }

  async function store(snapshot) {
    const db = await database;
    return new Promise((resolve, reject) => {
      const tx = db.transaction('directories', 'readwrite', { durability: 'strict' });
      tx.objectStore('directories').put(snapshot, program);
      tx.oncomplete = resolve;
      tx.onerror = tx.onabort = () => reject(tx.error);
    });
  }

  function snapshot() {
    const files = {};
    for (const name of FS.readdir(dir)) {
      const path = dir + '/' + name;
      if (name !== '.' && name !== '..' && FS.isFile(FS.stat(path).mode)) {
        files[name] = FS.readFile(path);
      }
    }
    return files;
  }

  function sameFiles(a, b) {
    const names = Object.keys(a);
    if (names.length !== Object.keys(b).length) return false;
    return names.every((n) => n in b && a[n].length === b[n].length &&
                               a[n].every((byte, i) => byte === b[n][i]));
  }

  function syncFiles() {
    if (FS === null) return saving;
    const now = snapshot();
    if (stored !== null && sameFiles(now, stored)) return saving;
    stored = now;
    const failed = document.getElementById('store-failed');
    saving = saving.then(() => store(now)).then(() => {
      failed.hidden = true;
      listFiles(now);
    }, (error) => {
      // Not stored: the next sync tries again (unless a newer state was taken meanwhile).
      console.error('storing the files failed:', error);
      if (stored === now) stored = null;
      failed.hidden = false;
      listFiles(now);
    });
    return saving;
  }

  let links = [];
  function listFiles(files) {
    links.forEach((url) => URL.revokeObjectURL(url));
    links = [];
    const list = document.getElementById('files');
    list.replaceChildren();
    const names = Object.keys(files).sort();
    document.getElementById('no-files').hidden = names.length > 0;
    for (const name of names) {
      const item = document.createElement('li');
      const link = document.createElement('a');
      const url = URL.createObjectURL(new Blob([files[name]], { type: 'application/octet-stream' }));
      links.push(url);
      link.href = url;
      link.download = name;
      link.textContent = name;
      const size = document.createElement('span');
      size.className = 'size';
      size.textContent = files[name].length + ' bytes';
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = 'Delete';
      remove.setAttribute('aria-label', 'Delete ' + name);
      remove.addEventListener('click', () => {
        FS.unlink(dir + '/' + name);
        syncFiles();
      });
      item.append(link, size, remove);
      list.append(item);
    }
  }

  // ---- the run --------------------------------------------------------------------------

  const hooks = {
    keys: keys,
    present: present,
    beep: beep,
    waitKey: () => {
      syncFiles();
      if (keys.length > 0) return Promise.resolve();
      return new Promise((resolve) => { keyWaiter = resolve; });
    },
    // Until the page's clock reaches `deadline` (a timer may fire a little early: it is
    // set again for what is left).
    sleepUntil: (deadline) => {
      syncFiles();
      return new Promise((resolve) => {
        const check = () => {
          const left = deadline - performance.now();
          if (left <= 0) resolve();
          else setTimeout(check, Math.ceil(left));
        };
        check();
      });
    },
  };

  let module = null;
  async function run() {
    document.getElementById('ended').hidden = true;
    keys.length = 0;
    vrxpack.status = null;
    running = true;
    screenBox.focus();
    const status = await module.ccall('vrx_run', 'number', ['number'],
                                      [PROGRAMS.indexOf(program)], { async: true });
    running = false;
    keyWaiter = null;
    await syncFiles();
    vrxpack.status = status;
    document.getElementById('status').textContent = program + ' ended with exit status ' + status + '.';
    document.getElementById('ended').hidden = false;
    document.getElementById('again').focus();
  }
  document.getElementById('again').addEventListener('click', run);

  const ready = (async () => {
    const [fontData, files, instance] = await Promise.all([
      fetch('vga8x16.bin').then((r) => r.arrayBuffer()),
      loadStored(),
      createVrxPack({ vrx: hooks }),
    ]);
    font = new Uint8Array(fontData);
    module = instance;
    FS = module.FS;
    FS.mkdirTree(dir);
    for (const name of Object.keys(files)) FS.writeFile(dir + '/' + name, files[name]);
    FS.chdir(dir);
    stored = files;
    listFiles(files);
  })();

  vrxpack.files = async () => { await ready; return snapshot(); };
  vrxpack.reset = async () => {
    await ready;
    for (const name of Object.keys(snapshot())) FS.unlink(dir + '/' + name);
    await syncFiles();
  };

  ready.then(run, (error) => {
    document.getElementById('status').textContent = 'The program could not be loaded: ' + error;
    document.getElementById('ended').hidden = false;
    document.getElementById('again').hidden = true;
  });
})();
