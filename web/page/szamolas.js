// The pupil's page: the name, then the program's screen as text, the keys
// sent as the terminal would, and the start tune on the page's audio clock.
'use strict';

const kRows = 25;
const kCols = 40;
// The text mode's blink: about 0.27 s on, 0.27 s off.
const kBlinkHalfPeriodMs = 267;
// A sound starts this far ahead, so that the network's jitter makes no gap.
const kAudioLeadSeconds = 0.1;
const kVolume = 0.15;
// An audio clock that stalls holds no screen back for longer than this.
const kMaxSoundLagMs = 1000;
// The WebSocket's close when the class is full (try again later); its reason
// is the text to show.
const kClassFull = 1013;

const form = document.getElementById('belepes');
const nameField = document.getElementById('nev');
const problem = document.getElementById('hiba');
const box = document.getElementById('doboz');
const table = document.getElementById('tabla');
const screen = document.getElementById('kepernyo');
const cursor = document.getElementById('kurzor');
const keys = document.getElementById('billentyuk');
const status = document.getElementById('allapot');
const full = document.getElementById('megtelt');

let socket = null;
let palette = [];
let started = false;
let ended = false;
let audio = null;
let nextToneStart = 0;  // on the audio clock: where the next tone begins
// On the audio clock: when a screen update that comes now is to be seen. The
// program shows what changed right after handing over the tone it goes with,
// and the screen after the tune once the sound has ended.
let screenAt = 0;
let voice = null;       // the oscillator of the sound now scheduled
let pending = [];       // screen updates waiting for their tone to be heard
let pendingTimer = null;
// For tests and the benchmark: every screen update, as it is applied.
window.szamolas = { updates: 0, appliedAt: [], tones: [], ended: false, lost: false, full: false };
// Of those, the latest only, so that a long session's page does not grow.
const kNotedKept = 10000;

function note(list, item) {
  list.push(item);
  if (list.length > 2 * kNotedKept) list.splice(0, list.length - kNotedKept);
}

const rows = [];
for (let r = 0; r < kRows; ++r) {
  const row = document.createElement('div');
  row.textContent = ' '.repeat(kCols);
  screen.appendChild(row);
  rows.push(row);
}

function fit() {
  const width = screen.offsetWidth;
  const height = screen.offsetHeight;
  if (width === 0 || height === 0) return;
  // Every glyph twice as wide as the font draws it: the 40-column mode.
  // Rows a whole number of pixels high, so that no seam shows between them.
  const fitting = Math.min(window.innerWidth / (2 * width), window.innerHeight / height);
  const rowHeight = height / kRows;
  const scale = Math.max(1, Math.floor(fitting * rowHeight)) / rowHeight;
  const left = Math.round((window.innerWidth - 2 * width * scale) / 2);
  const top = Math.round((window.innerHeight - height * scale) / 2);
  table.style.transform = `translate(${left}px, ${top}px) scale(${2 * scale}, ${scale})`;
}
window.addEventListener('resize', fit);

setInterval(() => table.classList.toggle('ki'), kBlinkHalfPeriodMs);

function applyScreen(message) {
  for (const [number, runs] of message.rows) {
    const row = rows[number - 1];
    if (!row) continue;
    const spans = runs.map(([text, style]) => {
      const span = document.createElement('span');
      span.textContent = text;
      span.style.color = palette[style & 15];
      const background = palette[(style >> 4) & 15];
      span.style.backgroundColor = background;
      // Scaled, two runs side by side would each blur their shared edge and
      // leave a faint seam of the page behind; each run's colour reaches a
      // hair under the next run.
      span.style.boxShadow = `0.5px 0 0 ${background}`;
      if (style & 256) span.className = 'villog';
      return span;
    });
    row.replaceChildren(...spans);
  }
  if (message.cursor) {
    const [r, c] = message.cursor;
    cursor.hidden = false;
    cursor.dataset.sor = r;
    cursor.dataset.oszlop = c;
    cursor.style.left = `${c - 1}ch`;
    cursor.style.top = `${r * 20 - 4}px`;
    const under = rows[r - 1] && rows[r - 1].firstChild;
    cursor.style.color = under ? under.style.color : palette[7];
  } else {
    cursor.hidden = true;
  }
  window.szamolas.updates += 1;
  note(window.szamolas.appliedAt, [performance.now(), audio ? audio.currentTime : null]);
  window.dispatchEvent(new CustomEvent('szamolas-screen'));
}

// When tones are scheduled ahead, what changed on the screen is shown as the
// tone it goes with is heard: the title's colours go with the tune.
function audibleDelayMs(at) {
  if (!audioRunning()) return 0;
  const latency = (audio.outputLatency || 0) + (audio.baseLatency || 0);
  return Math.max(0, (at - audio.currentTime + latency) * 1000);
}

function applyDue() {
  pendingTimer = null;
  const due = (update) => audibleDelayMs(update.at) <= 1 || performance.now() >= update.limit;
  while (pending.length > 0 && due(pending[0])) applyScreen(pending.shift().message);
  if (pending.length > 0) {
    const next = pending[0];
    pendingTimer = setTimeout(applyDue,
                              Math.min(audibleDelayMs(next.at), next.limit - performance.now()));
  }
}

