// A player who comes back: a reload continues the saved game with its score, and once the
// page has been visited it plays with the server gone (the service worker's copy).
'use strict';
const { after, before, describe, it } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

// What a restored session must match: the score, the queue and the board's balls by type
// (where a ball lies may shift a little as the restored board settles).
const session = (s) => ({
  score: s.score, bestScore: s.bestScore, queue: s.queue,
  board: s.board.map((b) => b.type).sort((a, b) => a - b),
});
const settled = (s) => s.state === 'Game' && s.board.every((b) => Math.hypot(b.vx, b.vy) < 0.05);

describe('a returning player', { timeout: 300000 }, () => {
  let server, browser, page;
  before(async () => {
    server = await h.serve();
    browser = await h.launch();
    page = await h.phonePage(browser);
    await h.openGame(page, server.url, 30);
  });
  after(async () => {
    if (browser) await browser.dispose();
    if (server) await server.stop();
  });

  it('finds the game and its score as left after a reload', async () => {
    await h.waitPlaying(page);
    // Shoot until something scores, so there is a score to keep.
    const { from, to } = h.launcherPull();
    let played = await h.state(page);
    for (let shot = 0; shot < 12 && played.score === 0; shot++) {
      await h.touchDrag(page, from, to);
      played = await h.waitState(page, settled, `the board at rest after shot ${shot + 1}`, 20000);
    }
    assert.ok(played.score > 0, `a dozen shots scored nothing: ${JSON.stringify(session(played))}`);
    await page.reload({ waitUntil: 'load' });
    await h.waitFrames(page, 30);
    const back = await h.waitState(page, settled, 'the restored board at rest', 30000);
    assert.deepEqual(session(back), session(played));
  });
});

describe('a second visit with no network', { timeout: 180000 }, () => {
  it('plays from what the first visit left', async () => {
    const server = await h.serve();
    const browser = await h.launch();
    try {
      const page = await h.phonePage(browser);
      await h.openGame(page, server.url, 30);
      await h.workerReady(page);
      await server.stop();
      await page.reload({ waitUntil: 'load' });
      await h.waitFrames(page, 60);
      assert.ok(await page.evaluate(() => !!navigator.serviceWorker.controller), 'the service worker serves the page');
      const s = await h.waitPlaying(page, 'the game in play offline');
      assert.ok(s.queue.length > 0, 'the launcher holds a ball');
    } finally {
      await browser.dispose();
      await server.stop();
    }
  });
});
