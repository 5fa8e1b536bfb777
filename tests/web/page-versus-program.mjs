// The page's screen of a photograph against the program's, for
// bench/page-quality.sh: the page decodes the file with the browser's own
// decoder and hands the pixels to the converter; the program decodes it with
// its libraries (a JPEG perhaps at a fraction of its size) and converts it
// itself. Each photograph is dropped on the page, then the program's PCX of
// it (which the page shows exactly as it is), and both screens are written
// as PPM files, in the colours the screen shows.
//   [FIT=contain] node page-versus-program.mjs PAGE_DIR SOURCE_DIR PCXCONVERT OUT_DIR PHOTO...
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { findChromium, launch, runWebServer } from './harness.mjs';

const [dir, sourceDir, pcxconvert, out, ...photos] = process.argv.slice(2);
const fit = process.env.FIT || 'cover';
const eight = (six) => (six << 2) | (six >> 4);

async function shown(page, name, bytes) {
  await page.evaluate((name, data) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
    document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
  }, name, Buffer.from(bytes).toString('base64'));
  await page.waitForFunction(
    (n) => window.rotozoom.picture?.name === n && ['picture', 'ended'].includes(window.rotozoom.status),
    { timeout: 60000 }, name);
  const s = await page.evaluate(() => {
    const { pixels, dac } = window.rotozoom.screen();
    return { pixels: Array.from(pixels), dac: Array.from(dac) };
  });
  const rgb = Buffer.alloc(3 * 320 * 200);
  s.pixels.forEach((p, i) => { for (let c = 0; c < 3; ++c) rgb[3 * i + c] = eight(s.dac[3 * p + c]); });
  return Buffer.concat([Buffer.from('P6\n320 200\n255\n'), rgb]);
}

const server = await runWebServer(sourceDir, dir);
const browser = await launch(findChromium());
try {
  const page = await browser.newPage();
  await page.goto(`${server.url}/?fit=${fit}`);
  await page.waitForFunction(() => window.rotozoom?.status === 'picture', { timeout: 30000 });
  for (const photo of photos) {
    const name = basename(photo).replace(/\.[^.]*$/, '');
    const pcx = join(out, `${name}-program.pcx`);
    execFileSync(pcxconvert, ['--fit', fit, photo, pcx]);
    writeFileSync(join(out, `${name}-page.ppm`), await shown(page, basename(photo), readFileSync(photo)));
    writeFileSync(join(out, `${name}-program.ppm`), await shown(page, `${name}-program.pcx`, readFileSync(pcx)));
    console.log(name);
  }
} finally {
  await browser.close();
  await server.stop();
}
