// The web page's goals, measured once: the sizes of the module and the page
// and of the page as one file, the time to the first picture, the frame rate
// at the default speed over ten seconds, and the time from dropping a
// 12-megapixel JPEG on the page to its picture on the screen.
//   node measure.mjs PAGE_DIR SINGLE_FILE
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { findChromium, launch, serve, sleep } from './harness.mjs';

const [dir, singleFile] = process.argv.slice(2);
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
let raw = 0, packed = 0;
for (const name of readdirSync(dir).filter((n) => n !== 'test.pcx').sort()) {
  const bytes = readFileSync(join(dir, name));
  const gz = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  packed += gz;
  console.log(`${name}: ${kb(bytes.length)} (${kb(gz)} gzipped)`);
}
console.log(`module and page: ${kb(raw)} (${kb(packed)} gzipped); goal 250 KB`);
const single = readFileSync(singleFile).length;
console.log(`the page as one file: ${kb(single)} (the shipped picture inside); goal 300 KB`);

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
  const median = (list) => [...list].sort((a, b) => a - b)[1];
  const list = (values) => values.map((t) => t.toFixed(0)).join(', ');
  console.log(`a 4000 x 3000 JPEG (${kb(drops.size)}) dropped, to its picture on the screen: ${list(drops.times)} ms; goal 1000 ms`);
  console.log(`  the browser's decoding of the same file alone: ${list(drops.decodes)} ms; ` +
    `ratio of the medians ${(median(drops.times) / median(drops.decodes)).toFixed(2)}`);
} finally {
  await browser.close();
  await server.close();
}
