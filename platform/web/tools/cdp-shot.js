#!/usr/bin/env node
// Loads a page in headless Chromium over the DevTools protocol, waits in real time until the
// page's `Module.frames` counter reaches a count, takes a screenshot and prints what it saw
// as one JSON line: time to the first frame, frames per second over the wait, the title.
// Environment: CDP_ALL_LOGS=1 keeps every console line, CDP_EVAL adds an expression's value,
// CDP_DRAG=x1,y1,x2,y2 drags one finger once the frame count is reached (CDP_AFTER_MS later
// the page is read).
// Usage: node cdp-shot.js URL OUT.png [FRAMES] [WIDTHxHEIGHT]
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [url, out, framesArg = '300', size = '540x960'] = process.argv.slice(2);
if (!url || !out) {
  console.error('usage: cdp-shot.js URL OUT.png [FRAMES] [WIDTHxHEIGHT]');
  process.exit(2);
}
const wantFrames = Number(framesArg);
const [width, height] = size.split('x').map(Number);
// Node 22 has WebSocket built in, node 20 behind --experimental-websocket; otherwise
// Debian's node-ws.
const WebSocketImpl = globalThis.WebSocket || require('ws');

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'orbvane-chromium-'));
const flags = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--enable-unsafe-swiftshader',
  `--user-data-dir=${profile}`, '--remote-debugging-port=0', `--window-size=${width},${height}`, 'about:blank'];
if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
const browser = spawn('chromium', flags, { stdio: 'ignore' });

function finish(code, message) {
  if (message) console.error(message);
  browser.kill('SIGTERM');
  setTimeout(() => {
    fs.rmSync(profile, { recursive: true, force: true });
    process.exit(code);
  }, 300);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
setTimeout(() => finish(1, 'cdp-shot: timed out'), 120000).unref();

// One finger from (x1, y1) to (x2, y2) over about a fifth of a second, then lifted.
// CDP_POINTER=mouse drags with the mouse's left button instead.
async function drag(send, [x1, y1, x2, y2]) {
  const steps = 12;
  const at = (i) => ({ x: x1 + ((x2 - x1) * i) / steps, y: y1 + ((y2 - y1) * i) / steps });
  const mouse = process.env.CDP_POINTER === 'mouse';
  const event = (type, i) => mouse
    ? send('Input.dispatchMouseEvent', { type, ...at(i), button: 'left', buttons: type === 'mouseReleased' ? 0 : 1, clickCount: 1 })
    : send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ ...at(i), id: 1 }] });
  await event(mouse ? 'mousePressed' : 'touchStart', 0);
  for (let i = 1; i <= steps; i++) {
    await sleep(16);
    await event(mouse ? 'mouseMoved' : 'touchMove', i);
  }
  await event(mouse ? 'mouseReleased' : 'touchEnd', steps);
}

async function main() {
  let port = null;
  for (let i = 0; i < 200 && !port; i++) {
    try { port = fs.readFileSync(path.join(profile, 'DevToolsActivePort'), 'utf8').split('\n')[0]; } catch { await sleep(50); }
  }
  if (!port) return finish(1, 'cdp-shot: Chromium did not start');
  const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const page = targets.find((t) => t.type === 'page');
  const ws = new WebSocketImpl(page.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => { ws.onopen = resolve; ws.onerror = reject; });
  let next = 1;
  const pending = new Map();
  const logs = [];
  ws.onmessage = (event) => {
    const msg = JSON.parse(typeof event.data === 'string' ? event.data : event.data.toString());
    if (msg.id && pending.has(msg.id)) {
      pending.get(msg.id)(msg);
      pending.delete(msg.id);
    } else if (msg.method === 'Runtime.consoleAPICalled') {
      logs.push(msg.params.args.map((a) => a.value).join(' '));
    }
  };
  const send = (method, params = {}) => new Promise((resolve) => {
    const id = next++;
    pending.set(id, resolve);
    ws.send(JSON.stringify({ id, method, params }));
  });
  const evaluate = async (expression) => (await send('Runtime.evaluate', { expression, returnByValue: true })).result?.result?.value;

  await send('Page.enable');
  await send('Runtime.enable');
  await send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: true });
  await send('Page.navigate', { url });
  let dragged = false;
  let firstFrameMs = null;
  let mark = null;
  const deadline = Date.now() + 90000;
  for (;;) {
    const frames = (await evaluate('(window.Module && Module.frames) || 0')) || 0;
    if (frames > 0 && firstFrameMs === null) {
      firstFrameMs = await evaluate('Module.firstFrameMs || null');
      mark = { frames, at: Date.now() };
    }
    if (frames >= wantFrames && process.env.CDP_DRAG && !dragged) {
      await drag(send, process.env.CDP_DRAG.split(',').map(Number));
      dragged = true;
      await sleep(Number(process.env.CDP_AFTER_MS || 300));
    }
    if (frames >= wantFrames || Date.now() > deadline) {
      const fps = mark && frames > mark.frames ? ((frames - mark.frames) * 1000) / (Date.now() - mark.at) : 0;
      const shot = await send('Page.captureScreenshot', { format: 'png' });
      fs.writeFileSync(out, Buffer.from(shot.result.data, 'base64'));
      const title = await evaluate('document.title');
      // CDP_EVAL: an expression to report too, e.g. the canvas's sizes.
      const extra = process.env.CDP_EVAL ? await evaluate(process.env.CDP_EVAL) : undefined;
      console.log(JSON.stringify({ frames, firstFrameMs, fps: Math.round(fps * 10) / 10, title, eval: extra,
        logs: process.env.CDP_ALL_LOGS ? logs : logs.slice(-8) }));
      return finish(frames >= wantFrames ? 0 : 1);
    }
    await sleep(100);
  }
}
main().catch((e) => finish(1, `cdp-shot: ${e.message}`));
