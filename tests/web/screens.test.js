// Every designed screen of the page held row by row, text and colours,
// against the terminal edition given the same keys: the same program flow on
// the test console (the twin), with both drawing the same tasks.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness.js');


test('every screen is the terminal edition\'s for the same keys', async () => {
  const server = await h.startServer({ fixedDraws: true });
  const browser = await h.startBrowser();
  const twin = new h.Twin();
  const page = await browser.newPage();
  let compared = 0;
  let expected = null;

  // The page must come to show the twin's screen; the clock fields aside.
  const expectTwin = async (what) => {
    expected = await twin.next();
    assert.ok(expected.rows, `the twin ended early, at ${what}`);
    await h.waitForPage(page, (screen) => h.screenDifferences(screen, expected).length === 0,
                        what, h.kScreenTimeoutMs)
      .catch(async (error) => {
        const shown = await h.readPage(page);
        throw new Error(`${what}: ${h.screenDifferences(shown, expected).join('\n')}\n${error.message}`);
      });
    compared += 1;
    return expected;
  };
  const step = async (keys, what) => {
    await h.press(page, keys);
    twin.send(keys);
    return expectTwin(what);
  };
  // Reads the task on the screen and types its result, or one more.
  const answerTask = async (number, how) => {
    const line = h.rowText({ rows: expected.rows }, 13);
    const result = h.solveTask(line);
    if (how === 'right') return step(`${result}\r`, `task ${number} after a right answer`);
    if (how === 'zeroFirst' && result !== 0) {
      await step('0\r', `task ${number}: a 0 is no answer`);
      return step(`${result}\r`, `task ${number} after the 0`);
    }
    if (how === 'corrected') {
      await step(`${result}9`, `task ${number} with a digit too many`);
      return step('\b\r', `task ${number} corrected`);
    }
    const feedback = await step(`${result + 1}\r`, `task ${number}: the wrong answer's feedback`);
    assert.equal(feedback.wait, 'timed', 'the feedback waits for a key or 8 s');
    return step('x', `after task ${number}'s feedback`);
  };

  try {
    await h.withPages('screens', () => [page], async () => {
      await h.openAndStart(page, server.url, 'Teszt Elek');
      // The tune: every tone as the terminal edition plays it, each right
      // after the one before on the page's audio clock.
      const question = await expectTwin('the difficulty question after the tune');
      const tones = await page.evaluate(() => window.szamolas.tones);
      assert.equal(tones.length, question.tones.length, 'the page schedules every tone');
      for (let i = 0; i < tones.length; ++i) {
        const [hz, start, seconds] = tones[i];
        assert.deepEqual([hz, seconds], question.tones[i], `tone ${i + 1}`);
        if (i > 0) {
          const [, before, length] = tones[i - 1];
          assert.ok(Math.abs(start - (before + length)) < 1e-6, `tone ${i + 1} joins the one before`);
        }
      }

      // The I and the N blink at the text mode's pace, about 0.27 s shown and
      // 0.27 s hidden, all blinking cells together.
      const phases = await page.evaluate(() => new Promise((resolve) => {
        const table = document.getElementById('tabla');
        const seen = [];
        const observer = new MutationObserver(() => {
          const colours = [...table.querySelectorAll('.villog')].map((s) => getComputedStyle(s).color);
          seen.push([performance.now(), table.classList.contains('ki'), colours]);
          if (seen.length === 7) {
            observer.disconnect();
            resolve(seen);
          }
        });
        observer.observe(table, { attributes: true, attributeFilter: ['class'] });
      }));
      // The page's timer keeps its pace however late one phase comes.
      const halves = phases.length - 1;
      const pace = (phases[halves][0] - phases[0][0]) / halves;
      assert.ok(pace > 240 && pace < 300, `blink phases of ${pace} ms on average`);
      for (let i = 1; i < phases.length; ++i) {
        const half = phases[i][0] - phases[i - 1][0];
        assert.ok(half > 50 && half < 600, `a blink phase of ${half} ms`);
      }
      for (const [, hidden, colours] of phases) {
        assert.equal(colours.length, 2, 'the I and the N blink');
        const brown = 'rgb(170, 85, 0)';
        assert.deepEqual(colours, hidden ? ['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)'] : [brown, brown]);
      }

      await step('I', 'the difficulty question after "I", which it does not take');
      await step('i', 'the level menu');
      await step('S', 'the level menu drawn again after "S"');
      await step('\x1b', 'the level menu drawn again after Escape');
      await step('3', 'the task count');
      await step('3\r', 'the task count asked again after 3');
      await step('5', 'the task count typed');
      await step('\r', 'the time limit');
      await step('6:30\r', 'the time limit asked again after 6:30');
      await step('1000\r', 'the start prompt');
      await step('\x1b', 'task 1');
      const plan = ['right', 'wrong', 'zeroFirst', 'corrected', 'right'];
      for (let i = 0; i < plan.length; ++i) await answerTask(i + 1, plan[i]);
      // After the last task: the evaluation with the continue question.
      assert.match(expected.rows[1][0], /Értékelés/);
      await step('x', 'the evaluation, which takes only i or n');
      await step('i', 'the keep-settings question');
      await step('n', 'the difficulty question again, without the tune');
      await step('i', 'the level menu');
      await step('s', 'the custom ranges');
      for (let range = 1; range <= 24; ++range) {
        const typed = { 1: '11,3\r', 2: '-1,1\r', 3: '2.5,3.5\r' }[range] || '1,2\r';
        await step(typed, `custom range ${range}`);
      }
      await step('4\r', 'the time limit after four tasks');
      await step('\r', 'the start prompt without a limit');
      await step('k', 'task 1 of the custom level');
      for (let i = 0; i < 4; ++i) await answerTask(i + 1, 'right');
      await step('n', 'the closing screen');
      assert.equal(expected.wait, 'timed', 'the closing screen stays a second');
      twin.timeOut();
      assert.ok((await twin.next()).ended, 'the twin has ended');
      await page.waitForFunction(() => window.szamolas.ended, null, { timeout: 5000 });
      const last = await h.readPage(page);
      assert.deepEqual(h.screenDifferences(last, expected), [], 'the closing screen stays');
    });
  } finally {
    await twin.close();
    await browser.close();
    await server.stop();
  }
  console.log(`screens compared: ${compared}`);
  assert.ok(compared > 50, "the run was compared screen by screen");
});
