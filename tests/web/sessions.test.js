// Each pupil's session in its own process: two pages do not see each
// other's screens and one killed leaves the other playing; a page gone ends
// its session as a closed terminal does, its unfinished run unrecorded; the
// server's end ends every session within a second, their finished runs kept.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');
const c = require('./page_client.js');

function recordRows(file) {
  return fs.existsSync(file) ? h.csvRows(fs.readFileSync(file, 'utf8')) : [];
}

test('sessions', { concurrency: true }, async (t) => {
  const cases = [];
  cases.push(t.test('two pages at once, and one session killed', async () => {
    const server = await h.startServer({ args: ['--silent'] });
    const first = await h.startBrowser();
    const second = await h.startBrowser();
    const anna = await first.newPage();
    const bela = await second.newPage();
    try {
      await h.withPages('two-pages', () => [anna, bela], async () => {
        await h.openAndStart(anna, server.url, 'Anna');
        const [annasSession] = await h.sessionsOf(server, 1);
        await h.openAndStart(bela, server.url, 'Béla');
        const sessions = await h.sessionsOf(server, 2);
        const belasSession = sessions.find((pid) => pid !== annasSession);

        await h.waitForRow(anna, 11, '        Nehézségi fok beállítás', h.kPastTheTuneMs);
        await h.waitForRow(bela, 11, '        Nehézségi fok beállítás', h.kPastTheTuneMs);
        assert.deepEqual(await anna.evaluate(() => window.szamolas.tones), [],
                         '--silent: the pages get no tones');
        const belaBefore = await h.readPage(bela);
        await h.press(anna, 'i');
        await h.waitForRow(anna, 12, '          Nehézségi fok: 1 - 8');
        await h.press(bela, 'n');
        await h.waitForRow(bela, 10, '        Mennyi ideig tartson ?');
        const annaNow = await h.readPage(anna);
        assert.equal(h.rowText(annaNow, 12), '          Nehézségi fok: 1 - 8          ',
                     'Anna\'s page keeps its own screen');
        assert.equal((await h.readPage(bela)).updates, belaBefore.updates + 1,
                     'Anna\'s key changed nothing on Béla\'s page');

        process.kill(annasSession, 'SIGKILL');
        await anna.waitForFunction(() => window.szamolas.lost, null, { timeout: 5000 });
        assert.equal(await anna.textContent('#allapot'), 'A kapcsolat megszakadt.');
        // Béla plays on, and the server takes new pupils.
        await h.press(bela, '\r');
        await h.waitForRow(bela, 13, '   Ha kezdhetjük nyomj le egy gombot !');
        await h.press(bela, ' ');
        await h.answerRight(bela, 50, 1, 2);
        await h.waitForTask(bela, 50, 3);
        assert.ok(h.isAlive(belasSession));
        const newcomer = await first.newPage();
        await h.openAndStart(newcomer, server.url, 'Cili');
        await h.sessionsOf(server, 2);
      });
    } finally {
      await first.close();
      await second.close();
      await server.stop();
    }
  }));

  cases.push(t.test('a page gone mid-task ends its session, its run unrecorded', async () => {
    const dir = h.tempDir('gone');
    const record = path.join(dir, 'naplo.csv');
    const server = await h.startServer({ args: ['--silent', '--log', record] });
    const closing = await h.startBrowser();
    const killed = await h.startBrowser();
    const closed = await closing.newPage();
    const cut = await killed.newPage();
    try {
      await h.withPages('page-gone', () => [closed, cut], async () => {
        await h.openAndStart(closed, server.url, 'Dóra');
        const [closedSession] = await h.sessionsOf(server, 1);
        await h.openAndStart(cut, server.url, 'Ede');
        const cutSession = (await h.sessionsOf(server, 2)).find((pid) => pid !== closedSession);
        await Promise.all([h.playToFirstTask(closed), h.playToFirstTask(cut)]);
        await h.answerRight(closed, 4, 1, 2);
        await h.answerRight(cut, 4, 1, 3);
        await h.waitForTask(closed, 4, 3);
        await h.waitForTask(cut, 4, 4);

        // The tab closed: the page's close frame; the browser killed: no
        // frame at all, the kernel closes the connection.
        let started = Date.now();
        await closed.close();
        await h.until(() => !h.isAlive(closedSession), 'the closed tab\'s session to end', 5000);
        console.log(`tab closed to its session's end: ${Date.now() - started} ms`);
        started = Date.now();
        process.kill(killed.pid, 'SIGKILL');
        await h.until(() => !h.isAlive(cutSession), 'the killed browser\'s session to end', 5000);
        console.log(`browser killed to its session's end: ${Date.now() - started} ms`);
        assert.deepEqual(recordRows(record), [], 'a run cut off is not recorded');
        assert.deepEqual(h.childrenOf(server.pid), []);
      });
    } finally {
      await closing.close();
      await killed.close();
      await server.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }));

  cases.push(t.test('a wait of the server\'s that fails ends it and every session, said', async () => {
    // The preloaded wait fails once its trigger file is there, as the
    // kernel's can (ENOMEM); the sessions' own waits are not ppoll's.
    const dir = h.tempDir('failing-wait');
    const trigger = path.join(dir, 'fail');
    const asan = process.env.ASAN_OPTIONS;
    const server = await h.startServer({ args: ['--silent'], env: {
      LD_PRELOAD: process.env.SZAMOLAS_FAILING_WAIT,
      SZAMOLAS_TEST_FAIL_WAITS: trigger,
      ASAN_OPTIONS: `${asan ? `${asan}:` : ''}verify_asan_link_order=0`,
    } });
    const pupil = new c.PageClient(server.url);
    try {
      assert.equal(await pupil.opened(), 101);
      pupil.send({ name: 'Vera' });
      const [session] = await h.sessionsOf(server, 1);
      fs.writeFileSync(trigger, '');
      // A connection wakes the listener, whose next wait then fails.
      await c.rawExchange(server.url, 'GET / HTTP/1.1\r\nHost: x\r\n\r\n').catch(() => {});
      const { code } = await server.exit;
      assert.equal(code, 1);
      assert.match(server.stderr, /^szamolas: a szerver leállt: ppoll: /m);
      await h.until(() => !h.isAlive(session), 'the session to end with its server', 2000);
    } finally {
      pupil.close();
      await server.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }));

  cases.push(t.test('a hung session holds up neither the others nor the server\'s end', async () => {
    const server = await h.startServer({ args: ['--silent'] });
    const browser = await h.startBrowser();
    const hung = await browser.newPage();
    const playing = await browser.newPage();
    try {
      await h.withPages('hung', () => [hung, playing], async () => {
        await h.openAndStart(hung, server.url, 'Hugó');
        const [hungSession] = await h.sessionsOf(server, 1);
        await h.openAndStart(playing, server.url, 'Iván');
        await h.sessionsOf(server, 2);
        process.kill(hungSession, 'SIGSTOP');
        await h.playToFirstTask(playing);
        await h.answerRight(playing, 4, 1, 4);
        await h.waitForEvaluation(playing);
        // A process that takes no signal is killed once its time is up.
        const started = Date.now();
        process.kill(server.pid, 'SIGTERM');
        await server.exit;
        const took = Date.now() - started;
        console.log(`SIGTERM with a hung session to the server's end: ${took} ms`);
        assert.ok(took < 1000, `ended in ${took} ms`);
        assert.ok(!h.isAlive(hungSession));
        assert.match(server.stderr, new RegExp(`programja \\(${hungSession}\\) nem állt le időben`));
      });
    } finally {
      await browser.close();
      await server.stop();
    }
  }));

  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    cases.push(t.test(`${signal} ends the server and every session within a second`, async () => {
      const dir = h.tempDir('end');
      const record = path.join(dir, 'naplo.csv');
      const server = await h.startServer({ args: ['--silent', '--log', record] });
      const browser = await h.startBrowser();
      const finished = await browser.newPage();
      const working = await browser.newPage();
      try {
        await h.withPages(`end-${signal}`, () => [finished, working], async () => {
          await h.openAndStart(finished, server.url, 'Feri');
          await h.openAndStart(working, server.url, 'Gizi');
          const sessions = await h.sessionsOf(server, 2);
          await Promise.all([h.playToFirstTask(finished), h.playToFirstTask(working)]);
          await h.answerRight(finished, 4, 1, 4);
          await h.waitForEvaluation(finished);
          await h.answerRight(working, 4, 1, 2);
          await h.waitForTask(working, 4, 3);
          await h.until(() => recordRows(record).length === 2, 'the finished run\'s record', 5000);

          const started = Date.now();
          process.kill(server.pid, signal);
          const ended = await server.exit;
          const took = Date.now() - started;
          console.log(`${signal} to the server's end: ${took} ms`);
          assert.equal(ended.signal, signal, 'the server ends by the signal');
          assert.ok(took < 1000, `ended in ${took} ms`);
          for (const pid of sessions) assert.ok(!h.isAlive(pid), `session ${pid} is gone`);
          assert.doesNotMatch(server.stderr, /leállítva/, 'every session ended by itself');
          const rows = recordRows(record);
          assert.equal(rows.length, 2, 'the finished run, and no other');
          assert.equal(rows[1][1], 'Feri');
          await finished.waitForFunction(() => window.szamolas.lost, null, { timeout: 5000 });
        });
      } finally {
        await browser.close();
        await server.stop();
        fs.rmSync(dir, { recursive: true, force: true });
      }
    }));
  }
  await Promise.all(cases);
});
