// The web page in a real headless Chromium, served from the built folder on a
// free loopback port. Settings (tests/web.sh sets them):
//   ROTOZOOM_WEB_DIR        the built page (build/web)
//   ROTOZOOM_SOURCE_DIR     the source tree: the shipped picture and the fixtures
//   ROTOZOOM_WEB_REFERENCE  the native helper: the reference frames' hashes, and
//                           the converter's picture of given pixels
//   ROTOZOOM_WEB_SINGLE_FILE the page as one file (rotozoom.html)
//   CHROMIUM                the browser (else chromium found on PATH)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { deflateSync } from 'node:zlib';
import { PredefinedNetworkConditions } from 'puppeteer-core';
import { findChromium, launch, runWebServer, serve, sleep } from './harness.mjs';

const webDir = process.env.ROTOZOOM_WEB_DIR;
const sourceDir = process.env.ROTOZOOM_SOURCE_DIR;
const referenceTool = process.env.ROTOZOOM_WEB_REFERENCE;
const singleFile = process.env.ROTOZOOM_WEB_SINGLE_FILE;
assert.ok(webDir && sourceDir && referenceTool && singleFile,
  'ROTOZOOM_WEB_DIR, ROTOZOOM_SOURCE_DIR, ROTOZOOM_WEB_REFERENCE and ROTOZOOM_WEB_SINGLE_FILE must be set');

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

// A PNG file of RGBA pixels, as any encoder would write it.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  for (let k = 0; k < 8; ++k) n = n & 1 ? 0xedb88320 ^ (n >>> 1) : n >>> 1;
  return n >>> 0;
});
// `idat`: the chunk's bytes instead of the deflated rows (a damaged file).
function png(width, height, rgba, idat = null) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type), data]);
    let crc = 0xffffffff;
    for (const b of body) crc = crcTable[(crc ^ b) & 0xff] ^ (crc >>> 8);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE((crc ^ 0xffffffff) >>> 0, body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);  // 8 bits, RGBA
  const rows = Buffer.alloc((4 * width + 1) * height);
  for (let y = 0; y < height; ++y) Buffer.from(rgba.buffer, rgba.byteOffset + 4 * width * y, 4 * width).copy(rows, (4 * width + 1) * y + 1);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', idat ?? deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// Pixels with the look of a photograph: smooth light, edges, fine noise, and
// a corner that fades out to transparent.
function photoPixels(width, height) {
  const rgba = new Uint8Array(4 * width * height);
  let seed = 7;
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      const noise = (seed >>> 27) - 16;
      const u = x / width, v = y / height;
      const disc = (x - 0.6 * width) ** 2 + (y - 0.4 * height) ** 2 < (0.2 * width) ** 2;
      const i = 4 * (y * width + x);
      rgba[i] = Math.min(255, Math.max(0, 40 + 180 * u + (disc ? 30 : 0) + noise));
      rgba[i + 1] = Math.min(255, Math.max(0, 60 + 120 * v * (1 - u) + (disc ? -40 : 0) + noise));
      rgba[i + 2] = Math.min(255, Math.max(0, 200 - 150 * v + noise));
      rgba[i + 3] = Math.min(255, Math.round(255 * Math.min(1, 3 * (1 - u) + 3 * v)));
    }
  return rgba;
}

let server, browser, pictures;

// A download that begins and then stalls, as on a network gone slow: the
// connections it has open.
const stalledOpen = new Set();
function stalled(request, response) {
  response.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': 1 << 20 });
  response.write(Buffer.from([0x89, 0x50, 0x4e, 0x47]));
  stalledOpen.add(response);
  response.on('close', () => stalledOpen.delete(response));
}

// A download that breaks off: the connection closes before the length said.
function broken(request, response) {
  response.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': 1 << 20 });
  response.write(Buffer.from([0x89, 0x50, 0x4e, 0x47]), () => response.destroy());
}

