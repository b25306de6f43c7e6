// A program's page: draws the program's screen with the PC's VGA font, turns key events
// into DOS keys, keeps its directory in IndexedDB (one tab at a time runs a program) and
// offers the automation interface window.vrxpack (see the README). Loaded by page.js,
// which hands over the program's name and the helpers both use.
'use strict';

(function () {
  const { $, dpr, onResize, program, vrxpack, statusLine } = window.vrxpackPage;
  delete window.vrxpackPage;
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
  // The module, its glue and the font, which the head has set going (index.html); marks
  // (vrxpack-...) time each stage of the start for the bench.
  const { wasm, glue, fontData, claim: firstClaim, existed } = window.vrxpackStart;
  delete window.vrxpackStart;
  const mark = (name) => performance.mark('vrxpack-' + name);

  const screenBox = $('screen');
  const canvas = $('canvas');
  // The module draws every pixel (putImageData): a canvas in memory takes them directly,
  // where a GPU canvas costs WebKit 100 ms of setting up before its first frame.
  const context = canvas.getContext('2d', { alpha: false, willReadFrequently: true });
  const screenText = $('screen-text');
  const keysInput = $('keys');
  const cursorBox = $('cursor');
  let font = null;                 // 256 glyphs of 16 rows, code page 437 order
  let shown = null;                // the cells drawn, 4000 bytes as video memory holds them
  let frameModule = null, frameAt = 0;  // the module that draws the frame, and where it lies
  let firstFrame = true;

  // ---- drawing --------------------------------------------------------------------------
  // The module draws the screen's cells (web_host.h); the page draws only an input method's
  // word in the same glyphs.

  // One 9x16 cell into `target` (pixels `stride` a row) from pixel `at`.
  function drawGlyph(target, stride, at, glyph, attr) {
    const fg = PIXEL[attr & 15], bg = PIXEL[(attr >> 4) & 7];
    const lineGlyph = glyph >= 0xc0 && glyph <= 0xdf;  // its eighth column goes on into the ninth
    for (let y = 0; y < CELL_H; ++y, at += stride) {
      const bits = font[glyph * CELL_H + y];
      for (let x = 0; x < 8; ++x) target[at + x] = bits & (0x80 >> x) ? fg : bg;
      target[at + 8] = lineGlyph && (bits & 1) ? fg : bg;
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

  // The cursor blinks for blinkTimeout after the last key or move of the cursor, then
  // stays steady until the next one, as desktop toolkits do: each blink repaints the page,
  // which costs some browsers much CPU while a person thinks. A hidden page never blinks.
  // A blink that starts again starts with the cursor shown.
  vrxpack.blinkTimeout = 10000;
  let blinkTimer = 0;
  function blinkAgain() {
    clearTimeout(blinkTimer);
    if (document.hidden) return;
    cursorBox.classList.remove('steady');
    blinkTimer = setTimeout(() => cursorBox.classList.add('steady'), vrxpack.blinkTimeout);
  }
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) return blinkAgain();
    clearTimeout(blinkTimer);
    cursorBox.classList.add('steady');
  });
  let cursorWas = '';

  // The cursor is an element over the canvas, blinking by a CSS animation, so that the
  // blink costs the page no work: in the cell's foreground colour, over its first 8 columns.
  function showCursor(cells, c) {
    cursorCell = c;
    // The key input stands on the cursor's cell, so that an input method shows its words
    // where the program takes them.
    keysInput.style.left = (c.column - 1) * CELL_W / WIDTH * 100 + '%';
    keysInput.style.top = (c.row - 1) * CELL_H / HEIGHT * 100 + '%';
    const lines = c.visible ? cursorLines(c.top, c.bottom) : null;
    const now = lines && [c.row, c.column, ...lines].join();
    if (now !== cursorWas) {
      cursorWas = now;
      if (lines !== null) blinkAgain();
    }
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

  // `frame`: the rows of cells the module drew anew into its frame, first to last.
  function present(cells, text, cursor, frame) {
    if (firstFrame) mark('presented');
    shown = shown || new Uint8Array(4000);
    shown.set(cells);
    if (frame.last >= frame.first) {
      paint(frame.first * CELL_H, (frame.last - frame.first + 1) * CELL_H);
    }
    if (firstFrame) mark('painted');
    showCursor(cells, cursor);
    if (composition) showComposition();
    text = text.replace(/\n$/, '');
    screenText.textContent = text;
    listen(text.split('\n'), cursor);
    if (firstFrame) {
      firstFrame = false;
      performance.mark('vrxpack-first-frame');
    }
  }

  // ---- scale --------------------------------------------------------------------------
  // Every glyph keeps one shape: the canvas is shown at a whole number of device pixels a
  // pixel (nearest-neighbour, exact) wherever that fills most of the room; elsewhere it is
  // drawn at the next whole scale up and the browser scales it down smoothly, so that no
  // column of a glyph is doubled where its neighbour is not. "Most of the room" is 85 %:
  // on the common desktops and laptops (1920x1080, 1366x768, 1536x864, 1440x900, 1280x720,
  // 2560x1440, 1200x900 at device pixel ratios 1 to 2, less about 130 CSS pixels of a
  // browser's tabs, address bar and task bar, beside the side panel) the best whole scale
  // mostly fills either 87 % or more of the room (1920x1080 at 1: 87.4 %, 1536x864 at 1.25:
  // 91 %, 2560x1440 at 1: 94 %) or 78 % or less (1200x900 at 1: 78 %, 1280x720 at 1: 72 %,
  // 1366x768 at 1: 66 %), few between (1440x900 at 1.5: 82 %); 85 % parts the two, so the
  // most common desktop gets a whole scale, and no more than 15 % of the room goes unused.
  // "Sharp pixels" (remembered) takes the largest whole scale that fits whatever it fills.
  const WHOLE_ENOUGH = 0.85;
  const SCALE_KEY = 'vrxpack-scale';
  const scaleChoices = [...document.querySelectorAll('input[name="scale"]')];
  let sharp = false;
  try {
    sharp = localStorage.getItem(SCALE_KEY) === 'sharp';
  } catch (error) {
    // Storage refused: the setting holds for this page only.
  }
  for (const choice of scaleChoices) {
    choice.checked = (choice.value === 'sharp') === sharp;
    choice.addEventListener('change', () => {
      sharp = choice.value === 'sharp';
      try {
        localStorage.setItem(SCALE_KEY, choice.value);
      } catch (error) {
        // Not remembered where storage is refused.
      }
      fit();
    });
  }

  // The canvas's own store holds `backing` device pixels a pixel: 1 where it is shown at a
  // whole scale or smaller (the browser's pixelated or smooth scaling does the rest), the
  // next whole scale up where it is scaled down smoothly. The module draws its frame at that
  // scale, so the canvas takes the pixels as they are (no scaled drawImage, no copy here).
  let backing = 1;
  function scaleFrame() {
    if (frameModule) frameAt = frameModule._vrx_scale_frame(backing);
  }
  // Rows top to top + height (of the 400) of the module's frame, read where they lie.
  function paint(top, height) {
    const k = backing, width = WIDTH * k;
    const rgba = new Uint8ClampedArray(frameModule.HEAPU8.buffer, frameAt, width * HEIGHT * k * 4);
    context.putImageData(new ImageData(rgba, width, HEIGHT * k), 0, 0, 0, top * k, width,
                         height * k);
  }
  function setBacking(k) {
    if (k === backing) return;
    backing = k;
    canvas.width = WIDTH * k;
    canvas.height = HEIGHT * k;
    scaleFrame();
    if (shown !== null) paint(0, HEIGHT);
  }

  // The screen's CSS width within `width` x `height` and how it is drawn there.
  function scaleIn(width, height) {
    const most = Math.max(1, Math.min(width, height * WIDTH / HEIGHT));
    const whole = Math.floor(most * dpr() / WIDTH);
    const wholeWidth = whole * WIDTH / dpr();
    if (whole >= 1 && (sharp || wholeWidth >= WHOLE_ENOUGH * most)) {
      return { width: wholeWidth, backing: 1, smooth: false };
    }
    // Too small to fill the room (or under one device pixel a pixel): drawn at the next
    // whole scale up, shown smoothly at the room's size.
    return { width: most, backing: whole + 1, smooth: true };
  }

  // Beside the side panel, or above it when the screen would be much smaller there. The
  // room is the layout viewport's (a phone's window widens to what overflows it).
  function fit() {
    // The side panel's least width and the gap before it, and room for a scroll bar that
    // may come or go with the page's height.
    const padding = 16, side = 14 * 16 + 16 + 17;
    const room = document.documentElement;
    const height = room.clientHeight - padding;
    const alone = scaleIn(room.clientWidth - padding, height);
    let chosen = scaleIn(room.clientWidth - padding - side, height);
    if (chosen.width < 0.75 * alone.width) chosen = alone;
    setBacking(chosen.backing);
    canvas.classList.toggle('smooth', chosen.smooth);
    canvas.style.width = chosen.width + 'px';
    canvas.style.height = chosen.width * HEIGHT / WIDTH + 'px';
  }
  onResize(fit);

  // ---- what a screen reader announces ---------------------------------------------------
  // #screen-text holds the whole page for automation and is hidden from screen readers;
  // #screen-words holds what a reader browses: the words of the box in front (the framed
  // box the cursor stands in), or of the whole page when there is none, without the code
  // page 437 decoration (lines, blocks, shades, dotted rows, bullets, lone plus signs).
  // A polite live region gets what a person needs after each change has settled: a box's
  // title and its words when it opens, else the line of the cursor within it (the
  // question or field and what was typed there, the list row under the bar), the lines
  // that changed with it, or all of it when most of it changed. Nothing outside the box.

  const announcer = $('announce'), screenWords = $('screen-words');
  const DECORATION = /[\u2500-\u25ff\u2219\u00b7\u2261\u2022\u263a-\u266b\u2190-\u21ff\u203c\u221f\u2302]/g;
  const plain = (line) => line.replace(DECORATION, ' ').replace(/(^|\s)\++(?=\s|$)/g, ' ')
    .replace(/\s+/g, ' ').trim();
  const words = (lines) => lines.map(plain).filter((l) => l).join('\n');

  // The frame the cursor stands in: a vertical line to its left and right on its row,
  // running up to the top corners and down to the bottom ones; null when there is none.
  const VERTICAL = '║│', TOP_LEFT = '╔┌╓╒', TOP_RIGHT = '╗┐╖╕', BOTTOM_LEFT = '╚└╙╘',
        BOTTOM_RIGHT = '╝┘╜╛';
  function boxAround(rows, cursor) {
    const y = cursor.row - 1, x = cursor.column - 1, line = rows[y];
    if (!line) return null;
    let left = x - 1, right = x;
    while (left >= 0 && !VERTICAL.includes(line[left])) --left;
    while (right < line.length && !VERTICAL.includes(line[right])) ++right;
    if (left < 0 || right >= line.length) return null;
    let top = y - 1, bottom = y + 1;
    while (top >= 0 && VERTICAL.includes(rows[top][left])) --top;
    while (bottom < rows.length && VERTICAL.includes(rows[bottom][left])) ++bottom;
    if (top < 0 || bottom >= rows.length || !TOP_LEFT.includes(rows[top][left]) ||
        !TOP_RIGHT.includes(rows[top][right]) || !BOTTOM_LEFT.includes(rows[bottom][left]) ||
        !BOTTOM_RIGHT.includes(rows[bottom][right])) return null;
    return { top, left, bottom, right, title: plain(rows[top].slice(left + 1, right)) };
  }

  let heard = null, heardBox = null, lastRow = -1, pendingSay = null, sayTimer = 0;

  function listen(rows, cursor) {
    const box = boxAround(rows, cursor);
    const view = box ? rows.slice(box.top + 1, box.bottom).map((r) => r.slice(box.left + 1, box.right))
      : rows;
    const title = box ? [box.title] : [];
    screenWords.textContent = words([...title, ...view]);
    const boxKey = box && [box.top, box.left, box.bottom, box.right, box.title].join();
    const before = boxKey === heardBox ? heard : null;
    const opened = before === null && box !== null;
    heard = view;
    heardBox = boxKey;
    const changed = view.map((r, i) => before === null || r !== before[i]);
    const count = changed.filter((c) => c).length;
    const row = cursor.visible ? cursor.row - 1 - (box ? box.top + 1 : 0) : -1;
    const moved = row !== lastRow;
    lastRow = row;
    if (count === 0 && !moved) return;
    let lines;
    if (opened) lines = [...title, ...view];                                 // a box opens
    else if (count >= view.length / 2) lines = view;                         // a new page
    else if (row >= 0 && (count === 0 || !moved)) lines = [view[row]];       // the next field, typing
    else lines = view.filter((r, i) => changed[i] || i === row);             // a new question
    const say = words(lines);
    if (!say) return;
    pendingSay = say;
    clearTimeout(sayTimer);
    sayTimer = setTimeout(() => {
      if (announcer.textContent !== pendingSay) announcer.textContent = pendingSay;
    }, 300);
  }

  // How a run ended, in words: what the program did with its files (`written`: the names
  // it wrote during the run; `files`: the directory at its end).
  function endWords(status, written, files) {
    if (program === 'vrxapp' && status === 0) {
      const record = written.find((name) => /\.app$/i.test(name));
      return record ? 'vrxapp has finished; the application is stored as ' + record + '.'
        : 'vrxapp has finished; no application was written.';
    }
    if (program === 'vrxapp' && status === 1) {
      return 'vrxapp stopped at an error, which its screen shows; no application was written.';
    }
    if (program === 'brivolox' && status === 1) {
      if (written.includes('BRIVOLOX.TXT')) {
        return 'brivolox has finished; the application is stored as BRIVOLOX.TXT.';
      }
      return 'brivolox has finished without a new application' +
        ('BRIVOLOX.TXT' in files ? '; the earlier BRIVOLOX.TXT is kept.' : '.');
    }
    if (program === 'loader' && status === 255) return 'loader has finished.';
    return program + ' stopped unexpectedly (exit status ' + status + ').';
  }

  // ---- keys -----------------------------------------------------------------------------

  const keys = [];       // queued for the program (web_host.h's form)
  let keyWaiter = null;  // resolves the program's wait for a key
  let running = false;

  function queue(...queued) {
    if (!running) return;
    keys.push(...queued);
    keysGiven += queued.length;
    guardLeaving();
    if (keyWaiter) {
      const wake = keyWaiter;
      keyWaiter = null;
      wake();
    }
  }
  const ext = (scan) => EXTENDED + scan;

  // Text typed as keys, as a terminal types a paste: each line end one Enter.
  function typeText(text) {
    queue(...[...text.replace(/\r\n?/g, '\n')].map((c) => c === '\n' ? 13 : c.codePointAt(0)));
  }

  const MOVES = { Home: 71, ArrowUp: 72, PageUp: 73, ArrowLeft: 75, ArrowRight: 77, End: 79,
                  ArrowDown: 80, PageDown: 81, Insert: 82, Delete: 83 };
  const CTRL_MOVES = { ArrowLeft: 115, ArrowRight: 116, End: 117, PageDown: 118, Home: 119,
                       PageUp: 132, ArrowUp: 141, ArrowDown: 145, Insert: 146, Delete: 147 };
  const ALT_MOVES = { Home: 151, ArrowUp: 152, PageUp: 153, ArrowLeft: 155, ArrowRight: 157,
                      End: 159, ArrowDown: 160, PageDown: 161, Insert: 162, Delete: 163 };
  // Alt with a key of the main block gives that key's scan code (by its place, as the PC's
  // keyboard does): the letters, the digits (Alt+1 is 120), minus and equals.
  const ALT_KEYS = { Minus: 130, Equal: 131 };
  ['QWERTYUIOP', 'ASDFGHJKL', 'ZXCVBNM'].forEach((row, r) => {
    [...row].forEach((letter, i) => { ALT_KEYS['Key' + letter] = [16, 30, 44][r] + i; });
  });
  [...'1234567890'].forEach((digit, i) => { ALT_KEYS['Digit' + digit] = 120 + i; });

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

  // ---- keyboards of other systems ------------------------------------------------------
  // AltGr types the layout's character (Windows reports it as Ctrl+Alt with the AltGraph
  // state). On Apple systems Option types the layout's character too, as the system's own
  // terminal does by default; the page's setting "Option as Alt", remembered in this
  // browser, makes it the programs' Alt key instead.
  const apple = /^(Mac|iPhone|iPad|iPod)/.test(navigator.platform || '');
  const OPTION_AS_ALT = 'vrxpack-option-as-alt';
  const optionSetting = $('option-as-alt');
  let optionAsAlt = false;
  if (apple) {
    try {
      optionAsAlt = localStorage.getItem(OPTION_AS_ALT) === 'yes';
    } catch (error) {
      // Site data refused: the setting lasts as long as the page.
    }
    optionSetting.checked = optionAsAlt;
    $('option-setting').hidden = false;
    optionSetting.addEventListener('change', () => {
      optionAsAlt = optionSetting.checked;
      try {
        localStorage.setItem(OPTION_AS_ALT, optionAsAlt ? 'yes' : 'no');
      } catch (error) {
        // Not remembered, but in force on this page.
      }
    });
  }
  const altGraph = (e) => Boolean(e.getModifierState && e.getModifierState('AltGraph'));
  // The modifiers as the programs see them: AltGr is neither Ctrl nor Alt.
  const ctrlOf = (e) => e.ctrlKey && !altGraph(e);
  const altOf = (e) => e.altKey && !altGraph(e);
  // Option types the layout's character (with or without Shift, never with Ctrl).
  const optionTypes = (e) => apple && !optionAsAlt && altOf(e) && !e.ctrlKey;

  // The DOS key of a key event, or null for a key the program does not get.
  function dosKey(e) {
    const k = e.key;
    const alt = altOf(e), ctrl = ctrlOf(e);
    if (e.metaKey || e.isComposing || k === 'Process') return null;
    // A dead key composes the next character; with Alt (Option set as Alt) it is Alt+key.
    if (k === 'Dead' && (!alt || optionTypes(e))) return null;
    const f = /^F([1-9]|1[0-2])$/.exec(k);
    if (f) return functionKey(Number(f[1]), e);
    if (k in MOVES) {
      if (alt) return ext(ALT_MOVES[k]);
      if (ctrl) return ext(CTRL_MOVES[k]);
      return ext(MOVES[k]);
    }
    switch (k) {
      case 'Enter': return alt ? ext(28) : ctrl ? 10 : 13;
      case 'Backspace': return alt ? ext(14) : ctrl ? 127 : 8;
      case 'Tab': return e.shiftKey ? ext(15) : 9;
      case 'Escape': return alt ? ext(1) : 27;
    }
    const character = [...k].length === 1;
    if (character && optionTypes(e)) return k.codePointAt(0);
    if (alt) return e.code in ALT_KEYS ? ext(ALT_KEYS[e.code]) : null;
    if (ctrl) {
      if (e.shiftKey && e.code === 'KeyV') return null;  // the paste, as in a terminal
      // The letter the layout gives (Ctrl+S is S on Dvorak and AZERTY too); a layout
      // without Latin letters gives the key's place.
      const latin = /^[a-z]$/i.test(k) ? k.toLowerCase()
        : /^Key[A-Z]$/.test(e.code) ? e.code[3].toLowerCase() : null;
      return latin ? latin.charCodeAt(0) - 96 : null;  // Ctrl+A is 1
    }
    if (character) return k.codePointAt(0);  // a character: web_host makes it CP437
    return null;
  }

  // Ctrl+] (the telnet escape, which no program uses) leaves the screen for the page's own
  // controls, so that a keyboard alone is never held there. By the character the layout
  // gives, wherever its key is (German Ctrl++ is on the key where US has ]; it zooms), and
  // never AltGr's ] nor Alt's; an Apple system's Option may make the ].
  const leavesScreen = (e) => ctrlOf(e) && !e.metaKey && e.key === ']' &&
    (!e.altKey || (apple && !optionAsAlt));

  keysInput.addEventListener('keydown', (e) => {
    if (leavesScreen(e)) {
      e.preventDefault();
      $('all').focus();
      return;
    }
    const key = dosKey(e);
    if (key === null) return;
    e.preventDefault();  // no Backspace navigation, Tab focus move or F-key shortcut
    e.stopPropagation();
    queue(key);
  });
  // ---- input methods --------------------------------------------------------------------
  // While an input method or a phone keyboard composes a word, the word is drawn over the
  // program's cursor in the screen's font and the colours of the cursor's cell, underlined
  // as a composition is; the program gets the word once it is committed. A character with
  // no code page 437 glyph is drawn in the system's monospace, two cells wide. A word longer
  // than the rest of the row starts further left, so that all of it shows.
  const compositionBox = $('composition');
  let cursorCell = null;  // the program's cursor, as last presented
  let composition = '';   // the word being composed

  // The code page 437 glyph of a character (as web_host types it), or -1.
  function glyphOf(c) {
    const code = c.codePointAt(0);
    if (module && module._vrx_cp437) return module._vrx_cp437(code);
    return code >= 0x20 && code < 0x7f ? code : -1;
  }

  function showComposition() {
    if (!composition || !font || !cursorCell) {
      compositionBox.hidden = true;
      return;
    }
    const chars = [...composition].map((c) => [c, glyphOf(c)]);
    const cells = chars.reduce((n, [, glyph]) => n + (glyph >= 0 ? 1 : 2), 0);
    const width = cells * CELL_W;
    // Drawn at 1, then into a store of the screen's own scale, shown as the screen is.
    const flat = document.createElement('canvas');
    flat.width = width;
    flat.height = CELL_H;
    const drawing = flat.getContext('2d');
    const index = (cursorCell.row - 1) * COLUMNS + (cursorCell.column - 1);
    const attr = shown ? shown[2 * index + 1] : 7;
    const picture = drawing.createImageData(width, CELL_H);
    const dots = new Uint32Array(picture.data.buffer);
    dots.fill(PIXEL[(attr >> 4) & 7]);
    const others = [];
    let x = 0;
    for (const [c, glyph] of chars) {
      if (glyph >= 0) drawGlyph(dots, width, x, glyph, attr);
      else others.push([c, x]);
      x += glyph >= 0 ? CELL_W : 2 * CELL_W;
    }
    dots.fill(PIXEL[attr & 15], (CELL_H - 1) * width);  // the underline
    drawing.putImageData(picture, 0, 0);
    drawing.fillStyle = '#' + VGA[attr & 15];
    drawing.font = CELL_H - 3 + 'px monospace';
    for (const [c, at] of others) drawing.fillText(c, at, CELL_H - 4, 2 * CELL_W);
    compositionBox.width = width * backing;  // also clears it
    compositionBox.height = CELL_H * backing;
    const scaled = compositionBox.getContext('2d');
    scaled.imageSmoothingEnabled = false;
    scaled.drawImage(flat, 0, 0, width * backing, CELL_H * backing);
    compositionBox.classList.toggle('smooth', canvas.classList.contains('smooth'));
    const column = Math.max(0, Math.min(cursorCell.column - 1, COLUMNS - cells));
    const style = compositionBox.style;
    style.left = column * CELL_W / WIDTH * 100 + '%';
    style.top = (cursorCell.row - 1) * CELL_H / HEIGHT * 100 + '%';
    style.width = width / WIDTH * 100 + '%';
    style.height = CELL_H / HEIGHT * 100 + '%';
    compositionBox.hidden = false;
  }

  // What the keydowns leave to the input (an input method's or a phone keyboard's text, a
  // paste) arrives in the input: only committed text is typed, once the composition of a
  // word has ended, never its stages. Between keys the input holds one selected zero-width
  // space: what is typed replaces it, a phone's Backspace has something to delete, and a
  // selection shows no caret, whose blinking would repaint the waiting page.
  const BLANK = '\u200b';  // no code page 437 glyph: never typed (web_host drops it)
  let composing = false;
  function clearInput() {
    keysInput.value = BLANK;
    keysInput.select();
  }
  function takeTyped() {
    const text = keysInput.value.replaceAll(BLANK, '');
    clearInput();
    typeText(text);
  }
  keysInput.addEventListener('focus', () => { if (!composing) clearInput(); });
  keysInput.addEventListener('compositionstart', () => { composing = true; });
  keysInput.addEventListener('compositionupdate', (e) => {
    composition = e.data || '';
    showComposition();
  });
  keysInput.addEventListener('compositionend', () => {
    composing = false;
    composition = '';
    showComposition();
    takeTyped();
  });
  keysInput.addEventListener('input', (e) => {
    if (composing || e.isComposing || e.inputType === 'insertCompositionText') return;
    if (e.inputType === 'deleteContentBackward') queue(8);
    else if (e.inputType === 'deleteContentForward') queue(ext(83));
    else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') queue(13);
    takeTyped();
  });
  keysInput.addEventListener('paste', (e) => {
    e.preventDefault();
    typeText(e.clipboardData ? e.clipboardData.getData('text/plain') : '');
  });
  $('keyboard').addEventListener('click', () => keysInput.focus());
  canvas.addEventListener('mousedown', (e) => { e.preventDefault(); keysInput.focus(); });
  // Whatever a person types, or coming back to the screen, sets the cursor blinking again.
  for (const type of ['keydown', 'input', 'paste', 'focus']) keysInput.addEventListener(type, blinkAgain);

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
  // one transaction (so storage always holds one consistent state of the directory). The
  // database is this copy of the page's own (named by its folder), so two copies on one
  // site keep apart.

  const scope = 'vrxpack' + location.pathname.replace(/[^/]*$/, '');  // as the head names it
  const dir = '/pack/' + program;
  let FS = null;
  let stored = {};                  // what storage holds for this directory; null: not known
  let saving = Promise.resolve();   // the chain of stores, in order
  let owner = false;                // this tab runs the program and alone writes its files

  // One connection, opened again after it closed (the site's data cleared, another copy
  // upgrading the database): what storage holds is then unknown, so all is stored again.
  let database = null;
  function openDatabase() {
    if (database) return database;
    database = new Promise((resolve, reject) => {
      const request = indexedDB.open(scope, 1);
      request.onupgradeneeded = () => request.result.createObjectStore('directories');
      request.onsuccess = () => {
        const db = request.result;
        db.onclose = () => { if (database === current) { database = null; stored = null; } };
        db.onversionchange = () => { db.close(); db.onclose(); };  // close() fires no close
        resolve(db);
      };
      request.onerror = () => reject(request.error);
    });
    const current = database;
    database.catch(() => { if (database === current) database = null; });
    return database;
  }

  // A transaction on the connection, opened again once if it has closed meanwhile.
  async function transaction(mode) {
    try {
      return (await openDatabase()).transaction('directories', mode, { durability: 'strict' });
    } catch (error) {
      if (error.name !== 'InvalidStateError') throw error;
      database = null;
      stored = null;
      return (await openDatabase()).transaction('directories', mode, { durability: 'strict' });
    }
  }

  // A DOS file name (8.3, no path): anything else another page of this site may have put
  // into storage is left out.
  const DOS_NAME = /^[\w!#$%&'()@^`{}~-]{1,8}(\.[\w!#$%&'()@^`{}~-]{1,3})?$/;

  async function loadStored() {
    const tx = await transaction('readonly');
    const found = await new Promise((resolve, reject) => {
      const request = tx.objectStore('directories').get(program);
      request.onsuccess = () => resolve(request.result || {});
      request.onerror = () => reject(request.error);
    });
    const files = {}, skipped = [];
    for (const [name, bytes] of Object.entries(typeof found === 'object' ? found : {})) {
      if (DOS_NAME.test(name) && bytes instanceof Uint8Array) files[name] = bytes;
      else skipped.push(name);
    }
    return { files, skipped };
  }

  async function store(snapshot) {
    const tx = await transaction('readwrite');
    return new Promise((resolve, reject) => {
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

  // Each file's time of its last change, to tell what a run wrote; an empty file is left
  // out (brivolox makes its file at the start and writes it only once the applicant goes on).
  function fileTimes() {
    const times = {};
    for (const [name, bytes] of Object.entries(snapshot())) {
      if (bytes.length > 0) times[name] = +FS.stat(dir + '/' + name).mtime;
    }
    return times;
  }

  function sameFiles(a, b) {
    const names = Object.keys(a);
    if (names.length !== Object.keys(b).length) return false;
    return names.every((n) => n in b && a[n].length === b[n].length &&
                               a[n].every((byte, i) => byte === b[n][i]));
  }

  // Other tabs of this page hear of every store, to list what is stored now.
  let channel = null;
  try {
    channel = new BroadcastChannel(scope);
  } catch (error) {
    // No channel (an old browser, or refused with the site's data): no list follows another tab.
  }
  if (channel) {
    channel.onmessage = (e) => { if (e.data === program && !owner) showStored(); };
  }

  // `through`: how many keys the program had been given when `files` were taken.
  function saveInOrder(files, through = keysStored) {
    const failed = $('store-failed');
    // The list shows a state once storage holds it, or once storage has refused it (with
    // the notice).
    saving = saving.then(() => store(files)).then(() => {
      failed.hidden = true;
      keysStored = Math.max(keysStored, through);
      guardLeaving();
      listFiles(files);
      if (channel) channel.postMessage(program);
    }, (error) => {
      // Not stored: the next sync tries again (unless a newer state was taken meanwhile).
      console.error('storing the files failed:', error);
      if (stored === files) stored = null;
      failed.hidden = false;
      listFiles(files);
    });
    return saving;
  }

  function syncFiles() {
    if (FS === null || !owner) return saving;
    const now = snapshot();
    if (stored !== null && sameFiles(now, stored)) return saving;
    stored = now;
    return saveInOrder(now, keysGiven - keys.length);
  }

  // What storage holds, listed in a tab that does not run the program.
  async function showStored() {
    try {
      listFiles((await loadStored()).files);
    } catch (error) {
      $('store-failed').hidden = false;
    }
  }

  let links = [];
  function listFiles(files) {
    links.forEach((url) => URL.revokeObjectURL(url));
    links = [];
    const list = $('files');
    list.replaceChildren();
    const names = Object.keys(files).sort();
    $('no-files').hidden = names.length > 0;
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
      item.append(link, size);
      if (owner) {
        const remove = document.createElement('button');
        remove.type = 'button';
        remove.textContent = 'Delete';
        remove.setAttribute('aria-label', 'Delete ' + name);
        remove.addEventListener('click', () => removeFile(name));
        item.append(remove);
      }
      list.append(item);
    }
  }

  // A file the running program holds open stays: deleting it would lose what the program
  // writes next (it would write into a file no longer listed).
  function removeFile(name) {
    const path = dir + '/' + name;
    const note = $('files-note');
    if (!FS || !owner) return;
    if (running && FS.streams.some((s) => s && s.path === path)) {
      note.textContent = name + ' is open in ' + program + ', which is still writing it: ' +
        'it can be deleted once the run has ended.';
      return;
    }
    if (!confirm('Delete ' + name + '? Its contents are lost.')) return;
    FS.unlink(path);
    note.textContent = name + ' deleted.';
    syncFiles();
  }

  // ---- leaving the page -----------------------------------------------------------------
  // What the program has taken as keys lives in its memory until it writes a file: vrxapp
  // keeps every answer until its record is written at the end, brivolox an answer until its
  // Enter. While the running program has been given keys since storage last took a change
  // of its directory, leaving the page (closing the tab, reloading, going elsewhere) asks
  // first. The listener is there only then, so that a page with nothing to lose leaves at
  // once and stays in the browser's back-forward cache.
  let keysGiven = 0;   // keys queued for the program in this tab
  let keysStored = 0;  // of those, how many had been given when storage took the last change
  let guarding = false;
  function askBeforeLeaving(e) {
    e.preventDefault();
    e.returnValue = true;  // what older browsers ask by
  }
  function guardLeaving() {
    const unstored = running && owner && keysGiven > keysStored;
    if (unstored === guarding) return;
    guarding = unstored;
    if (unstored) addEventListener('beforeunload', askBeforeLeaving);
    else removeEventListener('beforeunload', askBeforeLeaving);
  }

  // ---- the run --------------------------------------------------------------------------
  // Each module instance has hooks of its own: an instance left behind when another tab
  // took the program over stays suspended for good (its waits never end).

  let module = null, generation = 0;
  function hooks(mine) {
    const live = () => mine === generation;
    const never = () => new Promise(() => {});
    return {
      keys: keys,
      get font() { return font; },  // loaded before any run starts
      present: (cells, text, cursor, frame) => { if (live()) present(cells, text, cursor, frame); },
      beep: () => { if (live()) beep(); },
      waitKey: () => {
        if (!live()) return never();
        syncFiles();
        if (keys.length > 0) return Promise.resolve();
        return new Promise((resolve) => { keyWaiter = resolve; });
      },
      // Until the page's clock reaches `deadline` (a timer may fire a little early: it is
      // set again for what is left).
      sleepUntil: (deadline) => {
        if (!live()) return never();
        syncFiles();
        return new Promise((resolve) => {
          const check = () => {
            if (!live()) return;
            const left = deadline - performance.now();
            if (left <= 0) resolve();
            else setTimeout(check, Math.ceil(left));
          };
          check();
        });
      },
    };
  }

  const show = (id, shown) => { $(id).hidden = !shown; };
  // Whether this copy's database exists at all, asked by the head (index.html) before it is
  // opened (and so made): a browser that has stored nothing here yet starts the program at
  // once, without waiting the tens of milliseconds some take to make a database. It is
  // opened (made) meanwhile, while the module downloads, for the first store.
  const databaseExisted = existed;
  databaseExisted.then(() => openDatabase()).catch(() => {});
  // Only the first start, and only with the lock had at once, may take "none" for what is
  // stored: a later one (or one after waiting for another tab) reads what others stored.
  let quickStart = true;

  async function run() {
    show('again', false);
    show('take', false);
    statusLine.textContent = '';
    keys.length = 0;
    keysStored = keysGiven;
    vrxpack.status = null;
    running = true;
    keysInput.focus();
    const mine = generation;
    const before = fileTimes();
    mark('run');
    const status = await module.ccall('vrx_run', 'number', ['number'],
                                      [PROGRAMS.indexOf(program)], { async: true });
    if (mine !== generation) return;
    running = false;
    keyWaiter = null;
    await syncFiles();
    guardLeaving();
    vrxpack.status = status;
    const after = fileTimes();
    const written = Object.keys(after).filter((name) => after[name] !== before[name]);
    statusLine.textContent = endWords(status, written, after);
    show('again', true);
    $('again').focus();
  }
  $('again').addEventListener('click', run);

  let ready = null;  // the start of this tab's run, once it owns the program
  // A module instance for the run of generation `mine`.
  function instantiate(mine) {
    return Promise.all([glue, wasm]).then(([, compiled]) => createVrxPack({
      vrx: hooks(mine),
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((i) => receive(i, compiled));
        return {};
      },
    })).then((instance) => { mark('instance'); return instance; });
  }
  // The first run's instance is made while this tab waits for the program's lock.
  let prepared = instantiate(1);
  prepared.catch(() => {});

  // Loads what storage holds into a new module instance and runs the program there; with
  // storage refused, the run goes on in memory, with the notice.
  async function start() {
    ++generation;
    module = null;
    FS = null;
    const made = prepared || instantiate(generation);
    prepared = null;
    const firstLook = quickStart ? databaseExisted : Promise.resolve(true);
    quickStart = false;
    const [, files, instance] = await Promise.all([
      fontData.then((data) => { font = new Uint8Array(data); }),
      firstLook.then((existed) => existed ? loadStored() : { files: {}, skipped: [] })
        .then((files) => { mark('stored'); return files; }, (error) => {
        console.error('reading the stored files failed:', error);
        show('store-failed', true);
        return null;
      }),
      made,
    ]);
    module = instance;
    frameModule = instance;
    shown = null;
    scaleFrame();
    FS = module.FS;
    FS.mkdirTree(dir);
    FS.chdir(dir);
    stored = files ? files.files : null;
    for (const [name, bytes] of Object.entries(files ? files.files : {})) FS.writeFile(dir + '/' + name, bytes);
    if (files && files.skipped.length > 0) {
      $('skipped').textContent = 'Left out of storage (no DOS file names): ' +
        files.skipped.map((n) => JSON.stringify(n)).join(', ') + '.';
      show('skipped', true);
    }
    listFiles(files ? files.files : {});
    run();
  }

  function failed(error) {
    console.error(error);
    statusLine.textContent = 'The program could not be loaded: ' + (error.message || error);
  }

  // ---- one tab at a time ----------------------------------------------------------------
  // The tab that holds the program's lock runs it; another waits for the lock (and starts
  // when it is free) or takes it over, which ends the run in the tab that had it.

  const lockName = scope + ':' + program;
  let waiting = null;  // aborts the wait for the lock when this tab takes it over

  function becomeOwner() {
    mark('owner');
    owner = true;
    waiting = null;
    ready = start();
    ready.catch(failed);
    return new Promise(() => {});  // held as long as this page runs the program
  }

  function takenOver() {
    owner = false;
    running = false;
    keyWaiter = null;
    ++generation;
    guardLeaving();
    statusLine.textContent = program + ' was taken over by another tab of this browser: ' +
      'the run here has ended.';
    show('again', false);
    show('take', true);
    showStored();
  }

  // Asks for the lock with `options`; `asked`: the same ask made already (the head's first,
  // index.html), taken over here.
  function claim(options, asked = null) {
    let held = false;
    const answered = (lock) => {
      if (lock === null) {
        quickStart = false;
        statusLine.textContent = program + ' is running in another tab of this browser.';
        show('take', true);
        showStored();
        waiting = new AbortController();
        claim({ signal: waiting.signal });
        return null;
      }
      held = true;
      return becomeOwner();
    };
    // A lock had is answered before the ask can fail for its being taken over.
    if (asked) asked.lock.then(answered);
    const request = asked ? asked.request : navigator.locks.request(lockName, options, answered);
    request.catch((error) => {
      if (held) takenOver();
      // Locks refused with the site's data: nothing is stored either, so nothing is shared.
      else if (error.name !== 'AbortError') becomeOwner();
    });
  }

  $('take').addEventListener('click', () => {
    if (waiting) waiting.abort();
    show('take', false);
    statusLine.textContent = '';
    claim({ steal: true });
  });

  if (navigator.locks) claim({ ifAvailable: true }, firstClaim);
  else becomeOwner();  // a browser without the Web Locks API: no tab is told of another

  vrxpack.files = async () => {
    await (ready || Promise.resolve()).catch(() => {});
    if (FS && owner) return snapshot();
    return (await loadStored()).files;
  };
  // Empties the directory in storage and, in the tab that runs the program, in memory too.
  vrxpack.reset = async () => {
    await (ready || Promise.resolve()).catch(() => {});
    if (FS && owner) {
      for (const name of Object.keys(snapshot())) FS.unlink(dir + '/' + name);
    }
    stored = {};
    await saveInOrder({});
  };
})();
