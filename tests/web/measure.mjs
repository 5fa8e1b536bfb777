// The web page's goals, measured once: the sizes of the page's files, plain
// and compressed as they are sent, the time to the first picture served by
// tools/run-web.sh (on this machine's loopback and on Chromium's "Fast 3G"),
// the frame rate at the default speed over ten seconds, the time from
// dropping a 12-megapixel JPEG on the page to its picture on the screen, and
// the renderer process's memory over 1500 pictures shown one after another.
//   node measure.mjs PAGE_DIR SOURCE_DIR
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { PredefinedNetworkConditions } from 'puppeteer-core';
import { findChromium, launch, runWebServer, sleep } from './harness.mjs';

const [dir, sourceDir] = process.argv.slice(2);
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
const sizeOf = (name) => (existsSync(join(dir, name)) ? readFileSync(join(dir, name)).length : null);
let raw = 0, sent = 0;
for (const name of readdirSync(dir).filter((n) => !/\.(br|gz)$/.test(n)).sort()) {
  const bytes = readFileSync(join(dir, name));
  const gz = sizeOf(`${name}.gz`) ?? gzipSync(bytes, { level: 9 }).length;
  const br = sizeOf(`${name}.br`);
  raw += bytes.length;
  sent += br ?? gz;
  console.log(`${name}: ${kb(bytes.length)} (${kb(gz)} gzipped${br ? `, ${kb(br)} brotli, as sent` : ''})`);
}
console.log(`the page's files: ${kb(raw)}, ${kb(sent)} as sent; goal 250 KB`);
console.log(`the page as one file (index.html, the module and the shipped picture inside): ${kb(sizeOf('index.html'))}; goal 300 KB`);