before(async () => {
  pictures = mkdtempSync(join(tmpdir(), 'rotozoom-web-'));
  writeFileSync(join(pictures, 'grey.pcx'), grey);
  writeFileSync(join(pictures, 'four-bit.pcx'), fourBitPicture());
  writeFileSync(join(pictures, 'cut.pcx'), shipped.subarray(0, 600));
  writeFileSync(join(pictures, 'photo.png'), png(500, 700, photoPixels(500, 700)));
  writeFileSync(join(pictures, 'notes.txt'), 'Not a picture: a few words.\n');
  // Damaged PNG files: cut inside the pixels, and a byte of the pixels changed.
  const whole = png(64, 64, photoPixels(64, 64));
  writeFileSync(join(pictures, 'cut.png'), whole.subarray(0, whole.length >> 1));
  const changed = Buffer.from(whole);
  changed[60] ^= 0x55;
  writeFileSync(join(pictures, 'changed.png'), changed);
  // Too wide for the converter, though tiny as a file.
  writeFileSync(join(pictures, 'wide.png'), png(40000, 1, new Uint8Array(4 * 40000).fill(200)));
  server = await serve(webDir, { '/t/': pictures }, { routes: { '/t/stalled.png': stalled, '/t/broken.png': broken } });
  browser = await launch(findChromium());
  // The JPEG by the browser's own encoder, from the same kind of pixels.
  const page = await browser.newPage();
  await page.goto(`${server.url}/t/notes.txt`);
  const jpeg = await page.evaluate(async (rgba) => {
    const width = 640, height = 400;
    const canvas = new OffscreenCanvas(width, height);
    canvas.getContext('2d').putImageData(new ImageData(Uint8ClampedArray.from(atob(rgba), (c) => c.charCodeAt(0)), width, height), 0, 0);
    const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text);
  }, Buffer.from(photoPixels(640, 400).map((v, i) => (i % 4 === 3 ? 255 : v))).toString('base64'));
  writeFileSync(join(pictures, 'photo.jpg'), Buffer.from(jpeg, 'base64'));
  await page.close();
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
      const shown = window.rotozoom.shownCanvas.getContext('2d').getImageData(0, 0, 320, 200).data;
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

test('with ?fps=display the machine runs at the display\'s refresh rate', { timeout: 30000 }, async () => {
  const page = await open('?fps=display');
  await statusIs(page, 'picture');
  await page.click('#screen');
  await statusIs(page, 'running');
  await page.waitForFunction(() => window.rotozoom.refreshHz() > 0, { timeout: 5000 });
  const sample = () => page.evaluate(() => ({ n: window.rotozoom.framesShown, t: performance.now(), hz: window.rotozoom.refreshHz() }));
  const first = await sample();
  await sleep(2000);
  const last = await sample();
  const rate = ((last.n - first.n) * 1000) / (last.t - first.t);
  assert.ok(Math.abs(rate - last.hz) <= Math.max(2, 0.04 * last.hz), `${rate.toFixed(1)} frames a second on a ${last.hz} Hz display`);
  await page.keyboard.press('Enter');
  await statusIs(page, 'ended');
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

const focused = (page) => page.evaluate(() => {
  const e = document.activeElement;
  return { id: e?.id ?? '', ring: e ? getComputedStyle(e).outlineStyle !== 'none' && getComputedStyle(e).outlineWidth !== '0px' : false };
});
const hintText = (page) => page.$eval('#hint', (e) => e.textContent);

// The file chooser that `press` opens on `page`. The page's tab is brought to
// the front first (a key sent to a tab in the background opens none), and the
// press is tried again where no chooser came: on a loaded machine Chromium
// may take the key before it is told to hand the chooser to the test.
async function chooserBy(page, press, tries = 4) {
  for (let i = 1; ; ++i) {
    const waiting = page.waitForFileChooser({ timeout: 4000 });
    await page.bringToFront();
    await page.evaluate(() => 0);  // a round trip behind the chooser's request
    await press();
    try {
      return await waiting;
    } catch (e) {
      if (i === tries) throw e;
    }
  }
}

test('the keyboard reaches every control: Tab moves, Enter or Space presses, keys reach the machine from the screen', { timeout: 30000 }, async () => {
  const page = await open();
  await statusIs(page, 'picture');
  assert.equal((await focused(page)).id, 'screen', 'the keys go to the screen at the start');
  assert.match(await hintText(page), /to start the animation/);
  // Shift+Tab walks back through the bar's buttons, each with its ring; no key reaches the program.
  const order = [];
  for (let i = 0; i < 4; ++i) {
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    const f = await focused(page);
    assert.ok(f.ring, `${f.id}: the focus is not shown`);
    order.push(f.id);
  }
  assert.deepEqual(order, ['full', 'shot', 'share', 'picture']);
  await page.keyboard.press('a');  // a key on a control is not the program's
  // Space opens the chooser too. Each key on a page of its own: a chooser
  // asked for while the one just cancelled is still closing is not shown.
  {
    const other = await open();
    await statusIs(other, 'picture');
    const chooser = await chooserBy(other, async () => {
      await other.focus('#picture');
      await other.keyboard.press('Space');
    });
    await chooser.cancel();
    await other.close();
  }
  const chooser = await chooserBy(page, async () => {
    await page.focus('#picture');
    await page.keyboard.press('Enter');
  });
  await chooser.accept([join(pictures, 'grey.pcx')]);
  await pictureNamed(page, 'grey.pcx');
  assert.equal(await page.evaluate(() => window.rotozoom.framesShown), 0, 'no key reached the first run');
  assert.equal((await focused(page)).id, 'screen', 'the new run takes the keys');
  // Tab leaves the screen and is no key of the program's; back on the screen, keys start and end the animation.
  await page.keyboard.press('Tab');
  assert.notEqual((await focused(page)).id, 'screen');
  assert.equal(await page.evaluate(() => window.rotozoom.status), 'picture', 'Tab reached the program');
  await page.focus('#screen');
  await page.keyboard.press('Space');
  await statusIs(page, 'running');
  assert.match(await hintText(page), /to end the animation/);
  await page.keyboard.press('Enter');
  await statusIs(page, 'ended');
  assert.match(await hintText(page), /has ended; a key does nothing now/);
  await page.close();
});

test('after a picture is refused, "Run it again" shows the last picture shown', { timeout: 30000 }, async () => {
  const notes = { name: 'notes.txt', bytes: readFileSync(join(pictures, 'notes.txt')) };
  for (const { first, expected, words } of [
    { first: null, expected: shipped, words: 'the page\u2019s own picture' },
    { first: { name: 'grey.pcx', bytes: grey }, expected: grey, words: 'the last picture that was shown' },
  ]) {
    const page = await open();
    await statusIs(page, 'picture');
    if (first) {
      await drop(page, [first]);
      await pictureNamed(page, first.name);
    }
    await drop(page, [notes]);
    await pictureNamed(page, notes.name);
    await statusIs(page, 'ended');
    assert.ok((await panelText(page)).includes(`\u201cRun it again\u201d shows ${words}`), await panelText(page));
    await page.click('#again');
    await statusIs(page, 'picture');
    assertScreenIs(await screenOf(page), decodePcx(expected), `run again after ${first?.name ?? 'the shipped picture'}`);
    await page.close();
  }
});

// Files dropped on the stage one after another, as from a file manager.
async function drop(page, files) {
  await page.evaluate((files) => {
    for (const { name, data } of files) {
      const transfer = new DataTransfer();
      transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
      document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    }
  }, files.map(({ name, bytes }) => ({ name, data: Buffer.from(bytes).toString('base64') })));
}

const pictureNamed = (page, name, timeout = 10000) => page.waitForFunction(
  (n) => window.rotozoom.picture?.name === n && ['picture', 'ended'].includes(window.rotozoom.status),
  { timeout }, name);

// The pixels the page hands the converter for `bytes`, decoded as it decodes them.
async function decodedByThePage(page, bytes) {
  const decoded = await page.evaluate(async (data) => {
    const blob = new Blob([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))]);
    const { width, height, rgba } = await window.rotozoom.decode(blob);
    let text = '';
    for (let i = 0; i < rgba.length; i += 8192) text += String.fromCharCode(...rgba.subarray(i, i + 8192));
    return { width, height, rgba: btoa(text) };
  }, Buffer.from(bytes).toString('base64'));
  return { ...decoded, rgba: Buffer.from(decoded.rgba, 'base64') };
}

// The native converter's screen for those pixels.
function nativeScreen({ width, height, rgba }, monitor, fit) {
  const raw = join(pictures, 'decoded.rgba'), out = join(pictures, 'native.pcx');
  writeFileSync(raw, rgba);
  execFileSync(referenceTool, ['--convert', raw, String(width), String(height), monitor, fit, out]);
  return decodePcx(readFileSync(out));
}

test('text or a link dropped on the page is no file: the note says so, and the run goes on', { timeout: 30000 }, async () => {
  const page = await open();
  await statusIs(page, 'picture');
  for (const [type, data] of [['text/plain', 'a few words'], ['text/uri-list', 'https://example.org/picture.png']]) {
    await page.evaluate((type, data) => {
      const transfer = new DataTransfer();
      transfer.setData(type, data);
      document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    }, type, data);
    assert.match(await page.$eval('#note', (n) => (n.hidden ? '' : n.textContent)), /^Only a file can be dropped here/, type);
    assert.deepEqual(await page.evaluate(() => [window.rotozoom.status, window.rotozoom.picture.name]), ['picture', 'test.pcx'], type);
  }
  await page.close();
});

test('a JPEG or a PNG, dropped, chosen or by address, shows the native converter\'s picture of its pixels', { timeout: 60000 }, async () => {
  for (const { file, query, how, monitor = 'vga', fit = 'cover' } of [
    { file: 'photo.jpg', query: '', how: 'drop' },
    { file: 'photo.png', query: '?picture=t/photo.png', how: 'address' },
    { file: 'photo.jpg', query: '?picture=t/photo.jpg&fit=contain&monitor=4:3', how: 'address', monitor: '4:3', fit: 'contain' },
    { file: 'photo.png', query: '?fit=contain&monitor=square', how: 'drop', monitor: 'square', fit: 'contain' },
    { file: 'photo.jpg', query: '?monitor=4:3', how: 'choose', monitor: '4:3' },
  ]) {
    const what = `${file} by ${how}${query}`;
    const bytes = readFileSync(join(pictures, file));
    const page = await open(query);
    await statusIs(page, 'picture');
    if (how === 'drop') await drop(page, [{ name: file, bytes }]);
    if (how === 'choose') {
      const chooser = await chooserBy(page, () => page.click('#picture'));
      await chooser.accept([join(pictures, file)]);
    }
    const name = how === 'address' ? `t/${file}` : file;
    await pictureNamed(page, name);
    assert.deepEqual(await page.evaluate(() => [window.rotozoom.status, window.rotozoom.picture.kind]),
      ['picture', 'decoded'], `${what}: ${await panelText(page)}`);
    assertScreenIs(await screenOf(page), nativeScreen(await decodedByThePage(page, bytes), monitor, fit), what);
    await page.close();
  }
});

test('messages name the picture the user gave and say why it cannot be shown', { timeout: 60000 }, async () => {
  const notes = readFileSync(join(pictures, 'notes.txt'));
  for (const { query = '', dropped, code = 1, message, absent = [] } of [
    { query: '?picture=t/missing.jpg', message: 'cannot show "t/missing.jpg": not found' },
    // A line break in the address stays inside the one line of the message.
    { query: '?picture=t/two%0Alines.jpg', message: 'cannot show "t/two\\nlines.jpg": not found' },
    { query: '?picture=t/notes.txt', message: 'cannot show "t/notes.txt": not a picture the browser can read' },
    { dropped: { name: 'my notes.txt', bytes: notes }, message: 'cannot show "my notes.txt": not a picture the browser can read' },
    { dropped: { name: 'empty.png', bytes: Buffer.alloc(0) }, message: 'cannot show "empty.png": an empty file' },
    { dropped: { name: 'wide.png', bytes: readFileSync(join(pictures, 'wide.png')) },
      message: 'cannot show "wide.png": 40000 x 1 pixels is too large' },
    { query: '?picture=t/broken.png', message: 'cannot show "t/broken.png": cannot be fetched: the download broke off' },
    { query: '?picture=t/cut.pcx', message: 'cannot show "t/cut.pcx": truncated: the PCX file has no room for its 256-colour palette' },
    { query: '?picture=http://example.invalid/x.pcx', message: 'cannot show "http://example.invalid/x.pcx": the page takes pictures from its own site only' },
    // Addresses of no site at all are named by their kind.
    { query: '?picture=javascript:alert(1)', message: 'cannot show "javascript:alert(1)": the page takes pictures from its own site only, not javascript: addresses' },
    { query: '?picture=data:image/png;base64,AAAA', message: 'not data: addresses' },
    // A damaged PNG: the reason the program gives on a desktop.
    { query: '?picture=t/cut.png', message: 'cannot show "t/cut.png": truncated: the PNG data ends before its last chunk' },
    { dropped: { name: 'changed.png', bytes: readFileSync(join(pictures, 'changed.png')) },
      message: 'cannot show "changed.png": corrupt PNG data (IDAT: CRC error)' },
    { dropped: { name: 'garbled.png', bytes: png(8, 8, new Uint8Array(256), Buffer.from('not deflated at all')) },
      message: 'cannot show "garbled.png": corrupt PNG data (its compressed pixels cannot be inflated)' },
    // ?help: the page's own options, as its address takes them.
    { query: '?help', code: 0, message: '?picture=ADDRESS', absent: ['--record', '--display', '--terminal', '--scale'] },
  ]) {
    const what = query || dropped.name;
    const page = await open(query);
    if (dropped) {
      await statusIs(page, 'picture');
      await drop(page, [dropped]);
      await pictureNamed(page, dropped.name);
    }
    await statusIs(page, 'ended');
    assert.equal(await page.evaluate(() => window.rotozoom.exitCode), code, what);
    const text = await panelText(page);
    assert.ok(text.includes(message), `${what}: ${text}`);
    assert.ok(!text.includes('test.pcx'), `${what}: names test.pcx: ${text}`);
    for (const word of absent) assert.ok(!text.includes(word), `${what}: says ${word}: ${text}`);
    assert.ok(text.includes(`exit status ${code}`) && text.includes('Run it again'), `${what}: ${text}`);
    await page.close();
  }
});

test('an option the run cannot have is named once, left out of the run and the link, and the run goes on', { timeout: 60000 }, async () => {
  for (const { query, message, kept = '' } of [
    { query: '?frame=300&whole-pixels', message: "unknown option '?frame'; did you mean '?frames'?", kept: '?whole-pixels' },
    { query: '?fullscreen', message: '?fullscreen is not available in the web page (a browser goes full screen only on a click or a key: F11' },
    { query: '?fps=200000', message: "?fps takes a whole number from 0 to 100000 or 'display'" },
    { query: '?fps=fast&monitor=4:3', message: '?fps takes a whole number', kept: '?monitor=4:3' },
    { query: '?frames=-1', message: '?frames takes a whole number from 0 to 1000000000' },
    { query: '?monitor=5:4', message: "?monitor takes vga, 4:3 or square, not '5:4'" },
    { query: '?colour=red', message: "unknown option '?colour'" },
    { query: '?program=nope', message: 'no program "nope" here: rotozoom, plasma, fire, tunnel, stars or twister' },
    // The desktop's options that the page has no use for are said, not ignored.
    ...['record=run.gif', 'display=window', 'scale=2', 'terminal=cells'].map((option) => ({
      query: `?${option}`, message: `?${option.split('=')[0]} is not available in the web page`,
    })),
  ]) {
    const page = await open(query);
    await statusIs(page, 'picture');
    const note = await page.$eval('#note', (n) => (n.hidden ? '' : n.textContent));
    assert.ok(note.startsWith('Left out of the address (the run goes on without it): ') && note.includes(message),
      `${query}: ${note}`);
    assert.ok(!note.includes('\n') && !note.includes('--'), `${query}: ${note}`);
    assert.equal(await page.evaluate(() => window.rotozoom.shareLink()), `${server.url}/${kept}`, query);
    if (query.includes('whole-pixels')) {
      // The known option works (640 x 400 would fill 76 % of the stage: only ?whole-pixels draws it)...
      assert.deepEqual(Object.values(await canvasBox(page)).slice(2), [640, 400], `${query}: not whole pixels`);
      // ...and the next run says nothing.
      await page.keyboard.press('ArrowUp');
      await statusIs(page, 'ended');
      await page.click('#again');
      await statusIs(page, 'picture');
      assert.equal(await page.$eval('#note', (n) => n.hidden), true, `${query}: said again`);
    }
    await page.close();
  }
});

test('a PCX file the loader does not read as it is is converted, as --picture converts it', { timeout: 30000 }, async () => {
  // 320 x 200 at 4 bits a pixel in the EGA's 16 colours (version 3), stripes of 20 pixels.
  const ega = [[0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0],
    [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85], [255, 85, 255],
    [255, 255, 85], [255, 255, 255]];
  const header = Buffer.alloc(128);
  header.set([10, 3, 1, 4]);
  header.writeUInt16LE(319, 8);
  header.writeUInt16LE(199, 10);
  header[65] = 1;
  header.writeUInt16LE(160, 66);
  const line = Buffer.from(Array.from({ length: 160 }, (_, x) => [0xc1, (Math.floor(x / 10) % 16) * 17]).flat());
  const page = await open();
  await statusIs(page, 'picture');
  await drop(page, [{ name: 'ega.pcx', bytes: Buffer.concat([header, ...Array(200).fill(line)]) }]);
  await pictureNamed(page, 'ega.pcx');
  const { pixels, dac } = await screenOf(page);
  // Sixteen colours are kept as they are, each on the DAC's nearest six-bit level.
  const sixBits = (v) => Math.floor((v * 63 + 127) / 255);
  const wrong = pixels.findIndex((p, i) => ega[Math.floor((i % 320) / 20)].some((v, c) => dac[3 * p + c] !== sixBits(v)));
  assert.equal(wrong, -1, `pixel ${wrong % 320},${Math.floor(wrong / 320)} has another colour`);
  await page.close();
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

test('a picture dropped while one by address still downloads goes ahead at once, and that download stops', { timeout: 30000 }, async () => {
  const page = await open('?picture=t/stalled.png');
  while (stalledOpen.size === 0) await sleep(20);
  assert.equal(await page.evaluate(() => window.rotozoom.status), 'loading');
  await drop(page, [{ name: 'grey.pcx', bytes: grey }]);
  await pictureNamed(page, 'grey.pcx');
  assertScreenIs(await screenOf(page), decodePcx(grey), 'the dropped picture');
  for (let i = 0; i < 250 && stalledOpen.size > 0; ++i) await sleep(20);
  assert.equal(stalledOpen.size, 0, 'the download of the first picture goes on');
  await page.close();
});

test('a file over the size limit, dropped, is refused by its size, before it is read', { timeout: 60000 }, async () => {
  // A PCX file's first byte, and a JPEG's first bytes (which the browser would decode whole).
  for (const { name, head } of [{ name: 'huge.pcx', head: [10] }, { name: 'huge.jpg', head: [0xff, 0xd8, 0xff] }]) {
    const page = await open();
    await statusIs(page, 'picture');
    const reads = await page.evaluate(async (name, head) => {
      // 257 MiB from one MiB over and over.
      const mib = new Uint8Array(1 << 20);
      mib.set(head);
      const huge = new File(Array(257).fill(mib), name);
      const sizes = [];
      const read = Blob.prototype.arrayBuffer;
      Blob.prototype.arrayBuffer = function arrayBuffer() {
        sizes.push(this.size);
        return read.call(this);
      };
      const data = new DataTransfer();
      data.items.add(huge);
      document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
      while (window.rotozoom.status !== 'ended') await new Promise((resolve) => setTimeout(resolve, 10));
      Blob.prototype.arrayBuffer = read;
      return sizes;
    }, name, head);
    assert.ok(reads.every((size) => size < 1024), `${name}: read ${reads.join(', ')} bytes of it`);
    assert.ok((await panelText(page)).includes(`cannot show "${name}": larger than the limit of 256 MiB`), await panelText(page));
    await page.close();
  }
});

test('a picture by address over the size limit is refused once that is known, and its download stopped', { timeout: 120000 }, async () => {
  const limit = 256 << 20, whole = 2 * limit, chunk = Buffer.alloc(1 << 20);
  chunk[0] = 10;
  // The server sends twice the limit, one MiB at a time as the connection
  // takes it, with its length said or not, and counts what it sent. Without
  // the length the page reads up to the limit; the network's buffers hold
  // some tens of MiB more by then.
  const sending = {};
  const route = (declared) => (request, response) => {
    const state = sending[request.url] = { sent: 0, closed: false };
    response.writeHead(200, { 'Content-Type': 'image/x-pcx', ...(declared ? { 'Content-Length': whole } : {}) });
    response.on('close', () => { state.closed = true; });
    const more = () => {
      while (!state.closed && state.sent < whole) {
        state.sent += chunk.length;
        if (!response.write(chunk)) return void response.once('drain', more);
      }
      response.end();
    };
    more();
  };
  const own = await serve(webDir, {}, { routes: { '/said.pcx': route(true), '/unsaid.pcx': route(false) } });
  try {
    // On a first visit, and on a return that the worker answers.
    for (const returning of [false, true]) {
      for (const { name, most } of [{ name: 'said.pcx', most: 32 << 20 }, { name: 'unsaid.pcx', most: limit + (128 << 20) }]) {
        const what = `${name}${returning ? ', the worker in control' : ''}`;
        const context = await browser.createBrowserContext();
        try {
          const page = await context.newPage();
          page.on('pageerror', (e) => assert.fail(`the page threw: ${e.message}`));
          if (returning) {
            await page.goto(`${own.url}/`);
            await settled(page);
            await page.reload();
            await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
          }
          await page.goto(`${own.url}/?picture=${name}`);
          await statusIs(page, 'ended', 60000);
          assert.ok((await panelText(page)).includes(`cannot show "${name}": larger than the limit of 256 MiB`),
            `${what}: ${await panelText(page)}`);
          const state = sending[`/${name}`];
          for (let i = 0; i < 500 && !state.closed; ++i) await sleep(20);
          assert.ok(state.closed && state.sent <= most,
            `${what}: ${state.sent >> 20} MiB sent, the connection ${state.closed ? 'closed' : 'open'}`);
        } finally {
          await context.close();
        }
      }
    }
  } finally {
    await own.close();
  }
});

// How the page shows the screen, from a screenshot in device pixels: the
// canvas's place, and each device pixel in it against the 320 x 200 screen.
// Where a device pixel's square lies within one screen pixel it must have that
// pixel's colour; elsewhere it lies within the colours of the two or four it
// straddles, and centred within a fifth of a pixel of an edge across, it
// blends both sides (nearest neighbour would show one: an uneven column).
async function shownScreen(page) {
  const shot = await page.screenshot({ encoding: 'base64' });
  return page.evaluate(async (shot) => {
    const ratio = devicePixelRatio;
    const bytes = Uint8Array.from(atob(shot), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const all = new OffscreenCanvas(image.width, image.height).getContext('2d');
    all.drawImage(image, 0, 0);
    const box = window.rotozoom.pictureBox();
    const stage = document.getElementById('stage').getBoundingClientRect();
    const place = [box.left, box.top, box.width, box.height].map((v) => v * ratio);
    const [left, top, width, height] = place.map(Math.round);
    const got = all.getImageData(left, top, width, height).data;
    const screen = window.rotozoom.shownCanvas.getContext('2d').getImageData(0, 0, 320, 200).data;
    const span = (i, size, n) => [Math.floor((i * n) / size), Math.floor(((i + 1) * n - 1) / size)];
    let wrong = 0, first = '', edges = 0, blends = 0;
    for (let y = 0; y < height; ++y) {
      const rows = span(y, height, 200);
      for (let x = 0; x < width; ++x) {
        const cols = span(x, width, 320);
        const at = 4 * (y * width + x);
        let ok = true;
        for (let c = 0; c < 3; ++c) {
          let low = 255, high = 0;
          for (let v = rows[0]; v <= rows[1]; ++v)
            for (let u = cols[0]; u <= cols[1]; ++u) {
              low = Math.min(low, screen[4 * (v * 320 + u) + c]);
              high = Math.max(high, screen[4 * (v * 320 + u) + c]);
            }
          ok &&= got[at + c] >= low - 2 && got[at + c] <= high + 2;
        }
        if (rows[0] === rows[1] && cols[0] !== cols[1] && Math.abs(x + 0.5 - (cols[1] * width) / 320) < 0.2) {
          const l = screen[4 * (rows[0] * 320 + cols[0])], r = screen[4 * (rows[0] * 320 + cols[1])];
          if (Math.abs(l - r) >= 16) {
            ++edges;
            blends += got[at] > Math.min(l, r) + 1 && got[at] < Math.max(l, r) - 1;
          }
        }
        if (!ok && wrong++ === 0) first = `${x},${y}: ${Array.from(got.slice(at, at + 3))}`;
      }
    }
    // The share of the largest 4:3 frame that fits which the picture's frame fills.
    const scale = Math.min((stage.width * ratio) / 320, (stage.height * ratio) / 240);
    return {
      centred: Math.abs(box.left - stage.left - (stage.right - box.right)) <= 1,
      width, height, wrong, first, edges, blends,
      fill: width / (320 * scale), whole: width % 320 === 0 && height % 200 === 0,
      stage: `${Math.floor(stage.width * ratio)} x ${Math.floor(stage.height * ratio)}`,
      wholeFill: Math.floor(scale) / scale,  // what the largest whole scale would fill
    };
  }, shot);
}

test('the screen fills its place sharply: whole pixels where they fill 90 %, else each pixel its exact share', { timeout: 60000 }, async () => {
  for (const { what, width, height, ratio = 1, query = '', touch = false, whole } of [
    { what: 'an embed of 480 x 300', width: 480, height: 300, query: '?embed=1', whole: false },
    { what: 'a 1366 x 768 laptop\'s browser (1366 x 657)', width: 1366, height: 657, whole: false },
    { what: '1280 x 800', width: 1280, height: 800, whole: true },
    { what: 'a 1920 x 1080 laptop\'s browser (1920 x 969)', width: 1920, height: 969, whole: false },
    { what: '1000 x 700 at 1.25', width: 1000, height: 700, ratio: 1.25, whole: true },
    { what: '800 x 600 at 1.25', width: 800, height: 600, ratio: 1.25, whole: false },
    { what: '1000 x 700 at 1.5', width: 1000, height: 700, ratio: 1.5, whole: false },
    { what: '1200 x 700 at 1.5', width: 1200, height: 700, ratio: 1.5, whole: true },
    { what: 'a phone on its side, 844 x 390 at 3', width: 844, height: 390, ratio: 3, touch: true, whole: true },
    { what: 'a phone upright, 390 x 844 at 3', width: 390, height: 844, ratio: 3, touch: true, whole: false },
    { what: '1000 x 700, ?whole-pixels', width: 1000, height: 700, query: '?whole-pixels', whole: true },
  ]) {
    const page = await browser.newPage();
    page.on('pageerror', (e) => assert.fail(`the page threw: ${e.message}`));
    await page.setViewport({ width, height, deviceScaleFactor: ratio, isMobile: touch, hasTouch: touch });
    await page.goto(`${server.url}/${query}`);
    await statusIs(page, 'picture');
    await page.addStyleTag({ content: '#start { display: none !important; }' });  // the embed's hint over the screen
    const seen = await shownScreen(page);
    const figures = `${seen.width} x ${seen.height} device pixels of a ${seen.stage} stage, ` +
      `${(100 * seen.fill).toFixed(1)} % of the frame (whole pixels: ${(100 * seen.wholeFill).toFixed(1)} %)`;
    console.log(`${what}: ${figures}${seen.whole ? ', whole pixels' : ''}`);
    assert.ok(seen.centred, `${what}: centred`);
    assert.equal(seen.whole, whole, `${what}: ${figures}`);
    assert.equal(seen.whole, seen.wholeFill >= 0.9 || query === '?whole-pixels', `${what}: whole pixels where they fill 90 %`);
    assert.equal(seen.wrong, 0, `${what}: ${seen.wrong} device pixels out of place, the first ${seen.first}`);
    // At ratios such as 1.25 the canvas may start and end a few device pixels in from the stage's edges.
    if (query !== '?whole-pixels') assert.ok(seen.fill >= (whole ? 0.9 : 0.98), `${what}: ${figures}`);
    if (!whole) assert.ok(seen.edges > 100 && seen.blends === seen.edges, `${what}: ${seen.blends} of ${seen.edges} edges blended`);
    await page.close();
  }
});

const canvasBox = (page) => page.evaluate(() => {
  const r = window.rotozoom.pictureBox();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
});

test('a share link copies the options in force and starts the same run', { timeout: 30000 }, async () => {
  await browser.defaultBrowserContext().overridePermissions(server.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const page = await open('?monitor=4:3&picture=t/photo.png&fit=contain');
  await statusIs(page, 'picture');
  const box = await canvasBox(page);  // before the note about the link takes its line
  await page.click('#share');
  await page.waitForSelector('#link');
  const link = await page.$eval('#link', (field) => field.value);
  assert.equal(link, `${server.url}/?monitor=4:3&fit=contain&picture=t/photo.png`);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link, 'on the clipboard');
  assert.match(await page.$eval('#note', (n) => n.textContent), /^Link copied\./);

  const shared = await browser.newPage();
  await shared.setViewport({ width: 1000, height: 700 });
  await shared.goto(link);
  await statusIs(shared, 'picture');
  assertScreenIs(await screenOf(shared), await screenOf(page), 'the shared run');
  assert.deepEqual(await canvasBox(shared), box, 'the same geometry');
  await shared.close();

  // A picture from the visitor's computer cannot go in a link: the link says so, and leaves it out.
  await drop(page, [{ name: 'grey.pcx', bytes: grey }]);
  await pictureNamed(page, 'grey.pcx');
  await page.click('#share');
  await page.waitForSelector('#link');
  assert.equal(await page.$eval('#link', (field) => field.value), `${server.url}/?monitor=4:3&fit=contain`);
  assert.match(await page.$eval('#note', (n) => n.textContent), /not in it/);
  await page.close();
});

test('embedded in another site\'s page at two sizes: the screen alone, letterboxed, started by a click, keys reaching it', { timeout: 30000 }, async () => {
  // The article comes from an address of its own, as another site's would.
  const article = mkdtempSync(join(tmpdir(), 'rotozoom-article-'));
  writeFileSync(join(article, 'index.html'),
    readFileSync(join(sourceDir, 'tests/web/embed.html'), 'utf8').replaceAll('PAGE', server.url));
  const other = await serve(article);
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 700 });
    page.on('pageerror', (e) => assert.fail(`the article threw: ${e.message}`));
    await page.goto(`${other.url}/`);
    // The wide frame takes the screen at its height (x1 would fill 80 %), the
    // tall one at its width, both scaled by a fraction.
    for (const { id, aspect, width } of [{ id: 'wide', aspect: 200 / 320, width: 400 }, { id: 'tall', aspect: 240 / 320, width: 240 }]) {
      const element = await page.$(`#${id}`);
      const frame = await element.contentFrame();
      await frame.waitForFunction(() => window.rotozoom?.status === 'picture', { timeout: 10000 });
      const seen = await frame.evaluate(() => {
        const shown = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
        const r = window.rotozoom.pictureBox();
        return { bar: shown('bar'), start: shown('start'), full: shown('corner-full'),
          screen: { left: r.left, top: r.top, right: innerWidth - r.right, bottom: innerHeight - r.bottom,
            width: r.width, height: r.height } };
      });
      const s = seen.screen;
      assert.deepEqual([seen.bar, seen.start, seen.full], [false, true, true], `${id}: the screen alone, a hint, a button`);
      assert.ok(Math.abs(s.height / s.width - aspect) < 0.01, `${id}: ${s.width} x ${s.height}`);
      assert.ok(Math.min(s.left, s.top, s.right, s.bottom) >= 0, `${id}: inside the frame: ${JSON.stringify(s)}`);
      assert.ok(Math.abs(s.left - s.right) <= 1 && Math.abs(s.top - s.bottom) <= 1, `${id}: centred: ${JSON.stringify(s)}`);
      assert.ok(Math.abs(s.width - width) <= 1, `${id}: ${s.width} wide`);

      // The corner button takes the frame to full screen and back, and is no key.
      await frame.click('#corner-full');
      await frame.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 });
      await frame.click('#corner-full');
      await frame.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 });
      assert.equal(await frame.evaluate(() => window.rotozoom.status), 'picture', `${id}: the button typed a key`);

      // A click in the frame starts the animation and gives it the keys.
      const box = await element.boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await frame.waitForFunction(() => window.rotozoom.status === 'running', { timeout: 5000 });
      assert.equal(await frame.$eval('#start', (e) => getComputedStyle(e).display), 'none', `${id}: the hint goes`);
      await page.keyboard.press('Enter');
      await frame.waitForFunction(() => window.rotozoom.status === 'ended', { timeout: 5000 });
      assert.equal(await frame.evaluate(() => window.rotozoom.exitCode), 0, id);
    }
    await page.close();
  } finally {
    await other.close();
    rmSync(article, { recursive: true, force: true });
  }
});

