// What the browser tests share: the page's static server, headless Chromium (Debian's, driven
// by puppeteer-core, which never downloads a browser of its own), the game's frame counter and
// state dump, touches, and a PNG reader for checking screenshots.
'use strict';
const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');

const root = path.resolve(__dirname, '..', '..', '..');
// The page the tests drive: scripts/web.sh --test builds it, with the game's debug hook.
const pageDir = process.env.ORBVANE_WEB_DIR || path.join(root, 'build', 'web-test');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
// The phone the page is played on: upright, 9:16 like the game's 1080x1920 screen.
const phone = { width: 540, height: 960 };
// The shape most phones sold have, 19.5:9: the game's screen grows to fill it.
const tallPhone = { width: 390, height: 844 };

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts a server (a python3 script that prints "... on http://host:port/" or its own line)
// and resolves once it has said where it listens.
function startProcess(args, pattern, options = {}) {
  const child = spawn('python3', args, { stdio: ['pipe', 'pipe', 'inherit'], ...options });
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${args[0]} did not start: ${text}`)), 10000);
    child.on('exit', (code) => reject(new Error(`${args[0]} exited with ${code}: ${text}`)));
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const m = text.match(pattern);
      if (m) {
        clearTimeout(timer);
        resolve({ child, match: m });
      }
    });
  });
}

// The page's own static server (scripts/web-serve.py) on a free loopback port.
async function serve(dir = pageDir, port = 0) {
  const { child, match } = await startProcess([path.join(root, 'scripts', 'web-serve.py'), dir, String(port)],
    / on (http:\/\/\S+\/)\s/);
  const url = match[1];
  return {
    url,
    port: Number(new URL(url).port),
    stop: () => new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) return resolve();
      child.removeAllListeners('exit');
      child.on('exit', () => resolve());
      child.kill('SIGTERM');
    }),
  };
}

// Headless Chromium without a GPU: WebGL comes from SwiftShader, which this Chromium offers
// only with --enable-unsafe-swiftshader. A profile directory of its own is a first launch;
// passing the same one again is the same device coming back.
async function launch({ profile, args = [] } = {}) {
  const userDataDir = profile || fs.mkdtempSync(path.join(os.tmpdir(), 'orbvane-web-test-'));
  const flags = ['--disable-gpu', '--enable-unsafe-swiftshader', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--autoplay-policy=no-user-gesture-required', ...args];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromium, headless: true, userDataDir, args: flags,
    defaultViewport: null, acceptInsecureCerts: true, protocolTimeout: 60000,
  });
  browser.profile = userDataDir;
  browser.dispose = async ({ keepProfile = false } = {}) => {
    await browser.close().catch(() => {});
    if (!keepProfile && !profile) fs.rmSync(userDataDir, { recursive: true, force: true });
  };
  return browser;
}

// A phone-sized page with touch, its console collected (page.logs) for failure messages.
async function phonePage(browser, size = phone) {
  const page = await browser.newPage();
  await page.setViewport({ ...size, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
  page.logs = [];
  page.on('console', (m) => page.logs.push(m.text()));
  page.on('pageerror', (e) => page.logs.push(`page error: ${(e && (e.stack || e.message)) || e}`));
  return page;
}

// The game counts the frames it has drawn in Module.frames.
async function frames(page) {
  return page.evaluate(() => (window.Module && Module.frames) || 0).catch(() => 0);
}

async function waitFrames(page, count, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  const start = await frames(page);
  for (;;) {
    const now = await frames(page);
    if (now >= start + count) return now;
    if (Date.now() > deadline) {
      throw new Error(`the game drew ${now - start} of ${count} frames; console:\n${page.logs.slice(-20).join('\n')}`);
    }
    await sleep(50);
  }
}

// Navigates and waits until the game has drawn `count` frames.
async function openGame(page, url, count = 30) {
  await page.goto(url, { waitUntil: 'load' });
  await waitFrames(page, count);
}

// The game's state dump through the debug hook of the test build.
async function state(page) {
  const text = await page.evaluate(() => {
    if (!window.Module || typeof Module._orbvane_state !== 'function') return null;
    return UTF8ToString(Module._orbvane_state());
  });
  if (text === null) throw new Error('the page has no debug hook: build it with scripts/web.sh --test');
  return JSON.parse(text);
}

// Polls the state until `check` holds, or fails with the last state seen.
async function waitState(page, check, what, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  let s = null;
  for (;;) {
    s = await state(page);
    if (check(s)) return s;
    if (Date.now() > deadline) {
      throw new Error(`${what}: not seen in ${timeoutMs} ms; state ${JSON.stringify(s).slice(0, 600)}; console:\n` +
        page.logs.slice(-20).join('\n'));
    }
    await sleep(100);
  }
}

// In play: past the first launch's splash, a theme on, a ball in the launcher.
function waitPlaying(page, what = 'the game in play', timeoutMs = 30000) {
  return waitState(page, (s) => s.state === 'Game' && s.theme !== 'None' && s.queue.length > 0, what, timeoutMs);
}

// Waits until the page's service worker is active, with a clear failure when none comes.
async function workerReady(page, timeoutMs = 20000) {
  const ready = page.evaluate(() => navigator.serviceWorker.ready.then((r) => ({ scope: r.scope, state: r.active.state })));
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no service worker became active in ${timeoutMs} ms`)), timeoutMs);
  });
  try {
    return await Promise.race([ready, late]);
  } finally {
    clearTimeout(timer);
  }
}

