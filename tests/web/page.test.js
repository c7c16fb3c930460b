// The page as a pupil's screen: the 40x25 box filling any window without
// distortion and centred, and a tablet, whose on-screen keyboard a tap on
// the screen opens and whose typing comes as keys.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const h = require('./harness.js');

// The pixels of a PNG as RGB triples, through ImageMagick.
function rgbPixels(png) {
  return execFileSync('convert', ['png:-', '-depth', '8', 'rgb:-'], { input: png });
}

test('the page', { concurrency: true }, async (t) => {
  const server = await h.startServer({ args: ['--silent'] });
  const browser = await h.startBrowser();
  const pages = [];
  try {
    const cases = [];
    for (const [width, height] of [[1000, 700], [700, 1000], [1920, 1080], [333, 250]]) {
      cases.push(t.test(`a ${width}x${height} window`, async () => {
        const page = await browser.browser.newPage({ viewport: { width, height } });
        pages.push(page);
        await h.withPages(`window-${width}x${height}`, () => [page], async () => {
          await h.openAndStart(page, server.url, 'Ablak');
          const box = await page.evaluate(() => {
            const screen = document.getElementById('kepernyo');
            const rect = document.getElementById('tabla').getBoundingClientRect();
            return { left: rect.left, top: rect.top, width: rect.width, height: rect.height,
                     glyphs: screen.offsetWidth, rows: screen.offsetHeight,
                     count: screen.children.length,
                     lengths: [...screen.children].map((row) => [...row.textContent].length) };
          });
          assert.equal(box.count, 25);
          assert.deepEqual(new Set(box.lengths), new Set([40]));
          // Each glyph twice as wide as the font draws it, the box's shape kept.
          const shape = (2 * box.glyphs) / box.rows;
          assert.ok(Math.abs(box.width / box.height - shape) < 0.01,
                    `${box.width}x${box.height}, not ${shape}:1`);
          assert.ok(Math.abs(box.left - (width - box.width) / 2) <= 1, `left ${box.left}`);
          assert.ok(Math.abs(box.top - (height - box.height) / 2) <= 1, `top ${box.top}`);
          // Filled but for less than a row's height: the rows are whole pixels.
          const rowHeight = box.height / 25;
          assert.ok(box.width <= width && box.height <= height);
          assert.ok(width - box.width < 2 * shape * 25 || height - box.height < 26,
                    `${box.width}x${box.height} in ${width}x${height}`);
          assert.ok(rowHeight >= 1);
        });
      }));
    }
    cases.push(t.test('runs of one colour beside each other leave no seam of the page', async () => {
      const page = await browser.browser.newPage({ viewport: { width: 1000, height: 700 } });
      pages.push(page);
      await h.withPages('seams', () => [page], async () => {
        await h.openAndStart(page, server.url, 'Varrat');
        await h.waitForRow(page, 11, '        Nehézségi fok beállítás', h.kPastTheTuneMs);
        // Row 13 holds brown runs on white with the blinking I and N between.
        const band = await page.evaluate(() => {
          const rect = document.getElementById('kepernyo').children[12].getBoundingClientRect();
          return { x: rect.left, y: rect.top, width: rect.width, height: rect.height };
        });
        const pixels = rgbPixels(await page.screenshot({ clip: band }));
        let seams = 0;
        for (let at = 0; at + 2 < pixels.length; at += 3) {
          const [r, g, b] = [pixels[at], pixels[at + 1], pixels[at + 2]];
          // The glyphs' edges mix brown into the white's grey; only the black
          // page behind mixes into a neutral grey darker than the white.
          const neutral = Math.abs(r - g) < 8 && Math.abs(g - b) < 8;
          if (neutral && r < 0xA0) seams += 1;
        }
        assert.equal(seams, 0, `${seams} pixels of a seam in row 13`);
      });
    }));
    cases.push(t.test('a tablet: a tap opens the keyboard, and its typing comes as keys', async () => {
      const context = await browser.browser.newContext({
        hasTouch: true, isMobile: true, viewport: { width: 800, height: 1280 } });
      const page = await context.newPage();
      pages.push(page);
      await h.withPages('tablet', () => [page], async () => {
        await page.goto(server.url);
        await page.tap('#nev');
        await page.keyboard.insertText('Táblagép');
        await page.tap('#kezdes');
        await h.waitForRow(page, 11, '        Nehézségi fok beállítás', h.kPastTheTuneMs);
        await page.evaluate(() => document.activeElement.blur());
        await page.tap('#kepernyo');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'billentyuk',
                     'the keys\' field has the focus, and with it the on-screen keyboard');
        // An on-screen keyboard types into the field, with no key events.
        await page.keyboard.insertText('i');
        await h.waitForRow(page, 12, '          Nehézségi fok: 1 - 8');
        await page.keyboard.insertText('7');
        await h.waitForRow(page, 13, '       Hány feladatból álljon ?');
        await page.keyboard.insertText('12');
        await h.waitForRow(page, 13, '       Hány feladatból álljon ? 12');
        assert.equal(await page.inputValue('#billentyuk'), '', 'the field keeps nothing');
      });
    }));
    await Promise.all(cases);
  } finally {
    await browser.close();
    await server.stop();
  }
});
