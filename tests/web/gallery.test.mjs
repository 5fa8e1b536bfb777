// The gallery's programs in the web page: each one named in the address runs
// and draws the very frame it draws natively, the chooser switches programs,
// a name that is no program is refused, and a picture that a program never
// opens is said to go unused. Settings as page.test.mjs's (ROTOZOOM_WEB_DIR,
// ROTOZOOM_SOURCE_DIR, CHROMIUM).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { findChromium, launch, serve } from './harness.mjs';

const webDir = process.env.ROTOZOOM_WEB_DIR;
assert.ok(webDir, 'ROTOZOOM_WEB_DIR must be set');
const sourceDir = process.env.ROTOZOOM_SOURCE_DIR;
assert.ok(sourceDir, 'ROTOZOOM_SOURCE_DIR must be set');

// Frame 50's hash (FNV-1a, 64 bits, over the pixels and then the DAC's six-bit
// entries), as tests/test_gallery.cpp has it from the plain versions.
const golden = {
  plasma: 0x3f2fa2fa2f2ace8en,
  fire: 0x758ccb23e3934d48n,
  tunnel: 0x1bcaab2ce2476bf7n,
  stars: 0xbfe4c1db4763883an,
  twister: 0x99441b6b2acaf50dn,
};

let server, browser, pictures;
before(async () => {
  pictures = mkdtempSync(join(tmpdir(), 'rotozoom-gallery-'));
  copyFileSync(join(sourceDir, 'test.pcx'), join(pictures, 'mine.pcx'));
  server = await serve(webDir, { '/t/': pictures });
  browser = await launch(findChromium());
});
after(async () => {
  await browser?.close();
  await server?.close();
  if (pictures) rmSync(pictures, { recursive: true, force: true });
});

async function open(query, beforeLoad) {
  const page = await browser.newPage();
  page.on('pageerror', (e) => assert.fail(`the page threw: ${e.message}`));
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  await page.goto(`${server.url}/${query}`);
  return page;
}

const statusIs = (page, status, timeout = 10000) =>
  page.waitForFunction((s) => window.rotozoom?.status === s, { timeout }, status);

test('each program named in the address draws its native frames and ends with 0', { timeout: 60000 }, async () => {
  for (const [program, hash] of Object.entries(golden)) {
    const page = await open(`?program=${program}&frames=60&fps=0`, () => {
      window.rotozoom = {
        onFrame(n) {
          if (n !== 50) return;
          const { pixels, dac } = window.rotozoom.screen();
          let h = 0xcbf29ce484222325n;
          for (const bytes of [pixels, dac])
            for (const b of bytes) h = BigInt.asUintN(64, (h ^ BigInt(b)) * 0x100000001b3n);
          window.frame50 = h.toString(16);
        },
      };
    });
    await statusIs(page, 'ended', 30000);
    const { exitCode, frame50 } = await page.evaluate(() => ({ ...window.rotozoom, frame50: window.frame50 }));
    assert.equal(exitCode, 0, program);
    assert.equal(frame50, hash.toString(16), `${program}: frame 50`);
    await page.close();
  }
});

test('the chooser runs another program and puts it in the address; an unknown name is said, and the demonstration runs', { timeout: 30000 }, async () => {
  const page = await open('');
  await statusIs(page, 'picture');
  await page.select('#program', 'tunnel');
  await statusIs(page, 'running');
  assert.match(await page.$eval('#hint', (h) => h.textContent), /to end the animation/);
  assert.equal(await page.evaluate(() => new URLSearchParams(location.search).get('program')), 'tunnel');
  assert.match(await page.evaluate(() => window.rotozoom.shareLink()), /\?program=tunnel$/);
  await page.keyboard.press('Enter');
  await statusIs(page, 'ended');
  assert.equal(await page.evaluate(() => window.rotozoom.exitCode), 0);

  // By keys alone: back through the controls to the chooser, the next program.
  await page.keyboard.down('Shift');
  for (let i = 0; i < 10 && (await page.evaluate(() => document.activeElement.id)) !== 'program'; ++i)
    await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'program');
  await page.keyboard.press('ArrowDown');
  await statusIs(page, 'running');
  assert.equal(await page.evaluate(() => new URLSearchParams(location.search).get('program')), 'stars');
  await page.close();

  const unknown = await open('?program=nope');
  await statusIs(unknown, 'picture');
  assert.match(await unknown.$eval('#note', (n) => n.textContent), /no program "nope" here: rotozoom, plasma/);
  assert.equal(await unknown.$eval('#program', (c) => c.value), 'rotozoom');
  // Back to that first address: the demonstration again, as it ran for it.
  await unknown.select('#program', 'fire');
  await unknown.waitForFunction(() => window.rotozoom.program === 'fire' && window.rotozoom.status === 'running', { timeout: 10000 });
  await unknown.goBack();
  await unknown.waitForFunction(() => window.rotozoom.program === 'rotozoom' && window.rotozoom.status === 'picture', { timeout: 10000 });
  assert.equal(await unknown.$eval('#program', (c) => c.value), 'rotozoom');
  await unknown.close();
});

test('Back and Forward go through the programs chosen, each run afresh in the one page', { timeout: 30000 }, async () => {
  const page = await open('?monitor=4:3');
  await statusIs(page, 'picture');
  const runs = (program, status) => page.waitForFunction((p, s) => window.rotozoom.program === p && window.rotozoom.status === s,
    { timeout: 10000 }, program, status);
  for (const program of ['fire', 'plasma']) {
    await page.select('#program', program);
    await runs(program, 'running');
  }
  assert.equal(page.url(), `${server.url}/?monitor=4:3&program=plasma`, 'the address as a person writes it');
  for (const [move, search, program, status] of [
    ['back', '?monitor=4:3&program=fire', 'fire', 'running'],
    ['back', '?monitor=4:3', 'rotozoom', 'picture'],
    ['forward', '?monitor=4:3&program=fire', 'fire', 'running'],
  ]) {
    await (move === 'back' ? page.goBack() : page.goForward());
    await runs(program, status);
    assert.deepEqual(await page.evaluate(() => [location.search, document.getElementById('program').value]),
      [search, program], `${move} to ${program}`);
  }
  assert.equal(await page.evaluate(() => performance.getEntriesByType('navigation')[0].type), 'navigate', 'the page was loaded again');
  await page.close();
});

test('a picture that the program never opens is said in the note and at its end; one that it shows is not', { timeout: 30000 }, async () => {
  for (const [program, shows] of [['fire', false], ['tunnel', true]]) {
    const page = await open(`?program=${program}&frames=5&fps=0&picture=t/mine.pcx`);
    await statusIs(page, 'ended', 20000);
    const { exitCode, output, note } = await page.evaluate(() => ({
      ...window.rotozoom, note: document.getElementById('note').hidden ? '' : document.getElementById('note').textContent,
    }));
    assert.equal(exitCode, 0, program);
    const said = `${program}: --picture "t/mine.pcx" was not used: this program opens no picture`;
    assert.deepEqual(output, shows ? [] : [said], program);
    assert.equal(note, shows ? '' : `The picture \u201ct/mine.pcx\u201d is not used: ${program} opens no picture.`, program);
    await page.close();
  }
});
