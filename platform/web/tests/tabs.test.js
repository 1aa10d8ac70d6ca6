// Two tabs of the game in one browser profile. Only one may play and write: otherwise each
// writes only the files it changed and the stored data becomes a mix of the two. After every
// sequence the game reopened in the profile must hold the highest best score either tab
// reached, the game in progress as last played, and every record either tab logged.
'use strict';
const { after, before, describe, it } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

// Uploads fail at once (nothing listens there), so every record stays pending and must be
// found again; every ball is of type 0, so nearly every shot merges and scores; balls slow
// down sooner, so the board comes to rest sooner; the link
// skips the first launch's wait.
const query = '?' + [`analytics.host=127.0.0.1:9`, `scene.ballSpawnRates=${JSON.stringify([1, ...Array(14).fill(0)])}`, `scene.linearDrag=3`]
  .map((s) => `set=${encodeURIComponent(s)}`).join('&') + `&link=${encodeURIComponent('orbvane://play?theme=1')}`;

const session = (s) => ({ score: s.score, queue: s.queue, board: s.board.map((b) => b.type).sort((a, b) => a - b) });
const settled = (s) => s.state === 'Game' && s.board.every((b) => Math.hypot(b.vx, b.vy) < 0.05);
const panelKind = (page) => page.evaluate(() => {
  const p = document.getElementById('orbvane-tab');
  return p && p.style.display !== 'none' ? p.getAttribute('data-kind') : null;
});
const pending = async (page) => JSON.parse(await page.evaluate(() => UTF8ToString(Module._orbvane_pending_records())));

// What the tabs did, for the checks after the reopen.
function journal() {
  const j = { best: 0, last: null, records: new Set() };
  // What a tab shows now: its best score, its game, its records.
  j.note = async (page) => {
    const s = await h.waitState(page, settled, 'the board at rest', 30000);
    j.best = Math.max(j.best, s.bestScore);
    j.last = session(s);
    for (const r of await pending(page)) j.records.add(r);
    return s;
  };
  // The records a tab holds now (a waiting tab should hold none).
  j.keep = async (page) => { for (const r of await pending(page)) j.records.add(r); };
  // Plays one shot (more if it scored nothing) and notes the result.
  j.play = async (page) => {
    const { from, to } = h.launcherPull();
    await page.bringToFront();
    const before = await h.waitState(page, settled, 'the board at rest before a shot', 30000);
    let s = before;
    for (let shot = 0; shot < 6 && s.score === before.score; shot++) {
      // A new game may open with the head-start offer (a second after it starts), which holds
      // the launcher: say no.
      if (s.panels.includes('headstartOffer')) {
        await page.touchscreen.tap(h.phone.width / 2, h.phone.height * (1240 / 1920));
        await h.waitState(page, (t) => !t.panels.includes('headstartOffer'), 'the head-start offer declined', 5000);
      }
      await h.touchDrag(page, from, to);
      await h.sleep(300);
      s = await j.note(page);
    }
    assert.ok(s.score > before.score, `six shots scored nothing: ${JSON.stringify(s).slice(0, 600)}`);
    return s;
  };
  return j;
}

