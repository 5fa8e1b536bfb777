// The page around the demonstration: fetches the picture, starts a fresh
// machine for each run, draws what the browser host hands it, and tells the
// page's scripts (and its tests) how the run goes through window.rotozoom.
'use strict';

(() => {
  const WIDTH = 320, HEIGHT = 200;
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const stage = document.getElementById('stage');
  const panel = document.getElementById('panel');
  const words = document.getElementById('words');
  const consoleText = document.getElementById('console');
  const params = new URLSearchParams(location.search);

  // A script may set window.rotozoom = { onFrame(n) {...} } before this page
  // runs: onFrame is called after each frame the program draws.
  const api = Object.assign(window.rotozoom || {}, {
    status: 'loading',
    exitCode: null,
    framesShown: 0,
    timings: {},
    screen,
  });
  window.rotozoom = api;

  let machine = null;  // the module instance of the current run
  let ended = Promise.resolve();
  let pointers = null;  // where video memory and the DAC are in its memory
  let output = [];  // what the program wrote to its console
  let mode = 3;
  let lastPicture = null;
  let shots = 0;
  let pictureNote = null;  // why the address's picture was not fetched
  let runs = 0;  // runs asked for; only the latest starts

  // The adapter's video memory and DAC (six-bit values) as they are now.
  function screen() {
    if (!machine || !pointers) return { pixels: new Uint8Array(64000), dac: new Uint8Array(768) };
    const heap = machine.HEAPU8;
    return {
      pixels: heap.slice(pointers.memory, pointers.memory + 64000),
      dac: heap.slice(pointers.dac, pointers.dac + 768),
    };
  }

  // The address's options, named as on the command line.
  function commandLine() {
    const args = [];
    for (const name of ['monitor', 'fps', 'frames'])
      if (params.has(name)) args.push(`--${name}=${params.get(name)}`);
    return args;
  }

  function setStatus(status) {
    api.status = status;
    api.timings[status] = performance.now();
    document.body.dataset.status = status;
  }

  // What the browser host calls (hosts/browser/browser.cpp).
  const page = {
    draw(rgba) {
      context.putImageData(new ImageData(rgba, WIDTH, HEIGHT), 0, 0);
    },
    place(x, y, width, height) {
      const ratio = window.devicePixelRatio || 1;
      Object.assign(canvas.style, {
        left: `${x / ratio}px`, top: `${y / ratio}px`,
        width: `${width / ratio}px`, height: `${height / ratio}px`,
      });
    },
    stageWidth: () => Math.round(stage.clientWidth * (window.devicePixelRatio || 1)),
    stageHeight: () => Math.round(stage.clientHeight * (window.devicePixelRatio || 1)),
    status: setStatus,
    mode(m) {
      mode = m;
      canvas.hidden = m !== 0x13;
    },
    frame(n) {
      api.framesShown = n;
      if (typeof api.onFrame === 'function') api.onFrame(n);
    },
    fullscreen: toggleFullscreen,
    screenshot: saveScreen,
  };

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  // The canvas holds the screen at its own size: 320 x 200, the DAC's colours.
  function saveScreen() {
    canvas.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = `rotozoom-${String(shots++).padStart(4, '0')}.png`;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, 'image/png');
  }

  // The picture named in the address, from this site only; null when it
  // cannot be had, so that the program says so in its own words.
  async function fetchPicture() {
    let url;
    try {
      url = new URL(params.get('picture') || 'test.pcx', location.href);
    } catch (e) {
      return null;
    }
    if (url.origin !== location.origin) {
      pictureNote = `the page takes pictures from its own site only, not ${url.origin}`;
      return null;
    }
    try {
      const response = await fetch(url);
      return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
    } catch (e) {
      return null;
    }
  }

  function describeEnd(code) {
    const console = mode === 3
      ? 'The machine is back at its text console (mode 3, 80 × 25 characters in 16 colours).'
      : `The machine was left in mode ${mode.toString(16)}h.`;
    const how = code === 0 ? 'The program has ended normally' : `The program has ended with exit code ${code}`;
    words.textContent = `${how}. ${console}` +
      (output.length ? ' It wrote:' : ' Its console is empty.');
    consoleText.textContent = output.join('\n');
    panel.hidden = false;
  }

  // Runs the program on a fresh machine with `picture` (bytes, or a promise
  // of them) as test.pcx; none: there is no such file.
  async function run(picture) {
    const mine = ++runs;
    if (machine && api.exitCode === null) machine._browserQuit();
    await ended;
    if (mine !== runs) return;  // another picture came meanwhile: that run goes ahead
    machine = null;
    output = [];
    mode = 3;
    pointers = null;
    panel.hidden = true;
    canvas.hidden = true;
    Object.assign(api, { exitCode: null, framesShown: 0 });
    setStatus('loading');

    let finish;
    ended = new Promise((resolve) => { finish = resolve; });
    let bytes, instance;
    try {
      [bytes, instance] = await Promise.all([picture, createRotozoom({
        page,
        print: (text) => output.push(text),
        printErr: (text) => output.push(text),
        onExit(code) {
          api.exitCode = code;
          setStatus('ended');
          describeEnd(code);
          finish();
        },
      })]);
    } catch (e) {
      setStatus('ended');
      words.textContent = `The page could not start the program: ${e}`;
      consoleText.textContent = '';
      panel.hidden = false;
      finish();
      return;
    }
    if (mine !== runs) {  // superseded while loading: this one never starts
      finish();
      return;
    }
    machine = instance;
    lastPicture = bytes;
    if (pictureNote) output.push(pictureNote);
    pictureNote = null;
    if (bytes) instance.FS.writeFile('test.pcx', bytes);
    pointers = { memory: instance._browserVideoMemory(), dac: instance._browserDac() };
    canvas.focus();

    const args = ['rotozoom', ...commandLine()];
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

  async function runFile(file) {
    if (!file) return;
    run(new Uint8Array(await file.arrayBuffer()));
  }

  // Buttons never take the focus from the screen, where the keys go.
  for (const control of document.querySelectorAll('button, .button'))
    control.addEventListener('mousedown', (e) => e.preventDefault());
  document.getElementById('full').addEventListener('click', toggleFullscreen);
  document.getElementById('shot').addEventListener('click', saveScreen);
  document.getElementById('again').addEventListener('click', () => run(lastPicture));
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
    runFile(e.dataTransfer.files[0]);
  });
  // Keys pressed with no program to take them.
  window.addEventListener('keydown', (e) => {
    if (api.status === 'ended' && e.key === 'F11') {
      e.preventDefault();
      toggleFullscreen();
    }
  });

  run(fetchPicture());
})();
