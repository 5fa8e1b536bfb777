// Offline: a service worker (sw.js) keeps the page's files, so that a page
// loaded once runs again without the network; the bar says when it can.
'use strict';

(() => {
  const label = document.getElementById('offline');
  const say = (text, title) => {
    label.textContent = text;
    label.title = title;
    label.classList.add('shown');
  };
  window.rotozoom = Object.assign(window.rotozoom || {}, { offlineReady: false });
  // Workers need an address of their own: none for a page opened from disk.
  if (!('serviceWorker' in navigator) || location.protocol === 'file:') return;
  // Only once the first screen is up: the worker fetches the page again for
  // its copy (from the browser's cache where that is the same file), which
  // would otherwise compete with the page's own first load.
  const keepACopy = (event) => {
    if (event.detail === 'loading') return;
    window.removeEventListener('rotozoom:status', keepACopy);
    navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready).then(() => {
      window.rotozoom.offlineReady = true;
      if (navigator.onLine) say('Works offline', 'This browser keeps a copy of the page: it runs again without the network.');
    }).catch(() => {});  // no worker (a private window may refuse it): the page runs all the same
  };
  window.addEventListener('rotozoom:status', keepACopy);
  const showOnline = () => {
    if (!navigator.onLine) say('Offline', 'No network: the page runs from the copy this browser keeps.');
    else if (window.rotozoom.offlineReady) say('Works offline', 'This browser keeps a copy of the page: it runs again without the network.');
  };
  window.addEventListener('online', showOnline);
  window.addEventListener('offline', showOnline);
  showOnline();
})();
