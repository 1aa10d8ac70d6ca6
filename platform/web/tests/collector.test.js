// The game's records reach a collector on another origin through the browser's fetch. The
// collector must allow the page's origin (Access-Control-Allow-Origin); without it the browser
// hides every answer, so the game must keep its records and send them again, never count them
// as delivered.
'use strict';
const { after, before, describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const h = require('./harness');

// tests/support/test_server.py over TLS with a throwaway certificate (the browser is told to
// accept it), steered on its plain control port.
async function collector(dir) {
  const cert = path.join(dir, 'server.pem');
  const key = path.join(dir, 'server.key');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1', '-days', '2', '-keyout', key, '-out', cert], { stdio: 'ignore' });
  const { child, match } = await h.startProcess(
    [path.join(h.root, 'tests', 'support', 'test_server.py'), '--cert', cert, '--key', key], /PORTS (\d+) (\d+)\n/);
  const control = `http://127.0.0.1:${match[2]}`;
  const steer = async (body) => {
    const r = await fetch(`${control}/_control`, { method: 'POST', body: JSON.stringify(body) });
    assert.equal(r.status, 200, `collector control ${JSON.stringify(body)}`);
  };
  return {
    host: `127.0.0.1:${match[1]}`,
    steer,
    requests: async () => (await fetch(`${control}/_requests`)).json(),
    stop: () => { child.stdin.end(); child.kill('SIGTERM'); },
  };
}

// The records of one upload: its form field "datas" holds a JSON array of them.
const records = (request) => {
  const datas = request.form.find(([name]) => name === 'datas');
  return datas ? JSON.parse(datas[1]) : [];
};
const header = (request, name) => (request.headers.find(([n]) => n.toLowerCase() === name) || [])[1];

describe('records sent to a collector on another origin', { timeout: 240000 }, () => {
  let dir, server, sink;
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orbvane-web-collector-'));
    server = await h.serve();
    sink = await collector(dir);
  });
  after(async () => {
    if (sink) sink.stop();
    if (server) await server.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const cases = [
    { name: 'allowing the page: each record arrives and is confirmed once', cors: true },
    { name: 'not allowing it: the game cannot read the answer and sends again', cors: false },
    // Answers past the few kept bytes are failed attempts: the game keeps playing and the
    // records are sent again, never held whole in memory nor counted as delivered.
    { name: 'an endless answer: the game stops reading it and sends again', cors: true, hostile: { endless: true } },
    { name: 'a gzip bomb: the game stops inflating it and sends again', cors: true, hostile: { gzipBomb: 64 << 20 } },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const origin = new URL(server.url).origin;
      await sink.steer({ action: 'reset' });
      await sink.steer({ action: 'default', response: {
        status: 200, body: 'OK', headers: c.cors ? { 'Access-Control-Allow-Origin': origin } : {}, ...(c.hostile || {}) } });
      const browser = await h.launch();
      try {
        const page = await h.phonePage(browser);
        const query = `?set=${encodeURIComponent(`analytics.host=${sink.host}`)}`;
        await h.openGame(page, server.url + query, 30);
        await h.waitPlaying(page);
        // Uploads go every few seconds; a failed one is tried again about a second later than
        // the interval. So: the first upload, then long enough for a second try.
        const posts = async () => (await sink.requests()).filter((r) => r.method === 'POST');
        const deadline = Date.now() + 20000;
        while ((await posts()).length === 0 && Date.now() < deadline) await h.sleep(250);
        await h.sleep(7000);
        const seen = await posts();
        assert.ok(seen.length > 0, `no upload reached the collector; console:\n${page.logs.slice(-15).join('\n')}`);
        for (const p of seen) {
          assert.equal(p.path, '/eventv5');
          assert.equal(header(p, 'origin'), origin);
          assert.match(header(p, 'content-type'), /^application\/x-www-form-urlencoded/);
        }
        const sent = seen.flatMap(records).map((r) => JSON.stringify(r));
        assert.ok(sent.length > 0 && sent.some((r) => r.includes('install')), 'the install record is among them');
        const repeats = sent.length - new Set(sent).size;
        if (c.cors && !c.hostile) {
          assert.equal(repeats, 0, `confirmed records were sent again: ${sent.length} sent in ${seen.length} uploads`);
        } else {
          assert.ok(repeats > 0, `records whose answer the browser hid were dropped: ${seen.length} uploads`);
        }
        if (c.hostile) await h.waitPlaying(page);  // still running
        // A form POST is a simple request: no preflight asks first.
        assert.equal((await sink.requests()).filter((r) => r.method === 'OPTIONS').length, 0);
      } finally {
        await browser.dispose();
      }
    });
  }
});
