// Runs one program once, on one input, in a worker of its own: the page starts a worker for each
// run and ends it when the program has answered or the run is cancelled. web/assemble puts the
// program's module code after this script, and the page gives the module's WebAssembly code and
// the input in its one message. (No 'use strict' here: it would hold for the module code too.)

// The module code that follows hands over its factory as a CommonJS module does.
var module = { exports: {} };
var exports = module.exports;

// How often, at most, the page hears how far the program has read.
const progressInterval = 100;

self.onmessage = ({ data }) => {
  runProgram(data.wasm, data.input).then(postMessage, (error) =>
    postMessage({ type: 'crashed', message: error instanceof Error ? error.message : String(error) }));
};

// Runs the program's main on the input, named input.txt in the current directory, and gives
// what it wrote on standard output and standard error, byte for byte, and its exit status.
async function runProgram(wasmBinary, input) {
  const stdout = [];
  const stderr = [];
  const program = await module.exports({
    wasmBinary,
    // Each byte as the program writes it, so that a last line without a line end stays so.
    stdout: (byte) => stdout.push(byte & 0xff),
    stderr: (byte) => stderr.push(byte & 0xff),
  });
  mountInput(program.FS, input);
  const status = program.callMain([]);
  return { type: 'exited', status, stdout: new Uint8Array(stdout), stderr: new Uint8Array(stderr) };
}

// Mounts the input where it lies, as input.txt in a directory of its own, and makes that the
// current directory. WORKERFS reads a File or a Blob a slice at a time, so a big file is never
// copied whole into memory.
function mountInput(FS, input) {
  const directory = '/input';
  FS.mkdir(directory);
  FS.mount(FS.filesystems.WORKERFS, { blobs: [{ name: 'input.txt', data: input }] }, directory);
  FS.chdir(directory);
  reportProgressOfReads(FS.lookupPath(`${directory}/input.txt`).node, input.size);
}

// Wraps the reads of the input's node, which WORKERFS makes for every read of the program, to
// tell the page how far into the file the program has read, at most once per progressInterval.
function reportProgressOfReads(node, size) {
  const { read } = node.stream_ops;
  let furthest = 0;
  let lastReport = -Infinity;
  node.stream_ops = {
    ...node.stream_ops,
    read(stream, buffer, offset, length, position) {
      const count = read(stream, buffer, offset, length, position);
      furthest = Math.max(furthest, position + count);
      const now = performance.now();
      if (now - lastReport >= progressInterval) {
        lastReport = now;
        postMessage({ type: 'progress', bytesRead: furthest, size });
      }
      return count;
    },
  };
}
