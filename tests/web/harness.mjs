// What the browser tests and the measuring script share: a static server for
// the built page on a free loopback port, and headless Chromium.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { existsSync, readFile } from 'node:fs';
import { delimiter, extname, join, normalize, sep } from 'node:path';
import { spawn } from 'node:child_process';
import puppeteer from 'puppeteer-core';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.txt': 'text/plain; charset=utf-8',
  '.webp': 'image/webp',
  '.mp4': 'video/mp4',
};

// Serves `root` at / and each folder of `mounts` under its prefix ('/t/').
// Names are resolved inside their folder only. `headers` go with every file
// (Cache-Control, as another host would send); a request that names the
// file's ETag gets a 304 without it. The result counts the files sent whole,
// by path (`sent`), and with `silent = true` takes requests and never answers
// them, as a network that has gone quiet. `routes` answers the paths it names
// itself: (request, response) => {...}.
export function serve(root, mounts = {}, { headers = {}, routes = {} } = {}) {
  const sent = new Map();
  const state = { silent: false };
  const server = createServer((request, response) => {
    if (state.silent) return;
    let path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    if (routes[path]) {
      routes[path](request, response);
      return;
    }
    let folder = root;
    for (const [prefix, dir] of Object.entries(mounts))
      if (path.startsWith(prefix)) {
        folder = dir;
        path = path.slice(prefix.length - 1);
      }
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(folder, path));
    if (!file.startsWith(normalize(folder) + sep)) {
      response.writeHead(403).end();
      return;
    }
    readFile(file, (error, body) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      const tag = `"${createHash('sha256').update(body).digest('hex').slice(0, 16)}"`;
      if (request.headers['if-none-match'] === tag) {
        response.writeHead(304, { ETag: tag, ...headers }).end();
        return;
      }
      sent.set(path, (sent.get(path) || 0) + 1);
      response.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream', ETag: tag, ...headers });
      response.end(body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      resolve(Object.assign(state, {
        url: `http://127.0.0.1:${server.address().port}`,
        sent,
        close: () => new Promise((done) => {
          server.closeAllConnections?.();
          server.close(done);
        }),
      }));
    });
  });
}

// The browser named by CHROMIUM, else the first chromium on PATH.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter))
    for (const name of ['chromium', 'chromium-browser', 'google-chrome'])
      if (dir && existsSync(join(dir, name))) return join(dir, name);
  throw new Error('no chromium on PATH; set CHROMIUM to the browser');
}

export function launch(executablePath) {
  const args = [
    // This machine's network is closed: Chromium's own connections would only fail.
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-gpu', '--disable-quic',
  ];
  // Chromium refuses to start as root with its sandbox; other users keep it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, headless: true, args, timeout: 20000 });
}

// tools/run-web.sh serving `dir` (already built) on a free port, as a person
// runs it: { url, stop() }, stop() ending it by Ctrl-C and waiting for it.
export async function runWebServer(sourceDir, dir) {
  const child = spawn('bash', [join(sourceDir, 'tools/run-web.sh'), '--no-build', '--out', dir, '--port', '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  while (!out.includes('\n') && child.exitCode === null) await sleep(20);
  const url = out.match(/https?:\/\/\S+/)?.[0];
  if (!url) throw new Error(`run-web.sh did not serve: ${out}`);
  return {
    url: url.replace(/\/$/, ''),
    stop: () => {
      if (child.exitCode === null) child.kill('SIGINT');
      return exited;
    },
  };
}
