// The page: takes an input from a file, a drop or the text box, runs the chosen program on it in
// a worker, and shows what the program wrote and its exit status. The programs come from the
// scripts in programs/, which web/assemble.js makes.
'use strict';

// A run that lasts longer than this shows how far it has read, and can be cancelled.
const progressDelay = 1000;

const element = (id) => document.getElementById(id);

// The run under way, if any: its worker and the timer that shows its progress.
let current = null;

// The worker script and the WebAssembly code of each program, made once and kept for every run.
const workerUrls = new Map();
const wasmCodes = new Map();

function workerUrl(name) {
  if (!workerUrls.has(name)) {
    const script = new Blob([programs[name].worker], { type: 'text/javascript' });
    workerUrls.set(name, URL.createObjectURL(script));
  }
  return workerUrls.get(name);
}

function wasmCode(name) {
  if (!wasmCodes.has(name)) {
    wasmCodes.set(
      name,
      Uint8Array.from(atob(programs[name].wasm), (c) => c.charCodeAt(0)),
    );
  }
  return wasmCodes.get(name);
}

function chosenProgram() {
  return document.querySelector('input[name="program"]:checked').value;
}

// Runs the chosen program on the input, a File or a Blob, which the worker reads where it lies;
// a run under way is ended first.
function startRun(input, description) {
  endRun();
  const name = chosenProgram();
  const worker = new Worker(workerUrl(name));
  current = {
    worker,
    name,
    description,
    progressTimer: setTimeout(() => {
      element('progress').hidden = false;
    }, progressDelay),
  };
  const run = current;
  worker.onmessage = ({ data }) => {
    if (current === run) {
      handleMessage(run, data);
    }
  };
  worker.onerror = (event) => {
    if (current === run) {
      event.preventDefault();
      showCrash(run, event.message);
    }
  };
  showStreams(null, null);
  showProgress(0, input.size);
  setStatus(`Running ${name} on ${description}…`);
  worker.postMessage({ wasm: wasmCode(name), input });
}

function handleMessage(run, message) {
  if (message.type === 'progress') {
    showProgress(message.bytesRead, message.size);
  } else if (message.type === 'exited') {
    endRun();
    const decoder = new TextDecoder();
    showStreams(decoder.decode(message.stdout), decoder.decode(message.stderr));
    setStatus(`${run.name} ran on ${run.description}: exit status ${message.status}.`);
  } else if (message.type === 'crashed') {
    showCrash(run, message.message);
  }
}

function showCrash(run, message) {
  endRun();
  setStatus(`${run.name} stopped unexpectedly on ${run.description}: ${message}`);
}

// Ends the run under way, if any, wherever it is: the worker and all it holds go.
function endRun() {
  if (current) {
    current.worker.terminate();
    clearTimeout(current.progressTimer);
    current = null;
  }
  element('progress').hidden = true;
}

function cancelRun() {
  if (current) {
    const { name } = current;
    endRun();
    setStatus(`Cancelled: ${name} stopped before it answered.`);
  }
}

function setStatus(text) {
  element('status').textContent = text;
}

// Shows each stream's text, or hides its panel where it has none.
function showStreams(stdout, stderr) {
  for (const [name, text] of [
    ['stdout', stdout],
    ['stderr', stderr],
  ]) {
    element(name).textContent = text ?? '';
    element(`${name}-panel`).hidden = !text;
  }
}

function showProgress(bytesRead, size) {
  const bar = element('progress-bar');
  bar.max = Math.max(size, 1);
  bar.value = bytesRead;
  element('progress-text').textContent = `${formatSize(bytesRead)} of ${formatSize(size)} read`;
}

function formatSize(bytes) {
  const units = ['bytes', 'kB', 'MB', 'GB', 'TB'];
  let unit = 0;
  let value = bytes;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    unit += 1;
  }
  return unit === 0 ? `${value} ${units[0]}` : `${value.toFixed(1)} ${units[unit]}`;
}

function runFile(file) {
  startRun(file, `${file.name} (${formatSize(file.size)})`);
}

function runText() {
  startRun(new Blob([element('text').value]), 'the pasted text');
}

// Puts the chosen program's example into the text box, to show what it reads, and runs it.
function runExample() {
  element('text').value = programs[chosenProgram()].example;
  startRun(new Blob([element('text').value]), 'its example');
}

async function copyStream(button) {
  const text = element(button.dataset.copies).textContent;
  try {
    await navigator.clipboard.writeText(text);
    flashLabel(button, 'Copied');
  } catch {
    // Where the browser refuses the clipboard, the text is selected for the user to copy.
    window.getSelection().selectAllChildren(element(button.dataset.copies));
    flashLabel(button, 'Selected');
  }
}

function flashLabel(button, label) {
  button.textContent = label;
  setTimeout(() => {
    button.textContent = 'Copy';
  }, 1500);
}

function listenForDrops() {
  const zone = element('drop-zone');
  // A file dropped beside the zone would otherwise make the browser leave the page to show it.
  for (const type of ['dragover', 'drop']) {
    window.addEventListener(type, (event) => event.preventDefault());
  }
  zone.addEventListener('dragover', (event) => {
    event.dataTransfer.dropEffect = 'copy';
    zone.classList.add('dragging');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('dragging'));
  zone.addEventListener('drop', (event) => {
    zone.classList.remove('dragging');
    const [file] = event.dataTransfer.files;
    if (file) {
      runFile(file);
    }
  });
}

function listen() {
  element('choose-file').addEventListener('click', () => element('file').click());
  element('file').addEventListener('change', (event) => {
    const [file] = event.target.files;
    event.target.value = '';
    if (file) {
      runFile(file);
    }
  });
  element('run-form').addEventListener('submit', (event) => {
    event.preventDefault();
    runText();
  });
  element('run-example').addEventListener('click', runExample);
  element('cancel').addEventListener('click', cancelRun);
  for (const button of document.querySelectorAll('button.copy')) {
    button.addEventListener('click', () => copyStream(button));
  }
  listenForDrops();
}

if (typeof programs === 'undefined') {
  setStatus('This folder holds no programs: make the page with web/assemble.js.');
} else {
  listen();
}
