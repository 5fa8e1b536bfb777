// The program's WebP and MP4 recordings played in headless Chromium, a played
// frame drawn into a canvas and compared with the frame the machine showed
// (the same scripted run recorded as PNG files, which the page decodes too).
// Settings (tests/web_recording.sh sets them):
//   ROTOZOOM_RECORDING_DIR  run.webp, run.mp4, run43.mp4 and frames/NNNN.png of one run
//   CHROMIUM                the browser (else chromium found on PATH)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { findChromium, launch, serve } from './harness.mjs';

const dir = process.env.ROTOZOOM_RECORDING_DIR;
assert.ok(dir, 'ROTOZOOM_RECORDING_DIR must be set');
const kHold = 2, kFps = 70;

let server, browser, page;

before(async () => {
  writeFileSync(join(dir, 'index.html'), '<!doctype html><body style="margin:0"></body>');
  server = await serve(dir);
  browser = await launch(findChromium());
  page = await browser.newPage();
  await page.goto(`${server.url}/`);
  // What every check needs in the page: an image's or a frame's RGBA at a
  // size, the machine's frame i, and the PSNR of two of them.
  await page.evaluate(() => {
    window.pixelsOf = (source, width, height) => {
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext('2d');
      context.imageSmoothingEnabled = false;
      context.drawImage(source, 0, 0, width, height);
      return context.getImageData(0, 0, width, height).data;
    };
    window.machineFrame = async (i, scale = 1) => {
      const img = new Image();
      img.src = `frames/${String(i).padStart(4, '0')}.png`;
      await img.decode();
      return window.pixelsOf(img, 320 * scale, 200 * scale);
    };
    window.psnr = (a, b) => {
      let sum = 0, n = 0;
      for (let i = 0; i < a.length; ++i) {
        if (i % 4 === 3) continue;
        sum += (a[i] - b[i]) ** 2;
        ++n;
      }
      return sum === 0 ? 99 : 10 * Math.log10((255 * 255 * n) / sum);
    };
    // The machine's frame on show at `seconds`: the picture, then one each 1/70 s.
    window.frameAt = (seconds, frames) =>
      seconds < 2 ? 0 : Math.min(frames - 1, 1 + Math.floor((seconds - 2) * 70 + 1e-6));
  });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

test('the WebP decodes in the browser to every frame of the machine, exactly, at its time', async () => {
  const result = await page.evaluate(async () => {
    const data = await (await fetch('run.webp')).arrayBuffer();
    const decoder = new ImageDecoder({ data, type: 'image/webp' });
    await decoder.tracks.ready;
    const count = decoder.tracks.selectedTrack.frameCount;
    const frames = [];
    let start = 0;
    for (let i = 0; i < count; ++i) {
      const { image } = await decoder.decode({ frameIndex: i });
      const got = window.pixelsOf(image, 320, 200);
      const want = await window.machineFrame(i);
      frames.push({ start, db: window.psnr(got, want) });
      start += image.duration / 1e6;
      image.close();
    }
    return { count, frames, end: start };
  });
  assert.equal(result.count, 42, 'the picture, the blank screen and 40 frames');
  result.frames.forEach((f, i) => {
    assert.equal(f.db, 99, `frame ${i} differs (${f.db.toFixed(1)} dB)`);
    const at = i === 0 ? 0 : kHold + (i - 1) / kFps;
    assert.ok(Math.abs(f.start - at) < 0.001, `frame ${i} starts at ${f.start}, not ${at}`);
  });
});

test('the WebP plays in an img: each frame on the screen is one of the machine, exactly', async () => {
  // A canvas draws an animated image's first frame only: the played frames
  // are read from the page's own screenshots, a few times a second until one
  // is past the picture (the animation loops, the picture 2 s of its 2.6).
  await page.evaluate(async () => {
    const img = new Image();
    img.id = 'played';
    img.src = 'run.webp';
    document.body.append(img);
    await img.decode();
  });
  const seen = [];
  for (let shot = 0; shot < 40 && !seen.some((s) => s.frame > 1); ++shot) {
    await new Promise((resolve) => setTimeout(resolve, 150));
    const png = await page.screenshot({ clip: { x: 0, y: 0, width: 320, height: 200 }, encoding: 'base64' });
    seen.push(await page.evaluate(async (png) => {
      const img = new Image();
      img.src = `data:image/png;base64,${png}`;
      await img.decode();
      const shown = window.pixelsOf(img, 320, 200);
      let best = { db: 0, frame: -1 };
      for (let i = 0; i < 42; ++i) {
        const db = window.psnr(shown, await window.machineFrame(i));
        if (db > best.db) best = { db, frame: i };
      }
      return best;
    }, png));
  }
  await page.evaluate(() => document.getElementById('played').remove());
  for (const s of seen)
    assert.equal(s.db, 99, `the nearest frame, ${s.frame}, is ${s.db.toFixed(1)} dB off`);
  assert.ok(seen.some((s) => s.frame > 1), `frames ${seen.map((s) => s.frame)} shown: the animation did not play`);
});

for (const { file, aspect } of [
  { file: 'run.mp4', aspect: 320 / 200 },
  { file: 'run43.mp4', aspect: 4 / 3 },
]) {
  test(`${file} plays in a video element: a played frame within 37 dB of one of the machine's, the monitor's shape`, async (t) => {
    const result = await page.evaluate(async (file) => {
      const video = document.createElement('video');
      video.muted = true;
      // Looped: on a loaded machine the frames past 2.1 s (the last half
      // second) may all be dropped on one pass, and an ended video calls back
      // no more.
      video.loop = true;
      video.src = file;
      document.body.append(video);
      await video.play();
      // A frame of the animation as it is presented, drawn then, with its time in the stream.
      const { presented, shown } = await new Promise((resolve, reject) => {
        setTimeout(() => reject(new Error(`no frame past 2.1 s presented in 60 s (at ${video.currentTime} s)`)), 60000);
        const each = (now, metadata) => {
          if (metadata.mediaTime > 2.1)
            resolve({ presented: metadata.mediaTime, shown: window.pixelsOf(video, 1280, 800) });
          else video.requestVideoFrameCallback(each);
        };
        video.requestVideoFrameCallback(each);
      });
      video.pause();
      // The machine's frame nearest to it; under load the frame drawn may be
      // a little behind the one the callback named.
      let best = { db: 0, frame: -1 };
      for (let i = 0; i < 42; ++i) {
        const db = window.psnr(shown, await window.machineFrame(i, 4));
        if (db > best.db) best = { db, frame: i };
      }
      const { db, frame } = best;
      const named = window.frameAt(presented, 42);
      const size = { width: video.videoWidth, height: video.videoHeight };
      video.remove();
      return { presented, named, frame, db, size };
    }, file);
    t.diagnostic(`frame ${result.frame} (presented: ${result.named}): ${result.db.toFixed(1)} dB, shown ${result.size.width} x ${result.size.height}`);
    assert.ok(result.frame > 1, `frame ${result.frame} at ${result.presented} s`);
    assert.ok(result.db >= 37, `frame ${result.frame} (at ${result.presented} s) is ${result.db.toFixed(1)} dB`);
    const shape = result.size.width / result.size.height;
    assert.ok(Math.abs(shape - aspect) < 0.01, `shown ${result.size.width} x ${result.size.height}`);
  });
}
