// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

'use strict';
// The page around the programs: the file chosen, the check's line, then the program's own
// run on its screen. Each run is a fresh instance of the program's module, as each run of
// a program on another host is a fresh process.
(() => {
  const factories = { 1: Kelvano1, 2: Kelvano2 };
  // Each program's WebAssembly, compiled once: a run only instantiates it.
  const decoded = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const compiled = { 1: WebAssembly.compile(decoded(KelvanoWasm[0])), 2: WebAssembly.compile(decoded(KelvanoWasm[1])) };
  // The moments the bench measures between (bench/web/), as the page itself sees them.
  const mark = (name) => performance.mark(`kelvano-${name}`);
  Promise.all([compiled[1], compiled[2]]).then(() => mark('compiled'));
  const TwoGiB = 2 ** 31;  // the programs' sizes are signed 32-bit: refused before it is read
  const $ = (id) => document.getElementById(id);
  const screen = $('screen');
  const said = $('said');

  let chosen = null;   // { name, size, bytes } of the file the player chose
  let current = null;  // the run on the screen; an older one is left to itself
  const urls = {};     // the object URLs the page offers, one per download

  const program = () => Number(document.querySelector('input[name=program]:checked').value);

  // The page's state, which the tests read too; the key buttons work only while a run waits
  // for them, and say so.
  function setState(state) {
    document.body.dataset.state = state;
    for (const id of ['key-y', 'key-n', 'key-break']) $(id).disabled = state !== 'running';
  }

  function offer(link, bytes, name) {
    if (urls[name]) URL.revokeObjectURL(urls[name]);
    urls[name] = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.href = urls[name];
  }

  let lastSaid = '';
  // The prompt is said while it waits, and again when the key ends its line: once is enough.
  // The row's trailing blanks, where the cursor waited, are not part of what is said.
  function announce(lines) {
    for (const line of lines.split('\n').map((text) => text.trimEnd())) {
      if (line.trim() === '' || line === lastSaid) continue;
      lastSaid = line;
      const item = document.createElement('div');
      item.textContent = line;
      said.append(item);
    }
    while (said.childElementCount > 40) said.firstElementChild.remove();
  }

  function show(rows, row, column) {
    const lines = rows.split('\n').slice(0, 25);
    const cursor = document.createElement('span');
    cursor.className = 'cursor';
    const before = [];
    const after = [];
    lines.forEach((line, index) => {
      if (index < row) before.push(line.trimEnd());
      else if (index > row) after.push(line.trimEnd());
    });
    const here = (lines[row] || '').padEnd(80);
    cursor.textContent = here[column] || ' ';
    const head = before.join('\n') + (row > 0 ? '\n' : '') + here.slice(0, column);
    const tail = here.slice(column + 1).trimEnd() + '\n' + after.join('\n');
    screen.replaceChildren(head, cursor, tail);
    screen.dataset.row = row;
    screen.dataset.column = column;
  }

  // Each run's side of the bridge (services/web/page.h).
  function pageSide(run) {
    const keys = [];
    let waiting = null;
    let breakAt = -1;
    run.key = (code) => {
      mark('key');
      if (waiting) { const resume = waiting; waiting = null; resume(code); } else keys.push(code);
    };
    run.breakNow = () => {
      if (breakAt >= 0) run.module.HEAP32[breakAt] = 1;
      if (waiting) { const resume = waiting; waiting = null; resume(-1); }
    };
    return {
      screen(rows, row, column, ended) {
        if (run !== current || run.check) return;
        show(rows, row, column);
        if (ended) announce(ended);
      },
      bell() {
        if (run !== current || run.check) return;
        screen.classList.add('bell');
        setTimeout(() => screen.classList.remove('bell'), 150);
      },
      output(stream, bytes) { run.output[stream] += new TextDecoder().decode(bytes); },
      readKey() {
        if (keys.length > 0) return Promise.resolve(keys.shift());
        if (run === current) announce(screen.textContent.split('\n')[Number(screen.dataset.row)] || '');
        mark('prompt');
        screen.dataset.waiting = 'key';
        return new Promise((resume) => { waiting = (code) => { delete screen.dataset.waiting; resume(code); }; });
      },
      discardKeys() { keys.length = 0; },
      breakFlag(index) { breakAt = index; },
      handBack(bytes) { run.written = bytes; },
    };
  }

  // One run of the program on the chosen file: resolves with its exit status, or with none
  // where the module gave up (no memory left for the file's bytes).
  function start(variant, args, check) {
    const run = { output: { 1: '', 2: '' }, written: null, check };
    return new Promise((resolve) => {
      factories[variant]({
        page: pageSide(run),
        onExit: (status) => resolve({ run, status }),
        onAbort: () => resolve({ run, status: null }),
        instantiateWasm: (imports, receive) => {
          compiled[variant].then((wasm) => WebAssembly.instantiate(wasm, imports)).then((instance) => receive(instance));
          return {};
        },
      }).then((module) => {
        run.module = module;
        if (!check) current = run;
        const name = new TextEncoder().encode(chosen.name + '\0');
        const at = module._malloc(name.length);
        module.HEAPU8.set(name, at);
        const into = module._kelvano_choose_file(at, chosen.size, chosen.bytes ? 1 : 0);
        if (chosen.bytes) module.HEAPU8.set(chosen.bytes, into);
        module.callMain(args);
      });
    });
  }

  async function sha256(bytes) {
    if (!crypto.subtle) return 'not worked out here (the page was not opened from a file or over https)';
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
  }

  async function runOnChosen() {
    const variant = program();
    setState('checking');
    $('result').hidden = true;
    const checked = await start(variant, ['--check'], true);
    if (checked.status === null) {
      unreadable('the page has no memory left for a file this large');
      return;
    }
    $('check-line').textContent = (checked.run.output[1] + checked.run.output[2]).replace(/\r/g, '').trim();
    $('check-line').dataset.status = checked.status;
    $('checked').hidden = false;
    $('run').hidden = false;
    said.replaceChildren();
    lastSaid = '';
    announce($('check-line').textContent);
    delete screen.dataset.status;
    setState('running');
    const { run, status } = await start(variant, [], false);
    if (run !== current) return;
    delete screen.dataset.waiting;
    if (run.written) {
      offer($('download'), run.written, 'RB.EXE');
      $('result').hidden = false;
      announce('The patched RB.EXE is ready to save.');
      mark('offered');
    }
    screen.dataset.status = status;
    setState('ended');
  }

  // A file that the browser could not read, or the module could not hold: said in the
  // check's place, with nothing offered and no run.
  function unreadable(why) {
    $('check-line').textContent = `The page could not read this file: ${why}. Nothing was changed.`;
    delete $('check-line').dataset.status;
    $('checked').hidden = false;
    $('backup').hidden = true;
    $('run').hidden = true;
    $('result').hidden = true;
    announce($('check-line').textContent);
    setState('ended');
  }

  // The name the programs take for RB.EXE: letter case does not count, and only ASCII
  // letters have a case.
  const isTargetName = (name) => name.replace(/[a-z]/g, (c) => c.toUpperCase()) === 'RB.EXE';

  async function readBytes(file) {
    try {
      return new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      return null;
    }
  }

  async function choose(file) {
    if (!file) return;
    mark('chosen');
    current = null;
    setState('reading');
    delete screen.dataset.status;
    delete screen.dataset.waiting;
    const size = file.size;
    const bytes = size < TwoGiB ? await readBytes(file) : null;
    chosen = { name: file.name, size, bytes };
    $('file-name').textContent = file.name;
    $('file-size').textContent = `${size.toLocaleString('en')} bytes`;
    if (size < TwoGiB && !bytes) {
      chosen = null;
      $('file-sha256').textContent = 'not worked out: the file is not read';
      unreadable('the browser refused to read it into memory (it may be too large)');
      return;
    }
    $('file-sha256').textContent = bytes ? await sha256(bytes) : 'not worked out: the file is not read';
    // A backup only of the game's file: RB.BAK of another file would undo nothing.
    $('backup').hidden = !bytes || !isTargetName(file.name);
    if (!$('backup').hidden) offer($('backup'), bytes, 'RB.BAK');
    await runOnChosen();
  }

  // The PC's key for a keyboard event: its character, or 0 and the scan code; none for a
  // key that the PC keyboard gives nothing for alone.
  const ScanCodes = {
    F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44,
    F11: 0x85, F12: 0x86, Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4b, ArrowRight: 0x4d,
    End: 0x4f, ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
  };
  const Characters = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
  function pcKey(event) {
    if (event.altKey || event.metaKey) return null;
    if (ScanCodes[event.key]) return ScanCodes[event.key] << 8;
    if (Characters[event.key]) return Characters[event.key];
    if (event.key.length !== 1) return null;
    const code = event.key.charCodeAt(0);
    if (event.ctrlKey) {
      const letter = event.key.toUpperCase().charCodeAt(0);
      return letter >= 0x40 && letter <= 0x5f ? letter - 0x40 : null;
    }
    return code < 0x80 ? code : null;
  }

  const isBreak = (event) => (event.key === 'Pause' && event.ctrlKey) || event.key === 'Cancel';
  // Keys that move between or work the page's own controls stay with them (the radio
  // buttons take arrows); a letter goes to the program wherever the focus is.
  const ControlKeys = new Set(['Tab', 'Enter', ' ', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End']);
  const forControl = (event) => event.key === 'Tab' ||
    (ControlKeys.has(event.key) && event.target.closest('button, a, input, label, select') !== null);

  document.addEventListener('keydown', (event) => {
    const run = current;
    if (!run || document.body.dataset.state !== 'running') return;
    if (isBreak(event)) { event.preventDefault(); run.breakNow(); return; }
    if (forControl(event)) return;
    const key = pcKey(event);
    if (key === null) return;
    event.preventDefault();
    run.key(key);
  });
  $('key-y').addEventListener('click', () => current && document.body.dataset.state === 'running' && current.key(0x59));
  $('key-n').addEventListener('click', () => current && document.body.dataset.state === 'running' && current.key(0x4e));
  $('key-break').addEventListener('click', () => current && document.body.dataset.state === 'running' && current.breakNow());

  $('file').addEventListener('change', (event) => {
    const file = event.target.files[0];
    choose(file).finally(() => { event.target.value = ''; });
  });
  document.addEventListener('dragover', (event) => { event.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    choose(event.dataTransfer.files[0]);
  });

  // #KELVANO2 in the address chooses KELVANO2; the choice goes back into it, to share.
  function fromAddress() {
    const wanted = location.hash.toUpperCase() === '#KELVANO2' ? '2' : '1';
    document.querySelector(`input[name=program][value="${wanted}"]`).checked = true;
  }
  fromAddress();
  window.addEventListener('hashchange', () => { fromAddress(); if (chosen) runOnChosen(); });
  for (const radio of document.querySelectorAll('input[name=program]')) {
    radio.addEventListener('change', () => {
      history.replaceState(null, '', `#KELVANO${program()}`);
      if (chosen) runOnChosen();
    });
  }
  // A run's end reaches the page as emscripten's ExitStatus: the end, not an error.
  const isExit = (reason) => reason && reason.name === 'ExitStatus';
  window.addEventListener('unhandledrejection', (event) => { if (isExit(event.reason)) event.preventDefault(); });
  window.addEventListener('error', (event) => { if (isExit(event.error)) event.preventDefault(); });
  setState('ready');
  mark('ready');
})();
