// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

'use strict';
// page-bench.js BROWSER PAGE KELVANO1 SAMPLE RUNS: the page's figures in one browser, as
// lines "name value" (ms): from the page's start to its interface (ready) and to both
// programs compiled; from choosing the sample to the program's first screen; from Y to the
// patched RB.EXE offered, for the sample and for it padded to 40 MiB; and the Linux
// program's whole run, Y on standard input, on the same two files. The page's times are
// its own performance marks (services/web/page/kelvano.js).
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const driver = require('../../tests/web/page-driver.js');

const [browserName, pageFile, kelvano1, samplePath, runsText] = process.argv.slice(2);
const runs = Number(runsText || 3);
const sample = fs.readFileSync(samplePath);
const forty = Buffer.concat([sample, Buffer.alloc(40 * 1024 * 1024 - sample.length)]);

const marks = (page) => page.evaluate(() =>
  Object.fromEntries(performance.getEntriesByType('mark').map((m) => [m.name.replace('kelvano-', ''), m.startTime])));

async function pageRun(browser, folder, bytes) {
  const { page } = await driver.open(browser, pageFile);
  await page.waitForFunction(() => performance.getEntriesByName('kelvano-compiled').length > 0);
  const file = path.join(folder, 'RB.EXE');
  fs.writeFileSync(file, bytes);
  await driver.choose(page, file);
  await driver.settle(page, 120000);
  await page.keyboard.press('y');
  await driver.ended(page, 120000);
  const seen = await marks(page);
  await page.close();
  if (seen.offered === undefined) throw new Error('nothing was offered');
  return seen;
}

function linuxRun(folder, bytes) {
  fs.writeFileSync(path.join(folder, 'RB.EXE'), bytes);
  const started = process.hrtime.bigint();
  const run = spawnSync(path.resolve(kelvano1), [], { cwd: folder, input: 'y' });
  const took = Number(process.hrtime.bigint() - started) / 1e6;
  if (run.status !== 0) throw new Error(`KELVANO1 ended with ${run.status}`);
  return took;
}

async function main() {
  const folder = driver.tempFolder('kelvano-bench-');
  const browser = await driver.launch(browserName, folder);
  const figures = {};
  const add = (name, value) => (figures[name] = figures[name] || []).push(value);
  try {
    for (let run = 0; run < runs; ++run) {
      const small = await pageRun(browser, folder, sample);
      add('ready', small.ready);
      add('compiled', small.compiled);
      add('first-screen', small.prompt - small.chosen);
      add('y-sample', small.offered - small.key);
      const large = await pageRun(browser, folder, forty);
      add('y-40mib', large.offered - large.key);
      add('linux-sample', linuxRun(folder, sample));
      add('linux-40mib', linuxRun(folder, forty));
    }
  } finally {
    await browser.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
  for (const [name, values] of Object.entries(figures)) console.log(name, values.map((v) => v.toFixed(1)).join(' '));
}

main().catch((error) => { console.error(error); process.exit(1); });
