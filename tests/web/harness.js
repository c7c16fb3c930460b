// What the browser tests share: the classroom server and Debian's chromium,
// each started here and ended by its process id; the page's screen read as
// text and colours; the terminal edition beside it; screenshots on failure.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { chromium } = require('playwright-core');

const kProgram = process.env.SZAMOLAS_PROGRAM;
const kFixedDrawServer = process.env.SZAMOLAS_FIXED_DRAW_SERVER;
const kTwin = process.env.SZAMOLAS_TWIN;
const kArtifacts = process.env.SZAMOLAS_WEB_ARTIFACTS || os.tmpdir();
const kChromium = process.env.SZAMOLAS_CHROMIUM || '/usr/bin/chromium';

// The sixteen colours of the text mode, as the page must show them.
const kTextModeColours = ['#000000', '#0000AA', '#00AA00', '#00AAAA', '#AA0000', '#AA00AA',
                          '#AA5500', '#AAAAAA', '#555555', '#5555FF', '#55FF55', '#55FFFF',
                          '#FF5555', '#FF55FF', '#FFFF55', '#FFFFFF'];
const kScreenTimeoutMs = 15000;
const kPastTheTuneMs = 40000;

function tempDir(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `szamolas-web-${name}-`));
}

// ---------------------------------------------------------------------------
// Processes

function processState(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).split(' ')[0];
  } catch {
    return null;
  }
}

// Running, or stopped, but not gone and not a zombie.
function isAlive(pid) {
  const state = processState(pid);
  return state !== null && state !== 'Z' && state !== 'X';
}

function childrenOf(pid) {
  const children = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[1]) === pid && fields[0] !== 'Z') children.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return children;
}

async function until(check, what, timeoutMs = kScreenTimeoutMs, everyMs = 20) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, everyMs));
  }
}

// A process started here, ended by its pid.
class Child {
  constructor(program, args, env) {
    this.process = spawn(program, args, { env: { ...process.env, ...env },
                                          stdio: ['ignore', 'pipe', 'pipe'] });
    this.pid = this.process.pid;
    this.stdout = '';
    this.stderr = '';
    // Once it has ended and its output is all read.
    this.exit = new Promise((resolve) => this.process.on('close', (code, signal) =>
      resolve({ code, signal })));
    this.startedAt = performance.now();
    this.process.stdout.on('data', (data) => {
      this.stdout += data;
      if (this.announcedAt === undefined && /Tanárnak: \S+\n/.test(this.stdout)) {
        this.announcedAt = performance.now();
      }
    });
    this.process.stderr.on('data', (data) => { this.stderr += data; });
  }

  async stop(signal = 'SIGTERM', graceMs = 5000) {
    if (this.process.exitCode !== null || this.process.signalCode !== null) return this.exit;
    process.kill(this.pid, signal);
    const ended = await Promise.race([this.exit, new Promise((r) => setTimeout(r, graceMs))]);
    if (ended) return ended;
    process.kill(this.pid, 'SIGKILL');
    return this.exit;
  }
}

// The classroom server on a free loopback port: `szamolas --serve`, or the
// fixed-draw server of the screen tests.
async function startServer({ args = [], env = {}, fixedDraws = false } = {}) {
  const child = fixedDraws
    ? new Child(kFixedDrawServer, ['127.0.0.1:0', ...args], env)
    : new Child(kProgram, ['--serve', '127.0.0.1:0', ...args], env);
  await until(() => /Tanárnak: \S+\n/.test(child.stdout) || child.process.exitCode !== null,
              'the server to start', 10000, 5);
  const pupils = /^Tanulóknak: (\S+)$/m.exec(child.stdout);
  const teacher = /^Tanárnak: (\S+)$/m.exec(child.stdout);
  if (!pupils || !teacher) throw new Error(`the server did not start: ${child.stderr}`);
  child.url = pupils[1];
  child.teacherUrl = teacher[1];
  // From the spawn to both lines on standard output.
  child.startMs = child.announcedAt - child.startedAt;
  return child;
}

