// --max-sessions: with the class full, one more pupil's page (already
// loaded, since page files take no seat) says so where the screen would be,
// the pupils already playing get not one message more, the refusal is one
// line on standard error, and a seat freed by a session's end takes the
// next pupil.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness.js');
const c = require('./page_client.js');

const kFullText = 'Az osztály megtelt: most nem jöhet több tanuló. Próbáld újra később!';
const kFullLine = /^szamolas: 127\.0\.0\.1: az osztály megtelt \(2 tanuló\); nem jöhet több$/;

async function messagesOf(page) {
  return page.evaluate(() => window.szamolas.updates);
}

test('a full class', async () => {
  const server = await h.startServer({ args: ['--silent', '--max-sessions', '2'] });
  const browser = await h.startBrowser();
  const anna = await browser.newPage();
  const bela = await browser.newPage();
  const cili = await browser.newPage();
  try {
    await h.withPages('class-full', () => [anna, bela, cili], async () => {
      await h.openAndStart(anna, server.url, 'Anna');
      await h.openAndStart(bela, server.url, 'Béla');
      await h.sessionsOf(server, 2);
      await h.waitForRow(anna, 11, '        Nehézségi fok beállítás', h.kPastTheTuneMs);
      await h.waitForRow(bela, 11, '        Nehézségi fok beállítás', h.kPastTheTuneMs);
      const before = [await messagesOf(anna), await messagesOf(bela)];

      await cili.goto(server.url);
      await cili.fill('#nev', 'Cili');
      await cili.click('#kezdes');
      await cili.waitForFunction(() => window.szamolas.full, null, { timeout: 5000 });
      assert.equal(await cili.textContent('#megtelt'), kFullText);
      assert.equal(await cili.isVisible('#megtelt'), true);
      assert.equal(await cili.isHidden('#belepes'), true, 'the name form gives way to it');
      assert.equal(await cili.isHidden('#doboz'), true);
      assert.equal(await cili.textContent('#allapot'), '', 'not told as a lost connection');
      const box = await cili.locator('#megtelt').boundingBox();
      assert.ok(box.width > 500 && box.height > 500, 'it stands where the screen would');

      // The protocol's side of it: the WebSocket opened and closed 1013 with the text.
      const other = new c.PageClient(server.url);
      assert.equal(await other.opened(), 101);
      await other.ended;
      assert.deepEqual(other.closed, { code: 1013, reason: kFullText });

      assert.deepEqual([await messagesOf(anna), await messagesOf(bela)], before,
                       'the pupils playing got nothing of it');
      await h.press(anna, 'i');
      await h.waitForRow(anna, 12, '          Nehézségi fok: 1 - 8');
      await h.press(bela, 'n');
      await h.waitForRow(bela, 10, '        Mennyi ideig tartson ?');
      assert.equal(h.childrenOf(server.pid).length, 2, 'the refused took no process with them');

      // Anna leaves; her seat is Cili's.
      await anna.close();
      await h.sessionsOf(server, 1);
      await h.openAndStart(cili, server.url, 'Cili');
      await h.sessionsOf(server, 2);
      await Promise.all([bela.close(), cili.close()]);
      await h.sessionsOf(server, 0);
    });
  } finally {
    await browser.close();
    await server.stop();
  }
  const lines = server.stderr.trim().split('\n');
  assert.equal(lines.length, 2, server.stderr);
  for (const line of lines) assert.match(line, kFullLine);
});
