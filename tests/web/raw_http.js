// Requests and WebSocket frames as raw bytes, for the tests that send the
// server what no browser would, and read back exactly what it answers.
'use strict';

const crypto = require('node:crypto');
const net = require('node:net');

// One raw request; resolves with what came back before the server closed.
function exchange(url, request, { timeoutMs = 15000 } = {}) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(port), hostname, () => socket.write(request));
    const chunks = [];
    const timer = setTimeout(() => { socket.destroy(); reject(new Error('no answer')); }, timeoutMs);
    socket.on('data', (data) => chunks.push(data));
    socket.on('error', () => {});
    socket.on('close', () => { clearTimeout(timer); resolve(Buffer.concat(chunks).toString('utf8')); });
  });
}

function get(path, headers = '', host = '127.0.0.1') {
  return `GET ${path} HTTP/1.1\r\nHost: ${host}\r\n${headers}\r\n`;
}

function statusOf(answer) {
  return Number(/^HTTP\/1\.1 (\d+)/.exec(answer)?.[1]);
}

// The answer's header fields, by lower-case name, and its body.
function partsOf(answer) {
  const end = answer.indexOf('\r\n\r\n');
  const headers = new Map();
  for (const line of answer.slice(0, end).split('\r\n').slice(1)) {
    const colon = line.indexOf(':');
    headers.set(line.slice(0, colon).toLowerCase(), line.slice(colon + 1).trim());
  }
  return { headers, body: answer.slice(end + 4) };
}

function upgrade(origin, host, path = '/kapcsolat') {
  const key = crypto.randomBytes(16).toString('base64');
  return get(path, 'Upgrade: websocket\r\nConnection: Upgrade\r\n' +
             `Sec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n` +
             (origin ? `Origin: ${origin}\r\n` : ''), host);
}

// A masked client frame: text (opcode 1) or any other.
function frame(payload, { opcode = 1, masked = true } = {}) {
  const data = Buffer.from(payload);
  const header = data.length < 126 ? Buffer.from([0x80 | opcode, (masked ? 0x80 : 0) | data.length])
    : Buffer.from([0x80 | opcode, (masked ? 0x80 : 0) | 126, data.length >> 8, data.length & 255]);
  if (!masked) return Buffer.concat([header, data]);
  const mask = crypto.randomBytes(4);
  return Buffer.concat([header, mask, data.map((byte, i) => byte ^ mask[i % 4])]);
}

module.exports = { exchange, frame, get, partsOf, statusOf, upgrade };