test('the page as one file, opened from disk, runs to the end', { timeout: 60000 }, async () => {
  const frames = 200;
  const expected = execFileSync(referenceTool, ['test.pcx', String(frames)], { cwd: sourceDir })
    .toString().trim().split('\n');
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 700 });
  page.on('pageerror', (e) => assert.fail(`the page threw: ${e.message}`));
  // Nothing is fetched: a request would show that something was left outside the file.
  const fetched = [];
  page.on('request', (r) => { if (!r.isNavigationRequest() && !r.url().startsWith('data:')) fetched.push(r.url()); });
  await page.goto(pathToFileURL(singleFile).href);
  await statusIs(page, 'picture');
  assertScreenIs(await screenOf(page), decodePcx(shipped), 'the picture inside it');
  assert.equal(await page.$eval('#share', (b) => getComputedStyle(b).display), 'none', 'no link to share');
  await page.keyboard.press('Space');
  await statusIs(page, 'running');
  await page.keyboard.press('Space');
  await statusIs(page, 'ended');
  assert.equal(await page.evaluate(() => window.rotozoom.exitCode), 0);

  // And a scripted run, frame for frame the reference renderer's.
  await page.evaluateOnNewDocument(() => {
    window.seen = [];
    window.rotozoom = {
      onFrame() {
        let h = 0x811c9dc5;
        for (const b of window.rotozoom.screen().pixels) h = Math.imul(h ^ b, 0x01000193) >>> 0;
        window.seen.push(h.toString(16).padStart(8, '0'));
      },
    };
  });
  await page.goto(`${pathToFileURL(singleFile).href}?frames=${frames}&fps=0`);
  await statusIs(page, 'ended', 30000);
  const { seen, exitCode } = await page.evaluate(() => ({ seen: window.seen, exitCode: window.rotozoom.exitCode }));
  assert.equal(exitCode, 0);
  assert.equal(seen.length, frames);
  const wrong = seen.findIndex((h, i) => h !== expected[i]);
  assert.equal(wrong, -1, `frame ${wrong + 1} differs from the reference`);

  // From disk a picture comes by a drop; what the address asks for that the run cannot have is said there too.
  await page.goto(`${pathToFileURL(singleFile).href}?frame=3`);
  await statusIs(page, 'picture');
  assert.match(await page.$eval('#note', (n) => n.textContent), /unknown option '\?frame'; did you mean '\?frames'\?/);
  await drop(page, [{ name: 'grey.pcx', bytes: grey }]);
  await pictureNamed(page, 'grey.pcx');
  assertScreenIs(await screenOf(page), decodePcx(grey), 'dropped from disk');
  assert.deepEqual(fetched, []);
  await page.close();
});

