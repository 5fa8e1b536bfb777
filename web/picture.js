// Where a run's picture comes from, and how the module gets it: the shipped
// test.pcx, a ?picture= address on this site, or a file dropped or chosen.
// A PCX file, which the browser does not read, goes to the module as it is;
// any other picture is decoded by the browser and its pixels are converted in
// the module, as --picture converts a file's. What cannot be had goes over as the reason, so that the
// program says it, naming what the user gave.
'use strict';

const rotozoomPicture = (() => {
  const PCX_MANUFACTURER = 10;  // the first byte of every PCX file
  const PICTURES = 'rotozoom-pictures';  // the worker's copy of pictures fetched by address (sw.js.in)

  // A source is { shipped: true }, { address: 'pictures/x.png' } or { file: File }.
  // Its picture: { name, pcx } or { name, blob } (to be decoded), or
  // { name, failure }, or { name, bytes } for a file over the size limit
  // (the module says why); name is null for the shipped picture. `limit()`
  // is the largest file the module takes, in bytes (a promise); `signal`
  // stops a download (the run is given up for another); `progress(bytes,
  // total)` hears of it as it comes (total 0 where the server does not say).
  async function obtain(source, limit, signal, progress = () => {}) {
    if (source.file) {
      if (source.file.size > await limit()) return { name: source.file.name, bytes: source.file.size };
      return fromBlob(source.file.name, source.file);
    }
    // The shipped picture comes inside the page (assemble.mjs).
    if (source.shipped) return { name: null, pcx: await window.rotozoomEmbedded.picture() };
    const name = source.address;
    if (location.protocol === 'file:')
      return { name, failure: 'a page opened from disk cannot fetch pictures by address; drop the file on it instead' };
    let url;
    try {
      url = new URL(source.address, location.href);
    } catch (e) {
      return { name, failure: 'not an address the page can read' };
    }
    // javascript:, data: and blob: addresses have no site to name: their scheme is named.
    if (!/^https?:$/.test(url.protocol))
      return { name, failure: `the page takes pictures from its own site only, not ${url.protocol} addresses` };
    if (url.origin !== location.origin)
      return { name, failure: `the page takes pictures from its own site only, not from ${url.origin}` };
    const givenUp = { name, failure: 'given up for another picture' };
    let response;
    try {
      response = await rotozoomEarly.fetchPicture(url, signal);
    } catch (e) {
      if (signal.aborted) return givenUp;
      return { name, failure: navigator.onLine ? 'cannot be fetched: the server did not answer' : 'cannot be fetched: the page is offline' };
    }
    if (response.status === 404 || response.status === 410) return { name, failure: 'not found' };
    if (!response.ok)
      return { name, failure: `cannot be fetched: the server answered ${response.status} ${response.statusText}`.trim() };
    let body;
    try {
      body = await within(response, await limit(), progress);
    } catch (e) {
      if (signal.aborted) return givenUp;
      return { name, failure: navigator.onLine ? 'cannot be fetched: the download broke off' : 'cannot be fetched: the page went offline' };
    }
    if (body.bytes) return { name, bytes: body.bytes };
    keepForOffline(url, body.blob, response.headers.get('Content-Type'));
    return fromBlob(name, body.blob);
  }

  // The response's body as a Blob, or { bytes } where it is over `limit`:
  // known from its length where the server gives it, else counted as it
  // comes; either way the download stops there.
  async function within(response, limit, progress) {
    const stop = (reader) => reader.cancel().catch(() => {});
    // (A compressed body's length is less than the file's: over it is over.)
    const declared = Number(response.headers.get('Content-Length') ?? NaN);
    if (declared > limit) {
      if (response.body) stop(response.body);
      return { bytes: declared };
    }
    if (!response.body) return { blob: await response.blob() };
    const reader = response.body.getReader();
    const chunks = [];
    let bytes = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      bytes += value.length;
      if (bytes > limit) {
        stop(reader);
        return { bytes };
      }
      chunks.push(value);
      progress(bytes, declared || 0);
    }
    return { blob: new Blob(chunks, { type: response.headers.get('Content-Type') ?? '' }) };
  }

  // A picture by address is kept with the page's copy, so that its link works
  // offline from the first visit on; the worker answers from it, and
  // refreshes it, later.
  function keepForOffline(url, blob, type) {
    if (!window.caches) return;
    const headers = type ? { 'Content-Type': type } : {};
    caches.open(PICTURES).then((cache) => cache.put(url.href, new Response(blob, { headers }))).catch(() => {});
  }

  async function fromBlob(name, blob) {
    if (blob.size === 0) return { name, failure: 'an empty file' };
    const first = new Uint8Array(await blob.slice(0, 1).arrayBuffer())[0];
    if (first === PCX_MANUFACTURER) return { name, pcx: blob };
    return { name, blob };
  }

  // The pixels the converter is given for a picture file: red, green, blue
  // and alpha bytes as the file holds them, without the colour management a
  // page would apply to show it (the converter on a desktop applies none).
  const bitmapOf = (blob) => createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });

  function pixelsOf(bitmap) {
    const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d', { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    return context.getImageData(0, 0, bitmap.width, bitmap.height).data;
  }

  async function decode(blob) {
    const bitmap = await bitmapOf(blob);
    try {
      return { width: bitmap.width, height: bitmap.height, rgba: pixelsOf(bitmap) };
    } finally {
      bitmap.close();
    }
  }

  const NOT_A_PICTURE = 'not a picture the browser can read (it reads JPEG, PNG, WebP, GIF, AVIF ' +
    'and BMP; the program also takes PCX files)';

  // Hands `picture` to `module` before its main runs; the result is the
  // name for --picture, or null for the shipped picture.
  async function handTo(module, picture) {
    const fail = (reason) => {
      const text = module.allocateUTF8(reason);
      module._browserPictureFailed(text);
      module._free(text);
    };
    if (picture.failure) {
      fail(picture.failure);
    } else if (picture.bytes) {
      module._browserPictureSize(picture.bytes);  // over the limit: the module keeps its reason
    } else if (picture.pcx) {
      // The module says whether it takes that size before a byte is read.
      const room = module._browserPicturePcx(picture.pcx.size ?? picture.pcx.length);
      if (room) {
        const bytes = picture.pcx instanceof Blob ? new Uint8Array(await picture.pcx.arrayBuffer()) : picture.pcx;
        module.HEAPU8.set(bytes, room);
      }
    } else {
      let bitmap;
      try {
        bitmap = await bitmapOf(picture.blob);
      } catch (e) {
        fail((await rotozoomDamage.reason(picture.blob)) ?? NOT_A_PICTURE);
        return picture.name;
      }
      try {
        // The module says whether it takes that size before any pixel is copied.
        const room = module._browserPictureDecoded(bitmap.width, bitmap.height);
        if (room) module.HEAPU8.set(pixelsOf(bitmap), room);
      } catch (e) {
        fail(`${bitmap.width} x ${bitmap.height} pixels is too large for this browser to read`);
      } finally {
        bitmap.close();
      }
    }
    return picture.name;
  }

  return { obtain, decode, handTo };
})();
