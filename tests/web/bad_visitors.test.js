// Bad visitors, each from a loopback address of its own, all at once, while
// a pupil plays at a normal pace beside them: each is answered as designed
// and said in one Hungarian line on standard error (none with a query in
// it), and the pupil's keys reach the screen as fast as ever.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const h = require('./harness.js');
const c = require('./page_client.js');

const kPerAddress = 8;
// The connections that are not sessions, in all (AdmissionLimits::pending).
const kPending = 512;
const kPupil = '127.0.0.1';
const kFlooder = '127.0.0.2';
// Generous: a key on loopback reaches the screen in a millisecond or two.
const kSlowestKeyMs = 1000;
const kMedianKeyMs = 50;

function request(path, { method = 'GET', headers = '' } = {}) {
  return `${method} ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\n${headers}\r\n`;
}

function upgrade(origin, path = '/kapcsolat') {
  return c.upgradeRequest({ host: '127.0.0.1', origin, path });
}

// HTTP requests and their answers: [name, bytes, status, line].
const kRequests = [
  ['an unknown path', request('/nincs'), 404, /^404 GET \/nincs$/],
  ['a climb', request('/../../etc/passwd'), 404, /^404 GET \/\.\.\/\.\.\/etc\/passwd$/],
  ['an encoded climb', request('/%2e%2e/%2E%2E/etc/passwd'), 404, /^404 GET \/%2e%2e\//],
  ['an encoded slash', request('/szamolas.js%2f..%2f..%2fetc%2fpasswd'), 404, /^404 GET /],
  ['an encoded NUL', request('/szamolas.js%00.html'), 404, /^404 GET \/szamolas\.js%00/],
  ['a NUL in the path', request('/szamolas.js\0'), 400, /^400: a kérés nem érvényes HTTP-kérés$/],
  ['overlong UTF-8', request('/%c0%ae%c0%ae/%c0%afetc%c0%afpasswd'), 404, /^404 GET /],
  ['raw overlong UTF-8', request('/\xc0\xae\xc0\xae/'), 404, /^404 GET \/\\xC0\\xAE/],
  ['backslashes', request('/..\\..\\etc\\passwd'), 404, /^404 GET \/\.\.\\x5C/],
  ['an absolute-form URI', request('http://evil.example/szamolas.js'), 404,
   /^404 GET http:\/\/evil\.example\/szamolas\.js$/],
  ['a query with a key', request('/tanar?kulcs=titok'), 403, /^403 GET \/tanar\?…$/],
  ['POST', request('/', { method: 'POST', headers: 'Content-Length: 0\r\n' }), 405,
   /^405 POST \/$/],
  ['PUT', request('/szamolas.js', { method: 'PUT', headers: 'Content-Length: 0\r\n' }), 405,
   /^405 PUT \/szamolas\.js$/],
  ['DELETE', request('/', { method: 'DELETE' }), 405, /^405 DELETE \/$/],
  ['HEAD', request('/', { method: 'HEAD' }), 405, /^405 HEAD \/$/],
  ['OPTIONS', request('*', { method: 'OPTIONS' }), 405, /^405 OPTIONS \*$/],
  ['PATCH', request('/', { method: 'PATCH', headers: 'Content-Length: 0\r\n' }), 405,
   /^405 PATCH \/$/],
  ['TRACE', request('/', { method: 'TRACE' }), 405, /^405 TRACE \/$/],
  ['CONNECT', request('evil.example:443', { method: 'CONNECT' }), 405,
   /^405 CONNECT evil\.example:443$/],
  ['a method of its own', request('/', { method: 'BREW' }), 405, /^405 BREW \/$/],
  ['a session from another site', upgrade('http://evil.example'), 403, /^403 GET \/kapcsolat$/],
  ['a session from a null origin', upgrade('null'), 403, /^403 GET \/kapcsolat$/],
  ['a session from another port', upgrade('http://127.0.0.1:1'), 403, /^403 GET \/kapcsolat$/],
  ['the session\'s path without WebSocket', request('/kapcsolat'), 426, /^426 GET \/kapcsolat$/],
  ['a header too large', request('/', { headers: `X-Filler: ${'a'.repeat(9000)}\r\n` }), 431,
   /^431: a kérés fejléce hosszabb 8 KiB-nál$/],
  ['a request line too long', request(`/${'a'.repeat(9000)}`), 431, /^431: /],
  ['too many headers', request('/', { headers: 'X-A: b\r\n'.repeat(1500) }), 431, /^431: /],
  ['a request with a body', request('/', { headers: 'Content-Length: 5\r\n' }) + 'hello', 400,
   /^400: a kérésnek nem lehet törzse$/],
  ['not HTTP', 'HELLO\r\n\r\n', 400, /^400: a kérés nem érvényes HTTP-kérés$/],
];

// Slow clients: the request's time is 10 s, however it trickles in.
const kSlow = [
  ['a request a byte a second', request('/'), 1000],
  ['a WebSocket handshake a byte a second', upgrade('http://127.0.0.1'), 1000],
  ['a connection that sends nothing', '', 0],
];

// Frames no page sends, each on a session of its own: [name, bytes, close code, line].
const kFrames = [
  ['an unmasked frame', c.clientFrame('{"name":"x"}', { masked: false }), 1002,
   /^hibás WebSocket-keret \(1002\): a kapcsolat bontva$/],
  ['reserved bits', c.clientFrame('{"name":"x"}', { rsv: 0x40 }), 1002, /^hibás WebSocket-keret/],
  ['a reserved opcode', c.clientFrame('x', { opcode: 3 }), 1002, /^hibás WebSocket-keret/],
  ['a fragmented ping', c.clientFrame('x', { opcode: 9, fin: false }), 1002,
   /^hibás WebSocket-keret/],
  ['a ping too long', c.clientFrame('x'.repeat(200), { opcode: 9 }), 1002,
   /^hibás WebSocket-keret/],
  ['a continuation with nothing before it', c.clientFrame('x', { opcode: 0 }), 1002,
   /^hibás WebSocket-keret/],
  ['text that is not UTF-8', c.clientFrame(Buffer.from([0x7B, 0xC3, 0x28, 0x7D])), 1007,
   /^érvénytelen UTF-8 szöveg \(1007\): a kapcsolat bontva$/],
  ['a message too long', c.clientFrame(`{"name":"${'a'.repeat(2000)}"}`), 1009,
   /^túl hosszú üzenet \(1009\): a kapcsolat bontva$/],
  ['a length of exabytes', Buffer.from([0x81, 0xFF, 0x40, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4]),
   1009, /^túl hosszú üzenet/],
];

// Each case's own source address: 127.0.1.N.
function addressOf(index) {
  return `127.0.1.${index + 1}`;
}

test('bad visitors, with a pupil playing beside them', { timeout: 180000, concurrency: true },
     async (t) => {
  const server = await h.startServer({ args: ['--silent', '--max-per-address', `${kPerAddress}`] });
  const lineOf = new Map();  // address -> the line expected from it
  const pupil = new c.PageClient(server.url, { localAddress: kPupil });
  const random = c.seeded(7);
  let stop = false;
  let tasks = 0;
  try {
    assert.equal(await pupil.opened(), 101);
    pupil.send({ name: 'Pál' });
    await pupil.waitForRow(11, '        Nehézségi fok beállítás', h.kPastTheTuneMs);
    await c.type(pupil, 'i', random);
    await pupil.waitForRow(12, '          Nehézségi fok: 1 - 8');
    await c.type(pupil, '1', random);
    await pupil.waitForRow(13, '       Hány feladatból álljon ?');
    await c.type(pupil, '999\r\r ', random);
    const playing = (async () => {
      for (let number = 1; !stop; ++number) {
        await pupil.until(() => pupil.row(6).includes(`/ ${number}.`) && pupil.cursor !== null,
                          `task ${number}`);
        await c.sleep(c.between(random, 300, 700));
        await c.type(pupil, `${h.solveTask(pupil.row(13))}\r`, random);
        tasks = number;
      }
    })();
    pupil.latencies.length = 0;  // the keys from here on are the ones beside the attacks

    let index = 0;
    const cases = [];
    for (const [name, bytes, status, line] of kRequests) {
      const from = addressOf(index++);
      lineOf.set(from, line);
      cases.push(t.test(name, async () => {
        const { answer, status: got } = await c.rawExchange(server.url, bytes, { localAddress: from });
        assert.equal(got, status, answer.slice(0, 200));
      }));
    }
    for (const [name, bytes, trickleMs] of kSlow) {
      const from = addressOf(index++);
      lineOf.set(from, /^408: a kérés 10 másodperc alatt sem érkezett meg$/);
      cases.push(t.test(name, async () => {
        const { status, ms } = await c.rawExchange(server.url, bytes,
                                                   { localAddress: from, trickleMs });
        assert.equal(status, 408);
        assert.ok(ms > 9500 && ms < 12000, `answered after ${ms} ms`);
      }));
    }
    for (const [name, bytes, code, line] of kFrames) {
      const from = addressOf(index++);
      lineOf.set(from, line);
      cases.push(t.test(name, async () => {
        const client = new c.PageClient(server.url, { localAddress: from });
        assert.equal(await client.opened(), 101);
        client.sendRaw(bytes);
        await client.ended;
        assert.equal(client.closed?.code, code, 'closed with its code');
      }));
    }
    {
      const from = addressOf(index++);
      lineOf.set(from, /^az oldal olyat küldött, ami nem üzenete: eldobva/);
      cases.push(t.test('messages no page sends are dropped, the session goes on', async () => {
        const client = new c.PageClient(server.url, { localAddress: from });
        assert.equal(await client.opened(), 101);
        client.sendRaw(c.clientFrame('nem JSON'));
        client.sendRaw(c.clientFrame('{"name":"x"}', { opcode: 2 }));
        client.send({ key: 'char', text: 'ab' });
        client.send({ name: 5 });
        client.send(['a']);
        client.send({ name: 'Mari' });
        await client.until(() => client.updates > 0, 'the first screen');
        assert.equal(client.closed, null);
        client.close();
      }));
    }
    {
      const from = addressOf(index++);
      lineOf.set(from, /^az oldal nem olvassa, amit kap: a kapcsolat bontva$/);
      cases.push(t.test('a page that reads no more is dropped', async () => {
        const client = new c.PageClient(server.url, { localAddress: from });
        assert.equal(await client.opened(), 101);
        client.send({ name: 'Olvasatlan' });
        // Past the tune, to the task count, whose every key changes the screen.
        await client.waitForRow(11, '        Nehézségi fok beállítás', h.kPastTheTuneMs);
        client.socket.pause();
        client.send({ key: 'char', text: 'i' });
        client.send({ key: 'char', text: '1' });
        // Keys at a pace a sanitized session keeps up with: a flood faster
        // than it reads is dropped unread and makes no screens.
        const deadline = Date.now() + 30000;
        while (!client.socket.destroyed && Date.now() < deadline) {
          for (let i = 0; i < 120; ++i) {
            client.send({ key: 'char', text: '7' });
            client.send({ key: 'backspace' });
          }
          await c.sleep(50);
        }
        assert.ok(client.socket.destroyed, 'the server dropped the connection');
      }));
    }
    cases.push(t.test('a flood from one address is cut at its share, others are served', async () => {
      const held = [];
      for (let i = 0; i < kPerAddress; ++i) {
        const { hostname, port } = new URL(server.url);
        const socket = net.connect({ host: hostname, port: Number(port),
                                    localAddress: kFlooder });
        socket.on('error', () => {});
        held.push(socket);
        await new Promise((resolve) => socket.on('connect', resolve));
      }
      await c.sleep(300);  // the listener has taken them all
      const flood = [];
      for (let i = 0; i < 300; ++i) {
        flood.push(c.rawExchange(server.url, request('/'), { localAddress: kFlooder }));
      }
      const beside = await c.rawExchange(server.url, request('/'), { localAddress: '127.0.0.3' });
      assert.equal(beside.status, 200, 'another address is served meanwhile');
      const refused = await Promise.all(flood);
      for (const { answer, ms } of refused) {
        assert.equal(answer, '', 'closed without a byte');
        assert.ok(ms < 2000, `closed after ${ms} ms`);
      }
      for (const socket of held) socket.destroy();
      await h.until(async () => (await c.rawExchange(server.url, request('/'),
                                                     { localAddress: kFlooder })).status === 200,
                    'the address to be served again', 5000, 100);
    }));
    await Promise.all(cases);

    // Alone, since it holds every other connection up: 512 connections
    // that are not sessions (64 addresses' share each) are all there are;
    // the next waits in the kernel's queue until one ends, and the pupil,
    // whose session is no such connection, plays on meanwhile.
    await t.test('connections that are not sessions are bounded in all', async () => {
      const held = [];
      const { hostname, port } = new URL(server.url);
      for (let a = 1; a <= kPending / kPerAddress; ++a) {
        for (let i = 0; i < kPerAddress; ++i) {
          const socket = net.connect({ host: hostname, port: Number(port),
                                       localAddress: `127.0.2.${a}` });
          socket.on('error', () => {});
          held.push(new Promise((resolve) => socket.on('connect', () => resolve(socket))));
        }
      }
      const sockets = await Promise.all(held);
      await h.until(() => h.childrenOf(server.pid).length >= kPending, 'the held connections',
                    10000, 50);
      const tasksBefore = tasks;
      let answered = null;
      const waiting = c.rawExchange(server.url, request('/'), { localAddress: '127.0.0.4' })
        .then((result) => { answered = result; });
      await c.sleep(2000);
      assert.equal(answered, null, 'the next connection waits');
      sockets[0].destroy();
      await waiting;
      assert.equal(answered.status, 200, 'and is answered once one has ended');
      for (const socket of sockets) socket.destroy();
      assert.ok(tasks > tasksBefore, 'the pupil played on meanwhile');
    });
    stop = true;
    await playing.catch(() => {});
    pupil.close();
    // Every session ends with its connection, before the server's end.
    await h.sessionsOf(server, 0);
  } finally {
    stop = true;
    pupil.close();
    await server.stop();
  }

  const latencies = pupil.latencies;
  console.log(`the pupil answered ${tasks} tasks beside the attacks; key to screen ` +
              `(${latencies.length} keys): median ${c.percentile(latencies, 50).toFixed(1)} ms, ` +
              `99th percentile ${c.percentile(latencies, 99).toFixed(1)} ms, slowest ` +
              `${Math.max(...latencies).toFixed(1)} ms`);
  assert.ok(tasks >= 10, `the pupil played on (${tasks} tasks)`);
  assert.ok(c.percentile(latencies, 50) < kMedianKeyMs);
  assert.ok(Math.max(...latencies) < kSlowestKeyMs);

  const lines = server.stderr.trim().split('\n');
  for (const line of lines) {
    assert.match(line, /^szamolas: 127\.0\.\d+\.\d+: \S/, 'one line each, with its address');
    assert.doesNotMatch(line, /titok|\?[^…]/, 'no query in the log');
  }
  for (const [from, expected] of lineOf) {
    const own = lines.filter((line) => line.startsWith(`szamolas: ${from}: `))
      .map((line) => line.slice(`szamolas: ${from}: `.length));
    assert.equal(own.length, 1, `one line from ${from}: ${JSON.stringify(own)}`);
    assert.match(own[0], expected);
  }
  const flood = lines.filter((line) => line.startsWith(`szamolas: ${kFlooder}: `));
  assert.ok(flood.length >= 1 && flood.length <= 300, `${flood.length} lines of the flood`);
  for (const line of flood) {
    assert.match(line, new RegExp(`^szamolas: ${kFlooder.replace(/\./g, '\\.')}: túl sok ` +
                                  `kapcsolat erről a címről \\(egyszerre ${kPerAddress}\\); bontva`));
  }
  assert.deepEqual(lines.filter((line) => line.startsWith(`szamolas: ${kPupil}: `)), [],
                   'the pupil was never refused');
});