// Debian's chromium, started by Playwright as a server whose pid is known.
async function startBrowser({ env = {}, audible = false } = {}) {
  const server = await chromium.launchServer({
    executablePath: kChromium,
    headless: true,
    // Headless chromium mutes itself; the tune test records what it plays.
    ignoreDefaultArgs: audible ? ['--mute-audio'] : [],
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync',
           '--autoplay-policy=user-gesture-required'],
    env: { ...process.env, ...env },
  });
  const browser = await chromium.connect(server.wsEndpoint());
  const pid = server.process().pid;
  return {
    browser,
    pid,
    async newPage() {
      const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
      page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
      return page;
    },
    async close() {
      try {
        await browser.close();
        await server.close();
      } catch {
        // already gone
      }
      if (isAlive(pid)) process.kill(pid, 'SIGKILL');
      await until(() => !isAlive(pid), 'chromium to end', 10000);
    },
  };
}

// Runs `body` with the browser and server it starts; screenshots of every
// page into the artifacts folder when it fails; both ended by their pids.
async function withPages(name, pages, body) {
  try {
    await body();
  } catch (error) {
    fs.mkdirSync(kArtifacts, { recursive: true });
    let index = 0;
    for (const page of pages()) {
      const file = path.join(kArtifacts, `${name}-${index++}.png`);
      try {
        await page.screenshot({ path: file });
        console.log(`screenshot: ${file}`);
      } catch {
        // the page is gone
      }
    }
    throw error;
  }
}

// ---------------------------------------------------------------------------
// The page

async function readPage(page) {
  return page.evaluate((colours) => {
    const toHex = (rgb) => {
      const m = /rgba?\((\d+), (\d+), (\d+)(?:, ([\d.]+))?\)/.exec(rgb);
      if (!m) return rgb;
      if (m[4] !== undefined && Number(m[4]) === 0) return 'transparent';
      return '#' + [m[1], m[2], m[3]].map((v) => Number(v).toString(16).padStart(2, '0'))
        .join('').toUpperCase();
    };
    const rows = [...document.getElementById('kepernyo').children].map((row) => {
      const styles = [];
      for (const span of row.children) {
        const style = getComputedStyle(span);
        // The blink's hidden phase shows the foreground as transparent.
        const blink = span.classList.contains('villog');
        const fg = colours.indexOf(toHex(span.style.color));
        const bg = colours.indexOf(toHex(style.backgroundColor));
        for (const _ of span.textContent) {
          styles.push(fg < 0 || bg < 0 ? -1 : fg + 16 * bg + (blink ? 256 : 0));
        }
      }
      return [row.textContent, styles];
    });
    const cursor = document.getElementById('kurzor');
    return {
      rows,
      cursor: cursor.hidden ? null : [Number(cursor.dataset.sor), Number(cursor.dataset.oszlop)],
      updates: window.szamolas.updates,
    };
  }, kTextModeColours);
}

function rowText(screen, row) {
  return screen.rows[row - 1][0];
}

// The page's clock fields (the time worked so far) are the one thing the
// two editions cannot share: there they are MM:SS, and the rest of the row
// is compared whole.
const kClockFields = [/(Eltelt: )\d\d:\d\d/, /(Eddig dolgoztál: )\d\d:\d\d/];

function maskClocks(text) {
  return kClockFields.reduce((masked, field) => masked.replace(field, '$1##:##'), text);
}

// Rows that differ, each told as the test would want to read it.
function screenDifferences(shown, expected) {
  const differences = [];
  for (let row = 1; row <= 25; ++row) {
    const [text, styles] = shown.rows[row - 1];
    const [wantText, wantStyles] = expected.rows[row - 1];
    if (maskClocks(text) !== maskClocks(wantText)) {
      differences.push(`row ${row}: text ${JSON.stringify(text)}, designed ${JSON.stringify(wantText)}`);
    } else if (JSON.stringify(styles) !== JSON.stringify(wantStyles)) {
      const col = styles.findIndex((style, i) => style !== wantStyles[i]) + 1;
      differences.push(`row ${row}: style ${styles[col - 1]} at column ${col}, designed ` +
                       `${wantStyles[col - 1]} (${JSON.stringify(text)})`);
    }
  }
  if (JSON.stringify(shown.cursor) !== JSON.stringify(expected.cursor)) {
    differences.push(`cursor ${JSON.stringify(shown.cursor)}, designed ${JSON.stringify(expected.cursor)}`);
  }
  return differences;
}

