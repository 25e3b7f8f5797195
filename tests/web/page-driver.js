// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

'use strict';
// The page in a real browser, driven as a player uses it: the browser with no display, the
// file chosen through the page's own file input, keys typed on the keyboard, the download
// saved by the browser into a folder of the test's own.
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const Browsers = {
  // Debian's launcher script warns about its own options; the program itself does not.
  chromium: { browser: 'chrome', executablePath: '/usr/lib/chromium/chromium' },
  firefox: { browser: 'firefox', executablePath: '/usr/bin/firefox-esr' },
};

// Why the browser cannot run here, or '' when it can.
function missing(name) {
  const wanted = Browsers[name];
  if (!wanted) return `no browser called ${name}`;
  return fs.existsSync(wanted.executablePath) ? '' : `${wanted.executablePath} is not installed`;
}

async function launch(name, downloads) {
  const wanted = Browsers[name];
  // As root, Chromium runs only without its sandbox.
  const args = name === 'chromium' && process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return puppeteer.launch({
    ...wanted, headless: true, args,
    downloadBehavior: { policy: 'allow', downloadPath: downloads },
    // 80 columns and 25 rows at the page's full size.
    defaultViewport: { width: 1280, height: 1000 },
  });
}

async function open(browser, pageFile, fragment = '') {
  const page = await browser.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await page.goto('file://' + path.resolve(pageFile) + fragment);
  await page.waitForSelector('body[data-state=ready]');
  return { page, requests };
}

// The file goes in under its own name, as the player's file manager gives it.
async function choose(page, file) {
  const input = await page.$('#file');
  await input.uploadFile(file);
}

// Until the program waits for a key or has ended; which of the two.
async function settle(page, timeout = 60000) {
  const handle = await page.waitForFunction(() => {
    const state = document.body.dataset.state;
    if (state === 'ended') return 'ended';
    return state === 'running' && document.getElementById('screen').dataset.waiting === 'key' ? 'key' : false;
  }, { timeout, polling: 20 });
  return handle.jsonValue();
}

async function screenOf(page) {
  return page.$eval('#screen', (screen) => ({
    rows: screen.textContent.split('\n').slice(0, 25).map((row) => row.trimEnd()),
    cursor: [Number(screen.dataset.row), Number(screen.dataset.column)],
    status: screen.dataset.status === undefined ? null : Number(screen.dataset.status),
  }));
}

async function checkOf(page) {
  return page.$eval('#check-line', (line) => ({ line: line.textContent, status: Number(line.dataset.status) }));
}

// The bytes the browser saved from a link of the page, under the name it saved them by.
async function download(page, selector, downloads, timeout = 20000) {
  const before = new Set(fs.readdirSync(downloads));
  await page.click(selector);
  for (let waited = 0; waited < timeout; waited += 50) {
    const saved = fs.readdirSync(downloads).filter((name) => !before.has(name) && !/\.(crdownload|part)$/.test(name));
    const done = saved.filter((name) => !fs.existsSync(path.join(downloads, name + '.part')));
    if (done.length > 0) {
      const file = path.join(downloads, done[0]);
      await new Promise((resolve) => setTimeout(resolve, 100));  // the last write of the browser
      return { name: done[0], bytes: fs.readFileSync(file), file };
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`nothing was saved from ${selector}`);
}

function tempFolder(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// Until the run on the screen has ended.
async function ended(page, timeout = 60000) {
  await page.waitForFunction(() => document.body.dataset.state === 'ended', { timeout, polling: 20 });
}

module.exports = { missing, launch, open, choose, settle, ended, screenOf, checkOf, download, tempFolder };
