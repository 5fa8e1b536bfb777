// Writes the served page from its sources, as one document: index.html with
// its styles and scripts inside it, and the WebAssembly module and the
// shipped picture inside it too, gzipped (the page unpacks them with the
// browser's DecompressionStream). One request brings the whole page, which
// on a slow network is worth more than anything else (each request waits a
// round trip), and one file is one version: a page can never meet another
// build's module. The same file runs opened from disk. Beside it the service
// worker, with the page's hash, and each compressed (.br, .gz) for a server
// that sends them as they are.
//   node assemble.mjs SOURCE_DIR MODULE_DIR PICTURE OUTPUT_DIR
// SOURCE_DIR holds index.html, its scripts and sw.js.in, MODULE_DIR the
// built rotozoom.js and rotozoom.wasm.
import { createHash } from 'node:crypto';
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const [source, moduleDir, picture, out] = process.argv.slice(2);
if (!source || !moduleDir || !picture || !out) {
  console.error('usage: node assemble.mjs SOURCE_DIR MODULE_DIR PICTURE OUTPUT_DIR');
  process.exit(2);
}

const hash = (bytes) => createHash('sha256').update(bytes).digest('hex');
// Written whole, then put in place: never half a file under its name.
const write = (name, bytes) => {
  writeFileSync(join(out, `${name}.part`), bytes);
  renameSync(join(out, `${name}.part`), join(out, name));
};
const packed = (bytes) => gzipSync(bytes, { level: 9 }).toString('base64');

// Inline text must not end its own element early.
const inline = (text, tag) => text.replace(new RegExp(`</${tag}`, 'gi'), `<\\/${tag}`);

// Before the first script, which starts the module's compilation.
const embedded = `<script>
// The module and the shipped picture, carried inside the page.
window.rotozoomEmbedded = (() => {
  const unpack = async (text) => {
    const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  };
  const wasm = '${packed(readFileSync(join(moduleDir, 'rotozoom.wasm')))}';
  const picture = '${packed(readFileSync(picture))}';
  return { wasm: () => unpack(wasm), picture: () => unpack(picture) };
})();
</script>
`;

let html = readFileSync(join(source, 'index.html'), 'utf8');
if (!html.includes('<script src="early.js"></script>')) throw new Error('index.html has no <script src="early.js">');
html = html.replace(/<link rel="stylesheet" href="([\w.-]+)">/g,
  (_, name) => `<style>\n${inline(readFileSync(join(source, name), 'utf8'), 'style')}</style>`);
html = html.replace(/<script src="([\w.-]+)"><\/script>/g, (_, name) => {
  const text = readFileSync(join(name === 'rotozoom.js' ? moduleDir : source, name), 'utf8');
  return `${name === 'early.js' ? embedded : ''}<script>\n${inline(text, 'script')}</script>`;
});
const page = Buffer.from(html);

// The worker keeps the page at './', checked against its hash as it is fetched.
const kept = [{ url: './', sha256: hash(page) }];
const worker = Buffer.from(readFileSync(join(source, 'sw.js.in'), 'utf8')
  .replace('@STAMP@', hash(page).slice(0, 16)).replace('@FILES@', JSON.stringify(kept)));

for (const [name, bytes] of Object.entries({ 'index.html': page, 'sw.js': worker })) {
  write(name, bytes);
  write(`${name}.gz`, gzipSync(bytes, { level: 9 }));
  write(`${name}.br`, brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  }));
}
