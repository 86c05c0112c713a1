// Drives the page in a folder, opened from the disk as a user opens it, in headless Chromium: it
// chooses or drops files, pastes and clicks, and reads the answers from the page. Each run's
// answer must be the program's own, byte for byte, with its exit status. The page must load
// nothing from outside its folder, request nothing after it has loaded but the workers that it
// makes from its own memory, and meet no error.
// Usage: node web/tests/page.test.js PAGE_DIR (web/tests/run installs Playwright first). The
// browser is the chromium on PATH, or the one that the environment variable CHROMIUM names.
'use strict';
const { test, before, after, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { chromium } = require('playwright-core');

const top = path.join(__dirname, '..', '..');
const pageDirectory = process.argv[2];
if (!pageDirectory || !fs.existsSync(path.join(pageDirectory, 'index.html'))) {
  console.error(
    "usage: node web/tests/page.test.js PAGE_DIR (a folder that holds the page's index.html)",
  );
  process.exit(2);
}

let browser;
let scratch;
let page;
let requests;
let errors;

function findChromium() {
  if (process.env.CHROMIUM) {
    return process.env.CHROMIUM;
  }
  for (const directory of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(directory, name);
      if (fs.existsSync(candidate)) {
        return candidate;
      }
    }
  }
  throw new Error('no chromium on PATH: install it, or name it in CHROMIUM');
}

before(async () => {
  // Playwright starts the browser headless, with a fresh profile, and passes --no-sandbox. The
  // other flags keep Chromium from reaching for the network on its own account, which would be
  // no request of the page's but which a closed network makes slow.
  browser = await chromium.launch({
    executablePath: findChromium(),
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'page-test-'));
});

after(async () => {
  await browser?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// Opens the page at the folder's URL in a fresh context, which may use the clipboard as a user
// lets it, and follows what the page requests and the errors it meets.
async function openPage(folder) {
  await page?.context().close();
  const context = await browser.newContext();
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  page = await context.newPage();
  let loaded = false;
  requests = { folder, whileLoading: [], afterLoad: [] };
  page.on('request', (request) =>
    requests[loaded ? 'afterLoad' : 'whileLoading'].push(request.url()),
  );
  // A request that the page's security policy refuses is never made, but the browser tells of it.
  errors = [];
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(new URL('index.html', folder).href);
  loaded = true;
}

// Each test starts on the page opened from the disk.
beforeEach(async () => {
  page = null;
  await openPage(pathToFileURL(path.resolve(pageDirectory) + path.sep).href);
});

afterEach(async () => {
  await page.context().close();
  const outsideTheFolder = requests.whileLoading.filter((url) => !url.startsWith(requests.folder));
  assert.deepEqual(
    outsideTheFolder,
    [],
    'while loading, the page requested these from outside its folder',
  );
  const notFromMemory = requests.afterLoad.filter((url) => !url.startsWith('blob:'));
  assert.deepEqual(notFromMemory, [], 'the page requested these after it had loaded');
  assert.deepEqual(errors, [], 'the page met these errors');
});

async function chooseProgram(name) {
  await page.getByRole('radio', { name: new RegExp(`^${name}\\b`) }).check();
}

async function chooseFile(file) {
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: 'Choose a file…' }).click();
  await (await chooser).setFiles(file);
}

// Drops a file, a handle to a File in the page, on the drop zone, as a drag from the desktop would.
async function dropFile(file) {
  await page.locator('#drop-zone').evaluate((zone, dropped) => {
    const dataTransfer = new DataTransfer();
    dataTransfer.items.add(dropped);
    for (const type of ['dragenter', 'dragover', 'drop']) {
      zone.dispatchEvent(new DragEvent(type, { dataTransfer, bubbles: true, cancelable: true }));
    }
  }, file);
}