test('loaded once, the page and its picture run again with the network cut', { timeout: 30000 }, async () => {
  // A browser context and a server of its own: nothing kept from other tests, and a server to stop.
  const own = await serve(webDir, { '/t/': pictures });
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setViewport({ width: 1000, height: 700 });
    page.on('pageerror', (e) => assert.fail(`the page threw: ${e.message}`));
    await page.goto(`${own.url}/?monitor=4:3&picture=t/photo.png`);
    await statusIs(page, 'picture');
    await page.waitForFunction(() => window.rotozoom.offlineReady, { timeout: 10000 });
    assert.equal(await page.$eval('#offline', (e) => e.textContent), 'Works offline');
    const online = await screenOf(page);
    // The worker took control once it was ready; this load puts the picture in its copy too.
    await page.reload();
    await statusIs(page, 'picture');

    await own.close();
    await page.setOfflineMode(true);
    await page.reload();
    await statusIs(page, 'picture');
    assertScreenIs(await screenOf(page), online, 'offline');
    assert.equal(await page.$eval('#offline', (e) => e.textContent), 'Offline');
    await page.keyboard.press('Space');
    await statusIs(page, 'running');
    await page.keyboard.press('Space');
    await statusIs(page, 'ended');
    assert.equal(await page.evaluate(() => window.rotozoom.exitCode), 0);
  } finally {
    await context.close();
    await own.close().catch(() => {});
  }
});

