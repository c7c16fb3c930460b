// The teacher's page in Debian's chromium, with three pupils playing in
// three other pages of the real program (`szamolas --serve --log`): each
// change on the teacher's page within a second, in Hungarian alphabetical
// order, the summary as `--summary` prints it and the record's download;
// and nothing of it for anyone without the key, nor for a pupil's page,
// whatever it asks or sends.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');
const { exchange, get, partsOf, statusOf, upgrade } = require('./raw_http.js');

// "Within a second of each change", as the issue has it.
const kShownWithinMs = 1000;
// The pages' clocks and the test's are the machine's, each read a little differently.
const kClockSlackMs = 50;
const kNames = ['Csilla', 'Ádám', 'Czakó Péter'];
// Hungarian order: Á with A, Cz under C, Cs a letter of its own after C.
const kHungarianOrder = ['Ádám', 'Czakó Péter', 'Csilla'];

function keyOf(server) {
  return /kulcs=([0-9a-f]+)$/.exec(server.teacherUrl)[1];
}

function summaryOf(record) {
  const done = spawnSync(process.env.SZAMOLAS_PROGRAM, ['--summary', record],
                         { encoding: 'utf8', env: { ...process.env, LANG: 'C.UTF-8' } });
  assert.equal(done.status, 0, done.stderr);
  return done.stdout;
}

// Every message a page's WebSocket receives, as text.
function framesOf(page) {
  const frames = [];
  page.on('websocket', (socket) => socket.on('framereceived', ({ payload }) =>
    frames.push(String(payload))));
  return frames;
}

