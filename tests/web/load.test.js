// A school on one server: 500 pupils at once (SZAMOLAS_LOAD_SESSIONS; fewer
// under the sanitizers), each a session of the real `szamolas --serve --log`
// played over the page's protocol by a client of the test's own, on
// loopback: the tune, the questions, four tasks read off the screen and
// worked out at a pupil's pace, some answered wrong, the evaluation and the
// end. No session is lost, every pupil's run is in the record once and
// whole (read back by the program's own summary), and the key-to-screen
// latency is printed; it is a figure here, not a bound.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');
const c = require('./page_client.js');

const kSessions = Number(process.env.SZAMOLAS_LOAD_SESSIONS || 500);
// Pupils come in over a few seconds, as a school does when told to start.
const kArrivalMs = 5000;
const kRunBoundMs = 120000;
const kTasks = 4;

function nameOf(index) {
  return `Tanuló ${index + 1}`;
}

// The pupils' tasks answered wrong: every third pupil gets one wrong.
function wrongOf(index) {
  return index % 3 === 0 ? [1 + (index % kTasks)] : [];
}

async function pupil(server, index, peak) {
  await c.sleep((index * kArrivalMs) / kSessions);
  const client = new c.PageClient(server.url);
  try {
    assert.equal(await client.opened(), 101, `pupil ${index + 1}'s handshake`);
    client.send({ name: nameOf(index) });
    const random = c.seeded(index + 1);
    const right = await c.playRun(client, { count: kTasks, wrong: wrongOf(index), random });
    await client.ended;
    assert.equal(client.closed?.code, 1000, `pupil ${index + 1}'s session ended as designed`);
    peak.latencies.push(...client.latencies);
    return right;
  } finally {
    client.close();
  }
}

// The program's own summary of the record: one row a pupil.
async function summaryOf(record) {
  const summary = new h.Child(process.env.SZAMOLAS_PROGRAM, ['--summary', record], {});
  const ended = await summary.exit;
  assert.equal(ended.code, 0, summary.stderr);
  assert.equal(summary.stderr, '', 'no line of the record is malformed');
  const rows = new Map();
  for (const line of summary.stdout.split('\n').slice(1)) {
    const m = /^(Tanuló \d+)\s+(\d+)\s+\d{4}-\d\d-\d\d \d\d:\d\d\s+([\d.]+)\s+([1-5])\s/.exec(line);
    if (m) rows.set(m[1], { runs: Number(m[2]), percent: Number(m[3]), grade: m[4] });
  }
  return rows;
}

test(`${kSessions} pupils at once on one server`, { timeout: kRunBoundMs + 60000 }, async () => {
  const dir = h.tempDir('load');
  const record = path.join(dir, 'iskola.csv');
  const server = await h.startServer({ args: ['--log', record] });
  const peak = { sessions: 0, latencies: [] };
  const watch = setInterval(() => {
    peak.sessions = Math.max(peak.sessions, h.childrenOf(server.pid).length);
  }, 250);
  const started = Date.now();
  try {
    const bound = new Promise((_, reject) => setTimeout(
      () => reject(new Error(`the run took longer than ${kRunBoundMs} ms`)), kRunBoundMs).unref());
    const pupils = Array.from({ length: kSessions }, (_, i) => pupil(server, i, peak));
    const results = await Promise.race([Promise.allSettled(pupils), bound]);
    const lost = results.map((r, i) => [r, i]).filter(([r]) => r.status === 'rejected');
    assert.deepEqual(lost.slice(0, 3).map(([r, i]) => `pupil ${i + 1}: ${r.reason.message}`), [],
                     `${lost.length} of ${kSessions} sessions lost`);
    const took = Date.now() - started;
    clearInterval(watch);
    const ms = (value) => `${value.toFixed(1)} ms`;
    console.log(`${kSessions} sessions, at most ${peak.sessions} at once, in ${took} ms; ` +
                `key to screen (${peak.latencies.length} keys): median ` +
                `${ms(c.percentile(peak.latencies, 50))}, 99th percentile ` +
                `${ms(c.percentile(peak.latencies, 99))}, slowest ${ms(Math.max(...peak.latencies))}`);
    assert.equal(peak.sessions, kSessions, 'every session was there at once');

    await h.until(() => h.childrenOf(server.pid).length === 0, 'every session to end', 10000);
    const lines = fs.readFileSync(record, 'utf8').split('\r\n');
    assert.equal(lines.pop(), '', 'the record ends with its last line whole');
    assert.equal(lines.length, kSessions + 1, 'the header and one line a pupil');
    const rows = await summaryOf(record);
    assert.equal(rows.size, kSessions);
    for (let i = 0; i < kSessions; ++i) {
      const row = rows.get(nameOf(i));
      const percent = (100 * (kTasks - wrongOf(i).length)) / kTasks;
      assert.deepEqual([row?.runs, row?.percent], [1, percent], nameOf(i));
    }
  } finally {
    clearInterval(watch);
    await server.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  assert.equal(server.stderr, '', 'the server refused and lost nothing');
});
