// The page around the demonstration: starts a fresh machine for each run
// with its picture (picture.js), draws what the browser host hands it, says
// how the run ended, and tells the page's scripts (and its tests) how the
// run goes through window.rotozoom.
'use strict';

(() => {
  const WIDTH = 320, HEIGHT = 200;
  // The screen as the adapter shows it, 320 x 200, and the canvas on the page
  // it is drawn into: the whole stage, one canvas pixel a device pixel.
  const shown = Object.assign(document.createElement('canvas'), { width: WIDTH, height: HEIGHT });
  const shownContext = shown.getContext('2d', { alpha: false });
  const enlarged = document.createElement('canvas');
  const enlargedContext = enlarged.getContext('2d', { alpha: false });
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const hint = document.getElementById('hint');
  const stage = document.getElementById('stage');
  const panel = document.getElementById('panel');
  const words = document.getElementById('words');
  const said = document.getElementById('said');
  const consoleText = document.getElementById('console');
  const note = document.getElementById('note');
  const fetching = document.getElementById('fetching');
  const params = new URLSearchParams(location.search);
  const embedded = params.has('embed') && params.get('embed') !== '0';
  if (embedded) document.body.classList.add('embed');
  // A page opened from disk has no address to share and fetches nothing.
  if (location.protocol === 'file:') document.body.classList.add('from-disk');

  // A script may set window.rotozoom = { onFrame(n) {...} } before this page
  // runs: onFrame is called after each frame the program draws.
  const api = Object.assign(window.rotozoom || {}, {
    status: 'loading',
    exitCode: null,
    framesShown: 0,
    timings: {},
    output: [],
    picture: null,
    program: null,
    screen,
    shownCanvas: shown,
    pictureBox,
    shareLink,
    refreshHz,
    decode: rotozoomPicture.decode,
  });
  window.rotozoom = api;

  let machine = null;  // the module instance of the current run
  let ended = Promise.resolve();
  let pointers = null;  // where video memory and the DAC are in its memory
  let lastSource = params.get('picture') ? { address: params.get('picture') } : { shipped: true };
  // The last picture a run showed, the page's own before any: "Run it again" runs it.
  let lastShown = { shipped: true };
  let placement = { x: 0, y: 0, width: WIDTH, height: HEIGHT, wholeX: 1, wholeY: 1, smooth: false };
  let shots = 0;
  let runs = 0;  // runs asked for; only the latest starts
  let takeFocus = false;  // the screen takes the focus when it shows
  let loading = null;  // stops the picture's download of the latest run

  // The adapter's video memory and DAC (six-bit values) as they are now.
  function screen() {
    if (!machine || !pointers) return { pixels: new Uint8Array(64000), dac: new Uint8Array(768) };
    const heap = machine.HEAPU8;
    return {
      pixels: heap.slice(pointers.memory, pointers.memory + 64000),
      dac: heap.slice(pointers.dac, pointers.dac + 768),
    };
  }

  function shareLink() {
    return rotozoomAddress.shareLink(location, params, lastSource.address);
  }

  // What a key does now, in the bar's hint.
  const hints = {
    loading: 'Press a key (or tap the picture) to start the animation, another to end it. ' +
      'Drop a picture here, or choose one, to show your own.',
    running: 'Press a key (or tap the picture) to end the animation. ' +
      'Drop a picture here, or choose one, to show your own.',
    ended: 'The run has ended; a key does nothing now (F11: full screen). ' +
      '\u201cRun it again\u201d starts it afresh; drop a picture here, or choose one, to show your own.',
  };
  hints.picture = hints.loading;

  function showHint() {
    // The gallery's programs start at once: a key only ends them.
    const demonstration = rotozoomAddress.program(params) === 'rotozoom';
    hint.textContent = hints[api.status === 'loading' && !demonstration ? 'running' : api.status];
  }

  function setStatus(status) {
    api.status = status;
    showHint();
    if (status === 'picture' || status === 'running') lastShown = lastSource;
    api.timings[status] = performance.now();
    document.body.dataset.status = status;
    window.dispatchEvent(new CustomEvent('rotozoom:status', { detail: status }));
  }

  // The display's refresh rate in whole hertz, for ?fps=display: the median
  // interval of the browser's last animation frames (one a refresh), watched
  // from the first time it is asked for, and from the start with ?fps=display;
  // 0 until known.
  const refresh = { hz: 0, times: [], watching: false };
  function watchRefresh(time) {
    const times = refresh.times;
    times.push(time);
    if (times.length > 61) times.shift();
    if (times.length >= 11) {
      const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
      refresh.hz = Math.round(1000 / gaps[gaps.length >> 1]);
    }
    requestAnimationFrame(watchRefresh);
  }
  function refreshHz() {
    if (!refresh.watching) {
      refresh.watching = true;
      requestAnimationFrame(watchRefresh);
    }
    return refresh.hz;
  }
  // A hidden page has no animation frames: its first ones again are no measure.
  document.addEventListener('visibilitychange', () => { refresh.times = []; });
  if (params.get('fps') === 'display') refreshHz();

  // What the browser host calls (hosts/browser/browser.cpp).
  const page = {
    draw(rgba) {
      shownContext.putImageData(new ImageData(rgba, WIDTH, HEIGHT), 0, 0);
      paint();
    },
    // The host's placement (machine/monitor.h's monitorPlacement), in device
    // pixels of the stage. The canvas covers the whole device pixels of the
    // stage, one canvas pixel on each, so that the browser shows it as it is
    // drawn at any device pixel ratio; the picture goes where the host says,
    // black around.
    place(x, y, width, height, wholeX, wholeY, smooth) {
      const pixels = stageDevicePixels();
      if (canvas.width !== pixels.width || canvas.height !== pixels.height)
        Object.assign(canvas, { width: pixels.width, height: pixels.height });
      Object.assign(canvas.style, {
        left: `${pixels.cssLeft}px`, top: `${pixels.cssTop}px`,
        width: `${pixels.cssWidth}px`, height: `${pixels.cssHeight}px`,
      });
      context.fillStyle = '#000';
      context.fillRect(0, 0, canvas.width, canvas.height);
      placement = { x, y, width, height, wholeX, wholeY, smooth };
      paint();
    },
    screenHasFocus: () => [canvas, document.body, null].includes(document.activeElement),
    stageWidth: () => stageDevicePixels().width,
    stageHeight: () => stageDevicePixels().height,
    status: setStatus,
    mode(m) {
      canvas.hidden = m !== 0x13;
      // A run takes the keys when its screen shows (a hidden canvas cannot have the focus).
      if (!canvas.hidden && takeFocus) canvas.focus({ preventScroll: true });
      takeFocus = false;
    },
    frame(n) {
      api.framesShown = n;
      if (n === 1) noteUnusedPicture();
      if (typeof api.onFrame === 'function') api.onFrame(n);
    },
    fullscreen: toggleFullscreen,
    screenshot: saveScreen,
    refreshHz,
  };

  // The screen into the canvas: each pixel a block of whole device pixels,
  // or, at a fractional scale, the screen enlarged by whole factors and that
  // scaled down smoothly, so that each pixel covers exactly its share and
  // only the device pixels astride an edge between two of them blend them.
  function paint() {
    const { x, y, width, height, wholeX, wholeY, smooth } = placement;
    if (!smooth) {
      context.imageSmoothingEnabled = false;
      context.drawImage(shown, x, y, width, height);
      return;
    }
    if (enlarged.width !== WIDTH * wholeX || enlarged.height !== HEIGHT * wholeY)
      Object.assign(enlarged, { width: WIDTH * wholeX, height: HEIGHT * wholeY });
    enlargedContext.imageSmoothingEnabled = false;
    enlargedContext.drawImage(shown, 0, 0, enlarged.width, enlarged.height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'low';  // bilinear: a wider filter would blur the edges
    context.drawImage(enlarged, x, y, width, height);
  }

  // The block of whole device pixels inside the stage that the canvas covers
  // one to one: its size in device pixels, and its place and size in CSS
  // pixels (from the stage's corner). The browser lays the page out in 64ths
  // of a CSS pixel, and at a ratio such as 1.25 or 3 most device pixels do
  // not start on one of those: the block starts and ends on device pixels
  // that do, a few in from the stage's edges where need be, so that the
  // canvas is never shifted or stretched by a fraction of a pixel.
  function stageDevicePixels() {
    const ratio = window.devicePixelRatio || 1;
    const box = stage.getBoundingClientRect();
    const sixtyFourths = (device) => (device / ratio) * 64;
    const exact = (device) => Math.abs(sixtyFourths(device) - Math.round(sixtyFourths(device))) < 1e-6;
    const css = (device) => Math.round(sixtyFourths(device)) / 64;
    const firstExact = (from, step) => {
      let device = from;
      for (let i = 0; i < 64 && !exact(device); ++i) device += step;
      return exact(device) ? device : from;
    };
    const left = firstExact(Math.ceil(box.left * ratio - 1e-6), 1);
    const top = firstExact(Math.ceil(box.top * ratio - 1e-6), 1);
    const right = firstExact(Math.floor(box.right * ratio + 1e-6), -1);
    const bottom = firstExact(Math.floor(box.bottom * ratio + 1e-6), -1);
    return {
      width: Math.max(0, right - left), height: Math.max(0, bottom - top),
      cssLeft: css(left) - box.left, cssTop: css(top) - box.top,
      cssWidth: css(right) - css(left), cssHeight: css(bottom) - css(top),
    };
  }

  // Where the picture is on the page, in CSS pixels, as getBoundingClientRect gives a box.
  function pictureBox() {
    const ratio = window.devicePixelRatio || 1;
    const box = canvas.getBoundingClientRect();
    const { x, y, width, height } = placement;
    const left = box.left + x / ratio, top = box.top + y / ratio;
    return { left, top, width: width / ratio, height: height / ratio, right: left + width / ratio, bottom: top + height / ratio };
  }

  // A new size of the stage (a resize, full screen, a bar that wraps, a note
  // that shows): the host places the picture afresh.
  if (typeof ResizeObserver === 'function') {
    new ResizeObserver(() => {
      if (machine && api.exitCode === null) machine._browserPlace();
    }).observe(stage);
  }

  // Embedded, the whole frame goes full screen, so that its corner button stays there to come back.
  function toggleFullscreen() {
    const element = embedded ? document.documentElement : stage;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (element.requestFullscreen) element.requestFullscreen().catch(() => {});
  }

  // The screen at its own size: 320 x 200, the DAC's colours.
  function saveScreen() {
    shown.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = `${rotozoomAddress.program(params)}-${String(shots++).padStart(4, '0')}.png`;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, 'image/png');
  }

  // The end of a run in a visitor's words: how it went, by its exit status,
  // and what the program said, if anything.
  function describeEnd(code) {
    const yours = api.picture && api.picture.name !== 'test.pcx';
    const how = {
      0: 'The run has ended normally (exit status 0).',
      1: 'The program stopped with an error (exit status 1).' +
        (yours ? ' Choose another picture with \u201cPicture\u2026\u201d, or drop one on the page.' : '') +
        (lastShown === lastSource ? ''
          : lastShown.shipped ? ' \u201cRun it again\u201d shows the page\u2019s own picture.'
            : ' \u201cRun it again\u201d shows the last picture that was shown.'),
      2: 'The program did not start: the address has an option it does not take (exit status 2). ' +
        'Options go in the address as on its command line, such as ?monitor=4:3, ?fps=35, ' +
        '?frames=300, ?picture=pictures/mine.jpg&fit=contain; ?help lists them.',
    }[code] ?? `The program ended with exit status ${code}.`;
    words.textContent = how;
    said.hidden = api.output.length === 0;
    consoleText.textContent = api.output.join('\n');
    panel.hidden = false;
  }

  function showNote(text, link) {
    note.textContent = text;
    if (link) {
      const field = document.createElement('input');
      Object.assign(field, { type: 'text', readOnly: true, value: link, id: 'link' });
      field.addEventListener('focus', () => field.select());
      note.append(' ', field);
    }
    note.hidden = false;
  }

  async function share() {
    const link = shareLink();
    let copied = false;
    try {
      await navigator.clipboard.writeText(link);
      copied = true;
    } catch (e) {
      // No clipboard for this page (an insecure address, or refused): the link is shown to copy.
    }
    const local = lastSource.file ? ' Your own picture is not in it: it is on your computer, not on the site.' : '';
    showNote(`${copied ? 'Link copied.' : 'The link:'}${local}`, link);
  }

  // A picture of the person's that the program has not opened by the end of
  // its first frame is one it draws without (some of the gallery's do): said
  // in the note at once, as the program says it at its end.
  function noteUnusedPicture() {
    if (!machine || !api.picture || !machine._browserPictureUnused()) return;
    const text = `The picture \u201c${api.picture.name}\u201d is not used: ${api.program} opens no picture.`;
    showNote(note.hidden || !note.textContent ? text : `${note.textContent} ${text}`);
  }

  // The address's options are checked once, before the first run: those it
  // cannot have are named in the note and left out of every run (and of the
  // share link), and the run goes on with the rest.
  let addressChecked = false;
  function checkAddress(module) {
    if (addressChecked) return;
    addressChecked = true;
    const reasons = rotozoomAddress.leaveOut(params,
      (word) => module.ccall('browserOptionProblem', 'string', ['string'], [word]));
    if (reasons.length === 0) return;
    const text = `Left out of the address (the run goes on without ${reasons.length > 1 ? 'them' : 'it'}): ` +
      `${reasons.join('; ')}`;
    console.warn(`rotozoom: ${text}`);  // an embedded page shows no note: its author sees this
    showNote(text);
    showHint();  // for the program that now runs
  }

  // How far the download of run `mine`'s picture has come, on the stage while
  // it lasts; said only after a moment, so that a quick one shows nothing.
  function downloading(mine, name) {
    const since = performance.now();
    const size = (bytes) => (bytes < 1e6 ? `${Math.round(bytes / 1e3)} KB` : `${(bytes / 1e6).toFixed(1)} MB`);
    return (bytes, total) => {
      if (mine !== runs || performance.now() - since < 300) return;
      fetching.textContent = `Fetching \u201c${name}\u201d: ${size(bytes)}${total ? ` of ${size(total)}` : ''}`;
    };
  }

  // A fresh module: the program and its machine, not yet started, an
  // instance of the module compiled once for every run (early.js).
  async function startModule(finish) {
    const compiled = await rotozoomEarly.module();
    return createRotozoom({
      page,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
        return {};
      },
      print: (text) => api.output.push(text),
      printErr: (text) => api.output.push(text),
      onExit(code) {
        api.exitCode = code;
        setStatus('ended');
        describeEnd(code);
        finish();
      },
    });
  }

  // Runs the program on a fresh machine with the picture of `source`.
  async function run(source) {
    const mine = ++runs;
    // A run still fetching its picture stops: this one goes ahead at once.
    loading?.abort();
    const giveUp = loading = new AbortController();
    if (machine && api.exitCode === null) machine._browserQuit();
    await ended;
    if (mine !== runs) return;  // another picture came meanwhile: that run goes ahead
    machine = null;
    pointers = null;
    lastSource = source;
    panel.hidden = true;
    note.hidden = true;
    note.textContent = '';
    fetching.textContent = '';
    canvas.hidden = true;
    Object.assign(api, { exitCode: null, framesShown: 0, output: [], picture: null });
    setStatus('loading');

    let finish;
    ended = new Promise((resolve) => { finish = resolve; });
    let picture, instance;
    try {
      const starting = startModule(finish);
      // What the address asks for that the run cannot have is said as soon as
      // the module can tell, while the picture may still be coming.
      starting.then((module) => { if (mine === runs) checkAddress(module); }, () => {});
      const limit = async () => (await starting)._browserPictureMaxBytes();
      [picture, instance] = await Promise.all([
        rotozoomPicture.obtain(source, limit, giveUp.signal, downloading(mine, source.address)), starting]);
    } catch (e) {
      setStatus('ended');
      words.textContent = `The page could not start the program: ${e}`;
      said.hidden = true;
      panel.hidden = false;
      finish();
      return;
    }
    if (mine !== runs) {  // superseded while loading: this one never starts
      finish();
      return;
    }
    machine = instance;
    const name = await rotozoomPicture.handTo(instance, picture);
    if (mine !== runs) {  // superseded while the picture was decoded: this one never starts
      finish();
      return;
    }
    api.picture = { name: name ?? 'test.pcx', kind: picture.failure ? 'failed' : picture.pcx ? 'pcx' : 'decoded' };
    pointers = { memory: instance._browserVideoMemory(), dac: instance._browserDac() };
    // A frame in another page takes the keys only when the reader gives it them, by a click.
    takeFocus = !embedded || document.hasFocus();

    const args = [rotozoomAddress.program(params), ...rotozoomAddress.commandLine(params, name !== null)];
    api.program = args[0];
    if (name !== null) args.push(`--picture=${name}`);
    const argv = instance._malloc(4 * (args.length + 1));
    args.forEach((arg, i) => instance.setValue(argv + 4 * i, instance.allocateUTF8(arg), 'i32'));
    instance.setValue(argv + 4 * args.length, 0, 'i32');
    // main pauses at every wait; the promise brings its status when it returns,
    // and exit completes the run (atexit, onExit). An exit from inside the
    // program has already told onExit.
    const isExit = (e) => e && e.name === 'ExitStatus';
    try {
      const status = await instance.ccall('main', 'number', ['number', 'number'], [args.length, argv],
        { async: true });
      instance._exit(status);
    } catch (e) {
      if (!isExit(e)) throw e;
    }
  }

  const runFile = (file) => file && run({ file });

  // A click on a button leaves the focus on the screen, where the keys go;
  // Tab and Shift+Tab reach every button, and Enter or Space presses it.
  for (const control of document.querySelectorAll('button'))
    control.addEventListener('mousedown', (e) => e.preventDefault());
  // The screen shows that it has the keys when Tab brought them there.
  let tabbed = false;
  window.addEventListener('keydown', (e) => { if (e.key === 'Tab') tabbed = true; }, true);
  window.addEventListener('pointerdown', () => { tabbed = false; }, true);
  canvas.addEventListener('focus', () => canvas.classList.toggle('tabbed', tabbed));
  canvas.addEventListener('blur', () => canvas.classList.remove('tabbed'));
  // A press on the stage, beside the picture too, gives the keys back to the screen.
  stage.addEventListener('mousedown', (e) => {
    if (!panel.contains(e.target)) canvas.focus({ preventScroll: true });
  });
  for (const id of ['full', 'corner-full']) document.getElementById(id).addEventListener('click', toggleFullscreen);
  if (!document.fullscreenEnabled) document.body.classList.add('no-fullscreen');
  document.getElementById('shot').addEventListener('click', saveScreen);
  document.getElementById('share').addEventListener('click', share);
  // The on-screen key ends the run wherever it is, as closing the window does.
  document.getElementById('end').addEventListener('click', () => {
    if (machine && api.exitCode === null) machine._browserQuit();
  });
  document.getElementById('again').addEventListener('click', () => run(lastShown));
  document.getElementById('picture').addEventListener('click', () => document.getElementById('choose').click());
  // The program chooser: another program runs at once, its name in a new
  // address, so that a reload or the share link runs it again and the
  // browser's Back and Forward go through the programs chosen.
  const chooser = document.getElementById('program');
  chooser.value = rotozoomAddress.programs.includes(rotozoomAddress.program(params))
    ? rotozoomAddress.program(params) : 'rotozoom';
  function runProgram(name) {
    if (name === 'rotozoom') params.delete('program');
    else params.set('program', name);
    chooser.value = name;
    run(lastShown);
  }
  chooser.addEventListener('change', () => {
    runProgram(chooser.value);
    history.pushState(null, '', rotozoomAddress.query(params) || location.pathname);
  });
  window.addEventListener('popstate', () => {
    // The first address may name a program that is not here: the demonstration ran for it.
    const named = rotozoomAddress.program(new URLSearchParams(location.search));
    const name = rotozoomAddress.programs.includes(named) ? named : 'rotozoom';
    if (name !== rotozoomAddress.program(params)) runProgram(name);
  });
  document.getElementById('choose').addEventListener('change', (e) => {
    runFile(e.target.files[0]);
    e.target.value = '';
  });
  stage.addEventListener('dragover', (e) => {
    e.preventDefault();
    stage.classList.add('dropping');
  });
  stage.addEventListener('dragleave', () => stage.classList.remove('dropping'));
  stage.addEventListener('drop', (e) => {
    e.preventDefault();
    stage.classList.remove('dropping');
    // Text, or a picture dragged from another page as its address: no file
    // to show. The run goes on; the note says why nothing changed.
    if (e.dataTransfer.files.length === 0)
      showNote('Only a file can be dropped here: what was dropped is text or a link. Save a picture ' +
        'from another page first, then drop the file.');
    else runFile(e.dataTransfer.files[0]);
  });
  // Keys pressed with no program to take them.
  window.addEventListener('keydown', (e) => {
    if (api.status === 'ended' && e.key === 'F11') {
      e.preventDefault();
      toggleFullscreen();
    }
  });

  run(lastSource);
})();
