#!/usr/bin/env node
// The browser benchmark, in Debian's headless Chromium without a GPU (WebGL on SwiftShader),
// over loopback. Prints one line per figure, as the other benchmarks do:
//   name: value (spread) (target ...) ok|MISSED
// Figures:
// - the crowded board's frame, start to start, against the peer page (bench/peer: the same
//   board on matter.js and its Canvas 2D renderer): pages alternated in one Chromium with the
//   60 Hz frame limit lifted, so a figure is what a frame costs (a capped frame reads 16.7 ms
//   whether it needed 5 or 16); the figure is the median over pairs of peer / ours, at a
//   540x960 canvas and at 1170x2532 (a 390x844 phone at device pixel ratio 3);
// - the CPU of every Chromium process while the game page waits for the player, over the
//   peer's page at rest, alternated in one Chromium at the usual 60 Hz;
// - the time from navigation to the game's first frame;
// - the size of everything the page loads, as the server sends it (brotli).
// Usage: node web-bench.js PAGE_DIR CROWD_DIR PEER_DIR   (web/tools/bench.sh builds all three)
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const h = require('../tests/harness');

const [pageDir, crowdDir, peerDir] = process.argv.slice(2).map((d) => path.resolve(d));
const themes = h.themeNames.map((name) => name.toLowerCase());
const budgetMs = 1000 / 60;
const sizes = [
  { name: '540x960', viewport: { width: 540, height: 960 }, scale: 1, budget: true },
  { name: '1170x2532', viewport: { width: 390, height: 844 }, scale: 3, budget: false },
];
const rounds = Number(process.env.ORBVANE_WEB_BENCH_ROUNDS || 2);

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

// One board in a fresh page (ours sets Module.crowd, the peer window.crowd): its frames' times
// in ms and the frame rate it kept.
async function crowded(browser, url, query, size) {
  const page = await h.phonePage(browser, size.viewport);
  await page.setViewport({ ...size.viewport, deviceScaleFactor: size.scale, isMobile: true, hasTouch: true });
  await page.goto(`${url}?${query}&warmup=30&frames=90`, { waitUntil: 'load' });
  await page.waitForFunction(() => (window.Module && Module.crowd) || window.crowd, { timeout: 240000, polling: 200 })
    .catch((e) => { throw new Error(`${e.message}; console:\n${page.logs.slice(-10).join('\n')}`); });
  const crowd = await page.evaluate(() => (window.Module && Module.crowd) || window.crowd);
  await page.close();
  return crowd;
}

// CPU seconds used so far by a process and all its descendants (Linux /proc), by pid.
function treeCpu(rootPid) {
  const tick = 100;  // USER_HZ, the unit of /proc's times on every Linux
  const procs = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      procs.set(Number(d), { ppid: Number(f[1]), cpu: (Number(f[11]) + Number(f[12])) / tick });
    } catch (e) { /* gone meanwhile */ }
  }
  const inTree = (pid) => {
    for (let p = pid, hops = 0; p > 1 && hops < 64; hops++) {
      if (p === rootPid) return true;
      p = procs.has(p) ? procs.get(p).ppid : 0;
    }
    return false;
  };
  const out = new Map();
  for (const [pid, p] of procs) if (inTree(pid)) out.set(pid, p.cpu);
  return out;
}

// Percent of a core all of Chromium's processes use over `ms` while `page` sits still.
async function cpuWhile(browser, ms) {
  const pid = browser.process().pid;
  const before = treeCpu(pid);
  const t0 = Date.now();
  await new Promise((resolve) => setTimeout(resolve, ms));
  const after = treeCpu(pid);
  const seconds = (Date.now() - t0) / 1000;
  let used = 0;
  for (const [p, cpu] of after) used += cpu - (before.get(p) || 0);
  return (100 * used) / seconds;
}

// A page left alone once it has settled (the game in play with the board at rest, the peer's
// balls at rest in its own loop): the CPU of all of Chromium meanwhile.
async function stillCpu(browser, url, settleMs, size) {
  const page = await h.phonePage(browser, size.viewport);
  await page.goto(url, { waitUntil: 'load' });
  await new Promise((resolve) => setTimeout(resolve, settleMs));
  const cpu = await cpuWhile(browser, 5000);
  await page.close();
  return cpu;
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

// A file's bytes as the page's server sends them to Chromium (its brotli copy where the build
// wrote one, see scripts/web-serve.py), and gzipped -9 as a host without brotli would.
function compressed(file) {
  const bytes = fs.readFileSync(file);
  return {
    sent: fs.existsSync(`${file}.br`) ? fs.statSync(`${file}.br`).size : bytes.length,
    gzip: zlib.gzipSync(bytes, { level: 9 }).length,
  };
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
      if (fs.existsSync(file)) files.set(rel, compressed(file));
    }
    return files;
  } finally {
    await browser.dispose();
  }
}

const median = (v) => spread(v).median;