function takeScreen(message) {
  if (!started) {
    started = true;
    form.hidden = true;
    box.hidden = false;
    fit();
    keys.focus();
  }
  const soundAhead = audioRunning() && audibleDelayMs(screenAt) > 0;
  if (!soundAhead && pending.length === 0) {
    applyScreen(message);
    return;
  }
  pending.push({
    at: soundAhead ? screenAt : pending[pending.length - 1].at,
    limit: performance.now() + kMaxSoundLagMs,
    message,
  });
  if (pendingTimer === null) applyDue();
}

// A page whose audio clock does not run (no sound device, no gesture yet)
// shows the screen as it comes; its tones wait on the timeline.
function audioRunning() {
  return audio !== null && audio.state === 'running';
}

function takeTone(hz, seconds) {
  if (!audio || audio.state === 'closed') return;
  // Right after the tone before while that is still to come; a sound that
  // starts afresh (or comes too late to join) starts a little ahead.
  const start = nextToneStart > audio.currentTime ? nextToneStart
                                                  : audio.currentTime + kAudioLeadSeconds;
  if (!voice) {
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    oscillator.type = 'square';
    gain.gain.setValueAtTime(0, 0);
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start(start);
    voice = { oscillator, gain };
  }
  if (hz > 0) voice.oscillator.frequency.setValueAtTime(hz, start);
  voice.gain.gain.setValueAtTime(hz > 0 ? kVolume : 0, start);
  nextToneStart = start + seconds;
  screenAt = start;
  note(window.szamolas.tones, [hz, start, seconds]);
}

function takeSoundEnd() {
  if (!audio || !voice) return;
  voice.gain.gain.setValueAtTime(0, nextToneStart);
  screenAt = nextToneStart;
  voice.oscillator.stop(nextToneStart + 0.05);
  voice = null;
}

function take(event) {
  let message;
  try {
    message = JSON.parse(event.data);
  } catch (error) {
    return;
  }
  if (message.palette) palette = message.palette;
  else if (message.rows) takeScreen(message);
  else if (message.tone) takeTone(message.tone[0], message.tone[1]);
  else if (message.soundEnd) takeSoundEnd();
  else if (message.nameProblem !== undefined) problem.textContent = message.nameProblem;
  else if (message.ended) {
    ended = true;
    window.szamolas.ended = true;
  }
}

function send(message) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
}

function connect(name) {
  const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
  socket = new WebSocket(scheme + location.host + '/kapcsolat');
  socket.addEventListener('open', () => send({ name }));
  socket.addEventListener('message', take);
  socket.addEventListener('close', (event) => {
    socket = null;
    if (event.code === kClassFull) {
      showClassFull(event.reason);
    } else if (!ended) {
      window.szamolas.lost = true;
      status.textContent = 'A kapcsolat megszakadt.';
    }
  });
}

// Where the screen would be: the page was loaded, but the class has no seat.
function showClassFull(text) {
  form.hidden = true;
  box.hidden = true;
  full.textContent = text;
  full.hidden = false;
  window.szamolas.full = true;
}

form.addEventListener('submit', (event) => {
  event.preventDefault();
  problem.textContent = '';
  // The button is the gesture that lets the page play sound.
  if (!audio && window.AudioContext) {
    audio = new AudioContext();
    audio.resume();
  }
  if (socket) send({ name: nameField.value });
  else connect(nameField.value);
});

// Keys that the browser keeps for itself, and keys alone that type nothing.
const kModifiers = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock',
                            'ScrollLock', 'Fn', 'FnLock', 'Hyper', 'Super', 'Symbol', 'OS',
                            'Dead', 'Compose']);

function keyMessage(event) {
  if (event.ctrlKey || event.metaKey || (event.altKey && !event.getModifierState('AltGraph'))) {
    return null;
  }
  if (kModifiers.has(event.key)) return null;
  if (event.key === 'Enter') return { key: 'enter' };
  if (event.key === 'Backspace') return { key: 'backspace' };
  if ([...event.key].length === 1) return { key: 'char', text: event.key };
  return { key: 'other' };
}

document.addEventListener('keydown', (event) => {
  if (!started || ended) return;
  // An on-screen keyboard types through the field: its text comes as input.
  if (event.key === 'Unidentified' || event.key === 'Process' || event.isComposing) return;
  const message = keyMessage(event);
  if (!message) return;
  event.preventDefault();
  send(message);
});

keys.addEventListener('input', (event) => {
  if (event.inputType === 'deleteContentBackward') send({ key: 'backspace' });
  for (const ch of keys.value) send({ key: 'char', text: ch });
  keys.value = '';
});

// A tap on the screen gives the keys' field the focus, which opens a tablet's
// on-screen keyboard; after the browser's own focus handling of the tap.
box.addEventListener('click', () => keys.focus());
