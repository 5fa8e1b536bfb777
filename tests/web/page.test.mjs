// The web page in a real headless Chromium, served from the built folder on a
// free loopback port. Settings (tests/web.sh sets them):
//   ROTOZOOM_WEB_DIR        the built page (build/web)
//   ROTOZOOM_SOURCE_DIR     the source tree: the shipped picture and the fixtures
//   ROTOZOOM_WEB_REFERENCE  the native helper that hashes the reference frames
//   CHROMIUM                the browser (else chromium found on PATH)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { findChromium, launch, serve, sleep } from './harness.mjs';

const webDir = process.env.ROTOZOOM_WEB_DIR;
const sourceDir = process.env.ROTOZOOM_SOURCE_DIR;
const referenceTool = process.env.ROTOZOOM_WEB_REFERENCE;
assert.ok(webDir && sourceDir && referenceTool, 'ROTOZOOM_WEB_DIR, ROTOZOOM_SOURCE_DIR and ROTOZOOM_WEB_REFERENCE must be set');

const shipped = readFileSync(join(sourceDir, 'test.pcx'));
const grey = readFileSync(join(sourceDir, 'tests/fixtures/pil-grey.pcx'));

// The loader's rule, written out again: 64000 run-length coded pixels after
// the 128-byte header (a count byte is 11xxxxxx), the palette in the last 768
// bytes, its colours cut to the DAC's six bits.
function decodePcx(file) {
  const pixels = new Uint8Array(64000);
  let at = 128;
  for (let out = 0; out < 64000 && at < file.length;) {
    let count = 1, value = file[at++];
    if ((value & 0xc0) === 0xc0) {
      count = value & 0x3f;
      value = file[at++];
    }
    for (; count > 0 && out < 64000; --count) pixels[out++] = value;
  }
  const dac = Uint8Array.from(file.subarray(file.length - 768), (v) => v >> 2);
  return { pixels, dac };
}

// A picture the loader refuses: 4 bits per pixel.
function fourBitPicture() {
  const file = Buffer.from(shipped);
  file[3] = 4;
  return file;
}

let server, browser, pictures;

before(async () => {
  pictures = mkdtempSync(join(tmpdir(), 'rotozoom-web-'));
  writeFileSync(join(pictures, 'grey.pcx'), grey);
  writeFileSync(join(pictures, 'four-bit.pcx'), fourBitPicture());
  server = await serve(webDir, { '/t/': pictures });
  browser = await launch(findChromium());
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (pictures) rmSync(pictures, { recursive: true, force: true });
});

async function open(query = '', { beforeLoad } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 700 });
  page.on('pageerror', (e) => assert.fail(`the page threw: ${e.message}`));
  if (process.env.DEBUG) page.on('console', (m) => console.log('page:', m.text()));
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  await page.goto(`${server.url}/${query}`);
  return page;
}

const statusIs = (page, status, timeout = 10000) =>
  page.waitForFunction((s) => window.rotozoom?.status === s, { timeout }, status);

async function screenOf(page) {
  const s = await page.evaluate(() => {
    const { pixels, dac } = window.rotozoom.screen();
    return { pixels: Array.from(pixels), dac: Array.from(dac) };
  });
  return { pixels: Uint8Array.from(s.pixels), dac: Uint8Array.from(s.dac) };
}

function assertScreenIs(actual, expected, what) {
  assert.ok(Buffer.from(actual.dac).equals(Buffer.from(expected.dac)), `${what}: DAC`);
  const wrong = actual.pixels.findIndex((p, i) => p !== expected.pixels[i]);
  assert.equal(wrong, -1, `${what}: pixel ${wrong % 320},${Math.floor(wrong / 320)} differs`);
}

const panelText = (page) => page.$eval('#panel', (p) => (p.hidden ? '' : p.textContent));

test('the first screen is the picture, shipped or named in the address', { timeout: 30000 }, async () => {
  for (const { query, file, what } of [
    { query: '', file: shipped, what: 'test.pcx' },
    { query: '?picture=t/grey.pcx', file: grey, what: '?picture=' },
  ]) {
    const page = await open(query);
    await statusIs(page, 'picture');
    const expected = decodePcx(file);
    assertScreenIs(await screenOf(page), expected, what);
    // And the canvas shows it in the DAC's colours, six bits widened to eight as in the window.
    const wrong = await page.evaluate(({ pixels, dac }) => {
      const shown = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
      const eight = (v) => (v << 2) | (v >> 4);
      for (let i = 0; i < 64000; ++i)
        for (let c = 0; c < 3; ++c)
          if (shown[4 * i + c] !== eight(dac[3 * pixels[i] + c])) return i;
      return -1;
    }, { pixels: Array.from(expected.pixels), dac: Array.from(expected.dac) });
    assert.equal(wrong, -1, `${what}: the canvas's pixel ${wrong} has another colour`);
    await page.close();
  }
});

