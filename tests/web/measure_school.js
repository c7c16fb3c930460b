// A school's figures, printed (scripts/measure-web runs it; nothing here
// passes or fails): sessions held at once (500, and 2,000 where the limits
// allow), the memory of a session (USS and PSS) beside the terminal
// edition's, CPU at rest and with the pupils answering, and key-to-screen
// latency at 10 and 500 sessions, each pupil a client of the page's
// protocol on loopback.
'use strict';

const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness.js');
const c = require('./page_client.js');

const kClockTicks = Number(execFileSync('getconf', ['CLK_TCK']).toString());
const kRestMs = 10000;
const kTasks = 4;

function rollup(pid) {
  const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)[1]);
  return { uss: field('Private_Clean') + field('Private_Dirty'), pss: field('Pss'),
           rss: field('Rss') };
}

// CPU of a process and of its children that it has reaped, in ms.
function cpuMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ').map(Number);
  return ((f[11] + f[12] + f[13] + f[14]) * 1000) / kClockTicks;
}

function ownCpuMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ').map(Number);
  return ((f[11] + f[12]) * 1000) / kClockTicks;
}

function median(values) {
  return c.percentile(values, 50);
}

const mib = (kib) => `${(kib / 1024).toFixed(2)} MiB`;
const ms = (value) => `${value.toFixed(1)} ms`;

// The terminal edition at its first question in a private tmux, for its memory.
async function terminalEditionMemory() {
  const socket = `szamolas-measure-school-${process.pid}`;
  const tmux = (...args) => spawnSync('tmux', ['-L', socket, '-f', '/dev/null', ...args],
                                      { encoding: 'utf8' });
  tmux('new-session', '-d', '-s', 'm', '-x', '80', '-y', '25', '-e', 'TERM=tmux-256color',
       `exec ${process.env.SZAMOLAS_PROGRAM} --silent`);
  const server = Number(tmux('display', '-p', '-t', 'm', '#{pid}').stdout.trim());
  try {
    const pid = Number(tmux('display', '-p', '-t', 'm', '#{pane_pid}').stdout.trim());
    await h.until(() => tmux('capture-pane', '-p', '-t', 'm').stdout.includes('Nehézségi'),
                  'the terminal edition\'s first question', 30000, 100);
    return rollup(pid);
  } finally {
    if (server > 0) process.kill(server, 'SIGTERM');
  }
}

// `count` pupils connected, named, and waiting at the first question.
async function seat(server, count) {
  const clients = [];
  for (let i = 0; i < count; ++i) {
    const client = new c.PageClient(server.url);
    clients.push(client);
    client.opened().then(() => client.send({ name: `Mérés ${i + 1}` }));
    if (i % 100 === 99) await c.sleep(200);
  }
  await Promise.all(clients.map((client) =>
    client.waitForRow(11, '        Nehézségi fok beállítás', 120000)));
  return clients;
}

// Each pupil plays a run of four tasks from the first question at a pupil's
// pace; the CPU of the whole server over it, and every key's latency.
async function play(server, clients) {
  const before = cpuMs(server.pid);
  const started = performance.now();
  for (const client of clients) client.latencies.length = 0;
  await Promise.all(clients.map(async (client, i) => {
    const random = c.seeded(i + 1);
    await c.playRun(client, { count: kTasks, wrong: i % 3 === 0 ? [2] : [], random,
                              tuneMs: 1000 });
    await client.ended;
  }));
  const wall = performance.now() - started;
  await h.until(() => h.childrenOf(server.pid).length === 0, 'the sessions to end', 20000);
  return { cpu: cpuMs(server.pid) - before, wall,
           latencies: clients.flatMap((client) => client.latencies) };
}

async function measure(count, { playing }) {
  const dir = h.tempDir('measure-school');
  const server = await h.startServer({
    args: ['--log', path.join(dir, 'naplo.csv'), '--max-sessions', `${count}`] });
  try {
    const clients = await seat(server, count);
    const sessions = h.childrenOf(server.pid);
    const memory = sessions.map(rollup);
    const listener = rollup(server.pid);
    const restBefore = sessions.map(ownCpuMs);
    const listenerBefore = ownCpuMs(server.pid);
    await c.sleep(kRestMs);
    const rest = sessions.reduce((sum, pid, i) => sum + ownCpuMs(pid) - restBefore[i], 0);
    const listenerRest = ownCpuMs(server.pid) - listenerBefore;
    console.log(`${count} sessions held at once: ${sessions.length}; per session USS median ` +
                `${mib(median(memory.map((m) => m.uss)))}, PSS median ` +
                `${mib(median(memory.map((m) => m.pss)))} (resident ` +
                `${mib(median(memory.map((m) => m.rss)))}, most of it shared); all sessions' PSS ` +
                `${mib(memory.reduce((sum, m) => sum + m.pss, 0))}; the listener's USS ` +
                `${mib(listener.uss)}`);
    console.log(`${count} sessions at rest for ${kRestMs / 1000} s: CPU ${rest.toFixed(0)} ms ` +
                `for all of them, the listener ${listenerRest.toFixed(0)} ms`);
    if (playing) {
      const run = await play(server, clients);
      console.log(`${count} pupils answering (${kTasks} tasks each, ${(run.wall / 1000).toFixed(1)} s): ` +
                  `CPU ${(run.cpu / 1000).toFixed(2)} s, ${(100 * run.cpu / run.wall).toFixed(1)} % ` +
                  `of one core; key to screen (${run.latencies.length} keys): median ` +
                  `${ms(median(run.latencies))}, 99th percentile ${ms(c.percentile(run.latencies, 99))}`);
    }
    for (const client of clients) client.close();
  } finally {
    await server.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The most sessions these limits and this memory hold with room to spare.
function schoolFits(count) {
  const hard = (flag) => {
    const out = spawnSync('bash', ['-c', `ulimit -H${flag}`], { encoding: 'utf8' }).stdout.trim();
    return out === 'unlimited' ? Infinity : Number(out);
  };
  const memoryKiB = os.freemem() / 1024;
  return hard('n') > count + 600 && hard('u') > count + 600 && memoryKiB > count * 2048;
}

(async () => {
  const terminal = await terminalEditionMemory();
  console.log(`the terminal edition at its first question: USS ${mib(terminal.uss)}, ` +
              `PSS ${mib(terminal.pss)}, resident ${mib(terminal.rss)}`);
  await measure(10, { playing: true });
  await measure(500, { playing: true });
  if (schoolFits(2000)) {
    await measure(2000, { playing: false });
  } else {
    console.log('2000 sessions: not measured; the hard limits of open files or processes, or ' +
                'the free memory, are too small here (see the README)');
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
