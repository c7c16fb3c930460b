// Plays the start tune from the page into the sound server that
// PULSE_SERVER names: `node play_tune.js URL`. Prints, as one JSON line, how
// each title change on the page stood against the tone it goes with.
'use strict';

const h = require('./harness.js');

(async () => {
  const browser = await h.startBrowser({ audible: true, env: { PULSE_SERVER: process.env.PULSE_SERVER } });
  try {
    const page = await browser.newPage();
    await h.openAndStart(page, process.argv[2], 'Hangteszt');
    await h.waitForRow(page, 11, '        Nehézségi fok beállítás', h.kPastTheTuneMs);
    const played = await page.evaluate(() => ({
      state: audio.state,
      tones: window.szamolas.tones,
      applied: window.szamolas.appliedAt,
      latency: (audio.outputLatency || 0) + (audio.baseLatency || 0),
    }));
    // The title of each section goes with the section's first tone, the one
    // after the 0.2-tick rest that ends the section before; the question
    // after the tune with the end of the sound.
    const kSectionRest = 0.2 / 18.2;
    const heard = played.latency;
    const due = played.tones
      .filter((tone, i) => i === 0 || (played.tones[i - 1][0] === 0 &&
                                      Math.abs(played.tones[i - 1][2] - kSectionRest) < 1e-6))
      .map(([, start]) => start + heard);
    const [, lastStart, lastLength] = played.tones[played.tones.length - 1];
    due.push(lastStart + lastLength + heard);
    const applied = played.applied.map(([, at]) => at);
    const offsets = due.map((at, i) => applied[i] - at);
    console.log(JSON.stringify({ state: played.state, tones: played.tones.length, offsets,
                                  applied, due }));
  } finally {
    await browser.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