// Drops a file of the given content: a text, which the file holds in UTF-8, or a list of bytes.
async function dropContent(name, content) {
  const file = await page.evaluateHandle(
    ([fileName, fileContent]) =>
      new File(
        [typeof fileContent === 'string' ? fileContent : new Uint8Array(fileContent)],
        fileName,
      ),
    [name, content],
  );
  await dropFile(file);
}

// Waits for the run to end and reads what the page shows of it: the status line, and the text of
// each stream, or null where the page shows no such stream.
async function outcome() {
  const status = page.getByRole('status');
  await status.filter({ hasText: /exit status \d+\.$|unexpectedly/ }).waitFor();
  const streamText = async (name) =>
    (await page.locator(`#${name}-panel`).isVisible())
      ? page.locator(`#${name}`).textContent()
      : null;
  return {
    status: await status.textContent(),
    stdout: await streamText('stdout'),
    stderr: await streamText('stderr'),
  };
}

// Checks that a run ended with the exit status and the streams given, the program named in the
// status line, and nothing on a stream given as null.
function expectOutcome(actual, { program, status, stdout = null, stderr = null }) {
  assert.match(actual.status, new RegExp(`^${program} ran on .*: exit status ${status}\\.$`));
  assert.deepEqual({ stdout: actual.stdout, stderr: actual.stderr }, { stdout, stderr });
}

const programs = [
  { program: 'reportsafe', directory: '2', example: 'lines read in: 8\nsafe Reports: 5' },
  { program: 'pairscore', directory: '1', example: 'total distance: 47\n' },
];

async function expectExamplesAnsweredAsFiles() {
  for (const { program, directory, example } of programs) {
    await chooseProgram(program);
    await chooseFile(path.join(top, directory, 'example', 'input.txt'));
    expectOutcome(await outcome(), { program, status: 0, stdout: example });
  }
}

test(
  "each shipped example, chosen as a file, gives its program's answer",
  expectExamplesAnsweredAsFiles,
);

test('served by a static host, the page answers as it does from the disk', async () => {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = http.createServer((request, response) => {
    const file = path.join(
      pageDirectory,
      path.normalize(decodeURIComponent(new URL(request.url, 'http://host').pathname)),
    );
    fs.readFile(file, (error, content) => {
      response.writeHead(error ? 404 : 200, {
        'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
      });
      response.end(error ? '' : content);
    });
  });
  await new Promise((listening) => server.listen(0, '127.0.0.1', listening));
  try {
    await openPage(`http://127.0.0.1:${server.address().port}/`);
    await expectExamplesAnsweredAsFiles();
  } finally {
    server.close();
  }
});

test("the example button runs the chosen program's example and shows its text", async () => {
  for (const { program, directory, example } of programs) {
    await chooseProgram(program);
    await page.getByRole('button', { name: 'Run the example' }).click();
    expectOutcome(await outcome(), { program, status: 0, stdout: example });
    const shipped = fs.readFileSync(path.join(top, directory, 'example', 'input.txt'), 'utf8');
    assert.equal(await page.getByLabel('Or paste its text').inputValue(), shipped);
  }
});

test("a bad file dropped on the page is refused with the program's message and status 1", async () => {
  // The second file has a byte-order mark, which the programs skip, and bytes that their
  // messages quote in octal, so each byte must reach them as it is in the file.
  const marked = [0xef, 0xbb, 0xbf, ...Buffer.from('1 2 3\n4 '), 0xff, 0x00, ...Buffer.from('z\n')];
  const cases = [
    {
      program: 'reportsafe',
      content: '1 2\n3 4\n5 x\n',
      stderr: 'reportsafe: input.txt:3: level "x" is not a number\n',
    },
    {
      program: 'pairscore',
      content: '1 2\n3 4\n5 x\n',
      stderr: 'pairscore: input.txt:3: "x" is not a number\n',
    },
    {
      program: 'reportsafe',
      content: marked,
      stderr: 'reportsafe: input.txt:2: level "\\377\\000z" is not a number\n',
    },
    {
      program: 'pairscore',
      content: marked,
      stderr: 'pairscore: input.txt:2: "\\377\\000z" is not a number\n',
    },
  ];
  for (const { program, content, stderr } of cases) {
    await chooseProgram(program);
    await dropContent('bad.txt', content);
    expectOutcome(await outcome(), { program, status: 1, stderr });
  }
});

