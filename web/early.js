// What starts with the page, before the rest of it is read: the module's
// compilation, and the download of a picture named in the address, so that
// both go on while the page is laid out. The module is compiled once and
// instantiated afresh for each run.
'use strict';

const rotozoomEarly = (() => {
  let compiled = null;

  // The compiled module (the page carries it: assemble.mjs).
  function module() {
    if (!compiled) compiled = window.rotozoomEmbedded.wasm().then((bytes) => WebAssembly.compile(bytes));
    return compiled;
  }

  // Pictures asked for before the page's scripts ran, by address.
  const started = new Map();

  // fetch(url), answered by the download that started with the page where
  // there was one; `signal` stops it (a run given up for another picture).
  function fetchPicture(url, signal) {
    const early = started.get(url.href);
    started.delete(url.href);
    if (!early) return fetch(url, { signal });
    signal.addEventListener('abort', () => early.stop.abort(signal.reason), { once: true });
    return early.response;
  }

  module();
  const named = new URLSearchParams(location.search).get('picture');
  if (named && location.protocol !== 'file:') {
    try {
      const url = new URL(named, location.href);
      if (url.origin === location.origin && /^https?:$/.test(url.protocol)) {
        const stop = new AbortController();
        const response = fetch(url, { signal: stop.signal });
        response.catch(() => {});  // the run that takes it says what went wrong
        started.set(url.href, { response, stop });
      }
    } catch (e) {
      // Not an address: the run says so.
    }
  }

  return { module, fetchPicture };
})();
