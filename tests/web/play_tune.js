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
    // Each screen update goes with the tone nearest to it as heard, the
    // question after the tune with the end of the sound.
    const starts = played.tones.map(([, start]) => start + played.latency);
    const [, lastStart, lastLength] = played.tones[played.tones.length - 1];
    starts.push(lastStart + lastLength + played.latency);
    const offsets = played.applied.filter(([, at]) => at !== null).map(([, at]) =>
      starts.reduce((best, start) => (Math.abs(at - start) < Math.abs(best) ? at - start : best),
                    Infinity));
    console.log(JSON.stringify({ state: played.state, tones: played.tones.length, offsets,
                                  applied: played.applied, latency: played.latency,
                                  starts: starts.slice(0, 12) }));
  } finally {
    await browser.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