test('the copy buttons copy exactly what the program wrote', async () => {
  await page.getByRole('button', { name: 'Run the example' }).click();
  await outcome();
  await page.locator('#stdout-panel').getByRole('button', { name: 'Copy' }).click();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), programs[0].example);
  await dropContent('bad.txt', '1 x\n');
  await outcome();
  await page.locator('#stderr-panel').getByRole('button', { name: 'Copy' }).click();
  assert.equal(
    await page.evaluate(() => navigator.clipboard.readText()),
    'reportsafe: input.txt:1: level "x" is not a number\n',
  );
});

test('an empty paste is an empty input.txt', async () => {
  const cases = [
    { program: 'reportsafe', stdout: 'lines read in: 0\nsafe Reports: 0' },
    { program: 'pairscore', stdout: 'total distance: 0\n' },
  ];
  for (const { program, stdout } of cases) {
    await chooseProgram(program);
    await page.getByLabel('Or paste its text').fill('');
    await page.getByRole('button', { name: 'Run on the text' }).click();
    expectOutcome(await outcome(), { program, status: 0, stdout });
  }
});

test('a file of 10 MB is answered in full', async () => {
  // Each example repeated: every copy of reportsafe's judges as the first does, and pairscore's
  // total grows with the square of the copies.
  const cases = [
    {
      program: 'reportsafe',
      directory: '2',
      copies: 126000,
      stdout: 'lines read in: 1008000\nsafe Reports: 630000',
    },
    {
      program: 'pairscore',
      directory: '1',
      copies: 437500,
      stdout: 'total distance: 8996093750000\n',
    },
  ];
  for (const { program, directory, copies, stdout } of cases) {
    const file = path.join(scratch, `${program}-10MB.txt`);
    fs.writeFileSync(
      file,
      fs
        .readFileSync(path.join(top, directory, 'example', 'input.txt'))
        .toString()
        .repeat(copies),
    );
    assert.ok(fs.statSync(file).size > 10e6);
    await chooseProgram(program);
    await chooseFile(file);
    expectOutcome(await outcome(), { program, status: 0, stdout });
  }
});

test('a long run shows how far it has read, and once cancelled leaves the page ready', async () => {
  // 64 GB of reports, which no run reads before the test has cancelled it: one 16 MB part, taken
  // 4096 times, which the browser holds once.
  const file = await page.evaluateHandle(
    () => new File(Array(4096).fill(new Blob(['1 2 3 4 5\n'.repeat(1677722)])), 'huge.txt'),
  );
  const size = await file.evaluate((huge) => huge.size);
  const worker = page.waitForEvent('worker');
  await dropFile(file);
  const progress = page.getByRole('progressbar', { name: 'Bytes read' });
  await progress.waitFor();
  await page.waitForFunction(() => document.getElementById('progress-bar').value > 0);
  assert.equal(Number(await progress.getAttribute('max')), size);
  assert.match(await page.locator('#progress-text').textContent(), / of 68\.7 GB read$/);
  await page.getByRole('button', { name: 'Cancel' }).click();
  await (await worker).waitForEvent('close');
  assert.equal(
    await page.getByRole('status').textContent(),
    'Cancelled: reportsafe stopped before it answered.',
  );
  assert.equal(await progress.isVisible(), false);
  assert.equal(await page.locator('#stdout-panel').isVisible(), false);
  await page.getByRole('button', { name: 'Run the example' }).click();
  expectOutcome(await outcome(), { program: 'reportsafe', status: 0, stdout: programs[0].example });
});
