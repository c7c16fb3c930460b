// The server as any HTTP client meets it: only the page's own files, only
// GET, no session from another site's page, bounds on what a request and a
// message may be, and a listener that a slow or broken client cannot hold up.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const h = require('./harness.js');
const { exchange, frame, get, statusOf, upgrade } = require('./raw_http.js');

// Opens a session with a raw WebSocket, sends `bytes`, and tells how long
// the session's process lived on.
async function sessionAfter(server, bytes) {
  const { port } = new URL(server.url);
  const socket = net.connect(Number(port), '127.0.0.1');
  socket.on('error', () => {});
  const closed = new Promise((resolve) => socket.on('close', resolve));
  let answer = '';
  socket.on('data', (data) => { answer += data.toString('latin1'); });
  socket.write(upgrade(server.url.replace(/\/$/, ''), new URL(server.url).host));
  await h.until(() => answer.includes('\r\n\r\n'), 'the handshake', 5000);
  assert.equal(statusOf(answer), 101, answer);
  const [session] = await h.sessionsOf(server, 1);
  const started = Date.now();
  socket.write(bytes);
  await h.until(() => !h.isAlive(session), 'the session to end', 5000);
  await closed;
  return Date.now() - started;
}

test('http', { concurrency: true }, async (t) => {
  const server = await h.startServer();
  const cases = [];
  const answerCases = [
    ['the page', get('/'), 200, /Content-Type: text\/html; charset=utf-8/],
    ['the script', get('/szamolas.js'), 200, /Content-Security-Policy: default-src 'self'/],
    ['an unknown path', get('/ismeretlen?kulcs=x'), 404, /Nincs ilyen oldal/],
    ['a path that climbs', get('/../../etc/passwd'), 404, /Nincs ilyen oldal/],
    ['an encoded climb', get('/%2e%2e/%2e%2e/etc/passwd'), 404, /Nincs ilyen oldal/],
    ['POST', 'POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n', 405, /Allow: GET/],
    ['HEAD', 'HEAD / HTTP/1.1\r\nHost: x\r\n\r\n', 405, /Allow: GET/],
    ['another site\'s page opening a session', upgrade('http://evil.example'), 403, /Más oldalról/],
    ['the session without WebSocket', get('/kapcsolat'), 426, /Upgrade: websocket/],
    ['headers too large', get('/', `X-Filler: ${'a'.repeat(9000)}\r\n`), 431, /Hibás kérés/],
    ['not HTTP', 'HELLO\r\n\r\n', 400, /Hibás kérés/],
  ];
  for (const [name, request, status, body] of answerCases) {
    cases.push(t.test(name, async () => {
      const answer = await exchange(server.url, request);
      assert.equal(statusOf(answer), status, answer.slice(0, 300));
      assert.match(answer, body);
    }));
  }

  cases.push(t.test('a client that sends nothing holds up nobody and is answered 408', async () => {
    const started = Date.now();
    const silent = exchange(server.url, '', { timeoutMs: 20000 });
    const page = await exchange(server.url, get('/'));
    assert.equal(statusOf(page), 200, 'the page is served meanwhile');
    assert.ok(Date.now() - started < 2000);
    assert.equal(statusOf(await silent), 408, 'answered once its time is up');
    const waited = Date.now() - started;
    assert.ok(waited >= 9000 && waited < 15000, `dropped after ${waited} ms`);
  }));
  await Promise.all(cases);

  // One session at a time, so that its process is the server's only child.
  await t.test('a malformed frame ends the session at once', async () => {
    const lived = await sessionAfter(server, frame('{"name":"x"}', { masked: false }));
    assert.ok(lived < 1000, `${lived} ms`);
  });
  await t.test('a message too long ends the session at once', async () => {
    const lived = await sessionAfter(server, frame(`{"name":"${'a'.repeat(3000)}"}`));
    assert.ok(lived < 1000, `${lived} ms`);
  });

  await server.stop();
  const log = server.stderr.trim().split('\n');
  for (const line of log) assert.match(line, /^szamolas: 127\.0\.0\.1: /, 'one line each');
  for (const status of ['404 GET /ismeretlen?…', '405 POST /', '403 GET /kapcsolat', '408: ']) {
    assert.ok(log.some((line) => line.includes(status)), `${status} is logged`);
  }
  assert.doesNotMatch(server.stderr, /kulcs|\?[^…]/, 'no query reaches the log');
});

// Every byte of a process's writable memory that it can be read from.
function memoryOf(pid) {
  const parts = [];
  const fd = fs.openSync(`/proc/${pid}/mem`, 'r');
  try {
    for (const line of fs.readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n')) {
      const m = /^([0-9a-f]+)-([0-9a-f]+) rw/.exec(line);
      if (!m) continue;
      const start = parseInt(m[1], 16);
      const length = parseInt(m[2], 16) - start;
      // The sanitizers' shadow memory is terabytes of nothing.
      if (length > 256 * 1024 * 1024) continue;
      const buffer = Buffer.alloc(length);
      try {
        fs.readSync(fd, buffer, 0, length, start);
        parts.push(buffer);
      } catch {
        // a guard page
      }
    }
  } finally {
    fs.closeSync(fd);
  }
  return Buffer.concat(parts);
}

test('the teacher\'s key: 128 fresh bits, and only its digest kept once it is printed', async () => {
  const servers = [await h.startServer(), await h.startServer()];
  try {
    const keys = servers.map((server) => /kulcs=([0-9a-f]+)$/.exec(server.teacherUrl)[1]);
    for (const key of keys) assert.match(key, /^[0-9a-f]{32}$/);
    assert.notEqual(keys[0], keys[1], 'each start makes its own key');
    const [server] = servers;
    const hex = keys[0];
    const raw = Buffer.from(hex, 'hex');
    // A connection that sends nothing keeps its process waiting for a request.
    const { port } = new URL(server.url);
    const idle = net.connect(Number(port), '127.0.0.1');
    idle.on('error', () => {});
    const [session] = await h.sessionsOf(server, 1);
    // BLAKE2b of the printed key, the longest digest: what the server checks a key against.
    const digest = crypto.createHash('blake2b512').update(hex).digest();
    for (const [who, memory] of [['the listener', memoryOf(server.pid)],
                                 ['a session', memoryOf(session)]]) {
      assert.ok(memory.includes(digest), `${who} keeps the digest (so the search can find it)`);
      assert.ok(!memory.includes(raw), `${who} holds no copy of the key`);
      assert.ok(!memory.includes(Buffer.from(hex)), `${who} holds no copy of its printed text`);
    }
    idle.destroy();
  } finally {
    for (const server of servers) await server.stop();
  }
});

test('a port already taken: one line on standard error, and status 1', async () => {
  const taken = net.createServer();
  await new Promise((resolve) => taken.listen(0, '127.0.0.1', resolve));
  try {
    const server = new h.Child(process.env.SZAMOLAS_PROGRAM,
                               ['--serve', `127.0.0.1:${taken.address().port}`], {});
    const ended = await server.exit;
    assert.equal(ended.code, 1);
    assert.equal(server.stdout, '');
    assert.match(server.stderr, /^szamolas: a szerver nem indul \(127\.0\.0\.1\): bind: .+\n$/);
  } finally {
    taken.close();
  }
});
