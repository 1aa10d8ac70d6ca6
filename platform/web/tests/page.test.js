// The page on a phone-sized headless Chromium (19.5:9, as most phones are): it fills the screen
// with the board and its backdrop, a touch drag from the launcher shoots, a sideways page asks
// for it upright, and it is an installable app.
'use strict';
const { after, before, describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const h = require('./harness');

describe('the page on a phone', { timeout: 240000 }, () => {
  let server, browser, page;
  before(async () => {
    server = await h.serve();
    browser = await h.launch();
    page = await h.phonePage(browser, h.tallPhone);
    await h.openGame(page, server.url, 60);
    await h.waitPlaying(page);
  });
  after(async () => {
    if (browser) await browser.dispose();
    if (server) await server.stop();
  });

  it('draws the board in its theme colours, not a blank canvas', async () => {
    const s = await h.state(page);
    const shot = await page.screenshot({ type: 'png' });
    // The README's picture of the page is the one this test takes.
    if (process.env.ORBVANE_WEB_SHOT) fs.writeFileSync(process.env.ORBVANE_WEB_SHOT, shot);
    const png = h.readPng(shot);
    assert.equal(png.width, h.tallPhone.width);
    assert.equal(png.height, h.tallPhone.height);
    const seen = h.themeColours(png, s.theme);
    const about = `${s.theme}: ${JSON.stringify(seen)}`;
    // The board is as wide as on a 9:16 screen but the page is taller: about 0.82 of the share
    // the board takes of a 9:16 page (Billiards, with its cushions and spots, is the lowest).
    assert.ok(seen.board > 0.24, `the board's colours cover too little of the page; ${about}`);
    assert.ok(seen.background > 0.05, `the colours around the board are missing; ${about}`);
    assert.ok(seen.wallSamples > 50, `the walls are missing; ${about}`);
    assert.ok(seen.colours > 40, `balls, HUD and texts are missing; ${about}`);
    // The game's screen takes the phone's shape: no letterbox band at the top or bottom.
    const black = h.edgePixels(png).filter((p) => p.every((v) => v < 6));
    assert.equal(black.length, 0, `black bands at the page's edges (${black.length} samples); ${about}`);
  });

  it('letterboxes a page resized to another shape in the backdrop colours, not black', async () => {
    const s = await h.state(page);
    const wide = { width: 600, height: h.tallPhone.height };
    await page.setViewport({ ...wide, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
    await h.waitFrames(page, 10);
    const png = h.readPng(await page.screenshot({ type: 'png' }));
    await page.setViewport({ ...h.tallPhone, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
    await h.waitFrames(page, 10);
    const sides = [];
    for (let y = 0; y < png.height; y += 11) sides.push(png.at(0, y), png.at(png.width - 1, y));
    const black = sides.filter((p) => p.every((v) => v < 6));
    assert.equal(black.length, 0, `black bands beside the screen (${black.length} of ${sides.length} samples)`);
    const seen = h.themeColours(png, s.theme);
    assert.ok(seen.background > 0.1, `the bands are not the backdrop's colours; ${s.theme}: ${JSON.stringify(seen)}`);
  });

  it('keeps the game out of a notched phone\'s safe areas and paints them in its backdrop', async (t) => {
    // A browser of its own: a second tab of one profile would wait for the first.
    const own = await h.launch();
    const notched = await h.phonePage(own, h.tallPhone);
    try {
      const cdp = await notched.target().createCDPSession();
      const insets = { top: 47, bottom: 34, left: 0, right: 0 };
      try {
        await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets });
      } catch (e) {
        t.skip(`this Chromium cannot emulate safe areas: ${e.message}`);
        return;
      }
      await h.openGame(notched, server.url, 30);
      const s = await h.waitPlaying(notched);
      await h.waitFrames(notched, 10);
      const box = await notched.evaluate(() => {
        const r = document.getElementById('canvas').getBoundingClientRect();
        return [r.left, r.top, r.width, r.height];
      });
      assert.deepEqual(box, [0, insets.top, h.tallPhone.width, h.tallPhone.height - insets.top - insets.bottom]);
      const png = h.readPng(await notched.screenshot({ type: 'png' }));
      const strips = [];
      for (let x = 0; x < png.width; x += 5) {
        for (const y of [0, insets.top - 2, png.height - insets.bottom + 1, png.height - 1]) strips.push(png.at(x, y));
      }
      const seen = h.themeColours({ width: strips.length, height: 1, at: (x) => strips[x] }, s.theme);
      assert.ok(seen.background > 0.9, `the safe areas are not the backdrop; ${s.theme}: ${JSON.stringify(seen)}`);
    } finally {
      await own.dispose();
    }
  });

  it('shoots a ball when a finger pulls down from the launcher', async () => {
    const before = await h.state(page);
    const { from, to } = h.launcherPull(h.tallPhone);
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
        // A maskable icon is cut to the phone's shape: its corners must be painted, not clear.
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const ctx = canvas.getContext('2d');
        ctx.drawImage(bitmap, 0, 0);
        const cornerAlpha = ctx.getImageData(0, 0, 1, 1).data[3];
        icons.push({ sizes: icon.sizes, purpose: icon.purpose, cornerAlpha, type: r.headers.get('content-type'),
                     drawn: `${bitmap.width}x${bitmap.height}` });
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
      if (icon.purpose === 'maskable') assert.equal(icon.cornerAlpha, 255, `maskable icon ${icon.sizes} is full-bleed`);
    }
    assert.ok(manifest.icons.some((i) => i.purpose === 'maskable' && i.sizes === '512x512'), 'a maskable icon for Android');
    const worker = await h.workerReady(page);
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
    assert.deepEqual(page2.box, [0, 0, h.tallPhone.width, h.tallPhone.height]);
    assert.equal(page2.scrollable, false);
  });

  it('asks for the phone upright when it is turned sideways, holds the game behind, and plays again upright', async () => {
    const shown = () => page.evaluate(() => getComputedStyle(document.getElementById('upright')).display);
    const gameTime = async () => (await h.state(page)).gameTime;
    assert.equal(await shown(), 'none');
    // Any page wider than tall, a desktop browser's without touch too.
    for (const touch of [true, false]) {
      await page.setViewport({ width: h.tallPhone.height, height: h.tallPhone.width, deviceScaleFactor: 1,
        isMobile: touch, hasTouch: touch });
      assert.equal(await shown(), 'flex', `a sideways page is asked to turn upright (touch: ${touch})`);
      await h.waitFrames(page, 5);
      const held = await gameTime();
      await h.waitFrames(page, 20);
      assert.equal(await gameTime(), held, 'no game time passes behind the notice');
    }
    const text = await page.evaluate(() => document.getElementById('upright').textContent);
    assert.match(text, /upright/);
    const held = await gameTime();
    await page.setViewport({ ...h.tallPhone, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
    assert.equal(await shown(), 'none');
    await h.waitFrames(page, 20);
    assert.ok((await gameTime()) > held, 'the game goes on upright');
  });
});
