// Beyond one machine: two classroom servers behind Debian's nginx, started
// here on loopback with a configuration of the test's own, the WebSocket
// upgrade passed through. Pupils come through nginx (a real page in
// chromium and clients of the page's protocol), spread over both servers,
// and both write one record: every line whole, every pupil's run in it
// once. The Origin check still holds behind the proxy, since nginx passes
// the browser's Host on.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const h = require('./harness.js');
const c = require('./page_client.js');

const kNginx = process.env.SZAMOLAS_NGINX || '/usr/sbin/nginx';
const kPupils = 20;
const kTasks = 4;

// The deployment's configuration (README, "Több szerver egy nginx mögött"),
// with the test's private paths and loopback ports.
function nginxConfig(prefix, port, backends) {
  return `daemon off;
master_process on;
worker_processes 1;
pid ${prefix}/nginx.pid;
error_log ${prefix}/logs/error.log warn;
events { worker_connections 1024; }
http {
    access_log ${prefix}/logs/access.log;
    client_body_temp_path ${prefix}/tmp/body;
    proxy_temp_path ${prefix}/tmp/proxy;
    fastcgi_temp_path ${prefix}/tmp/fastcgi;
    uwsgi_temp_path ${prefix}/tmp/uwsgi;
    scgi_temp_path ${prefix}/tmp/scgi;
    map $http_upgrade $connection_upgrade { default upgrade; '' close; }
    upstream szamolas {
        least_conn;
${backends.map((backend) => `        server ${backend};`).join('\n')}
    }
    server {
        listen 127.0.0.1:${port};
        location / {
            proxy_pass http://szamolas;
            proxy_http_version 1.1;
            proxy_set_header Host $http_host;
            proxy_set_header Upgrade $http_upgrade;
            proxy_set_header Connection $connection_upgrade;
            proxy_read_timeout 120s;
            proxy_send_timeout 120s;
        }
    }
}
`;
}

async function freePort() {
  const probe = net.createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

function accepts(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1', () => { socket.destroy(); resolve(true); });
    socket.on('error', () => resolve(false));
  });
}

// nginx on a free loopback port in front of `backends`; a port taken in
// between the probe and nginx's bind is tried again.
async function startNginx(prefix, backends) {
  for (const folder of ['logs', 'tmp']) fs.mkdirSync(path.join(prefix, folder), { recursive: true });
  fs.chmodSync(prefix, 0o755);
  for (let attempt = 0; ; ++attempt) {
    const port = await freePort();
    fs.writeFileSync(path.join(prefix, 'nginx.conf'), nginxConfig(prefix, port, backends));
    const nginx = new h.Child(kNginx, ['-p', `${prefix}/`, '-c', `${prefix}/nginx.conf`,
                                       '-e', `${prefix}/logs/error.log`], {});
    try {
      await h.until(async () => nginx.process.exitCode !== null || await accepts(port),
                    'nginx to listen', 10000, 20);
    } catch (error) {
      await nginx.stop('SIGKILL');
      throw error;
    }
    if (nginx.process.exitCode === null) {
      nginx.url = `http://127.0.0.1:${port}/`;
      return nginx;
    }
    if (attempt === 2) throw new Error(`nginx did not start: ${nginx.stderr}`);
  }
}

// nginx's master and its worker, ended by their pids.
async function stopNginx(nginx) {
  const workers = h.childrenOf(nginx.pid);
  await nginx.stop('SIGTERM');
  for (const pid of workers) if (h.isAlive(pid)) process.kill(pid, 'SIGKILL');
}

// The processes each server holds: its sessions, and a page file's briefly.
function sessionsHeld(servers) {
  return servers.map((server) => h.childrenOf(server.pid).length);
}

