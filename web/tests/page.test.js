// The page on a phone-sized headless Chromium: it draws the board, a touch drag from the
// launcher shoots, and it is an installable app.
'use strict';
const { after, before, describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const h = require('./harness');

const looks = JSON.parse(fs.readFileSync(path.join(h.root, 'assets', 'scene.json'), 'utf8')).looks.themes;
const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
// Within a few steps per channel: WebGL's blending and the letterbox scaling round a little.
const near = (p, c, tolerance = 10) => p.every((v, i) => Math.abs(v - c[i]) <= tolerance);
// On the vertical gradient between two colours (the board is one from top to bottom).
function onGradient(p, top, bottom, tolerance = 10) {
  for (let t = 0; t <= 1.0001; t += 1 / 32) {
    if (near(p, top.map((v, i) => v + (bottom[i] - v) * t), tolerance)) return true;
  }
  return false;
}

describe('the page on a phone', { timeout: 240000 }, () => {
  let server, browser, page;
  before(async () => {
    server = await h.serve();
    browser = await h.launch();
    page = await h.phonePage(browser);
    await h.openGame(page, server.url, 60);
  });
  after(async () => {
    if (browser) await browser.dispose();
    if (server) await server.stop();
  });

  it('draws the board in its theme colours, not a blank canvas', async () => {
    const s = await h.state(page);
    const theme = looks[s.theme];
    assert.ok(theme, `state names theme ${s.theme}`);
    const shot = await page.screenshot({ type: 'png' });
    // The README's picture of the page is the one this test takes.
    if (process.env.ORBVANE_WEB_SHOT) fs.writeFileSync(process.env.ORBVANE_WEB_SHOT, shot);
    const png = h.readPng(shot);
    assert.equal(png.width, h.phone.width);
    const board = [rgb(theme.boardTop), rgb(theme.boardBottom)];
    const wall = rgb(theme.wall);
    let onBoard = 0, onWall = 0, total = 0;
    const colours = new Set();
    for (let y = 0; y < png.height; y += 3) {
      for (let x = 0; x < png.width; x += 3) {
        const p = png.at(x, y);
        total++;
        colours.add(p.map((v) => v >> 3).join(','));
        if (onGradient(p, ...board)) onBoard++;
        if (near(p, wall, 16)) onWall++;
      }
    }
    const share = onBoard / total;
    assert.ok(share > 0.25, `${(share * 100).toFixed(1)} % of the page has the ${s.theme} board's colours`);
    assert.ok(onWall > 50, `${onWall} samples have the ${s.theme} wall's colour`);
    assert.ok(colours.size > 40, `only ${colours.size} colours: balls, HUD and texts are missing`);
  });

  it('shoots a ball when a finger pulls down from the launcher', async () => {
    // The first launch holds the board until its splash is gone; shots count from "Playing".
    await h.waitState(page, (s) => s.state === 'Playing', 'the game in play', 30000);
    const before = await h.state(page);
    const { from, to } = h.launcherPull();
    await h.touchDrag(page, from, to);
    const flying = await h.waitState(page, (s) => s.board.some((b) => b.vy > 1), 'a ball flying up', 5000);
    assert.ok(flying.board.length >= before.board.length, 'the shot ball is on the board');
  });

  it('is installable: a manifest with its icons and a service worker in control', async () => {
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector('link[rel=manifest]');
      const m = await (await fetch(link.href)).json();
      const icons = [];
      for (const icon of m.icons) {
        const r = await fetch(new URL(icon.src, link.href));
        const bitmap = await createImageBitmap(await r.blob());
        icons.push({ sizes: icon.sizes, type: r.headers.get('content-type'), drawn: `${bitmap.width}x${bitmap.height}` });
      }
      return { ...m, icons };
    });
    assert.equal(manifest.display, 'fullscreen');
    assert.equal(manifest.orientation, 'portrait');
    assert.ok(manifest.name && manifest.start_url);
    assert.ok(manifest.icons.some((i) => i.sizes === '192x192') && manifest.icons.some((i) => i.sizes === '512x512'));
    for (const icon of manifest.icons) {
      assert.equal(icon.drawn, icon.sizes, `icon ${icon.sizes} is a picture of its size`);
      assert.equal(icon.type, 'image/png');
    }
    const worker = await page.evaluate(async () => {
      const r = await navigator.serviceWorker.ready;
      return { scope: r.scope, state: r.active && r.active.state };
    });
    assert.equal(worker.scope, server.url);
    assert.equal(worker.state, 'activated');
  });

  it('keeps the page from scrolling, zooming and selecting under a finger', async () => {
    const page2 = await page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      const style = getComputedStyle(canvas);
      const box = canvas.getBoundingClientRect();
      return {
        viewport: document.querySelector('meta[name=viewport]').content,
        touchAction: style.touchAction, userSelect: style.userSelect,
        overflow: getComputedStyle(document.body).overflow,
        box: [box.left, box.top, box.width, box.height],
        scrollable: document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth,
      };
    });
    assert.match(page2.viewport, /width=device-width/);
    assert.match(page2.viewport, /user-scalable=no/);
    assert.equal(page2.touchAction, 'none');
    assert.equal(page2.userSelect, 'none');
    assert.equal(page2.overflow, 'hidden');
    assert.deepEqual(page2.box, [0, 0, h.phone.width, h.phone.height]);
    assert.equal(page2.scrollable, false);
  });
});