test('the teacher\'s live table, with three pupils playing', async () => {
  const dir = h.tempDir('teacher');
  const record = path.join(dir, 'naplo.csv');
  const server = await h.startServer({ args: ['--silent', '--log', record] });
  const browser = await h.startBrowser();
  const teacher = await browser.newPage();
  const pupils = new Map();
  const pupilFrames = new Map();
  const shown = [];
  // How long after `since` the teacher's page first showed the row so.
  const shownAfter = async (what, name, want, since) => {
    const took = (await h.teacherShownAt(teacher, name, want, since - kClockSlackMs)) - since;
    shown.push([what, took]);
    assert.ok(took <= kShownWithinMs, `${what}: shown ${took.toFixed(0)} ms after the change`);
  };
  const lastScreenAt = (page) =>
    page.evaluate(() => performance.timeOrigin + window.szamolas.appliedAt.at(-1)[0]);
  try {
    await h.withPages('teacher', () => [teacher, ...pupils.values()], async () => {
      await h.openTeacher(teacher, server.teacherUrl);
      assert.deepEqual(await h.teacherRows(teacher), []);
      assert.equal(await teacher.textContent('#ures'), 'Még nem lépett be tanuló.');
      assert.equal(await teacher.isVisible('#ures'), true);
      const none = path.join(dir, 'ures.csv');
      fs.writeFileSync(none, '');
      assert.equal(await teacher.textContent('#osszesites'), summaryOf(none),
                   'a record not made yet: the summary of none');
      assert.equal(await teacher.isHidden('#letoltes'), true, 'and nothing to download');

      for (const name of kNames) {
        const page = await browser.newPage();
        pupils.set(name, page);
        pupilFrames.set(name, framesOf(page));
        await page.goto(server.url);
        await page.fill('#nev', name);
        const since = h.clockNow();
        await page.click('#kezdes');
        await shownAfter(`${name} comes`, name, { state: 'címkép', task: '' }, since);
      }
      assert.deepEqual((await h.teacherRows(teacher)).map(([name]) => name), kHungarianOrder);
      assert.equal(await teacher.isVisible('#ures'), false);

      // The title ends by itself: from the pupil's screen of the first question.
      for (const [name, page] of pupils) {
        await h.waitForRow(page, 11, '        Nehézségi fok beállítás', h.kPastTheTuneMs);
        const at = await h.teacherShownAt(teacher, name, { state: 'kérdések' });
        const took = at - await lastScreenAt(page);
        shown.push([`${name}: the questions`, took]);
        assert.ok(Math.abs(took) <= kShownWithinMs, `the questions: ${took} ms`);
      }

      // Each sets up 4 tasks of level 1 with no time limit and starts.
      for (const [name, page] of pupils) {
        await h.setUpRun(page, { level: '1', count: 4 });
        const since = h.clockNow();
        await h.press(page, ' ');
        await shownAfter(`${name} starts`, name,
                         { state: 'számol', level: '1', task: '1/4', right: '0', wrong: '0',
                           elapsed: '00:00' }, since);
      }

      // Answers read off the page, right or wrong as planned; each shown at once.
      const answer = async (name, number, right, counts) => {
        const page = pupils.get(name);
        const screen = await h.waitForTask(page, 4, number);
        const result = h.solveTask(h.rowText(screen, 13));
        const since = h.clockNow();
        await h.press(page, `${right ? result : result + 1}\r`);
        const [rights, wrongs] = counts;
        if (!right) {
          // Before the feedback's eight seconds are over.
          await shownAfter(`${name}'s wrong answer`, name,
                           { task: `${number}/4`, wrong: String(wrongs) }, since);
          await h.waitForPage(page, (s) => s.rows.some(([t]) => t.includes('Rossz válasz !')),
                              'the wrong answer\'s feedback');
          await h.press(page, 'x');
        } else if (number < 4) {
          await shownAfter(`${name}'s task ${number + 1}`, name,
                           { task: `${number + 1}/4`, right: String(rights),
                             wrong: String(wrongs) }, since);
        }
      };
      await answer('Ádám', 1, true, [1, 0]);
      await answer('Ádám', 2, false, [1, 1]);
      await answer('Ádám', 3, true, [2, 1]);
      let since = h.clockNow();
      await answer('Ádám', 4, true, [3, 1]);
      await shownAfter('Ádám\'s evaluation', 'Ádám',
                       { state: 'értékelés', task: '4/4', right: '3', wrong: '1', percent: '75',
                         grade: '4' }, since);
      for (let number = 1; number <= 4; ++number) {
        if (number === 4) since = h.clockNow();
        await answer('Csilla', number, true, [number, 0]);
      }
      await shownAfter('Csilla\'s evaluation', 'Csilla',
                       { state: 'értékelés', right: '4', percent: '100', grade: '5' }, since);
      await answer('Czakó Péter', 1, true, [1, 0]);
      await answer('Czakó Péter', 2, true, [2, 0]);

      // The working time ticks on the teacher's page while a task waits.
      const ticked = await teacher.waitForFunction(() => {
        const texts = window.tanar.shown.filter(([, , t]) => t[0] === 'Czakó Péter' &&
                                                             t[3] === '3/4').map(([, , t]) => t[6]);
        return new Set(texts).size >= 2 ? texts : null;
      }, null, { timeout: 3000 });
      console.log(`the working time ticking at task 3: ${(await ticked.jsonValue()).join(', ')}`);

      // The summary: the record as `--summary` prints it, once both runs are in.
      const expected = summaryOf(record);
      assert.match(expected, /Ádám +1 .* 75\.0 +4  ▇\n/);
      await teacher.waitForFunction((text) =>
        document.getElementById('osszesites').textContent === text, expected, { timeout: 5000 });
      assert.equal(await teacher.textContent('#megjegyzes'), '');
      assert.equal(await teacher.isVisible('#letoltes'), true);

      // The record's download: its runs, as the file holds them.
      const [download] = await Promise.all([teacher.waitForEvent('download'),
                                            teacher.click('#letoltes')]);
      assert.equal(download.suggestedFilename(), 'naplo.csv');
      const saved = path.join(dir, 'letoltve.csv');
      await download.saveAs(saved);
      assert.deepEqual(fs.readFileSync(saved), fs.readFileSync(record));

      // A pupil who ends the program, and one whose page is closed.
      since = h.clockNow();
      await h.press(pupils.get('Csilla'), 'n');
      await shownAfter('Csilla ends', 'Csilla',
                       { state: 'befejezte', percent: '100', grade: '5' }, since);
      since = h.clockNow();
      await pupils.get('Czakó Péter').close();
      await shownAfter('Czakó Péter\'s page closed', 'Czakó Péter',
                       { state: 'megszakadt a kapcsolat', task: '3/4', right: '2' }, since);
      // Csilla's process ends after the closing screen; she stays as she ended.
      await h.until(() => h.childrenOf(server.pid).length === 2, 'Csilla\'s session to end', 5000);
      assert.deepEqual(await h.teacherRows(teacher), [
        ['Ádám', 'értékelés', '1', '4/4', '3', '1', (await h.teacherRows(teacher))[0][6], '75', '4'],
        ['Czakó Péter', 'megszakadt a kapcsolat', '1', '3/4', '2', '0',
         (await h.teacherRows(teacher))[1][6], '', ''],
        ['Csilla', 'befejezte', '1', '4/4', '4', '0', (await h.teacherRows(teacher))[2][6], '100',
         '5'],
      ]);

      // A teacher who comes now sees the same table, in the same order.
      const late = await browser.newPage();
      await h.openTeacher(late, server.teacherUrl);
      await late.waitForFunction(() => document.querySelectorAll('#sorok tr').length === 3);
      const rows = (table) => table.map((cells) => cells.filter((_, i) => i !== 6));
      assert.deepEqual(rows(await h.teacherRows(late)), rows(await h.teacherRows(teacher)));

      // No pupil's page ever had anything of another pupil or of the teacher.
      const key = keyOf(server);
      for (const [name, frames] of pupilFrames) {
        // Not a vacuous check: the page's own screens are among them (a slow
        // session sends fewer, larger updates, so their number says little).
        assert.ok(frames.some((frame) => frame.includes('Nehézségi fok')),
                  `${name}'s page got its screens`);
        for (const frame of frames) {
          for (const other of kNames.filter((n) => n !== name)) {
            assert.ok(!frame.includes(other), `${name}'s page got ${other}'s name: ${frame}`);
          }
          assert.ok(!frame.includes(key));
          assert.doesNotMatch(frame, /"(pupils|order|summary)"/);
        }
      }
    });
  } finally {
    await browser.close();
    await server.stop();
  }
  for (const [what, took] of shown) console.log(`${what}: ${took.toFixed(1)} ms`);
  const key = keyOf(server);
  assert.ok(!fs.readFileSync(record, 'utf8').includes(key), 'the key is not in the record');
  assert.ok(!server.stderr.includes(key), 'nor on standard error');
  assert.equal(server.stderr, '', 'the server said nothing on standard error');
  fs.rmSync(dir, { recursive: true, force: true });
});