async function openTab(browser, url) {
  const page = await h.phonePage(browser);
  // A browser without Web Locks: the page falls back on its localStorage heartbeat.
  if (browser.withoutWebLocks) await page.evaluateOnNewDocument(() => { delete Navigator.prototype.locks; });
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

// A tab that waits: its panel, and no game running behind it.
async function waiting(page) {
  await h.sleep(500);
  assert.equal(await panelKind(page), 'waiting', `no waiting panel; console:\n${page.logs.slice(-10).join('\n')}`);
  assert.equal(await h.frames(page), 0, 'the waiting tab runs the game');
}

// The second tab's button: the first saves, stops and says so; the second goes on with its game.
async function takeOver({ j, first, second }) {
  await second.bringToFront();
  await second.click('#orbvane-tab button');
  await h.waitFrames(second, 30);
  await h.waitState(first, () => true, 'the first tab');
  assert.equal(await panelKind(first), 'moved');
  const frames = await h.frames(first);
  const taken = await h.waitState(second, settled, 'the second tab at rest');
  assert.deepEqual(session(taken), j.last, 'the second tab continues the first one\'s game');
  assert.ok(taken.bestScore >= j.best, `best score ${taken.bestScore} after the takeover, ${j.best} reached`);
  await j.play(second);
  assert.equal(await h.frames(first), frames, 'the moved tab still runs the game');
  await second.close({ runBeforeUnload: true });
  await first.close({ runBeforeUnload: true });
}

const cases = [
  {
    name: 'a second tab opened while the first plays waits, and closes having written nothing',
    async run({ j, first, second }) {
      await j.keep(second);
      await second.close({ runBeforeUnload: true });
      await j.play(first);
      await first.close({ runBeforeUnload: true });
    },
  },
  { name: 'the second tab takes the game over', run: takeOver },
  { name: 'without Web Locks, the second tab takes the game over', withoutWebLocks: true, run: takeOver },
  {
    name: 'the first tab closed while the second waits: the second starts by itself',
    async run({ j, first, second }) {
      await first.close({ runBeforeUnload: true });
      await h.waitFrames(second, 30);
      assert.equal(await panelKind(second), null);
      assert.deepEqual(session(await h.waitState(second, settled, 'the second tab at rest')), j.last);
      await j.play(second);
      await second.close({ runBeforeUnload: true });
    },
  },
  {
    name: 'the holder crashed while the second waits: the second starts with what was stored',
    async run({ j, first, second }) {
      // Records reach the stored copy within about a second of being logged: what the tab held
      // that long before the crash must survive it; the game in progress since the last pause
      // may not (it is saved on pause and quit only).
      await j.keep(first);
      await h.sleep(1500);
      const cdp = await first.createCDPSession();
      const crashed = new Promise((resolve) => first.once('error', resolve));
      // The renderer dies before it can answer: wait for the crash, not for the answer.
      cdp.send('Page.crash').catch(() => {});
      await crashed;
      // The player turns to the other tab: a page in the background draws no frames.
      await second.bringToFront();
      await h.waitFrames(second, 30);
      const s = await h.waitPlaying(second, 'the second tab in play after the crash');
      assert.ok(s.bestScore >= j.best, `best score ${s.bestScore} after the crash, ${j.best} reached`);
      await j.play(second);
      await second.close({ runBeforeUnload: true });
      await first.close().catch(() => {});
    },
  },
];

describe('two tabs of one profile', { timeout: 600000 }, () => {
  let server;
  before(async () => { server = await h.serve(); });
  after(async () => { if (server) await server.stop(); });

  for (const c of cases) {
    it(c.name, async () => {
      const browser = await h.launch();
      browser.withoutWebLocks = !!c.withoutWebLocks;
      try {
        const url = server.url + query;
        const j = journal();
        const first = await openTab(browser, url);
        await h.waitFrames(first, 30);
        await h.waitPlaying(first);
        await j.note(first);
        // Every sequence starts alike: a second tab opens, waits, and the first plays on.
        const second = await openTab(browser, url);
        await waiting(second);
        await j.play(first);
        await c.run({ j, first, second });

        const again = await openTab(browser, url);
        await h.waitFrames(again, 30);
        const back = await h.waitState(again, settled, 'the reopened game at rest', 30000);
        assert.equal(back.bestScore, j.best, 'best score: the highest either tab reached');
        assert.deepEqual(session(back), j.last, 'the game in progress: the last one played');
        const stored = new Set(await pending(again));
        const lost = [...j.records].filter((r) => !stored.has(r));
        assert.deepEqual(lost, [], `${lost.length} of ${j.records.size} records lost`);
      } finally {
        await browser.dispose();
      }
    });
  }
});