// One finger from `from` to `to` (CSS pixels) in small steps, then lifted.
async function touchDrag(page, from, to, steps = 12) {
  const at = (i) => [from[0] + ((to[0] - from[0]) * i) / steps, from[1] + ((to[1] - from[1]) * i) / steps];
  await page.touchscreen.touchStart(...at(0));
  for (let i = 1; i <= steps; i++) {
    await sleep(16);
    await page.touchscreen.touchMove(...at(i));
  }
  await page.touchscreen.touchEnd();
}

// The launcher sits low in the middle of the logical screen; pulling straight down from it
// shoots straight up (in CSS pixels of a page of `size`). A page taller than 9:16 keeps the
// screen's top where it is and grows below.
function launcherPull(size = phone) {
  const x = size.width / 2;
  const tall = Math.min(size.height, (size.width * 16) / 9);
  return { from: [x, tall * 0.742], to: [x, tall * 0.898] };
}

// The rows and columns at a screenshot's edges, sampled: a letterbox's black shows there.
function edgePixels(png) {
  const out = [];
  for (const y of [0, 1, png.height - 2, png.height - 1]) for (let x = 0; x < png.width; x += 7) out.push(png.at(x, y));
  for (const x of [0, png.width - 1]) for (let y = 0; y < png.height; y += 7) out.push(png.at(x, y));
  return out;
}

// Reads an 8-bit RGB or RGBA PNG (what Chromium writes) into a pixel getter.
function readPng(buffer) {
  if (buffer.subarray(0, 8).toString('binary') !== '\x89PNG\r\n\x1a\n') throw new Error('not a PNG');
  let pos = 8;
  let width = 0, height = 0, channels = 0;
  const idat = [];
  while (pos < buffer.length) {
    const length = buffer.readUInt32BE(pos);
    const kind = buffer.toString('ascii', pos + 4, pos + 8);
    const body = buffer.subarray(pos + 8, pos + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6)) throw new Error('unexpected PNG format');
      channels = body[9] === 2 ? 3 : 4;
    } else if (kind === 'IDAT') {
      idat.push(body);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? pixels[(y - 1) * stride + i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + i] = v & 255;
    }
  }
  return { width, height, at: (x, y) => [...pixels.subarray((y * width + x) * channels, (y * width + x) * channels + 3)] };
}

// How much of a screenshot has a theme's colours (assets/scene.json "looks"): the board's
// gradient, also under one or two layers of its markings, the background's gradient around it,
// and the walls; and how many colours it has in all (a blank or flat canvas has a handful).
const scene = JSON.parse(fs.readFileSync(path.join(root, 'assets', 'scene.json'), 'utf8'));
const looks = scene.looks.themes;
// The themes' names in the order of their numbers (the scene's "themes", indexed like the game's
// table of themes).
const themeNames = scene.themes.map((t) => t.name);
function themeColours(png, themeName) {
  const theme = looks[themeName];
  if (!theme) throw new Error(`no looks for theme ${themeName}`);
  const rgba = (hex) => [1, 3, 5, 7].map((i) => (hex.length > i ? parseInt(hex.slice(i, i + 2), 16) : 255));
  // Within a few steps per channel: WebGL's blending and the letterbox scaling round a little.
  const near = (p, c, tolerance) => p.every((v, i) => Math.abs(v - c[i]) <= tolerance);
  const gradient = (top, bottom, line) => {
    const out = [];
    for (let t = 0; t <= 1.0001; t += 1 / 32) {
      let c = top.slice(0, 3).map((v, i) => v + (bottom[i] - v) * t);
      out.push(c);
      for (let layer = 0; line && layer < 2; layer++) {
        c = c.map((v, i) => v + (line[i] - v) * (line[3] / 255));
        out.push(c);
      }
    }
    return out;
  };
  const board = gradient(rgba(theme.boardTop), rgba(theme.boardBottom), rgba(theme.line));
  const background = gradient(rgba(theme.backgroundTop), rgba(theme.backgroundBottom));
  const wall = rgba(theme.wall);
  const count = { board: 0, background: 0, wall: 0, samples: 0 };
  const colours = new Set();
  for (let y = 0; y < png.height; y += 3) {
    for (let x = 0; x < png.width; x += 3) {
      const p = png.at(x, y);
      count.samples++;
      colours.add(p.map((v) => v >> 3).join(','));
      if (board.some((c) => near(p, c, 10))) count.board++;
      if (background.some((c) => near(p, c, 10))) count.background++;
      if (near(p, wall, 16)) count.wall++;
    }
  }
  return { board: count.board / count.samples, background: count.background / count.samples,
    wallSamples: count.wall, colours: colours.size };
}

// Whether Chromium can start at all here (the one reason the browser tests are skipped).
function chromiumStarts() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'orbvane-web-probe-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', `--user-data-dir=${profile}`, '--dump-dom', 'about:blank'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const r = spawnSync(chromium, args, { encoding: 'utf8', timeout: 60000 });
  fs.rmSync(profile, { recursive: true, force: true });
  if (r.error) return { ok: false, why: r.error.message };
  if (r.status !== 0) return { ok: false, why: (r.stderr || '').trim().split('\n').slice(-1)[0] || `exit ${r.status}` };
  return { ok: true };
}

module.exports = {
  root, pageDir, phone, tallPhone, sleep, startProcess, serve, launch, phonePage, frames, waitFrames, openGame, state,
  waitState, waitPlaying, workerReady, touchDrag, launcherPull, edgePixels, readPng, themeColours, themeNames,
  chromiumStarts,
};