test('on a slow network ("Fast 3G"), served by run-web.sh: the stage says how far a picture\'s download has come, then shows it', { timeout: 60000 }, async () => {
  const folder = mkdtempSync(join(tmpdir(), 'rotozoom-slow-'));
  for (const name of readdirSync(webDir)) copyFileSync(join(webDir, name), join(folder, name));
  copyFileSync(join(pictures, 'photo.png'), join(folder, 'photo.png'));
  const own = await runWebServer(sourceDir, folder);
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    page.on('pageerror', (e) => assert.fail(`the page threw: ${e.message}`));
    await page.emulateNetworkConditions(PredefinedNetworkConditions['Fast 3G']);
    await page.goto(`${own.url}/?picture=photo.png`);
    const said = await page.waitForFunction(() => {
      const e = document.getElementById('fetching');
      return getComputedStyle(e).display !== 'none' && e.textContent;
    }, { timeout: 30000, polling: 50 });
    assert.match(await said.jsonValue(), /^Fetching \u201cphoto\.png\u201d: \d+ KB of (\d+ KB|\d+\.\d MB)$/);
    await statusIs(page, 'picture', 30000);
    assert.equal(await page.$eval('#fetching', (e) => getComputedStyle(e).display), 'none', 'still said once shown');
    assert.equal(await page.evaluate(() => window.rotozoom.picture.kind), 'decoded');
  } finally {
    await context.close();
    await own.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});

