// A whole run played from the page of the real program (`szamolas --serve
// --log`), as a pupil plays it: the name, the tune and its title, the
// questions, a level, a task count and a time limit, tasks read off the page,
// worked out and answered right and wrong, the evaluation, the continue
// question and the closing screen; and the line the server wrote in the record.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');

const kName = 'Kovács "Kis" Anna, 3.b';

// The evaluation's figures as the page shows them.
function evaluationFigures(screen) {
  const field = (label) => {
    for (const [text] of screen.rows) {
      const at = text.indexOf(label);
      if (at >= 0) return text.slice(at + label.length).trim();
    }
    return null;
  };
  return {
    level: field('Nehézségi fok:'),
    worked: field('Eddig dolgoztál:'),
    tasks: field('Feladatok száma:'),
    last: field('Utolsó f. száma:'),
    correct: field('Helyes válasz:'),
    percent: field('Teljesített %:'),
    grade: field('Érdemjegy:'),
  };
}

test('a whole run from the page, and its line in the record', async () => {
  const dir = h.tempDir('run');
  const record = path.join(dir, '3b.csv');
  const server = await h.startServer({ args: ['--log', record] });
  const browser = await h.startBrowser();
  const page = await browser.newPage();
  const elsewhere = [];
  page.on('request', (request) => {
    if (!request.url().startsWith(server.url)) elsewhere.push(request.url());
  });
  // Every title the page shows, with its colours, from its first screen on.
  await page.addInitScript(() => {
    window.titles = [];
    window.addEventListener('szamolas-screen', () => {
      const row = document.getElementById('kepernyo').children[11];
      const span = [...row.children].find((s) => s.textContent.includes('Számolási'));
      if (span) window.titles.push([row.textContent, span.style.color, span.style.backgroundColor]);
    });
  });
  try {
    await h.withPages('pupil-run', () => [page], async () => {
      await page.goto(server.url);
      assert.equal(await page.textContent('label[for=nev]'), 'Neved:');
      assert.equal(await page.textContent('#kezdes'), 'Kezdés');
      await page.click('#kezdes');
      await page.waitForFunction(() => document.getElementById('hiba').textContent !== '');
      assert.equal(await page.textContent('#hiba'), 'a név nem lehet üres');
      assert.equal(await page.isHidden('#doboz'), true, 'a refused name starts nothing');

      // Enter in the field does what the button does.
      await page.fill('#nev', kName);
      await page.press('#nev', 'Enter');
      await h.waitForRow(page, 11, '        Nehézségi fok beállítás', h.kPastTheTuneMs);
      const titles = await page.evaluate(() => window.titles);
      const red = 'rgb(170, 0, 0)';
      const white = 'rgb(170, 170, 170)';
      assert.ok(titles.length >= 7, `the title shows in seven sections (${titles.length})`);
      for (const [text] of titles) assert.equal(text, '         Számolási készségmérés         ');
      const colours = titles.map(([, fg, bg]) => `${fg} on ${bg}`);
      assert.deepEqual([...new Set(colours)].sort(), [`${red} on ${white}`, `${white} on ${red}`]);
      assert.equal(colours[0], `${red} on ${white}`, 'the title starts red on white');
      assert.equal(colours[colours.length - 1], `${red} on ${white}`, 'and ends so');

      await h.setUpRun(page, { level: '5', count: 4, time: '1000' });
      await h.press(page, ' ');

      const plan = ['right', 'wrong', 'right', 'right'];
      for (let number = 1; number <= plan.length; ++number) {
        const screen = await h.waitForPage(
          page, (s) => h.rowText(s, 6).includes(`Kérdésszám: 4/ ${number}.`) && s.cursor !== null,
          `task ${number}`);
        assert.match(h.rowText(screen, 2), /Nehézségi fok: 5 /);
        assert.match(h.rowText(screen, 4), /Eddig számolhatsz: 10:00 +Eltelt: \d\d:\d\d/);
        const result = h.solveTask(h.rowText(screen, 13));
        if (plan[number - 1] === 'right') {
          await h.press(page, `${result}\r`);
          continue;
        }
        await h.press(page, `${result + 1}\r`);
        await h.waitForPage(page, (s) => s.rows.some(([t]) => t.includes('Rossz válasz !')),
                            'the wrong answer\'s feedback');
        assert.ok((await h.readPage(page)).rows.some(
          ([t]) => t.includes(`A helyes eredmény=${result < 0 ? '' : ' '}${result} `)));
        await h.press(page, 'x');
      }

      const evaluation = await h.waitForPage(
        page, (s) => h.rowText(s, 21).includes('Akarod folytatni ?'), 'the evaluation');
      const figures = evaluationFigures(evaluation);
      assert.equal(figures.level, '5');
      assert.equal(figures.tasks, '4');
      assert.equal(figures.last, '4');
      assert.equal(figures.correct, '3');
      assert.equal(figures.percent, '75');
      assert.match(figures.worked, /^\d\d:\d\d$/);
      assert.match(figures.grade, /^[1-5]$/);

      // The record has the run once its evaluation is shown.
      const lines = await h.until(() => {
        const rows = fs.existsSync(record) ? h.csvRows(fs.readFileSync(record, 'utf8')) : [];
        return rows.length >= 2 && rows;
      }, 'the record line', 5000);
      assert.equal(lines.length, 2, 'the header and one run');
      assert.deepEqual(lines[0], ['időpont', 'név', 'szint', 'feladatok', 'időkorlát', 'munkaidő',
                                  'utolsó feladat', 'helyes', 'százalék', 'érdemjegy']);
      const [when, name, level, tasks, limit, worked, last, correct, percent, grade] = lines[1];
      assert.match(when, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$/);
      assert.deepEqual([name, level, tasks, limit, worked, last, correct, percent, grade],
                       [kName, figures.level, figures.tasks, '00:10:00', `00:${figures.worked}`,
                        figures.last, figures.correct, figures.percent, figures.grade]);

      await h.press(page, 'n');
      const closing = await h.waitForPage(page, (s) => s.rows[11][0].includes('V é g e'),
                                          'the closing screen');
      assert.equal(h.rowText(closing, 12), '                V é g e                 ');
      assert.equal(h.rowText(closing, 22), '        Készítette: Vardoka             ');
      await page.waitForFunction(() => window.szamolas.ended, null, { timeout: 5000 });
      assert.deepEqual(elsewhere, [], 'the page needs nothing from another host');
      // The session's process is gone once the program has ended.
      await h.until(() => h.childrenOf(server.pid).length === 0, 'the session to end', 5000);
    });
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  assert.equal(server.stderr, '', 'the server said nothing on standard error');
});
