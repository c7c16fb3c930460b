// A pupil who never presses a key again keeps the session (the program waits
// at its question by design); a connection that answers no ping is dead and
// is ended 60 s after it last said anything, with a line that says so. The
// 60 s are the program's own, so this test waits them out in real time:
// about 70 s, which it spends beside the other tests.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness.js');
const c = require('./page_client.js');

const kDead = '127.0.1.1';
const kIdle = '127.0.1.2';

test('a dead connection is ended, an idle pupil stays', { timeout: 120000 }, async () => {
  const server = await h.startServer({ args: ['--silent'] });
  const dead = new c.PageClient(server.url, { localAddress: kDead, answerPings: false });
  const idle = new c.PageClient(server.url, { localAddress: kIdle });
  try {
    assert.equal(await dead.opened(), 101);
    assert.equal(await idle.opened(), 101);
    dead.send({ name: 'Néma' });
    const lastWord = performance.now();
    idle.send({ name: 'Tétlen' });
    const sessions = await h.sessionsOf(server, 2);
    await dead.ended;
    const lived = performance.now() - lastWord;
    console.log(`the dead connection was ended ${(lived / 1000).toFixed(2)} s after its last ` +
                `frame; the pings came at ${dead.pings.map((at) => (at / 1000).toFixed(1))} s`);
    assert.ok(lived > 59000 && lived < 66000, `ended after ${lived} ms`);
    assert.ok(dead.pings.length >= 1, 'it was pinged before');
    assert.ok(dead.pings[0] > 25000 && dead.pings[0] < 35000, 'first at half the time');

    // The idle pupil, on the same clock, answered its pings and stays.
    await c.sleep(5000);
    assert.equal(idle.closed, null);
    assert.ok(!idle.gone, 'the idle pupil\'s connection is open');
    assert.ok(idle.pings.length >= 2, `pinged and answering (${idle.pings.length} pings)`);
    assert.equal(sessions.filter((pid) => h.isAlive(pid)).length, 1, 'its session is alive');
    idle.close();
    await h.sessionsOf(server, 0);
  } finally {
    dead.close();
    idle.close();
    await server.stop();
  }
  assert.equal(server.stderr.trim(),
               `szamolas: ${kDead}: az oldal 60 másodperce nem válaszol: a kapcsolat bontva`);
});
