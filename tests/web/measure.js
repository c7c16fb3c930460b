// The classroom server's figures, printed: key press to the changed row on
// the page over 10 sessions at once, bytes per task screen, memory (USS) and
// idle CPU of a session, the server's start time, the time for the teacher's
// page to show a change (50 answers), and the time of the answer to each kind
// of key presented for the teacher's page. Not a test: nothing here passes
// or fails. Run by scripts/measure-web.
'use strict';

const fs = require('node:fs');
const h = require('./harness.js');
const { exchange, get, statusOf } = require('./raw_http.js');

const kSessions = 10;
const kKeysPerSession = 60;
const kTeacherChanges = 50;
const kKeyRequests = 200;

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

// From the pupil's Enter to the teacher's page showing the answer (the next
// task, or the evaluation after the last), over a run of kTeacherChanges tasks.
async function teacherLatencies(pupil, name, teacher) {
  await pupil.evaluate(() => document.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') window.enterAt = performance.timeOrigin + performance.now();
  }, { capture: true }));
  await h.press(pupil, `\b\b\b\b${kTeacherChanges}\r\r\x1b`);
  let screen = await h.waitForTask(pupil, kTeacherChanges, 1);
  const latencies = [];
  for (let number = 1; number <= kTeacherChanges; ++number) {
    const since = h.clockNow();
    await h.press(pupil, `${h.solveTask(h.rowText(screen, 13))}\r`);
    const want = number < kTeacherChanges ? { task: `${number + 1}/${kTeacherChanges}` }
      : { state: 'értékelés' };
    const shownAt = await h.teacherShownAt(teacher, name, want, since - 50);
    latencies.push(shownAt - await pupil.evaluate(() => window.enterAt));
    if (number < kTeacherChanges) screen = await h.waitForTask(pupil, kTeacherChanges, number + 1);
  }
  return latencies;
}

// The answer to each kind of key presented for the teacher's page, over raw
// connections one after another: the check takes as long for any wrong key.
async function keyAnswerTimes(server) {
  const key = /kulcs=([0-9a-f]+)$/.exec(server.teacherUrl)[1];
  const kinds = {
    'the key (200)': key,
    'no key': null,
    'the first digit wrong': key.replace(/^./, (ch) => (ch === '0' ? '1' : '0')),
    'the last digit wrong': key.replace(/.$/, (ch) => (ch === '0' ? '1' : '0')),
    'one digit short': key.slice(1),
    '4 KiB long': key.repeat(128),
  };
  const times = {};
  for (const kind of Object.keys(kinds)) times[kind] = [];
  for (let i = 0; i < kKeyRequests; ++i) {
    for (const [kind, presented] of Object.entries(kinds)) {
      const started = performance.now();
      const answer = await exchange(server.url, get(presented === null ? '/tanar'
        : `/tanar?kulcs=${presented}`));
      times[kind].push(performance.now() - started);
      if (statusOf(answer) !== (presented === key ? 200 : 403)) throw new Error(answer);
    }
  }
  return times;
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

  const teacher = await browser.newPage();
  await h.openTeacher(teacher, server.teacherUrl);
  const shownLatencies = await teacherLatencies(pages[1], 'Mérés 2', teacher);
  const keyTimes = await keyAnswerTimes(server);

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
  console.log(`the teacher's page showing an answer (${kSessions} sessions, ${shownLatencies.length} ` +
              `answers; the pupil's Enter to the teacher's row shown): median ${ms(percentile(shownLatencies, 50))}, ` +
              `slowest ${ms(Math.max(...shownLatencies))}`);
  console.log(`the answer to a key for the teacher's page (${kKeyRequests} requests each, a ` +
              `connection each): ` + Object.entries(keyTimes).map(([kind, times]) =>
    `${kind} median ${ms(percentile(times, 50))}`).join(', '));
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
