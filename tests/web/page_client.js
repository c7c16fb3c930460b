// A pupil's page without a browser: the page's protocol over a WebSocket of
// the test's own (RFC 6455 on a plain socket), so that one node process can
// play hundreds of sessions at once. It keeps the screen as rows of text,
// answers pings as a browser does (unless told not to), and times each key
// to the screen update that follows it.
'use strict';

const crypto = require('node:crypto');
const net = require('node:net');
const { solveTask } = require('./harness.js');

const kRows = 25;
const kCols = 40;

// A masked client frame; `fin` false for a fragment.
function clientFrame(payload, { opcode = 1, fin = true, masked = true, rsv = 0 } = {}) {
  const data = Buffer.from(payload);
  let header;
  if (data.length < 126) {
    header = Buffer.from([(fin ? 0x80 : 0) | rsv | opcode, (masked ? 0x80 : 0) | data.length]);
  } else if (data.length < 65536) {
    header = Buffer.from([(fin ? 0x80 : 0) | rsv | opcode, (masked ? 0x80 : 0) | 126,
                          data.length >> 8, data.length & 255]);
  } else {
    header = Buffer.alloc(10);
    header[0] = (fin ? 0x80 : 0) | rsv | opcode;
    header[1] = (masked ? 0x80 : 0) | 127;
    header.writeBigUInt64BE(BigInt(data.length), 2);
  }
  if (!masked) return Buffer.concat([header, data]);
  const mask = crypto.randomBytes(4);
  return Buffer.concat([header, mask, data.map((byte, i) => byte ^ mask[i % 4])]);
}

function upgradeRequest({ host, origin, path = '/kapcsolat' }) {
  const key = crypto.randomBytes(16).toString('base64');
  return `GET ${path} HTTP/1.1\r\nHost: ${host}\r\nUpgrade: websocket\r\n` +
         'Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n' +
         `Sec-WebSocket-Key: ${key}\r\n` + (origin ? `Origin: ${origin}\r\n` : '') + '\r\n';
}

class PageClient {
  // `url`: the server's (or the proxy's) address as the page has it.
  constructor(url, { origin, localAddress, answerPings = true } = {}) {
    const { hostname, port, host } = new URL(url);
    this.answerPings = answerPings;
    this.rows = Array.from({ length: kRows }, () => ' '.repeat(kCols));
    this.cursor = null;
    this.updates = 0;
    this.messages = [];  // every message but the screens, parsed
    this.latencies = [];  // ms from a key sent to the screen update after it
    this.pings = [];  // when each ping came, ms since the connection opened
    this.closed = null;  // { code, reason } once the server has closed
    this.status = null;  // the handshake's HTTP status
    this.keySentAt = null;
    this.waiters = [];
    this.pending = Buffer.alloc(0);
    this.fragments = [];
    this.openedAt = performance.now();
    this.socket = net.connect({ host: hostname, port: Number(port), localAddress });
    this.socket.setNoDelay(true);
    this.ended = new Promise((resolve) => this.socket.on('close', resolve));
    this.socket.on('error', () => {});
    this.socket.on('close', () => {
      this.gone = true;
      this.wake();
    });
    this.socket.on('connect', () => this.socket.write(upgradeRequest({
      host, origin: origin === undefined ? `http://${host}` : origin })));
    this.socket.on('data', (data) => this.take(data));
  }

  take(data) {
    this.pending = Buffer.concat([this.pending, data]);
    if (this.status === null) {
      const end = this.pending.indexOf('\r\n\r\n');
      if (end < 0) return;
      const head = this.pending.subarray(0, end).toString('latin1');
      this.status = Number(/^HTTP\/1\.1 (\d+)/.exec(head)?.[1]);
      this.pending = this.pending.subarray(end + 4);
      this.wake();
    }
    for (;;) {
      const frame = this.nextFrame();
      if (!frame) break;
      this.onFrame(frame);
    }
  }

  nextFrame() {
    const b = this.pending;
    if (b.length < 2) return null;
    let length = b[1] & 127;
    let at = 2;
    if (length === 126) {
      if (b.length < 4) return null;
      length = b.readUInt16BE(2);
      at = 4;
    } else if (length === 127) {
      if (b.length < 10) return null;
      length = Number(b.readBigUInt64BE(2));
      at = 10;
    }
    if (b.length < at + length) return null;
    const frame = { fin: (b[0] & 0x80) !== 0, opcode: b[0] & 15,
                    payload: b.subarray(at, at + length) };
    this.pending = b.subarray(at + length);
    return frame;
  }

  onFrame({ fin, opcode, payload }) {
    if (opcode === 9) {
      this.pings.push(performance.now() - this.openedAt);
      if (this.answerPings) this.socket.write(clientFrame(payload, { opcode: 10 }));
      return;
    }
    if (opcode === 8) {
      this.closed = { code: payload.length >= 2 ? payload.readUInt16BE(0) : 1005,
                      reason: payload.subarray(2).toString('utf8') };
      if (!this.socket.destroyed) this.socket.end(clientFrame(payload.subarray(0, 2), { opcode: 8 }));
      this.wake();
      return;
    }
    if (opcode === 10) return;
    this.fragments.push(payload);
    if (!fin) return;
    const text = Buffer.concat(this.fragments).toString('utf8');
    this.fragments = [];
    this.onMessage(JSON.parse(text));
  }

  onMessage(message) {
    if (!message.rows) {
      this.messages.push(message);
      this.wake();
      return;
    }
    for (const [number, runs] of message.rows) {
      this.rows[number - 1] = runs.map(([text]) => text).join('');
    }
    this.cursor = message.cursor;
    this.updates += 1;
    if (this.keySentAt !== null) {
      this.latencies.push(performance.now() - this.keySentAt);
      this.keySentAt = null;
    }
    this.wake();
  }

