// The teacher's page: the class's live table, each row as its pupil's
// session last reported it, the working time ticking while a task waits for
// its answer; the class record's summary and its download. The key comes
// from the page's own address and goes only to this server.
'use strict';

const kStates = {
  title: 'címkép',
  questions: 'kérdések',
  drilling: 'számol',
  evaluation: 'értékelés',
  ended: 'befejezte',
  lost: 'megszakadt a kapcsolat',
};
const kColumns = 9;
const kReconnectMs = 1000;
const kTickMs = 250;
// The cells shown, kept for the tests and the benchmark: the latest ones only.
const kShownKept = 10000;

const key = new URLSearchParams(location.search).get('kulcs') || '';
const body = document.getElementById('sorok');
const empty = document.getElementById('ures');
const status = document.getElementById('allapot');
const summary = document.getElementById('osszesites');
const note = document.getElementById('megjegyzes');
const download = document.getElementById('letoltes');

// Every row by its session's number: what came last, and when.
const rows = new Map();
// For tests and the benchmark: each row's cells as they are shown, and when.
window.tanar = { shown: [], summaries: 0 };

function twoDigits(number) {
  return String(number).padStart(2, '0');
}

function clock(seconds) {
  const whole = Math.max(0, Math.floor(seconds));
  const hours = Math.floor(whole / 3600);
  const rest = `${twoDigits(Math.floor(whole / 60) % 60)}:${twoDigits(whole % 60)}`;
  return hours > 0 ? `${hours}:${rest}` : rest;
}

function cellTexts(row, now) {
  const started = row.level !== '';
  const elapsed = row.ticking ? row.elapsed + (now - row.receivedAt) / 1000 : row.elapsed;
  return [
    row.name,
    kStates[row.state] || '',
    row.level,
    started ? `${row.task}/${row.tasks}` : '',
    started ? String(row.right) : '',
    started ? String(row.wrong) : '',
    started ? clock(elapsed) : '',
    row.percent,
    row.grade,
  ];
}

function show(row, now) {
  const texts = cellTexts(row, now);
  let changed = false;
  texts.forEach((text, i) => {
    const cell = row.line.children[i];
    if (cell.textContent !== text) {
      cell.textContent = text;
      changed = true;
    }
  });
  row.line.dataset.allapot = row.state;
  if (!changed) return;
  const { shown } = window.tanar;
  shown.push([performance.timeOrigin + now, row.id, texts]);
  if (shown.length > 2 * kShownKept) shown.splice(0, shown.length - kShownKept);
}

function takeRows(received) {
  const now = performance.now();
  for (const fields of received) {
    let row = rows.get(fields.id);
    if (!row) {
      const line = document.createElement('tr');
      for (let i = 0; i < kColumns; ++i) line.appendChild(document.createElement('td'));
      row = { line };
      rows.set(fields.id, row);
    }
    Object.assign(row, fields, { receivedAt: now });
    show(row, now);
  }
}

// The order is every row of the table, first to last.
function takeOrder(ids) {
  const kept = new Set(ids);
  for (const [id, row] of rows) {
    if (!kept.has(id)) {
      row.line.remove();
      rows.delete(id);
    }
  }
  body.replaceChildren(...ids.filter((id) => rows.has(id)).map((id) => rows.get(id).line));
  empty.hidden = rows.size > 0;
}

function takeSummary(message) {
  summary.textContent = message.summary || '';
  if (!message.record) note.textContent = 'A szerver napló nélkül fut (--log nélkül indult).';
  else if (message.problem) note.textContent = `A napló nem olvasható: ${message.problem}`;
  else if (message.malformed > 0) note.textContent = `${message.malformed} hibás sor kimaradt.`;
  else note.textContent = '';
  download.hidden = !message.saved;
  window.tanar.summaries += 1;
}

function take(event) {
  let message;
  try {
    message = JSON.parse(event.data);
  } catch (error) {
    return;
  }
  if (message.pupils) takeRows(message.pupils);
  else if (message.order) takeOrder(message.order);
  else if ('summary' in message) takeSummary(message);
}

function connect() {
  const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
  const socket = new WebSocket(`${scheme}${location.host}/tanar/kapcsolat?kulcs=` +
                               encodeURIComponent(key));
  socket.addEventListener('open', () => { status.textContent = 'Élő'; });
  socket.addEventListener('message', take);
  socket.addEventListener('close', () => {
    status.textContent = 'A kapcsolat megszakadt; újrakapcsolódás…';
    setTimeout(connect, kReconnectMs);
  });
}

download.href = `/tanar/naplo.csv?kulcs=${encodeURIComponent(key)}`;
setInterval(() => {
  const now = performance.now();
  for (const row of rows.values()) {
    if (row.ticking) show(row, now);
  }
}, kTickMs);
connect();
