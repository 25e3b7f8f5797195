// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// dosboxx-run.js CPUTYPE TOOLS FOLDER COMMAND
// Runs COMMAND (one or more lines) once in DOSBox-X with no display, on the processor that
// CPUTYPE names as DOSBox-X does (8086, 286, 386, ...). FOLDER's files are drive C: and the
// current folder, the .COM files in TOOLS are drive T:. Afterwards FOLDER holds every file
// of C: as the run left it, with STATUS.TXT (COMMAND's exit status) and SCREEN.TXT (the
// text screen, from SCR8086, which runs on any of those processors).
// DOSBOXX_TIMEOUT (seconds, 60 if unset) ends a run that never finishes; it then exits 1.
// Now and then, and more often on a busy machine, the emulator itself stops on a trap of its
// own, whatever it runs (even VER alone): then it exits 3, and the run may be tried again.
// The emulator comes from the npm package "emulators" (npm install in this folder).
"use strict";
const fs = require("fs");
const path = require("path");

const [cputype, tools, folder, command] = process.argv.slice(2);
if (command === undefined) {
  console.error("usage: dosboxx-run.js CPUTYPE TOOLS FOLDER COMMAND");
  process.exit(2);
}
const timeoutMs = 1000 * Number(process.env.DOSBOXX_TIMEOUT || 60);
const Done = "DONE.TXT";

function batch() {
  const lines = ["@ECHO OFF", "CLS", ...command.split("\n"), "SET STATUS=0"];
  // ERRORLEVEL n holds for every status of n or more, so the last line that holds wins.
  for (let n = 1; n <= 255; ++n) lines.push(`IF ERRORLEVEL ${n} SET STATUS=${n}`);
  lines.push("ECHO %STATUS% >STATUS.TXT", "T:\\SCR8086", `ECHO done >${Done}`);
  return lines.join("\r\n") + "\r\n";
}

function config() {
  return [
    "[dosbox]", "machine=svga_s3", "[cpu]", `cputype=${cputype}`, "core=normal",
    "[autoexec]", "mount c C", "mount t T", "c:", "RUN.BAT",
  ].join("\n") + "\n";
}

// A copy of its own: a small Buffer is a view into a shared pool, which the emulator would
// take whole.
const bytesOf = (buffer) => new Uint8Array(buffer);

function initialFiles() {
  const files = [{path: "C/RUN.BAT", contents: bytesOf(Buffer.from(batch(), "latin1"))}];
  for (const name of fs.readdirSync(folder))
    if (fs.statSync(path.join(folder, name)).isFile())
      files.push({path: `C/${name}`, contents: bytesOf(fs.readFileSync(path.join(folder, name)))});
  for (const name of fs.readdirSync(tools))
    if (name.toUpperCase().endsWith(".COM"))
      files.push({path: `T/${name.toUpperCase()}`, contents: bytesOf(fs.readFileSync(path.join(tools, name)))});
  return files;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function filesOfC(ci) {
  const tree = await ci.fsTree();
  const c = (tree.nodes || []).find((node) => node.name === "C");
  return ((c && c.nodes) || []).filter((node) => node.nodes === null).map((node) => node.name);
}

async function main() {
  require("emulators");
  const emulators = globalThis.emulators;
  emulators.pathPrefix = path.join(path.dirname(require.resolve("emulators")), "/");
  for (const name of ["STATUS.TXT", "SCREEN.TXT", Done]) fs.rmSync(path.join(folder, name), {force: true});
  const ci = await emulators.dosboxXNode([{dosboxConf: config(), jsdosConf: {version: "8"}}, ...initialFiles()]);
  const deadline = Date.now() + timeoutMs;
  let finished = false;
  while (!finished && Date.now() < deadline) {
    await sleep(250);
    finished = (await filesOfC(ci)).includes(Done);
  }
  if (finished) {
    for (const name of await filesOfC(ci))
      if (name !== Done && name !== "RUN.BAT")
        fs.writeFileSync(path.join(folder, name), Buffer.from(await ci.fsReadFile(`C/${name}`)));
  }
  await ci.exit();
  if (!finished) {
    console.error(`dosboxx-run: no result from '${command}' within ${timeoutMs / 1000} s`);
    process.exit(1);
  }
  process.exit(0);
}

const EmulatorFailed = 3;
process.on("uncaughtException", (error) => {
  console.error(`dosboxx-run: the emulator failed: ${String(error).split("\n")[0]}`);
  process.exit(EmulatorFailed);
});

main().catch((error) => {
  console.error(`dosboxx-run: ${error.stack || error}`);
  process.exit(1);
});