// A valid line of a record, for a record that has something to give.
const kRecordLines = 'időpont,név,szint,feladatok,időkorlát,munkaidő,utolsó feladat,helyes,százalék,' +
                     'érdemjegy\r\n2026-12-22T10:41:07+01:00,Vera,4,20,,00:05:12,20,19,95,5\r\n';
const kRefusal = 'Ehhez az oldalhoz a tanár kulcsa kell.\n';
// Every header of a refusal; nothing else comes with it.
const kRefusalHeaders = ['cache-control', 'connection', 'content-length', 'content-security-policy',
                         'content-type', 'referrer-policy', 'x-content-type-options'];

test('the teacher\'s data needs the key', { concurrency: true }, async (t) => {
  const dir = h.tempDir('teacher-key');
  const record = path.join(dir, 'naplo.csv');
  fs.writeFileSync(record, kRecordLines);
  const server = await h.startServer({ args: ['--silent', '--log', record] });
  const key = keyOf(server);
  const other = key.replace(/./, (ch) => (ch === '0' ? '1' : '0'));
  const presented = {
    'no key': '',
    'an empty key': '?kulcs=',
    'a wrong key': `?kulcs=${other}`,
    'a key one digit short': `?kulcs=${key.slice(1)}`,
    'a key one digit long': `?kulcs=${key}0`,
    'the key twice': `?kulcs=${key}${key}`,
    'the key in capitals': `?kulcs=${key.toUpperCase()}`,
    'the key and more': `?kulcs=${key}&x=1`,
    'the key under another name': `?key=${key}`,
  };
  const host = new URL(server.url).host;
  const site = server.url.replace(/\/$/, '');
  const browser = await h.startBrowser();
  const pages = [];
  try {
    const cases = [];
    for (const [what, query] of Object.entries(presented)) {
      for (const [where, request] of [
        ['the page', (q) => get(`/tanar${q}`)],
        ['the record', (q) => get(`/tanar/naplo.csv${q}`)],
        ['the live channel', (q) => upgrade(site, host, `/tanar/kapcsolat${q}`)],
        ['the live channel from another site', (q) => upgrade('http://evil.example', host,
                                                               `/tanar/kapcsolat${q}`)],
        ['a path under the teacher\'s', (q) => get(`/tanar/titok${q}`)],
      ]) {
        cases.push(t.test(`${where} with ${what}: 403 and nothing else`, async () => {
          const answer = await exchange(server.url, request(query));
          assert.equal(statusOf(answer), 403, answer.slice(0, 200));
          const { headers, body } = partsOf(answer);
          assert.equal(body, kRefusal);
          assert.deepEqual([...headers.keys()].sort(), kRefusalHeaders);
          assert.equal(headers.get('content-type'), 'text/plain; charset=utf-8');
        }));
      }
    }
    cases.push(t.test('with the key: the page, the record, and the rest as any path', async () => {
      const page = await exchange(server.url, get(`/tanar?kulcs=${key}`));
      assert.equal(statusOf(page), 200);
      assert.equal(partsOf(page).headers.get('content-type'), 'text/html; charset=utf-8');
      assert.equal(partsOf(page).headers.get('cache-control'), 'no-store');
      assert.equal(partsOf(page).headers.get('referrer-policy'), 'no-referrer');
      const csv = await exchange(server.url, get(`/tanar/naplo.csv?kulcs=${key}`));
      assert.equal(statusOf(csv), 200);
      const { headers, body } = partsOf(csv);
      assert.equal(headers.get('content-type'), 'text/csv; charset=utf-8');
      assert.equal(headers.get('content-disposition'), 'attachment; filename="naplo.csv"');
      assert.equal(body, kRecordLines, 'the bytes as the file holds them');
      assert.equal(statusOf(await exchange(server.url, get(`/tanar/titok?kulcs=${key}`))), 404);
      const foreign = await exchange(server.url,
                                     upgrade('http://evil.example', host, `/tanar/kapcsolat?kulcs=${key}`));
      assert.equal(statusOf(foreign), 403, 'another site\'s page gets no live channel');
      assert.match(foreign, /Más oldalról/);
    }));
    cases.push(t.test('a browser with a wrong key gets no page and no live channel', async () => {
      const page = await browser.newPage();
      pages.push(page);
      const answer = await page.goto(`${server.url}tanar?kulcs=${other}`);
      assert.equal(answer.status(), 403);
      assert.equal(await page.textContent('body'), kRefusal);
      const opened = await page.evaluate((wrong) => new Promise((resolve) => {
        const socket = new WebSocket(`ws://${location.host}/tanar/kapcsolat?kulcs=${wrong}`);
        socket.onopen = () => resolve('open');
        socket.onclose = () => resolve('refused');
      }), other);
      assert.equal(opened, 'refused');
    }));
    cases.push(t.test('a pupil\'s page never reaches the teacher\'s data', async () => {
      const curious = await browser.newPage();
      const playing = await browser.newPage();
      pages.push(curious, playing);
      const frames = framesOf(curious);
      await h.openAndStart(playing, server.url, 'Titok Tamás');
      await h.openAndStart(curious, server.url, 'Kíváncsi Kata');
      // The teacher's page has the other pupil: there is something to find.
      const teacher = await browser.newPage();
      pages.push(teacher);
      await h.openTeacher(teacher, server.teacherUrl);
      await h.teacherShownAt(teacher, 'Titok Tamás', {});
      const tried = await curious.evaluate(async (withKey) => {
        const statuses = [];
        for (const target of ['/tanar', '/tanar?kulcs=', '/tanar/naplo.csv', '/tanar/kapcsolat',
                              '/tanar/', '/tanar/titok']) {
          const answer = await fetch(target);
          statuses.push([target, answer.status, await answer.text()]);
        }
        const channel = await new Promise((resolve) => {
          const socket = new WebSocket(`ws://${location.host}/tanar/kapcsolat`);
          socket.onopen = () => resolve('open');
          socket.onclose = () => resolve('refused');
        });
        // The page's own session socket, asking for the table every way it could,
        // even with the key itself.
        for (const message of [{ watch: withKey }, { watch: '' }, { tabla: true }, { pupils: [] },
                               { order: [] }, { recorded: true }, { summary: null },
                               { progress: { name: 'Titok Tamás', state: 'ended' } }]) {
          socket.send(JSON.stringify(message));
        }
        socket.send(`{"watch":"${withKey}"}`.repeat(3));
        return { statuses, channel };
      }, key);
      for (const [target, status, body] of tried.statuses) {
        assert.equal(status, 403, target);
        assert.equal(body, kRefusal, target);
      }
      assert.equal(tried.channel, 'refused');
      // Whatever comes to the pupil's page meanwhile is its own.
      await h.press(curious, 'x');
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.ok(frames.length > 0);
      for (const frame of frames) {
        assert.ok(!frame.includes('Titok Tamás'), frame);
        assert.ok(!frame.includes(key), frame);
        assert.doesNotMatch(frame, /"(pupils|order|summary)"/);
      }
    }));
    await Promise.all(cases);
  } finally {
    for (const page of pages) await page.close().catch(() => {});
    await browser.close();
    await server.stop();
  }
  // Each refusal in one line, the query never shown: neither the key nor a wrong one.
  const log = server.stderr.trim().split('\n');
  assert.ok(log.some((line) => line === 'szamolas: 127.0.0.1: 403 GET /tanar?…'), server.stderr);
  assert.ok(log.some((line) => line === 'szamolas: 127.0.0.1: 403 GET /tanar/naplo.csv'));
  // The pupil's page's tries at the teacher's messages are said once, beside them.
  const kDropped = 'szamolas: 127.0.0.1: az oldal olyat küldött, ami nem üzenete: eldobva ' +
                   '(a többi ilyen nem kerül ide)';
  for (const line of log) {
    if (line !== kDropped) assert.match(line, /^szamolas: 127\.0\.0\.1: \d{3} GET \/\S*$/, line);
  }
  assert.ok(!server.stderr.includes(key));
  assert.ok(!server.stderr.includes(other));
  assert.ok(!server.stderr.includes(key.slice(1)));
  assert.equal(fs.readFileSync(record, 'utf8'), kRecordLines, 'no run of these was recorded');
  fs.rmSync(dir, { recursive: true, force: true });
});

