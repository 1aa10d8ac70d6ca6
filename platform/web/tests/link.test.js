// A deep link in the page's address on a first launch, handled as the command-line link:
// it picks the theme; a link that is not one leaves the first launch as it would be.
'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const cases = [
  { query: '?link=orbvane%3A%2F%2Fplay%3Ftheme%3D2', theme: 'Billiards' },
  { query: '?link=orbvane%3A%2F%2Fplay%3Ftheme%3D1', theme: 'Fruits' },
  // A theme that names no board, and no link at all: refused with a line, the game as usual.
  { query: '?link=orbvane%3A%2F%2Fplay%3Ftheme%3D99', theme: null },
  { query: '?link=%25%25garbage', theme: null },
];

describe('a deep link in the address on a first launch', { timeout: 300000 }, () => {
  for (const c of cases) {
    it(`${c.query} starts ${c.theme || 'as without a link, saying why'}`, async () => {
      const server = await h.serve();
      const browser = await h.launch();
      try {
        const page = await h.phonePage(browser);
        await h.openGame(page, server.url + c.query, 30);
        const s = await h.waitPlaying(page);
        if (c.theme) {
          assert.equal(s.theme, c.theme, page.logs.slice(-10).join('\n'));
          const seen = h.themeColours(h.readPng(await page.screenshot({ type: 'png' })), c.theme);
          assert.ok(seen.board > 0.3, `the ${c.theme} board is not on the page: ${JSON.stringify(seen)}`);
        } else {
          assert.ok(h.themeNames.includes(s.theme), `theme ${s.theme}`);
          assert.ok(page.logs.some((l) => l.includes('Deep link error')), page.logs.join('\n'));
        }
        assert.ok(!page.logs.some((l) => /page error|aborted/i.test(l)), page.logs.join('\n'));
      } finally {
        await browser.dispose();
        await server.stop();
      }
    });
  }
});