// Waits on the page's own screen updates until `check(screen)` holds.
async function waitForPage(page, check, what, timeoutMs = kScreenTimeoutMs) {
  const deadline = Date.now() + timeoutMs;
  let screen = await readPage(page);
  while (!check(screen)) {
    const left = deadline - Date.now();
    if (left <= 0) {
      throw new Error(`timed out waiting for ${what}; the page shows:\n` +
                      screen.rows.map(([text], i) => `${String(i + 1).padStart(2)}|${text}|`).join('\n'));
    }
    try {
      await page.waitForFunction((n) => window.szamolas.updates > n, screen.updates,
                                 { timeout: left });
    } catch {
      // read once more, then report
    }
    screen = await readPage(page);
  }
  return screen;
}

async function waitForRow(page, row, text, timeoutMs) {
  return waitForPage(page, (screen) => rowText(screen, row).trimEnd() === text.trimEnd(),
                     `row ${row} to read ${JSON.stringify(text)}`, timeoutMs);
}

// The page up to the program's first screen, as a pupil starts it.
async function openAndStart(page, url, name) {
  await page.goto(url);
  await page.fill('#nev', name);
  await page.click('#kezdes');
  await page.waitForFunction(() => window.szamolas.updates > 0);
}

// ---------------------------------------------------------------------------
// Keys as the page sends them, for the page (Playwright names) and the twin

const kKeyNames = { '\r': 'Enter', '\b': 'Backspace', '\x1b': 'Escape' };

function twinMessage(ch) {
  if (ch === '\r') return { key: 'enter' };
  if (ch === '\b') return { key: 'backspace' };
  if (ch === '\x1b') return { key: 'other' };
  return { key: 'char', text: ch };
}

async function press(page, keys) {
  for (const ch of keys) await page.keyboard.press(kKeyNames[ch] || ch);
}

// The terminal edition, given the same keys: the same program flow on the
// test console, drawing the same tasks as the fixed-draw server.
class Twin {
  constructor() {
    this.child = spawn(kTwin, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.lines = readline.createInterface({ input: this.child.stdout });
    this.waiting = [];
    this.queued = [];
    this.lines.on('line', (line) => {
      const message = JSON.parse(line);
      if (this.waiting.length > 0) this.waiting.shift()(message);
      else this.queued.push(message);
    });
  }

  next() {
    if (this.queued.length > 0) return Promise.resolve(this.queued.shift());
    return new Promise((resolve) => this.waiting.push(resolve));
  }

  send(keys) {
    this.child.stdin.write(JSON.stringify([...keys].map(twinMessage)) + '\n');
  }

  timeOut() {
    this.child.stdin.write('{"timeout":true}\n');
  }

  async close() {
    this.child.stdin.end();
    if (this.child.exitCode === null) {
      await new Promise((resolve) => this.child.on('exit', resolve));
    }
  }
}

// ---------------------------------------------------------------------------
// Tasks as row 13 shows them, worked out as a pupil would

function solveTask(line) {
  const text = line.slice(0, line.indexOf('='));
  let at = 0;
  const blanks = () => { while (text[at] === ' ') ++at; };
  const take = (ch) => { blanks(); if (text[at] === ch) { ++at; return true; } return false; };
  const factor = () => {
    if (take('(')) {
      const value = sum();
      if (!take(')')) throw new Error(`no bracket in ${line}`);
      return value;
    }
    blanks();
    const m = /^-?\d+(\.\d+)?/.exec(text.slice(at));
    if (!m) throw new Error(`no number in ${line}`);
    at += m[0].length;
    return Number(m[0]);
  };
  const product = () => { let v = factor(); while (take('*')) v *= factor(); return v; };
  const sum = () => { let v = product(); while (take('+')) v += product(); return v; };
  const value = sum();
  blanks();
  if (at !== text.length) throw new Error(`not a task: ${line}`);
  return value;
}

module.exports = {
  Child, Twin, childrenOf, isAlive, kPastTheTuneMs, kScreenTimeoutMs, kTextModeColours,
  maskClocks, openAndStart, press, readPage, rowText, screenDifferences, solveTask,
  startBrowser, startServer, tempDir, until, waitForPage, waitForRow, withPages,
};

// RFC 4180 lines, as the record holds them.
function csvRows(text) {
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"' && text[i + 1] === '"') { field += '"'; ++i; }
      else if (ch === '"') quoted = false;
      else field += ch;
    } else if (ch === '"') quoted = true;
    else if (ch === ',') { row.push(field); field = ''; }
    else if (ch === '\r' && text[i + 1] === '\n') { row.push(field); rows.push(row); row = []; field = ''; ++i; }
    else field += ch;
  }
  return rows;
}
module.exports.csvRows = csvRows;

