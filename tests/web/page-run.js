// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

'use strict';
// page-run.js BROWSER PAGE REQUEST OUT: one case of the hosts' table on the page. REQUEST
// holds lines "name value": variant, folder (the game's), keys, runs, check (1: read the
// check's line rather than run the dialogue). OUT gets the status, the screen at the prompt
// and at the end with its cursor, and the check's line; a file the page saved as RB.EXE
// goes over the game's, as the player puts it.
const fs = require('fs');
const path = require('path');
const driver = require('./page-driver.js');

async function main([browserName, pageFile, requestFile, outFile]) {
  const request = Object.fromEntries(fs.readFileSync(requestFile, 'utf8').split('\n').filter(Boolean)
    .map((line) => [line.split(' ')[0], line.slice(line.indexOf(' ') + 1)]));
  const runs = Number(request.runs || 1);
  const keys = request.keys === undefined || request.keys === '-' ? '' : request.keys;
  const game = path.join(request.folder, 'RB.EXE');
  const downloads = driver.tempFolder('kelvano-page-');
  const browser = await driver.launch(browserName, downloads);
  const out = [];
  try {
    const { page } = await driver.open(browser, pageFile, `#KELVANO${request.variant}`);
    for (let run = 0; run < runs; ++run) {
      // Without the game's file, the player chose some other file: the program finds no RB.EXE.
      const chosen = fs.existsSync(game) ? game : path.join(downloads, 'README.TXT');
      if (!fs.existsSync(game)) fs.writeFileSync(chosen, 'not the game\r\n');
      await driver.choose(page, chosen);
      if (request.check === '1') {
        await driver.settle(page);
        const check = await driver.checkOf(page);
        out.push(`status ${check.status}`, ...check.line.split(/\r?\n/).map((line) => `check ${line}`));
        break;
      }
      if (await driver.settle(page) === 'key') {
        const prompt = await driver.screenOf(page);
        out.push('prompt', ...prompt.rows);
        for (const key of keys) await page.keyboard.press(key);
      }
      await driver.ended(page);
      const end = await driver.screenOf(page);
      if (run === runs - 1) out.push(`status ${end.status}`, `cursor ${end.cursor[0]} ${end.cursor[1]}`, 'screen', ...end.rows);
      if (!(await page.$eval('#result', (result) => result.hidden))) {
        const saved = await driver.download(page, '#download', downloads);
        if (saved.name !== 'RB.EXE') throw new Error(`the page saved ${saved.name}`);
        fs.copyFileSync(saved.file, game);
        fs.unlinkSync(saved.file);
      }
    }
  } finally {
    await browser.close();
    fs.rmSync(downloads, { recursive: true, force: true });
  }
  fs.writeFileSync(outFile, out.join('\n') + '\n');
}

main(process.argv.slice(2)).catch((error) => { console.error(error); process.exit(1); });