test('a tab hidden and frozen, then shown: the animation goes on from its frame at its rate, without racing to catch up', { timeout: 30000 }, async () => {
  const page = await open();
  await statusIs(page, 'picture');
  await page.evaluate(() => {
    window.seen = [];
    window.rotozoom.onFrame = (n) => window.seen.push([performance.now(), n]);
  });
  await page.keyboard.press('Space');
  await statusIs(page, 'running');
  await page.waitForFunction(() => window.seen.length >= 35, { timeout: 10000 });
  // Another tab in front hides this one; a browser may freeze a hidden tab, timers and all.
  const other = await browser.newPage();
  const cdp = await page.createCDPSession();
  try {
    await other.bringToFront();
    await cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
    await sleep(1500);  // how long it stays away, not a wait for anything
    await cdp.send('Page.setWebLifecycleState', { state: 'active' });
  } finally {
    await other.close();
    await page.bringToFront();
    await cdp.detach();
  }
  const back = await page.evaluate(() => performance.now());
  await page.waitForFunction((t) => window.seen.some(([at]) => at > t + 1000), { timeout: 10000 }, back);
  const seen = await page.evaluate(() => window.seen);
  const skipped = seen.findIndex(([, n], i) => i > 0 && n !== seen[i - 1][1] + 1);
  assert.equal(skipped, -1, `frame ${seen[skipped]?.[1]} came after ${seen[skipped - 1]?.[1]}`);
  // At most the 70 of a second, and the few that the machine's pacing makes up after a late frame.
  const firstSecond = seen.filter(([at]) => at > back && at <= back + 1000).length;
  assert.ok(firstSecond <= 76, `${firstSecond} frames in the second after it was shown again`);
  await page.keyboard.press('Space');
  await statusIs(page, 'ended');
  await page.close();
});

