// The web page's goals, measured once: the module's size, the time to the
// first picture, and the frame rate at the default speed over ten seconds.
//   node measure.mjs PAGE_DIR
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { findChromium, launch, serve, sleep } from './harness.mjs';

const dir = process.argv[2];
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
let raw = 0, packed = 0;
for (const name of ['rotozoom.wasm', 'rotozoom.js']) {
  const bytes = readFileSync(join(dir, name));
  const gz = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  packed += gz;
  console.log(`${name}: ${kb(bytes.length)} (${kb(gz)} gzipped)`);
}
console.log(`module: ${kb(raw)} (${kb(packed)} gzipped); goal 250 KB (80 KB gzipped)`);

const server = await serve(dir);
const browser = await launch(findChromium());
try {
  const times = [];
  for (let i = 0; i < 5; ++i) {
    const context = await browser.createBrowserContext();  // nothing cached from the last load
    const page = await context.newPage();
    await page.goto(`${server.url}/`);
    await page.waitForFunction(() => window.rotozoom.status === 'picture', { timeout: 10000 });
    times.push(await page.evaluate(() => window.rotozoom.timings.picture));
    await context.close();
  }
  times.sort((a, b) => a - b);
  console.log(`first picture after the page's start: ${times.map((t) => t.toFixed(0)).join(', ')} ms; median ${times[2].toFixed(0)} ms; goal 300 ms`);

  const page = await browser.newPage();
  await page.goto(`${server.url}/`);
  await page.waitForFunction(() => window.rotozoom.status === 'picture', { timeout: 10000 });
  await page.focus('#screen');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.rotozoom.status === 'running', { timeout: 10000 });
  const sample = () => page.evaluate(() => ({ n: window.rotozoom.framesShown, t: performance.now() }));
  const first = await sample();
  await sleep(10000);
  const last = await sample();
  const rate = ((last.n - first.n) * 1000) / (last.t - first.t);
  console.log(`frames a second at the default speed over ${((last.t - first.t) / 1000).toFixed(1)} s: ${rate.toFixed(2)}; goal 69`);
  await page.keyboard.press('Space');
} finally {
  await browser.close();
  await server.close();
}
