// Why a PNG file the browser could not decode is damaged, in the words the
// program uses for it on a desktop ("truncated: ...", "corrupt PNG data
// ..."), found by walking the file's chunks; null where they are whole or the
// file is of another kind, and the browser's refusal is all there is to say.
'use strict';

const rotozoomDamage = (() => {
  const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  const IHDR_END = 33;  // the signature, and IHDR's length, type, 13 bytes and CRC

  const crcTable = Array.from({ length: 256 }, (_, n) => {
    for (let k = 0; k < 8; ++k) n = n & 1 ? 0xedb88320 ^ (n >>> 1) : n >>> 1;
    return n >>> 0;
  });
  function crc(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  const text = (bytes) => String.fromCharCode(...bytes);

  async function inflates(parts) {
    try {
      const stream = new Blob(parts).stream().pipeThrough(new DecompressionStream('deflate'));
      await new Response(stream).arrayBuffer();
      return true;
    } catch (e) {
      return false;
    }
  }

  // The chunks in order, each checked against its CRC, to the end chunk.
  async function pngReason(bytes) {
    if (bytes.length < IHDR_END) return 'truncated: the PNG file ends inside its header';
    if (text(bytes.subarray(12, 16)) !== 'IHDR') return 'corrupt PNG data: the file does not start with its header';
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const pixels = [];
    for (let at = 8; ;) {
      if (bytes.length - at < 12) return 'truncated: the PNG data ends before its last chunk';
      const length = view.getUint32(at);
      if (length > bytes.length - at - 12) return 'truncated: the PNG data ends before its last chunk';
      const type = text(bytes.subarray(at + 4, at + 8));
      if (crc(bytes.subarray(at + 4, at + 8 + length)) !== view.getUint32(at + 8 + length))
        return `corrupt PNG data (${type}: CRC error)`;
      if (type === 'IDAT') pixels.push(bytes.subarray(at + 8, at + 8 + length));
      at += 12 + length;
      if (type === 'IEND') break;
    }
    if (!(await inflates(pixels))) return 'corrupt PNG data (its compressed pixels cannot be inflated)';
    return null;
  }

  async function reason(blob) {
    const head = new Uint8Array(await blob.slice(0, 8).arrayBuffer());
    if (PNG_SIGNATURE.every((b, i) => head[i] === b)) return pngReason(new Uint8Array(await blob.arrayBuffer()));
    return null;
  }

  return { reason };
})();
