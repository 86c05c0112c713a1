#!/usr/bin/env node
// Runs a program of the web build under Node.js as its native build runs: on input.txt in the
// current directory, with the arguments given, its standard output and error written to this
// process's byte for byte, and its exit status this process's. The tests start it in place of a
// native program, as they start a Windows one with wine.
// Usage: run-under-node.js MODULE.js [ARGUMENT...]
//
// The interface of a program's module, which a browser's worker uses as this script does:
// - MODULE.js is a script whose CommonJS module.exports is the module's factory, which a classic
//   script also names create<Program> (createReportsafe, createPairscore); MODULE.wasm beside it
//   is its WebAssembly code.
// - factory(settings) gives a promise of the module, ready to run. The settings that count:
//   wasmBinary, the bytes of MODULE.wasm, so that the module need not fetch them itself; and
//   stdout and stderr, functions called with each byte that the program writes there, in order,
//   where the host does not take those streams over as below.
// - module.FS is the module's file system, with FS.filesystems.WORKERFS for a browser's File and
//   FS.filesystems.NODEFS for a directory of Node.js's; the program reads input.txt in
//   FS.cwd(). Nothing else is there but the module's own /dev and /tmp.
// - module.callMain(arguments) runs main, once for each module, and returns its exit status,
//   whether main returned it or called exit().
'use strict';
const fs = require('node:fs');
const path = require('node:path');

async function main([modulePath, ...programArguments]) {
  if (!modulePath) {
    process.stderr.write('usage: run-under-node.js MODULE.js [ARGUMENT...]\n');
    process.exit(2);
  }
  const modulePathResolved = path.resolve(modulePath);
  const createModule = require(modulePathResolved);
  const program = await createModule({
    wasmBinary: fs.readFileSync(modulePathResolved.replace(/\.js$/, '.wasm')),
  });
  const { FS } = program;
  writeThrough(FS, 1);
  writeThrough(FS, 2);
  mountWorkingDirectory(FS);
  process.exitCode = program.callMain(programArguments);
}

// Makes the module's file descriptor `fd` write straight to this process's, each write one of
// Node.js's, and fail as that one fails, with its reason: a full disk, a closed pipe.
function writeThrough(FS, fd) {
  const { NODEFS } = FS.filesystems;
  FS.getStream(fd).stream_ops = {
    write(stream, buffer, offset, length) {
      try {
        return fs.writeSync(fd, buffer, offset, length);
      } catch (error) {
        throw new FS.ErrnoError(NODEFS.convertNodeCode(error));
      }
    },
  };
}

// Mounts this process's working directory at the same path in the module's file system, and
// makes it the module's, so that a symbolic link to a path in it leads where it does here.
function mountWorkingDirectory(FS) {
  const directory = process.cwd();
  FS.mkdirTree(directory);
  FS.mount(FS.filesystems.NODEFS, { root: directory }, directory);
  FS.chdir(directory);
}

main(process.argv.slice(2));
