// The web page around the three programs: the menu, or a program's page (?run=NAME),
// whose program (program.js) only such a page loads.
'use strict';

(function () {
  const PROGRAMS = ['vrxapp', 'brivolox', 'loader'];
  const $ = (id) => document.getElementById(id);
  const dpr = () => window.devicePixelRatio || 1;
  // Calls `f` again whenever the window or its device pixel ratio changes.
  function onResize(f) {
    window.addEventListener('resize', f);
    let query = null;
    const watch = () => {
      if (query) query.removeEventListener('change', changed);
      query = matchMedia('(resolution: ' + dpr() + 'dppx)');
      query.addEventListener('change', changed);
    };
    const changed = () => { watch(); f(); };
    watch();
    f();
  }

  // Offline after the first visit: the service worker (sw.js) keeps the page's own files,
  // and a program page adds the program's, once loaded, to the same cache, so that the
  // menu never fetches a program. Registered once the page has loaded, never holding up
  // its first frame; a file:// page has no worker and keeps its notice.
  function keepOffline() {
    if (fromFile || !navigator.serviceWorker || !window.caches) return;
    const folder = location.pathname.replace(/[^/]*$/, '');
    const register = () => {
      navigator.serviceWorker.register('sw.js').catch((error) => {
        console.warn('working offline is not offered:', error);
      });
      if (PROGRAMS.includes(program)) {
        caches.open('vrxpack' + folder)
          .then((cache) => cache.addAll(['program.js', 'vrxpack.js', 'vrxpack.wasm',
                                         'vga8x16.bin']))
          .catch((error) => console.warn('the program is not kept for offline use:', error));
      }
    };
    if (document.readyState === 'complete') register();
    else addEventListener('load', register, { once: true });
  }

  const vrxpack = { status: null, files: () => Promise.resolve({}), reset: () => Promise.resolve() };
  window.vrxpack = vrxpack;

  const params = new URLSearchParams(location.search);
  const program = params.get('run');
  const fromFile = location.protocol === 'file:';
  keepOffline();
  if (!PROGRAMS.includes(program)) {
    $('menu').hidden = false;
    $('unknown').hidden = program === null;
    $('from-file').hidden = !fromFile;
    // The pictures at a whole number of device pixels per pixel, so that their text stays
    // legible: the largest whole scale within about 400 CSS pixels, at least 1.
    const pictures = [...document.querySelectorAll('.programs img')];
    onResize(() => {
      const room = Math.min(400, document.documentElement.clientWidth - 52);
      for (const img of pictures) {
        const width = Number(img.getAttribute('width'));
        const scale = Math.max(1, Math.floor(room * dpr() / width));
        img.style.width = width * scale / dpr() + 'px';
      }
    });
    return;
  }
  document.title = program + ' - the VRX pack';
  $('program-name').textContent = program;
  $('run').hidden = false;
  const statusLine = $('status');
  if (fromFile) {
    statusLine.textContent = 'This page was opened as a file: a browser runs the program only ' +
      'from a web server. Serve this folder over HTTP (in the source tree, make web-serve, ' +
      'then open http://127.0.0.1:8000/).';
    return;
  }
  // The program itself is a script of its own, so that the menu never loads it; the head
  // has it fetched already, beside the module.
  window.vrxpackPage = { $, dpr, onResize, program, vrxpack, statusLine };
  const script = document.createElement('script');
  script.src = 'program.js';
  script.onerror = () => {
    statusLine.textContent = 'The program could not be loaded: program.js could not be fetched';
  };
  document.head.append(script);
})();