// From the difficulty question to the start prompt: level `level`, `count`
// tasks, `time` seconds (none when empty).
async function setUpRun(page, { level = '1', count = 4, time = '' } = {}) {
  await press(page, 'i');
  await waitForRow(page, 12, '          Nehézségi fok: 1 - 8');
  await press(page, level);
  await waitForRow(page, 13, '       Hány feladatból álljon ?');
  await press(page, `${count}\r`);
  await waitForRow(page, 10, '        Mennyi ideig tartson ?');
  await press(page, `${time}\r`);
  await waitForRow(page, 13, '   Ha kezdhetjük nyomj le egy gombot !');
}

// From the title: the difficulty question once the tune is over, the run
// set up with no time limit, a key at the start prompt; gives task 1's screen.
async function playToFirstTask(page, { level = '1', count = 4 } = {}) {
  await waitForRow(page, 11, '        Nehézségi fok beállítás', kPastTheTuneMs);
  await setUpRun(page, { level, count });
  await press(page, ' ');
  return waitForTask(page, count, 1);
}

async function waitForTask(page, count, number) {
  return waitForPage(page, (s) => rowText(s, 6).includes(`Kérdésszám: ${count}/ ${number}.`) &&
                                  s.cursor !== null, `task ${number}`);
}

// Answers tasks `from`..`to` of `count` right, each read off the page.
async function answerRight(page, count, from, to) {
  for (let number = from; number <= to; ++number) {
    const screen = await waitForTask(page, count, number);
    await press(page, `${solveTask(rowText(screen, 13))}\r`);
  }
}

async function waitForEvaluation(page) {
  return waitForPage(page, (s) => rowText(s, 21).includes('Akarod folytatni ?'), 'the evaluation');
}

// The session processes the server has: its children that stay, once the
// ones that served a file are gone.
async function sessionsOf(server, count) {
  return until(() => {
    const children = childrenOf(server.pid);
    return children.length === count && children;
  }, `${count} session process(es)`, 5000);
}

Object.assign(module.exports, { answerRight, playToFirstTask, sessionsOf, setUpRun,
                                waitForEvaluation, waitForTask });

// ---------------------------------------------------------------------------
// The teacher's page

// The table's columns, as the page has them.
const kTeacherColumns = { name: 0, state: 1, level: 2, task: 3, right: 4, wrong: 5, elapsed: 6,
                          percent: 7, grade: 8 };

// A time on the machine's clock, in ms, as the pages note theirs.
function clockNow() {
  return performance.timeOrigin + performance.now();
}

// The teacher's page, once it is live and has its first summary.
async function openTeacher(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('allapot').textContent === 'Élő' &&
                                    window.tanar.summaries > 0, null, { timeout: 10000 });
}

// Every row of the table as its cells' text, first to last.
async function teacherRows(page) {
  return page.evaluate(() => [...document.querySelectorAll('#sorok tr')]
    .map((line) => [...line.children].map((cell) => cell.textContent)));
}

// When the teacher's page first showed `name`'s row with the cells of
// `want` (by column name), at `since` or later: a time on the machine's clock.
async function teacherShownAt(page, name, want, since = 0, timeoutMs = 10000) {
  const found = await page.waitForFunction(([who, cells, from, columns]) => {
    const hit = window.tanar.shown.find(([at, , texts]) => at >= from && texts[0] === who &&
      Object.entries(cells).every(([column, text]) => texts[columns[column]] === text));
    return hit ? hit[0] : null;
  }, [name, want, since, kTeacherColumns], { timeout: timeoutMs, polling: 20 });
  return found.jsonValue();
}

Object.assign(module.exports, { clockNow, kTeacherColumns, openTeacher, teacherRows,
                                teacherShownAt });