test('scripted frames equal the reference renderer\'s, then the run ends with 0', { timeout: 60000 }, async () => {
  const frames = 300;
  const expected = execFileSync(referenceTool, ['test.pcx', String(frames)], { cwd: sourceDir })
    .toString().trim().split('\n');
  const page = await open(`?frames=${frames}&fps=0`, {
    beforeLoad: () => {
      const fnv = (bytes) => {
        let h = 0x811c9dc5;
        for (let i = 0; i < bytes.length; ++i) h = Math.imul(h ^ bytes[i], 0x01000193) >>> 0;
        return h.toString(16).padStart(8, '0');
      };
      window.seen = { hashes: [], numbers: [] };
      window.rotozoom = {
        onFrame(n) {
          window.seen.numbers.push(n);
          window.seen.hashes.push(fnv(window.rotozoom.screen().pixels));
        },
      };
    },
  });
  await statusIs(page, 'ended', 30000);
  const { seen, exitCode, framesShown } =
    await page.evaluate(() => ({ seen: window.seen, ...window.rotozoom }));
  assert.equal(exitCode, 0);
  assert.equal(framesShown, frames);
  assert.deepEqual(seen.numbers, Array.from({ length: frames }, (_, i) => i + 1));
  const wrong = seen.hashes.findIndex((h, i) => h !== expected[i]);
  assert.equal(wrong, -1, `frame ${wrong + 1} differs from the reference`);
  await page.close();
});

test('live: a click starts the animation at 70 frames a second, a key ends it', { timeout: 30000 }, async () => {
  const page = await open();
  await statusIs(page, 'picture');
  await page.focus('#screen');
  // The page's own key saves the screen; the program never sees it.
  await page.keyboard.press('F12');
  await sleep(200);
  assert.equal(await page.evaluate(() => window.rotozoom.status), 'picture');

  // A click counts as a key, for people without a keyboard.
  await page.click('#screen');
  await statusIs(page, 'running');
  const sample = () => page.evaluate(() => ({ n: window.rotozoom.framesShown, t: performance.now() }));
  const first = await sample();
  await sleep(2000);
  const last = await sample();
  const rate = ((last.n - first.n) * 1000) / (last.t - first.t);
  assert.ok(rate >= 65 && rate <= 72, `${rate.toFixed(1)} frames a second`);

  await page.keyboard.press('Enter');
  await statusIs(page, 'ended');
  assert.equal(await page.evaluate(() => window.rotozoom.exitCode), 0);
  await page.close();
});

test('an arrow gives two codes: the first passes the picture, the second ends the run', { timeout: 30000 }, async () => {
  const page = await open();
  await statusIs(page, 'picture');
  await page.keyboard.press('ArrowUp');
  await statusIs(page, 'ended');
  assert.deepEqual(await page.evaluate(() => [window.rotozoom.exitCode, window.rotozoom.framesShown]), [0, 0]);
  // And it runs again from power-on.
  await page.click('#again');
  await statusIs(page, 'picture');
  assertScreenIs(await screenOf(page), decodePcx(shipped), 'run again');
  await page.close();
});

test('the program\'s own message when it cannot run', { timeout: 30000 }, async () => {
  for (const { query, code, message } of [
    { query: '?picture=t/missing.pcx', code: 1, message: 'cannot load "test.pcx": No such file or directory' },
    { query: '?picture=t/four-bit.pcx', code: 1, message: 'cannot load "test.pcx": not 8 bits per pixel' },
    { query: '?picture=http://example.invalid/x.pcx', code: 1, message: 'from its own site only' },
    { query: '?fps=fast', code: 2, message: '--fps takes a whole number' },
  ]) {
    const page = await open(query);
    await statusIs(page, 'ended');
    assert.equal(await page.evaluate(() => window.rotozoom.exitCode), code, query);
    assert.ok((await panelText(page)).includes(message), `${query}: ${await panelText(page)}`);
    await page.close();
  }
});

test('a PCX file dropped on the page is shown instead', { timeout: 30000 }, async () => {
  const page = await open();
  await statusIs(page, 'picture');
  const before = await page.evaluate(() => window.rotozoom.timings.picture);
  // Two drops in a row: the second picture wins, whatever the first was doing.
  await page.evaluate((files) => {
    for (const bytes of files) {
      const data = new DataTransfer();
      data.items.add(new File([Uint8Array.from(bytes)], 'picture.pcx'));
      document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
    }
  }, [Array.from(fourBitPicture()), Array.from(grey)]);
  await page.waitForFunction((t) => window.rotozoom.status === 'picture' && window.rotozoom.timings.picture > t,
    { timeout: 10000 }, before);
  assertScreenIs(await screenOf(page), decodePcx(grey), 'dropped');
  await sleep(300);
  assert.equal(await page.evaluate(() => window.rotozoom.status), 'picture', 'one run, still waiting');
  await page.close();
});

test('the canvas has the monitor\'s geometry, whole-number scales where they fit', { timeout: 30000 }, async () => {
  for (const { query, aspect, whole } of [
    { query: '', aspect: 200 / 320, whole: true },
    { query: '?monitor=square', aspect: 200 / 320, whole: true },
    { query: '?monitor=4:3', aspect: 240 / 320, whole: false },
  ]) {
    const page = await open(query);
    await statusIs(page, 'picture');
    const box = await page.$eval('#screen', (c) => {
      const r = c.getBoundingClientRect();
      const stage = document.getElementById('stage').getBoundingClientRect();
      return { width: r.width, height: r.height, left: r.left - stage.left, right: stage.right - r.right };
    });
    assert.ok(Math.abs(box.height / box.width - aspect) < 0.01, `${query}: ${box.width} x ${box.height}`);
    if (whole) assert.equal(box.width % 320, 0, `${query}: ${box.width} wide`);
    assert.ok(Math.abs(box.left - box.right) <= 1, `${query}: centred`);
    await page.close();
  }
});
