// Writes the page as one HTML file that runs when opened from disk: the
// styles and scripts inline, the WebAssembly and the shipped picture inside
// it gzipped (the page unpacks them with the browser's DecompressionStream),
// no service worker (a page from disk cannot have one).
//   node single_file.mjs PAGE_DIR OUTPUT.html
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

const [dir, output] = process.argv.slice(2);
if (!dir || !output) {
  console.error('usage: node single_file.mjs PAGE_DIR OUTPUT.html');
  process.exit(2);
}
const read = (name) => readFileSync(join(dir, name));
const packed = (name) => gzipSync(read(name), { level: 9 }).toString('base64');

// Inline text must not end its own element early.
const inline = (text, tag) => text.replace(new RegExp(`</${tag}`, 'gi'), `<\\/${tag}`);

const embedded = `<script>
// The files a served page fetches, carried inside this one.
window.rotozoomEmbedded = (() => {
  const unpack = async (text) => {
    const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  };
  const wasm = '${packed('rotozoom.wasm')}';
  const picture = '${packed('test.pcx')}';
  return { wasm: () => unpack(wasm), picture: () => unpack(picture) };
})();
</script>
`;

let html = read('index.html').toString();
const replace = (pattern, by) => {
  if (!pattern.test(html)) throw new Error(`index.html has no ${pattern}`);
  html = html.replace(pattern, by);
};
replace(/<link rel="stylesheet" href="page\.css">/, () => `<style>\n${inline(read('page.css').toString(), 'style')}</style>`);
replace(/<script src="offline\.js"><\/script>\n/, '');
replace(/<script src="rotozoom\.js">/, () => `${embedded}<script src="rotozoom.js">`);
html = html.replace(/<script src="([\w.]+)"><\/script>/g,
  (_, name) => `<script>\n${inline(read(name).toString(), 'script')}</script>`);

// Written whole, then put in place: never half a file under the name.
writeFileSync(`${output}.part`, html);
renameSync(`${output}.part`, output);
