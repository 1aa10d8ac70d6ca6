#!/usr/bin/env node
// The browser benchmark, in Debian's headless Chromium without a GPU (WebGL on SwiftShader),
// over loopback. Prints one line per figure, as the other benchmarks do:
//   name: value (spread) (target ...) ok|MISSED
// Figures: the crowded board's frame, start to start (every theme), at a 540x960 canvas and at 1080x1920 (a
// 540x960 page at device pixel ratio 2); the time from navigation to the game's first frame;
// the compressed size of everything the page loads.
// The frame is timed with the browser's 60 Hz frame limit lifted, so the figure is what a
// frame costs (a capped frame reads 16.7 ms whether it needed 5 or 16); the same board with
// the limit, as a player's browser runs it, gives the frame rate beside it.
// Usage: node web-bench.js PAGE_DIR CROWD_DIR   (scripts/bench.sh builds both)
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const h = require('../tests/harness');

const [pageDir, crowdDir] = process.argv.slice(2).map((d) => path.resolve(d));
const themes = ['abstract', 'fruits', 'billiards', 'hockey'];
const budgetMs = 1000 / 60;

function spread(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * (v.length - 1) + 0.5))];
  return { median: at(0.5), p25: at(0.25), p75: at(0.75), count: v.length };
}
function figure(name, s, unit, what, target, ok, precision = 2) {
  const f = (x) => x.toFixed(precision);
  console.log(`${name}: ${f(s.median)}${unit} (p25-p75 ${f(s.p25)}-${f(s.p75)}${unit}, ${s.count} ${what}) ` +
    `(target ${target}) ${ok ? 'ok' : 'MISSED'}`);
}

// One crowded board in a fresh page: its frames' work in ms and the frame rate it kept.
async function crowded(browser, url, theme, scale) {
  const page = await h.phonePage(browser, h.phone);
  await page.setViewport({ ...h.phone, deviceScaleFactor: scale, isMobile: true, hasTouch: true });
  await page.goto(`${url}?theme=${theme}&warmup=30&frames=90`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.Module && Module.crowd, { timeout: 240000, polling: 200 })
    .catch((e) => { throw new Error(`${e.message}; console:\n${page.logs.slice(-10).join('\n')}`); });
  const crowd = await page.evaluate(() => Module.crowd);
  await page.close();
  return crowd;
}

// Navigation to the first frame the game drew (its own clock: performance.now() at that frame).
async function firstFrame(url) {
  const browser = await h.launch();
  try {
    const page = await h.phonePage(browser);
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.Module && Module.firstFrameMs, { timeout: 60000, polling: 20 });
    return await page.evaluate(() => Module.firstFrameMs);
  } finally {
    await browser.dispose();
  }
}

// Every file the page fetched, itself or through its service worker, each gzipped (-9) as a
// server would send it.
async function loadedBytes(url) {
  const browser = await h.launch();
  try {
    const page = await h.phonePage(browser);
    const urls = new Set();
    page.on('response', (r) => { if (r.url().startsWith(url)) urls.add(r.url()); });
    await page.goto(url, { waitUntil: 'load' });
    await h.waitFrames(page, 30);
    for (const u of await page.evaluate(async () => {
      const all = [(await navigator.serviceWorker.ready).active.scriptURL];
      for (const key of await caches.keys()) for (const r of await (await caches.open(key)).keys()) all.push(r.url);
      return all;
    })) urls.add(u);
    const files = new Map();
    for (const u of urls) {
      let rel = decodeURIComponent(new URL(u).pathname.slice(new URL(url).pathname.length));
      if (rel === '' || rel.endsWith('/')) rel += 'index.html';
      const file = path.join(pageDir, rel);
      if (fs.existsSync(file)) files.set(rel, zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length);
    }
    return files;
  } finally {
    await browser.dispose();
  }
}

async function main() {
  const probe = h.chromiumStarts();
  if (!probe.ok) {
    console.log(`web benchmarks: skipped: Chromium cannot start here (${probe.why})`);
    return;
  }
  const crowdServer = await h.serve(crowdDir);
  const pageServer = await h.serve(pageDir);
  try {
    const capped = await h.launch();
    const uncapped = await h.launch({ args: ['--disable-gpu-vsync', '--disable-frame-rate-limit'] });
    try {
      for (const [scale, size, target] of [[1, '540x960', true], [2, '1080x1920', false]]) {
        for (let t = 0; t < themes.length; t++) {
          const crowd = await crowded(uncapped, crowdServer.url, t, scale);
          const held = await crowded(capped, crowdServer.url, t, scale);
          const s = spread(crowd.frames);
          const ok = s.median <= budgetMs;
          figure(`web_crowded_frame_${size}_${themes[t]}`, s, ' ms',
            `frames uncapped; at 60 Hz ${held.fps.toFixed(1)} fps; the frame callback's work ` +
            `${spread(crowd.work).median.toFixed(1)} ms; canvas ${crowd.canvas.join('x')}`,
            target ? '<= 16.7 ms' : 'none; 60 fps would be 16.7 ms', ok || !target);
        }
      }
    } finally {
      await capped.dispose();
      await uncapped.dispose();
    }
    const firsts = [];
    for (let i = 0; i < 5; i++) firsts.push(await firstFrame(pageServer.url));
    const first = spread(firsts);
    figure('web_navigation_to_first_frame', { ...first, median: first.median / 1000, p25: first.p25 / 1000,
      p75: first.p75 / 1000 }, ' s', 'fresh loads', '<= 1.5 s', first.median <= 1500);
    const files = await loadedBytes(pageServer.url);
    const total = [...files.values()].reduce((a, b) => a + b, 0);
    const mb = total / 1e6;
    const biggest = [...files.entries()].sort((a, b) => b[1] - a[1]).slice(0, 3)
      .map(([f, n]) => `${f} ${(n / 1e6).toFixed(2)}`).join(', ');
    console.log(`web_page_load_compressed: ${mb.toFixed(2)} MB (gzip -9 of ${files.size} files; ${biggest}) ` +
      `(target <= 3 MB) ${mb <= 3 ? 'ok' : 'MISSED'}`);
  } finally {
    await crowdServer.stop();
    await pageServer.stop();
  }
}

main().catch((e) => {
  console.error(`web benchmarks: ${e.stack || e.message}`);
  process.exit(1);
});
