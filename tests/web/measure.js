// The classroom server's figures, printed: key press to the changed row on
// the page over 10 sessions at once, bytes per task screen, memory (USS) and
// idle CPU of a session, and the server's start time. Not a test: nothing
// here passes or fails. Run by scripts/measure-web.
'use strict';

const fs = require('node:fs');
const h = require('./harness.js');

const kSessions = 10;
const kKeysPerSession = 60;

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

function ussKiB(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)[1]);
  return field('Private_Clean') + field('Private_Dirty');
}

function rssKiB(pid) {
  return Number(/^VmRSS:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
}

function cpuTicks(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

// Key press to the changed row, inside the page: from the keydown that the
// page sends to the screen update that shows the key.
async function keyLatencies(page) {
  await page.evaluate(() => document.addEventListener('keydown', () => {
    window.keyAt = performance.now();
  }, { capture: true }));
  const latencies = [];
  for (let i = 0; i < kKeysPerSession; ++i) {
    const before = await page.evaluate(() => window.szamolas.updates);
    await h.press(page, i % 2 === 0 ? '7' : '\b');
    await page.waitForFunction((n) => window.szamolas.updates > n, before);
    latencies.push(await page.evaluate(() =>
      window.szamolas.appliedAt[window.szamolas.appliedAt.length - 1][0] - window.keyAt));
  }
  return latencies;
}

(async () => {
  const starts = [];
  for (let i = 0; i < 10; ++i) {
    const server = await h.startServer({ args: ['--silent'] });
    starts.push(server.startMs);
    await server.stop();
  }
  const server = await h.startServer({ args: ['--silent'] });
  const browser = await h.startBrowser();
  const pages = [];
  const framesOf = new Map();
  for (let i = 0; i < kSessions; ++i) {
    const page = await browser.newPage();
    const frames = [];
    page.on('websocket', (socket) => socket.on('framereceived', ({ payload }) =>
      frames.push([Date.now(), Buffer.byteLength(payload)])));
    framesOf.set(page, frames);
    await h.openAndStart(page, server.url, `Mérés ${i + 1}`);
    pages.push(page);
  }
  const sessions = await h.sessionsOf(server, kSessions);
  await Promise.all(pages.map(async (page) => {
    await h.waitForRow(page, 11, '        Nehézségi fok beállítás', h.kPastTheTuneMs);
    await h.press(page, 'i');
    await h.waitForRow(page, 12, '          Nehézségi fok: 1 - 8');
    await h.press(page, '4');
    await h.waitForRow(page, 13, '       Hány feladatból álljon ?');
  }));

  // Idle at a question: the CPU of each session over 10 s.
  const ticksBefore = sessions.map(cpuTicks);
  await new Promise((resolve) => setTimeout(resolve, 10000));
  const idleMs = sessions.map((pid, i) => (cpuTicks(pid) - ticksBefore[i]) * 10);
  const uss = sessions.map(ussKiB);
  const rss = sessions.map(rssKiB);

  const latencies = (await Promise.all(pages.map(keyLatencies))).flat();

  // Bytes per task screen: what one page gets from its answer's Enter to
  // the next task's entry, over 20 tasks.
  const page = pages[0];
  const frames = framesOf.get(page);
  await h.press(page, '\b\b\b\b20\r\r\x1b');
  let screen = await h.waitForTask(page, 20, 1);
  const taskBytes = [];
  for (let number = 2; number <= 20; ++number) {
    const mark = frames.length;
    await h.press(page, `${h.solveTask(h.rowText(screen, 13))}\r`);
    screen = await h.waitForTask(page, 20, number);
    await new Promise((resolve) => setTimeout(resolve, 50));
    taskBytes.push(frames.slice(mark).reduce((sum, [, bytes]) => sum + bytes, 0));
  }
  const fullScreen = frames.length > 0 ? Math.max(...frames.map(([, bytes]) => bytes)) : 0;

  await browser.close();
  await server.stop();
  const ms = (value) => `${value.toFixed(1)} ms`;
  console.log(`server start to its address line (10 starts): median ${ms(percentile(starts, 50))}, ` +
              `slowest ${ms(Math.max(...starts))}`);
  console.log(`key press to the changed row (${kSessions} sessions, ${latencies.length} keys): ` +
              `median ${ms(percentile(latencies, 50))}, 99th percentile ${ms(percentile(latencies, 99))}`);
  console.log(`bytes per task screen (message payloads, 19 tasks): median ` +
              `${percentile(taskBytes, 50)}, ${Math.min(...taskBytes)}-${Math.max(...taskBytes)}; ` +
              `largest message ${fullScreen}`);
  console.log(`memory per session (USS): median ${(percentile(uss, 50) / 1024).toFixed(2)} MiB, ` +
              `${(Math.min(...uss) / 1024).toFixed(2)}-${(Math.max(...uss) / 1024).toFixed(2)} MiB ` +
              `(resident, shared with the listener: ${(percentile(rss, 50) / 1024).toFixed(1)} MiB)`);
  console.log(`CPU of an idle session over 10 s: ${Math.min(...idleMs)}-${Math.max(...idleMs)} ms`);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