test('--teacher-key-file', { concurrency: true }, async (t) => {
  const dir = h.tempDir('key-file');
  const serve = (file) => new h.Child(process.env.SZAMOLAS_PROGRAM,
                                      ['--serve', '127.0.0.1:0', '--teacher-key-file', file], {});
  const cases = [];
  const key = '0123456789abcdef0123456789abcdef\n';
  for (const [name, make, message] of [
    ['readable by all', (file) => fs.writeFileSync(file, key, { mode: 0o644 }),
     (file) => `a tanári kulcs fájljához más is hozzáfér (0644): ${file}; csak a gazdája olvashassa: chmod 600`],
    ['a link to the owner\'s own file', (file) => {
      fs.writeFileSync(`${file}.valodi`, key, { mode: 0o600 });
      fs.symlinkSync(`${file}.valodi`, file);
    }, (file) => `a tanári kulcs fájlja szimbolikus link, amelyet a program nem követ: ${file}`],
    ['not a key', (file) => fs.writeFileSync(file, 'titok\n', { mode: 0o600 }),
     (file) => `a tanári kulcs fájlja nem egy 32 hexadecimális jegyből álló kulcs: ${file}`],
  ]) {
    cases.push(t.test(`a file ${name} is refused in one line, before anything is served`, async () => {
      const file = path.join(dir, name.replace(/\W/g, '-'));
      make(file);
      const server = serve(file);
      const ended = await Promise.race([server.exit,
                                        new Promise((resolve) => setTimeout(resolve, 5000))]);
      if (!ended) {
        await server.stop();
        assert.fail(`the server started with it: ${server.stdout}`);
      }
      assert.equal(ended.code, 1);
      assert.equal(server.stdout, '');
      assert.equal(server.stderr, `szamolas: ${message(file)}\n`);
    }));
  }
  cases.push(t.test('a missing file is made for its owner alone, and used across restarts', async () => {
    const file = path.join(dir, 'uj-kulcs');
    const keys = [];
    for (let start = 0; start < 3; ++start) {
      const server = await h.startServer({ args: ['--silent', '--teacher-key-file', file] });
      try {
        keys.push(keyOf(server));
        assert.equal(statusOf(await exchange(server.url, get(`/tanar?kulcs=${keys[0]}`))), 200,
                     `start ${start + 1} takes the first start's key`);
      } finally {
        await server.stop();
      }
    }
    assert.deepEqual(keys, [keys[0], keys[0], keys[0]]);
    assert.equal(fs.statSync(file).mode & 0o7777, 0o600);
    assert.equal(fs.readFileSync(file, 'utf8'), `${keys[0]}\n`);
  }));
  await Promise.all(cases);
  fs.rmSync(dir, { recursive: true, force: true });
});
