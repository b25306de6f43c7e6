// The page's service worker: keeps the page's files so that the menu and every program
// opened once start again with no server. The page itself (page.js) adds a program's
// files once it has run one, so the menu never fetches a program.
//
// Every request goes to the network first, so a page that is served always gets its
// newest files (and the kept copy is refreshed); the kept copy answers only when the
// network does not. A navigation with any query (?run=NAME) is answered by index.html.
'use strict';

const FOLDER = new URL(self.registration.scope).pathname;
const CACHE = 'vrxpack' + FOLDER;  // page.js names the same cache
const SHELL = ['index.html', 'page.js', 'page.css', 'manifest.webmanifest', 'icon.svg',
               'vrxapp-logo.png', 'brivolox-welcome.png', 'loader.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(SHELL.map((url) => new Request(url, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== location.origin ||
      !url.pathname.startsWith(FOLDER)) return;
  event.respondWith(fetch(request).then((response) => {
    if (response.ok && response.type === 'basic') {
      const copy = response.clone();
      event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy)));
    }
    return response;
  }, async (error) => {
    const kept = request.mode === 'navigate'
      ? await caches.match(new URL('index.html', self.registration.scope).href, { cacheName: CACHE })
      : await caches.match(request, { cacheName: CACHE, ignoreSearch: true });
    if (kept) return kept;
    throw error;
  }));
});
