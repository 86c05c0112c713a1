#!/usr/bin/env node
// Assembles the page into a folder that works as it is, opened from the disk or from any static
// host: the page's own files, and for each program a classic script that holds the text of its
// worker (web/worker.js and then the program's module code), its WebAssembly code and its shipped
// example. A page opened from a folder may neither fetch a file nor start a worker from one, but
// it may load scripts, so all that a run needs comes in <script> elements, and the page starts
// each worker from a Blob of that text.
// Usage: node web/assemble.js MODULES_DIR PAGE_DIR
// MODULES_DIR holds the modules as the web build leaves them (2/reportsafe.js and .wasm,
// 1/pairscore.js and .wasm); PAGE_DIR is made anew and holds the page alone.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const top = path.join(__dirname, '..');
const pageFiles = ['index.html', 'style.css', 'page.js'];
const programs = [
  { name: 'reportsafe', directory: '2' },
  { name: 'pairscore', directory: '1' },
];

function main([modulesDirectory, pageDirectory, ...rest]) {
  if (!modulesDirectory || !pageDirectory || rest.length) {
    console.error('usage: node web/assemble.js MODULES_DIR PAGE_DIR');
    process.exit(2);
  }
  fs.rmSync(pageDirectory, { recursive: true, force: true });
  fs.mkdirSync(path.join(pageDirectory, 'programs'), { recursive: true });
  for (const file of pageFiles) {
    fs.copyFileSync(path.join(__dirname, file), path.join(pageDirectory, file));
  }
  for (const program of programs) {
    const script = programScript(program, path.join(modulesDirectory, program.directory));
    fs.writeFileSync(path.join(pageDirectory, 'programs', `${program.name}.js`), script);
  }
}

// The classic script that adds one program to the page's `programs`.
function programScript({ name, directory }, moduleDirectory) {
  const moduleCode = readModuleFile(path.join(moduleDirectory, `${name}.js`), 'utf8');
  const program = {
    worker: `${fs.readFileSync(path.join(__dirname, 'worker.js'), 'utf8')}\n${moduleCode}`,
    wasm: readModuleFile(path.join(moduleDirectory, `${name}.wasm`)).toString('base64'),
    example: fs.readFileSync(path.join(top, directory, 'example', 'input.txt'), 'utf8'),
  };
  return (
    `// What the page needs to run ${name}, made by web/assemble.js.\n` +
    `(self.programs ||= {})[${JSON.stringify(name)}] = ${JSON.stringify(program)};\n`
  );
}

function readModuleFile(file, encoding) {
  try {
    return fs.readFileSync(file, encoding);
  } catch (error) {
    console.error(
      `web/assemble.js: cannot read ${file}: ${error.message} (the web build makes it)`,
    );
    process.exit(1);
  }
}

main(process.argv.slice(2));