  wake() {
    const waiting = this.waiters;
    this.waiters = [];
    for (const resolve of waiting) resolve();
  }

  // Resolves once `check()` holds; fails after `timeoutMs`, or when the
  // connection is gone and it does not hold.
  async until(check, what, timeoutMs = 15000) {
    const deadline = performance.now() + timeoutMs;
    while (!check()) {
      if (this.gone) throw new Error(`the connection ended while waiting for ${what}${this.shown()}`);
      const left = deadline - performance.now();
      if (left <= 0) throw new Error(`timed out waiting for ${what}${this.shown()}`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => { clearTimeout(timer); resolve(); });
      });
    }
  }

  shown() {
    return `; the screen:\n${this.rows.map((row, i) => `${String(i + 1).padStart(2)}|${row}|`).join('\n')}`;
  }

  async opened() {
    await this.until(() => this.status !== null, 'the handshake', 10000);
    return this.status;
  }

  row(number) {
    return this.rows[number - 1];
  }

  async waitForRow(number, text, timeoutMs) {
    await this.until(() => this.row(number).trimEnd() === text.trimEnd(),
                     `row ${number} to read ${JSON.stringify(text)}`, timeoutMs);
  }

  async waitForText(text, timeoutMs) {
    await this.until(() => this.rows.some((row) => row.includes(text)),
                     `a row with ${JSON.stringify(text)}`, timeoutMs);
  }

  send(message) {
    if (!this.socket.destroyed) this.socket.write(clientFrame(JSON.stringify(message)));
  }

  sendRaw(bytes) {
    if (!this.socket.destroyed) this.socket.write(bytes);
  }

  // One key as the page sends it: '\r' Enter, '\b' Backspace, '\x1b' another key.
  key(ch) {
    const message = ch === '\r' ? { key: 'enter' } : ch === '\b' ? { key: 'backspace' }
      : ch === '\x1b' ? { key: 'other' } : { key: 'char', text: ch };
    this.keySentAt = performance.now();
    this.send(message);
  }

  close() {
    this.socket.destroy();
  }
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// A pace of its own for each pupil: `low`..`high` ms, drawn from `random`.
function between(random, low, high) {
  return low + random() * (high - low);
}

// A small generator of the test's own, so that a run can be told again.
function seeded(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6D2B79F5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Types `text` a key at a time, a pupil's gap between the keys.
async function type(client, text, random, gapMs = [80, 220]) {
  for (const ch of text) {
    client.key(ch);
    await sleep(between(random, ...gapMs));
  }
}

// A whole run as a pupil plays it: the tune, level 1, `count` tasks without
// a time limit, each read off the screen and worked out, the ones in `wrong`
// (1-based) answered one too high; then the evaluation and the end. Returns
// the right answers given.
async function playRun(client, { count = 4, wrong = [], random = Math.random,
                                 thinkMs = [1000, 2500], tuneMs = 40000 } = {}) {
  await client.waitForRow(11, '        Nehézségi fok beállítás', tuneMs);
  await sleep(between(random, 300, 900));
  await type(client, 'i', random);
  await client.waitForRow(12, '          Nehézségi fok: 1 - 8');
  await type(client, '1', random);
  await client.waitForRow(13, '       Hány feladatból álljon ?');
  await type(client, `${count}\r`, random);
  await client.waitForRow(10, '        Mennyi ideig tartson ?');
  await type(client, '\r', random);
  await client.waitForRow(13, '   Ha kezdhetjük nyomj le egy gombot !');
  await type(client, ' ', random);
  for (let number = 1; number <= count; ++number) {
    await client.until(() => client.row(6).includes(`Kérdésszám: ${count}/ ${number}.`) &&
                             client.cursor !== null, `task ${number}`);
    await sleep(between(random, ...thinkMs));
    const result = solveTask(client.row(13));
    const isWrong = wrong.includes(number);
    await type(client, `${isWrong ? result + 1 : result}\r`, random);
    if (isWrong) {
      await client.waitForText('Rossz válasz !');
      await sleep(between(random, 500, 1200));
      await type(client, 'x', random);
    }
  }
  await client.until(() => client.row(21).includes('Akarod folytatni ?'), 'the evaluation');
  await sleep(between(random, 300, 900));
  await type(client, 'n', random);
  await client.until(() => client.messages.some((m) => m.ended), 'the end');
  return count - wrong.length;
}

// One raw exchange on a connection of its own: `bytes` written (a byte every
// `trickleMs` when given), and what came back before the server closed, with
// how long it took.
function rawExchange(url, bytes, { localAddress, trickleMs, timeoutMs = 20000 } = {}) {
  const { hostname, port } = new URL(url);
  const data = Buffer.from(bytes, 'latin1');
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const socket = net.connect({ host: hostname, port: Number(port), localAddress });
    const chunks = [];
    let trickle = null;
    const timer = setTimeout(() => { socket.destroy(); reject(new Error('no answer')); }, timeoutMs);
    socket.on('connect', () => {
      if (!trickleMs) {
        socket.write(data);
        return;
      }
      let at = 0;
      trickle = setInterval(() => {
        if (at < data.length && !socket.destroyed) socket.write(data.subarray(at, ++at));
      }, trickleMs);
    });
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', () => {});
    socket.on('close', () => {
      clearTimeout(timer);
      clearInterval(trickle);
      const answer = Buffer.concat(chunks).toString('utf8');
      resolve({ answer, status: Number(/^HTTP\/1\.1 (\d+)/.exec(answer)?.[1]),
                ms: performance.now() - started });
    });
  });
}

function percentile(values, p) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

module.exports = { PageClient, between, clientFrame, percentile, playRun, rawExchange, seeded,
                   sleep, type, upgradeRequest };
