// Runs one program once, on one input, in a worker of its own: the page starts a worker for each
// run and ends it when the program has answered or the run is cancelled. web/assemble puts the
// program's module code after this script, and the page gives the module's WebAssembly code and
// the input in its one message. (No 'use strict' here: it would hold for the module code too.)

// The module code that follows hands over its factory as a CommonJS module does.
var module = { exports: {} };
var exports = module.exports;

// How often, at most, the page hears how far the program has read, in milliseconds.
const progressInterval = 100;
// The least that one read of the input takes from the File, in bytes.
const readAhead = 1 << 20;

self.onmessage = ({ data }) => {
  runProgram(data.wasm, data.input).then(postMessage, (error) =>
    postMessage({
      type: 'crashed',
      message: error instanceof Error ? error.message : String(error),
    }),
  );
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
// current directory. A big file is never copied whole into memory: the program reads it a slice
// at a time, as it asks for them.
function mountInput(FS, input) {
  const directory = '/input';
  FS.mkdir(directory);
  FS.mount(FS.filesystems.WORKERFS, { blobs: [{ name: 'input.txt', data: input }] }, directory);
  FS.chdir(directory);
  const { node } = FS.lookupPath(`${directory}/input.txt`);
  node.stream_ops = { ...node.stream_ops, read: readerOf(input, progressReporter(input.size)) };
}

// The read of the input's node, in place of WORKERFS's own. That makes a new ArrayBuffer for each
// read, which the collector leaves lying for long: a run on 1 GB grew the page by 440 MB. A
// binary string, a character for each byte, lives on the JavaScript heap, which the collector
// keeps small: the same run grew it by 50 MB. The input is read a window of at least readAhead
// bytes at a time, for each read of a File is a round trip to the browser, and the program's
// reads come in pairs: its piece, and a small one for the C library's buffer.
function readerOf(input, onRead) {
  const reader = new FileReaderSync();
  let window = { start: 0, text: '' };
  return (stream, buffer, offset, length, position) => {
    const end = Math.min(position + length, input.size);
    if (position < window.start || end > window.start + window.text.length) {
      const slice = input.slice(
        position,
        Math.min(position + Math.max(length, readAhead), input.size),
      );
      window = { start: position, text: reader.readAsBinaryString(slice) };
    }
    const from = position - window.start;
    const count = Math.max(0, end - position);
    for (let i = 0; i < count; i += 1) {
      buffer[offset + i] = window.text.charCodeAt(from + i);
    }
    onRead(position + count);
    return count;
  };
}

// Tells the page how far into the input the program has read, at most once per
// progressInterval.
function progressReporter(size) {
  let furthest = 0;
  let lastReport = -Infinity;
  return (readTo) => {
    furthest = Math.max(furthest, readTo);
    const now = performance.now();
    if (now - lastReport >= progressInterval) {
      lastReport = now;
      postMessage({ type: 'progress', bytesRead: furthest, size });
    }
  };
}
