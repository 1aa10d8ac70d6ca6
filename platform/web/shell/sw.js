// The page's service worker: it keeps one copy of the files of this build the page uses, so a
// second visit plays offline. The build's stager (scripts/web.sh) fills in the build's name and its file list;
// a new build is a new worker with a cache of its own, and the old cache goes once it takes over.
'use strict';
const BUILD = '@BUILD@';
const FILES = @FILES@;
const CACHE = 'orbvane-' + BUILD;

self.addEventListener('install', (event) => {
  // cache: 'reload' skips the HTTP cache, so the stored copy is the server's current file.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('orbvane-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// Cache first for this build's own files; a page's query (?link=...) names the same page.
// Anything else (the analytics collector, remote configuration) goes to the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: request.mode === 'navigate' }))
    .then((hit) => hit || fetch(request)));
});