const server = await runWebServer(sourceDir, dir);
const browser = await launch(findChromium());
const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
const list = (values) => values.map((t) => t.toFixed(0)).join(', ');
try {
  // Each in a fresh browser context: nothing cached from the last load.
  for (const [what, network, goal] of [['on this machine', null, 300], ['on "Fast 3G"', PredefinedNetworkConditions['Fast 3G'], 1200]]) {
    const times = [];
    let bytes = 0;
    for (let i = 0; i < 5; ++i) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      if (network) await page.emulateNetworkConditions(network);
      await page.goto(`${server.url}/`);
      await page.waitForFunction(() => window.rotozoom.status === 'picture', { timeout: 30000 });
      times.push(await page.evaluate(() => window.rotozoom.timings.picture));
      bytes = await page.evaluate(() => [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
        .reduce((sum, e) => sum + e.transferSize, 0));
      await context.close();
    }
    console.log(`first picture after the page's start, served by run-web.sh ${what}: ${list(times)} ms; ` +
      `median ${median(times).toFixed(0)} ms (${kb(bytes)} fetched); goal ${goal} ms`);
  }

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
  await page.waitForFunction(() => window.rotozoom.status === 'ended', { timeout: 10000 });

  // A photograph's size and grain at 4000 x 3000, encoded by the browser,
  // dropped three times: from the drop to the converted picture on the screen.
  const drops = await page.evaluate(async () => {
    const width = 4000, height = 3000;
    const canvas = new OffscreenCanvas(width, height);
    const c = canvas.getContext('2d');
    const sky = c.createLinearGradient(0, 0, width, height);
    sky.addColorStop(0, '#1b3a5c');
    sky.addColorStop(0.5, '#e0a060');
    sky.addColorStop(1, '#2f6b2f');
    c.fillStyle = sky;
    c.fillRect(0, 0, width, height);
    for (let i = 0; i < 400; ++i) {
      c.fillStyle = `hsl(${(i * 37) % 360} 60% ${25 + (i % 6) * 10}%)`;
      c.beginPath();
      c.arc((i * 997) % width, (i * 613) % height, 20 + (i % 13) * 15, 0, 7);
      c.fill();
    }
    // Grain, as a camera's sensor gives: the file as large as a photograph's.
    const pixels = c.getImageData(0, 0, width, height);
    let seed = 1;
    for (let i = 0; i < pixels.data.length; i += 4) {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      const grain = (seed >>> 26) - 32;
      pixels.data[i] += grain;
      pixels.data[i + 1] += grain;
      pixels.data[i + 2] += grain;
    }
    c.putImageData(pixels, 0, 0);
    const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
    const file = new File([blob], 'twelve-megapixels.jpg');
    const times = [];
    for (let i = 0; i < 3; ++i) {
      const data = new DataTransfer();
      data.items.add(file);
      const before = window.rotozoom.timings.picture ?? 0;
      const start = performance.now();
      document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
      while (!(window.rotozoom.status === 'picture' && window.rotozoom.timings.picture > before)) {
        if (window.rotozoom.status === 'ended' && window.rotozoom.timings.ended > start)
          throw new Error(window.rotozoom.output.join('\n'));
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
      times.push(window.rotozoom.timings.picture - start);
    }
    // The peer: the browser's own decoding of the file, which any page showing it pays.
    const decodes = [];
    for (let i = 0; i < 3; ++i) {
      const start = performance.now();
      (await createImageBitmap(file)).close();
      decodes.push(performance.now() - start);
    }
    return { times, decodes, size: blob.size };
  });
  console.log(`a 4000 x 3000 JPEG (${kb(drops.size)}) dropped, to its picture on the screen: ${list(drops.times)} ms; goal 1000 ms`);
  console.log(`  the browser's decoding of the same file alone: ${list(drops.decodes)} ms; ` +
    `ratio of the medians ${(median(drops.times) / median(drops.decodes)).toFixed(2)}`);
  await page.close();

  // Pictures chosen one after another: a 2000 x 1500 PNG (the browser's
  // encoder), each shown by a run of its own. The renderer process's resident
  // memory, the whole of what the page costs, and the JavaScript heap, after
  // the first picture and after the last, and then after a garbage collection.
  // A context of its own: a renderer process of its own.
  const pictures = await (await browser.createBrowserContext()).newPage();
  await pictures.goto(`${server.url}/`);
  await pictures.waitForFunction(() => window.rotozoom.status === 'picture', { timeout: 10000 });
  await pictures.evaluate(async () => {
    const canvas = new OffscreenCanvas(2000, 1500);
    const c = canvas.getContext('2d');
    for (let i = 0; i < 300; ++i) {
      c.fillStyle = `hsl(${(i * 37) % 360} 60% ${25 + (i % 6) * 10}%)`;
      c.fillRect((i * 997) % 2000, (i * 613) % 1500, 40 + (i % 13) * 30, 30 + (i % 7) * 40);
    }
    window.measured = new File([await canvas.convertToBlob({ type: 'image/png' })], 'picture.png');
  });
  const session = await pictures.createCDPSession();
  const browserSession = await browser.target().createCDPSession();
  const rss = (pid) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]) * 1024;
  // The page's renderer: the largest of the browser's renderer processes.
  const memory = async () => {
    const { processInfo } = await browserSession.send('SystemInfo.getProcessInfo');
    const renderer = Math.max(...processInfo.filter((p) => p.type === 'renderer').map((p) => rss(p.id)));
    const { usedSize } = await session.send('Runtime.getHeapUsage');
    return `renderer ${(renderer / 1048576).toFixed(0)} MB, JavaScript heap ${(usedSize / 1048576).toFixed(1)} MB`;
  };
  const show = (count) => pictures.evaluate(async (count) => {
    for (let i = 0; i < count; ++i) {
      const before = window.rotozoom.timings.picture;
      const data = new DataTransfer();
      data.items.add(window.measured);
      document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
      while (!(window.rotozoom.status === 'picture' && window.rotozoom.timings.picture > before))
        await new Promise((resolve) => setTimeout(resolve, 2));
    }
  }, count);
  await show(1);
  const afterFirst = await memory();
  await show(1499);
  const afterLast = await memory();
  await session.send('HeapProfiler.collectGarbage');
  console.log(`1500 pictures of 2000 x 1500 chosen one after another: after the first ${afterFirst}; ` +
    `after the last ${afterLast}; after a garbage collection ${await memory()}`);
} finally {
  await browser.close();
  await server.stop();
}
