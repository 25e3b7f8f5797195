// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

'use strict';
// page-cases.js BROWSER PAGE KELVANO1 KELVANO2 SAMPLE: what only the page has, in a real
// browser: the drop and the file input, the check's line first with the size and SHA-256,
// RB.BAK, the download's name and bytes against the Linux programs on the same file, the
// live region, a phone's width with the buttons, the Break control at the prompt and during
// the scan, no request after load, a second file, the address's program, keys from the
// keyboard alone, the 2 GiB refusal, a file the page cannot hold, and a 40 MB file.
const assert = require('assert/strict');
const { spawnSync } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
const driver = require('./page-driver.js');

const [browserName, pageFile, kelvano1, kelvano2, samplePath] = process.argv.slice(2);
const linuxPrograms = { 1: path.resolve(kelvano1), 2: path.resolve(kelvano2) };
const sample = fs.readFileSync(samplePath);

// The Linux program on the same bytes, its key on standard input: its status and its result.
function onLinux(variant, bytes, keys = 'y', args = []) {
  const folder = driver.tempFolder('kelvano-linux-');
  try {
    fs.writeFileSync(path.join(folder, 'RB.EXE'), bytes);
    const run = spawnSync(linuxPrograms[variant], args, { cwd: folder, input: keys });
    return { status: run.status, stdout: run.stdout.toString(), bytes: fs.readFileSync(path.join(folder, 'RB.EXE')) };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// A file of the test's own, under the name given, for the page to be given.
function fileNamed(folder, name, bytes) {
  const file = path.join(folder, name);
  fs.writeFileSync(file, bytes);
  return file;
}

const screenText = (page) => page.$eval('#screen', (screen) => screen.textContent);
const hidden = (page, selector) => page.$eval(selector, (element) => element.hidden || element.closest('[hidden]') !== null);
const ended = (page) => driver.ended(page);

const cases = {
  async 'the file input: the check line first, size, SHA-256, RB.BAK, then the patch and RB.EXE'({ page, folder, downloads }) {
    assert.equal(await page.$eval('#file', (input) => input.accept), '', 'no filter hides a file');
    await driver.choose(page, fileNamed(folder, 'RB.EXE', sample));
    assert.equal(await driver.settle(page), 'key');
    const linuxCheck = onLinux(1, sample, '', ['--check']);
    assert.deepEqual(await driver.checkOf(page), { line: linuxCheck.stdout.trim(), status: linuxCheck.status });
    assert.equal(await page.$eval('#file-size', (e) => e.textContent), `${sample.length.toLocaleString('en')} bytes`);
    assert.equal(await page.$eval('#file-sha256', (e) => e.textContent), crypto.createHash('sha256').update(sample).digest('hex'));
    // The check's section stands above the program's screen.
    assert.ok(await page.$eval('#checked', (c) => c.compareDocumentPosition(document.getElementById('run')) & Node.DOCUMENT_POSITION_FOLLOWING));
    const backup = await driver.download(page, '#backup', downloads);
    assert.equal(backup.name, 'RB.BAK');
    assert.ok(backup.bytes.equals(sample), 'RB.BAK holds the file as it was chosen');
    assert.ok(await hidden(page, '#result'), 'nothing is offered before a write');
    const keysOff = () => page.$$eval('#keys button', (buttons) => buttons.map((button) => button.disabled));
    assert.deepEqual(await keysOff(), [false, false, false], 'the key buttons work while the question waits');
    await page.keyboard.press('y');
    await ended(page);
    assert.deepEqual(await keysOff(), [true, true, true], 'and not once the run has ended');
    const patched = await driver.download(page, '#download', downloads);
    assert.equal(patched.name, 'RB.EXE');
    assert.ok(patched.bytes.equals(onLinux(1, sample).bytes), 'the bytes of the Linux program');
    assert.ok(!patched.bytes.equals(sample));
    assert.match(await page.$eval('#result', (r) => r.textContent), /Put it over the game's RB\.EXE, and keep the RB\.BAK/);
  },

  async 'a drop anywhere on the page, of a lower-case rb.exe, for KELVANO2 by the address'({ page }) {
    await page.goto(page.url().replace(/#.*$/, '') + '#KELVANO2');
    await page.reload();
    await page.waitForSelector('body[data-state=ready]');
    assert.equal(await page.$eval('input[name=program]:checked', (r) => r.value), '2');
    await page.evaluate((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'rb.exe'));
      document.querySelector('h1').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    }, [...sample]);
    assert.equal(await driver.settle(page), 'key');
    assert.equal((await driver.checkOf(page)).line, 'RB.EXE shows no patch: KELVANO2 can patch it');
    assert.match(await screenText(page), /KELVANO2 V1\.00/);
    await page.keyboard.press('Y');
    await ended(page);
    assert.match(await screenText(page), /Found File RB\.EXE[\s\S]*RB\.EXE Has Been Patched[\s\S]*Patch Complete/);
  },

  async 'the closing lines in the live region, one bell; no download where nothing was written'({ page, folder }) {
    await page.evaluate(() => {
      window.bells = 0;
      new MutationObserver(() => { if (document.getElementById('screen').classList.contains('bell')) ++window.bells; })
        .observe(document.getElementById('screen'), { attributes: true, attributeFilter: ['class'] });
    });
    await driver.choose(page, fileNamed(folder, 'RB.EXE', sample));
    await driver.settle(page);
    assert.equal(await page.evaluate(() => window.bells), 1, 'the bell flashes once, at the end of the warning');
    assert.match(await page.$eval('#said', (s) => s.textContent), /Do You Want To Proceed With The Installation \(Y\/N\)\?/);
    await page.keyboard.press('n');
    await ended(page);
    const said = await page.$$eval('#said > *', (lines) => lines.map((line) => line.textContent));
    assert.equal(said.at(-1), 'Patch Cancelled');
    assert.equal(said.filter((line) => line.includes('Proceed With The Installation')).length, 1, 'the prompt is said once');
    assert.ok(await hidden(page, '#result'));
    // Unrecognised: the patch step ran and wrote nothing.
    await driver.choose(page, fileNamed(folder, 'RB.EXE', Buffer.alloc(5000, 0x90)));
    await driver.settle(page);
    await page.keyboard.press('y');
    await ended(page);
    assert.match(await page.$eval('#said', (s) => s.textContent), /Unrecognized Program Version - RB\.EXE Could Not Be Patched/);
    assert.ok(await hidden(page, '#result'));
  },

  async 'a phone: 390 px wide, no sideways scrolling, the Y button tapped'({ page, folder, downloads }) {
    await page.setViewport({ width: 390, height: 844, hasTouch: true, isMobile: true });
    await driver.choose(page, fileNamed(folder, 'RB.EXE', sample));
    assert.equal(await driver.settle(page), 'key');
    const widths = await page.evaluate(() => ({
      page: document.documentElement.scrollWidth, view: window.innerWidth,
      screen: document.getElementById('screen').scrollWidth, box: document.getElementById('screen').clientWidth,
    }));
    assert.ok(widths.page <= widths.view, `the page is ${widths.page} px in a ${widths.view} px view`);
    assert.ok(widths.screen <= widths.box, `the screen's 80 columns take ${widths.screen} px of ${widths.box}`);
    await page.tap('#key-y');
    await ended(page);
    assert.equal((await driver.screenOf(page)).status, 0);
    assert.ok((await driver.download(page, '#download', downloads)).bytes.equals(onLinux(1, sample).bytes));
  },

  async 'the Break control and Ctrl+Break at the prompt: ^C, status 255'({ page, folder }) {
    for (const press of [() => page.click('#key-break'), () => page.keyboard.down('Control').then(() => page.keyboard.press('Pause'))]) {
      await driver.choose(page, fileNamed(folder, 'RB.EXE', sample));
      assert.equal(await driver.settle(page), 'key');
      await press();
      await page.keyboard.up('Control');
      await ended(page);
      const screen = await driver.screenOf(page);
      assert.equal(screen.status, 255);
      assert.equal(screen.rows[16], '                Do You Want To Proceed With The Installation (Y/N)? ^C');
      assert.deepEqual(screen.cursor, [17, 0]);
      assert.ok(await hidden(page, '#result'));
    }
  },

  async 'the Break control during the scan: ^C after the dots, status 255'({ page, folder }) {
    // BAh all through: every byte starts a signature that fails, so the scan takes its time.
    await driver.choose(page, fileNamed(folder, 'RB.EXE', Buffer.alloc(64 * 1024 * 1024, 0xba)));
    await driver.settle(page);
    // The control pressed as soon as the first dot shows, while the scan goes on.
    await page.evaluate(() => {
      const screen = document.getElementById('screen');
      const watch = new MutationObserver(() => {
        if (!/Locating Stick Routines\.+/.test(screen.textContent)) return;
        watch.disconnect();
        document.getElementById('key-break').click();
      });
      watch.observe(screen, { childList: true, subtree: true, characterData: true });
    });
    await page.keyboard.press('y');
    await ended(page);
    const screen = await driver.screenOf(page);
    assert.equal(screen.status, 255);
    assert.match(screen.rows.join('\n'), /^  Locating Stick Routines\.+\^C$/m);
    assert.ok(!screen.rows.some((row) => row.includes('Patch Complete') || row.includes('Unrecognized')));
  },

  async 'other keys refuse: an extended key, Ctrl-C'({ page, folder }) {
    for (const key of ['F1', 'ctrl+c', 'Escape']) {
      await driver.choose(page, fileNamed(folder, 'RB.EXE', sample));
      await driver.settle(page);
      if (key === 'ctrl+c') {
        await page.keyboard.down('Control');
        await page.keyboard.press('c');
        await page.keyboard.up('Control');
      } else {
        await page.keyboard.press(key);
      }
      await ended(page);
      const screen = await driver.screenOf(page);
      assert.equal(screen.status, 0, key);
      assert.equal(screen.rows[18], 'Patch Cancelled', key);
    }
  },

  async 'nothing leaves the machine: no request after load, and the policy refuses one'({ page, folder, downloads }) {
    // Served over HTTP, so that every request the page makes of its own origin meets this
    // server, and the browser's request events see it in both browsers.
    const hits = [];
    const server = http.createServer((request, response) => {
      hits.push(request.url);
      if (request.url !== '/kelvano.html') { response.writeHead(404).end(); return; }
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(fs.readFileSync(pageFile));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const requests = [];
      page.on('request', (request) => requests.push(request.url()));
      await page.goto(`http://127.0.0.1:${server.address().port}/kelvano.html`);
      await page.waitForSelector('body[data-state=ready]');
      const policy = await page.$eval('meta[http-equiv=Content-Security-Policy]', (m) => m.content);
      assert.match(policy, /connect-src 'none'/);
      assert.match(policy, /default-src 'none'/);
      assert.doesNotMatch(policy, /'unsafe-inline'|'unsafe-eval'|\*|https?:/, 'only the page\'s own scripts and style');
      assert.ok(requests.some((url) => url.endsWith('/kelvano.html')), 'the count sees the page\'s own load');
      const loaded = { requests: requests.length, hits: hits.length };
      await driver.choose(page, fileNamed(folder, 'RB.EXE', sample));
      await driver.settle(page);
      await driver.download(page, '#backup', downloads);
      await page.keyboard.press('y');
      await ended(page);
      await driver.download(page, '#download', downloads);
      // A download of the page's own bytes (blob:) is no request that leaves the machine.
      assert.deepEqual(requests.slice(loaded.requests).filter((url) => !url.startsWith('blob:')), []);
      assert.deepEqual(hits.slice(loaded.hits), []);
      const refused = await page.evaluate(() => fetch('/kelvano.html').then(() => 'sent', () => 'refused'));
      assert.equal(refused, 'refused');
      assert.deepEqual(hits.slice(loaded.hits), [], 'the refused fetch reached the server');
    } finally {
      server.close();
    }
  },

  async 'a file of another name: the check says so, and no RB.BAK of it is offered'({ page, folder }) {
    await driver.choose(page, fileNamed(folder, 'RB (1).EXE', sample));
    await driver.settle(page);
    assert.equal((await driver.checkOf(page)).line, "Can't Find RB.EXE: the file chosen is not named RB.EXE");
    assert.ok(await hidden(page, '#backup'));
  },

  async 'a second file and the other program without reloading the page'({ page, folder }) {
    await page.evaluate(() => { window.stillTheSamePage = true; });
    await driver.choose(page, fileNamed(folder, 'RB.EXE', sample));
    await driver.settle(page);
    await page.keyboard.press('y');
    await ended(page);
    await driver.choose(page, fileNamed(folder, 'RB.EXE', Buffer.alloc(3000, 0x41)));
    await page.waitForFunction(() => document.getElementById('check-line').textContent.includes('not a version'));
    await driver.settle(page);
    await page.click('input[name=program][value="2"]');
    await page.waitForFunction(() => location.hash === '#KELVANO2' && /KELVANO2 V1\.00/.test(document.getElementById('screen').textContent));
    assert.equal(await page.evaluate(() => window.stillTheSamePage), true);
  },

  async 'the keyboard alone: Tab to the Y button, Enter, a visible focus'({ page, folder }) {
    await driver.choose(page, fileNamed(folder, 'RB.EXE', sample));
    await driver.settle(page);
    await page.focus('#backup');
    let focused = '';
    for (let i = 0; i < 10 && focused !== 'key-y'; ++i) {
      await page.keyboard.press('Tab');
      focused = await page.evaluate(() => document.activeElement.id);
    }
    assert.equal(focused, 'key-y');
    const outline = await page.$eval('#key-y', (b) => getComputedStyle(b).outlineStyle);
    assert.notEqual(outline, 'none');
    await page.keyboard.press('Enter');
    await ended(page);
    assert.match(await screenText(page), /RB\.EXE Has Been Patched/);
  },

  async 'a file of 2 GiB is refused before it is read (215); a 40 MB one patches as on Linux'({ page, folder, downloads }) {
    const big = path.join(folder, 'big');
    fs.mkdirSync(big);
    const huge = path.join(big, 'RB.EXE');
    fs.closeSync(fs.openSync(huge, 'w'));
    fs.truncateSync(huge, 2 ** 31);
    await driver.choose(page, huge);
    assert.equal(await driver.settle(page), 'key');
    assert.equal((await driver.checkOf(page)).status, 215);
    await page.keyboard.press('y');
    await ended(page);
    assert.equal((await driver.screenOf(page)).status, 215);
    assert.match(await screenText(page), /Runtime error 215 at [0-9A-F]{4}:[0-9A-F]{4}\./);
    assert.ok(await hidden(page, '#result'));
    // One byte less is read, but no browser holds it for the program: said, nothing offered.
    fs.truncateSync(huge, 2 ** 31 - 1);
    await driver.choose(page, huge);
    await page.waitForFunction(() => document.getElementById('check-line').textContent.startsWith('The page could not'),
      { timeout: 180000, polling: 100 });
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'ended');
    assert.match((await driver.checkOf(page)).line, /^The page could not read this file: .*\. Nothing was changed\.$/);
    assert.ok(await hidden(page, '#backup'));
    assert.ok(await hidden(page, '#run'));
    fs.rmSync(huge);
    const forty = Buffer.concat([sample, Buffer.alloc(40 * 1024 * 1024 - sample.length)]);
    await driver.choose(page, fileNamed(folder, 'RB.EXE', forty));
    await driver.settle(page);
    await page.keyboard.press('y');
    await ended(page);
    assert.ok((await driver.download(page, '#download', downloads, 60000)).bytes.equals(onLinux(1, forty).bytes));
  },
};

async function main() {
  // Skipped (77) where the browser is not installed; with KELVANO_REQUIRE_BROWSERS set, as
  // in CI, failed.
  if (driver.missing(browserName)) {
    console.error(`page cases: ${driver.missing(browserName)}`);
    process.exit(process.env.KELVANO_REQUIRE_BROWSERS ? 1 : 77);
  }
  let failures = 0;
  for (const [name, test] of Object.entries(cases)) {
    const folder = driver.tempFolder('kelvano-case-');
    const downloads = driver.tempFolder('kelvano-saved-');
    const browser = await driver.launch(browserName, downloads);
    try {
      const { page, requests } = await driver.open(browser, pageFile);
      await test({ page, requests, folder, downloads });
      console.log(`ok   ${name}`);
    } catch (error) {
      ++failures;
      console.log(`FAIL ${name}\n${error.stack}`);
    } finally {
      await browser.close();
      fs.rmSync(folder, { recursive: true, force: true });
      fs.rmSync(downloads, { recursive: true, force: true });
    }
  }
  console.log(`${browserName}: ${Object.keys(cases).length - failures} of ${Object.keys(cases).length} page cases passed`);
  process.exit(failures === 0 ? 0 : 1);
}

main();