// A browser context of its own (nothing kept from other tests) on a server of its own.
async function ownVisitor(dir, options) {
  const server = await serve(dir, { '/t/': pictures }, options);
  const context = await browser.createBrowserContext();
  const visit = async (query = '') => {
    const page = await context.newPage();
    await page.setViewport({ width: 1000, height: 700 });
    page.on('pageerror', (e) => assert.fail(`the page threw: ${e.message}`));
    await page.goto(`${server.url}/${query}`);
    await statusIs(page, 'picture');
    return page;
  };
  const end = async () => {
    await context.close();
    await server.close();
  };
  return { server, visit, end };
}

// The worker's copy is ready, and no newer version is on its way.
const settled = (page) => page.waitForFunction(async () => {
  const registration = await navigator.serviceWorker.getRegistration();
  return window.rotozoom.offlineReady && registration && !registration.installing && !registration.waiting;
}, { timeout: 10000, polling: 100 });

test('a return visit shows the kept page and a picture by address at once, the network silent', { timeout: 30000 }, async () => {
  const { server, visit, end } = await ownVisitor(webDir);
  try {
    const first = await visit('?picture=t/grey.pcx');
    await settled(first);
    // The worker's copy is the page the browser has just fetched: it is sent once.
    assert.deepEqual(Object.fromEntries(server.sent), { '/index.html': 1, '/sw.js': 1, '/grey.pcx': 1 });
    await first.close();
    // A network that takes the requests and never answers them.
    server.silent = true;
    for (const query of ['?picture=t/grey.pcx', '?monitor=4:3']) {
      const page = await visit(query);
      assertScreenIs(await screenOf(page), query.includes('grey') ? decodePcx(grey) : decodePcx(shipped), query);
      await page.close();
    }
  } finally {
    await end();
  }
});