test('two servers behind nginx, one record', { timeout: 150000 }, async () => {
  const dir = h.tempDir('nginx');
  const record = path.join(dir, 'iskola.csv');
  const servers = [await h.startServer({ args: ['--log', record] }),
                   await h.startServer({ args: ['--log', record] })];
  let nginx = null;
  let browser = null;
  const peak = [0, 0];
  const watch = setInterval(() => {
    sessionsHeld(servers).forEach((held, i) => { peak[i] = Math.max(peak[i], held); });
  }, 200);
  try {
    nginx = await startNginx(path.join(dir, 'nginx'),
                             servers.map((server) => new URL(server.url).host));

    // Through nginx, a page of another site still gets no session.
    const foreign = new c.PageClient(nginx.url, { origin: 'http://evil.example' });
    assert.equal(await foreign.opened(), 403);
    foreign.close();

    browser = await h.startBrowser();
    const page = await browser.newPage();
    await h.withPages('nginx', () => [page], async () => {
      await h.openAndStart(page, nginx.url, 'Böngésző Berta');
      const clients = Array.from({ length: kPupils }, async (_, i) => {
        await c.sleep(i * 50);
        const client = new c.PageClient(nginx.url);
        try {
          assert.equal(await client.opened(), 101);
          client.send({ name: `Tanuló ${i + 1}` });
          await c.playRun(client, { count: kTasks, wrong: i % 2 === 0 ? [2] : [],
                                    random: c.seeded(100 + i), thinkMs: [300, 900] });
          await client.ended;
        } finally {
          client.close();
        }
      });
      await h.playToFirstTask(page);
      await h.answerRight(page, kTasks, 1, kTasks);
      await h.waitForEvaluation(page);
      await Promise.all(clients);
    });
    clearInterval(watch);

    // Each server's teacher's page, at the server's own address, shows the
    // pupils of its own sessions: between them every pupil, none twice.
    const shown = [];
    for (const server of servers) {
      const teacher = await browser.newPage();
      await h.openTeacher(teacher, server.teacherUrl);
      shown.push((await h.teacherRows(teacher)).map((cells) => cells[h.kTeacherColumns.name]));
      await teacher.close();
    }
    console.log(`the teachers' pages show ${shown[0].length} and ${shown[1].length} pupils`);
    assert.ok(shown[0].length > 0 && shown[1].length > 0, 'each server shows its own');
    assert.deepEqual([...shown[0], ...shown[1]].sort(),
                     ['Böngésző Berta', ...Array.from({ length: kPupils }, (_, i) => `Tanuló ${i + 1}`)].sort());
    console.log(`sessions held at most: ${peak.join(' and ')} (${kPupils + 1} pupils)`);
    assert.ok(peak[0] > 0 && peak[1] > 0, `both servers held sessions: ${peak}`);
    assert.ok(peak[0] + peak[1] >= kPupils + 1, `every pupil had a session: ${peak}`);

    const rows = await h.until(() => {
      const read = h.csvRows(fs.readFileSync(record, 'utf8'));
      return read.length === kPupils + 2 && read;
    }, 'every run in the record', 10000);
    assert.equal(fs.readFileSync(record, 'utf8').split('\r\n').pop(), '', 'the last line whole');
    assert.equal(rows.filter((row) => row[0] === 'időpont').length, 1, 'one header');
    const names = rows.slice(1).map((row) => row[1]).sort();
    const expected = ['Böngésző Berta', ...Array.from({ length: kPupils }, (_, i) => `Tanuló ${i + 1}`)];
    assert.deepEqual(names, expected.sort());
    for (const row of rows.slice(1)) {
      assert.equal(row.length, 10, `a whole line: ${row}`);
      const wrong = /^Tanuló (\d+)$/.exec(row[1]) && Number(row[1].split(' ')[1]) % 2 === 1;
      assert.equal(row[7], String(wrong ? kTasks - 1 : kTasks), row.join(','));
    }
    const summary = new h.Child(process.env.SZAMOLAS_PROGRAM, ['--summary', record], {});
    assert.equal((await summary.exit).code, 0);
    assert.equal(summary.stderr, '', 'the summary finds no malformed line');
  } finally {
    clearInterval(watch);
    if (browser) await browser.close();
    if (nginx) await stopNginx(nginx);
    for (const server of servers) await server.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  assert.deepEqual(servers.map((server) => server.stderr).join('').trim().split('\n'),
                   ['szamolas: 127.0.0.1: 403 GET /kapcsolat'],
                   'the foreign page refused, and nothing else');
});