async function main() {
  const probe = h.chromiumStarts();
  if (!probe.ok) {
    console.log(`web benchmarks: skipped: Chromium cannot start here (${probe.why})`);
    return;
  }
  const crowdServer = await h.serve(crowdDir);
  const pageServer = await h.serve(pageDir);
  const peerServer = await h.serve(peerDir);
  try {
    const uncapped = await h.launch({ args: ['--disable-gpu-vsync', '--disable-frame-rate-limit'] });
    try {
      for (const size of sizes) {
        const ours = themes.map(() => []), work = themes.map(() => []), ratios = [], peer = [];
        let canvas = '', peerCanvas = '';
        for (let r = 0; r < rounds; r++) {
          for (let t = 0; t < themes.length; t++) {
            // Alternating which page goes first keeps a drift of the machine out of the ratio.
            const runPeer = () => crowded(uncapped, peerServer.url, 'peer=1', size);
            const runOurs = () => crowded(uncapped, crowdServer.url, `theme=${t}`, size);
            const first = await ((r + t) % 2 ? runOurs() : runPeer());
            const second = await ((r + t) % 2 ? runPeer() : runOurs());
            const [o, p] = (r + t) % 2 ? [first, second] : [second, first];
            ours[t].push(...o.frames);
            work[t].push(...o.work);
            peer.push(...p.frames);
            ratios.push(median(p.frames) / median(o.frames));
            canvas = o.canvas.join('x');
            peerCanvas = p.canvas.join('x');
          }
        }
        for (let t = 0; t < themes.length; t++) {
          const s = spread(ours[t]);
          figure(`web_crowded_frame_${size.name}_${themes[t]}`, s, ' ms',
            `frames uncapped; the frame callback's work ${median(work[t]).toFixed(1)} ms; canvas ${canvas}`,
            size.budget ? '<= 16.7 ms' : 'none; 60 fps would be 16.7 ms', !size.budget || s.median <= budgetMs);
        }
        figure(`web_peer_frame_${size.name}`, spread(peer), ' ms',
          `frames uncapped of matter.js and its Canvas 2D renderer, 60 balls; canvas ${peerCanvas}`,
          'none; what the ratio compares with', true);
        const q = spread(ratios);
        figure(`web_crowded_frame_peer_over_ours_${size.name}`, q, '',
          `pairs of fresh pages alternated in one Chromium, worst ${Math.min(...ratios).toFixed(2)}; 60 balls`,
          '>= 1.0', q.median >= 1.0);
      }
    } finally {
      await uncapped.dispose();
    }
    // Waiting for the player: the game page in play with nothing moving (the first launch's
    // board settles within seconds), against the peer's page at rest in matter.js's own loop.
    const normal = await h.launch();
    try {
      const ratios = [], ours = [], peer = [];
      for (let r = 0; r < 3; r++) {
        const o = await stillCpu(normal, pageServer.url, 8000, sizes[0]);
        const p = await stillCpu(normal, `${peerServer.url}?still=1`, 3000, sizes[0]);
        ours.push(o);
        peer.push(p);
        ratios.push(o / p);
      }
      const q = spread(ratios);
      figure('web_still_page_cpu_ours_over_peer', q, '',
        `pairs of pages alternated in one Chromium at 60 Hz, 540x960, all its processes over 5 s; ours ` +
        `${median(ours).toFixed(1)} % of a core, peer ${median(peer).toFixed(1)} %`, '<= 1.5', q.median <= 1.5);
    } finally {
      await normal.dispose();
    }
    const firsts = [];
    for (let i = 0; i < 5; i++) firsts.push(await firstFrame(pageServer.url));
    const first = spread(firsts);
    figure('web_navigation_to_first_frame', { ...first, median: first.median / 1000, p25: first.p25 / 1000,
      p75: first.p75 / 1000 }, ' s', 'fresh loads', '<= 1.5 s', first.median <= 1500);
    const files = await loadedBytes(pageServer.url);
    const sum = (key) => [...files.values()].reduce((a, b) => a + b[key], 0) / 1e6;
    const mb = sum('sent');
    const biggest = [...files.entries()].sort((a, b) => b[1].sent - a[1].sent).slice(0, 3)
      .map(([f, n]) => `${f} ${(n.sent / 1e6).toFixed(2)}`).join(', ');
    let peerMb = 0;
    for (const f of fs.readdirSync(peerDir)) peerMb += compressed(path.join(peerDir, f)).gzip / 1e6;
    console.log(`web_page_load_compressed: ${mb.toFixed(2)} MB (${files.size} files as the server sends them, ` +
      `brotli; gzip -9 would be ${sum('gzip').toFixed(2)} MB; ${biggest}; the peer page gzipped ` +
      `${peerMb.toFixed(2)} MB) (target <= 1.0 MB) ${mb <= 1.0 ? 'ok' : 'MISSED'}`);
  } finally {
    await crowdServer.stop();
    await pageServer.stop();
    await peerServer.stop();
  }
}

main().catch((e) => {
  console.error(`web benchmarks: ${e.stack || e.message}`);
  process.exit(1);
});