test('after the files change in place, a return shows the old page or the new, and the new by the second return', { timeout: 60000 }, async () => {
  // Two versions of the page, told apart by a mark, each with its worker.
  const folder = mkdtempSync(join(tmpdir(), 'rotozoom-versions-'));
  const page = readFileSync(join(webDir, 'index.html'), 'utf8');
  const worker = readFileSync(join(webDir, 'sw.js'), 'utf8');
  const sha = (text) => createHash('sha256').update(text).digest('hex');
  const publish = (mark) => {
    const marked = page.replace('<head>', `<head><meta name="version" content="${mark}">`);
    writeFileSync(join(folder, 'index.html'), marked);
    writeFileSync(join(folder, 'sw.js'), worker.replaceAll(sha(page), sha(marked)).replaceAll(sha(page).slice(0, 16), sha(marked).slice(0, 16)));
  };
  // The browser's copy of every file looks fresh for a day, as on many hosts.
  const { server, visit, end } = await ownVisitor(folder, { headers: { 'Cache-Control': 'max-age=86400' } });
  const markOf = (p) => p.$eval('meta[name=version]', (m) => m.content);
  try {
    publish('old');
    const first = await visit();
    await settled(first);
    assert.equal(await markOf(first), 'old');
    assert.equal(server.sent.get('/index.html'), 1, 'the worker took the page from the browser\'s copy');
    await first.close();

    publish('new');
    const seen = [];
    for (let i = 0; i < 3; ++i) {
      const p = await visit();
      seen.push(await markOf(p));
      // The return asks for the worker anew; its answer is in place before the next one.
      await p.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
      await settled(p);
      await p.close();
    }
    assert.ok(seen.every((mark) => mark === 'old' || mark === 'new'), seen.join(', '));
    assert.deepEqual(seen.slice(1), ['new', 'new'], `returns showed ${seen.join(', ')}`);
  } finally {
    await end();
    rmSync(folder, { recursive: true, force: true });
  }
});

test('on a phone: the page fits, a tap is a key, and the on-screen key ends the run', { timeout: 30000 }, async () => {
  const page = await browser.newPage();
  page.on('pageerror', (e) => assert.fail(`the page threw: ${e.message}`));
  // Everything a person must reach lies inside the screen, nothing wider than it.
  const layout = () => page.evaluate(() => {
    const inside = (r) => r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;
    const stage = document.getElementById('stage').getBoundingClientRect();
    const screen = window.rotozoom.pictureBox();
    const controls = [...document.querySelectorAll('#bar button')]
      .filter((e) => getComputedStyle(e).display !== 'none');
    return {
      small: controls.filter((e) => e.getBoundingClientRect().width < 44 || e.getBoundingClientRect().height < 44)
        .map((e) => `${e.textContent} ${e.getBoundingClientRect().width} x ${e.getBoundingClientRect().height}`),
      overflow: document.documentElement.scrollWidth - innerWidth,
      outside: controls.filter((e) => !inside(e.getBoundingClientRect())).map((e) => e.textContent),
      screenInStage: screen.left >= stage.left - 0.5 && screen.right <= stage.right + 0.5 &&
        screen.top >= stage.top - 0.5 && screen.bottom <= stage.bottom + 0.5,
      screenWidth: screen.width,
      endKey: controls.some((e) => e.id === 'end'),
    };
  });
  for (const { width, height } of [{ width: 390, height: 844 }, { width: 844, height: 390 }, { width: 320, height: 568 }]) {
    const what = `${width} x ${height}`;
    await page.emulate({
      viewport: { width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
      userAgent: 'Mozilla/5.0 (Linux; Android 14; a phone) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120 Mobile Safari/537.36',
    });
    await page.goto(`${server.url}/`);
    await statusIs(page, 'picture');
    const seen = await layout();
    assert.ok(seen.overflow <= 0, `${what}: ${seen.overflow} pixels wider than the screen`);
    assert.deepEqual(seen.outside, [], `${what}: controls out of reach`);
    assert.deepEqual(seen.small, [], `${what}: controls smaller than a fingertip's 44 x 44`);
    assert.ok(seen.screenInStage && seen.screenWidth >= Math.min(width, 320) - 1, `${what}: the screen: ${JSON.stringify(seen)}`);
    assert.ok(seen.endKey, `${what}: the on-screen key`);

    const stage = await (await page.$('#stage')).boundingBox();
    await page.touchscreen.tap(stage.x + stage.width / 2, stage.y + stage.height / 2);
    await statusIs(page, 'running');
    const end = await (await page.$('#end')).boundingBox();
    await page.touchscreen.tap(end.x + end.width / 2, end.y + end.height / 2);
    await statusIs(page, 'ended');
    assert.deepEqual(await page.evaluate(() => [window.rotozoom.exitCode, getComputedStyle(document.getElementById('end')).display]),
      [0, 'none'], `${what}: the run ended by its key, and the key is gone`);
  }
  await page.close();
});

// tools/run-web.sh as a person runs it, on a port that is taken and on a free one.
function runWeb(args) {
  const child = spawn('bash', [join(sourceDir, 'tools/run-web.sh'), ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  const out = { stdout: '', stderr: '' };
  child.stdout.on('data', (d) => { out.stdout += d; });
  child.stderr.on('data', (d) => { out.stderr += d; });
  out.exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  out.child = child;
  return out;
}

test('run-web.sh says in one line that a port is taken, and --port 0 serves on a free one', { timeout: 30000 }, async () => {
  const taken = createServer();
  await new Promise((resolve) => taken.listen(0, '127.0.0.1', resolve));
  try {
    const port = taken.address().port;
    const run = runWeb(['--port', String(port)]);
    assert.equal(await run.exited, 1);
    assert.equal(run.stdout, '');
    assert.match(run.stderr, new RegExp(`^run-web\\.sh: port ${port} is taken[^\\n]*--port 0[^\\n]*\\n$`));
  } finally {
    taken.close();
  }

  const run = runWeb(['--no-build', '--out', webDir, '--port', '0']);
  try {
    while (!run.stdout.includes('\n') && run.child.exitCode === null) await sleep(50);
    const lines = run.stdout.trim().split('\n');
    assert.equal(lines.length, 1, run.stdout + run.stderr);
    const addresses = lines[0].match(/https?:\/\/\S+/g);
    assert.equal(addresses.length, 1, lines[0]);
    // The page compressed at build time, sent as the browser takes it, and
    // asked for again only to learn that it has not changed.
    const page = readFileSync(join(webDir, 'index.html'), 'utf8');
    for (const [accepts, sent] of [['br, gzip', 'br'], ['gzip', 'gzip'], ['identity', null]]) {
      const response = await fetch(`${addresses[0]}?monitor=4:3`, { headers: { 'Accept-Encoding': accepts } });
      assert.equal(response.status, 200, accepts);
      assert.deepEqual([response.headers.get('content-type'), response.headers.get('content-encoding')],
        ['text/html', sent], accepts);
      assert.equal(response.headers.get('cache-control'), 'no-cache', accepts);
      assert.equal(await response.text(), page, accepts);
      const again = await fetch(addresses[0], { headers: { 'Accept-Encoding': accepts, 'If-None-Match': response.headers.get('etag') } });
      assert.equal(again.status, 304, accepts);
    }
  } finally {
    run.child.kill('SIGINT');
    assert.equal(await run.exited, 0, 'Ctrl-C ends it quietly');
    assert.equal(run.stderr, '');
  }
});
