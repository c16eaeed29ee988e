// The page opening models of other programs through its importer (the import
// library built for WebAssembly, in a Web Worker): each real model dropped on the
// live page must be opened as NAME.3d with the points the native `orbitaliscope
// convert MODEL NAME.3d` writes, and a save must write that file, byte for byte.
// Then the Open button, ?model= (served, missing and refused), Esc during a large
// import, the worker's time limit on a hanging file, its memory limit, the folder stored while
// files come and go and with no room for a large model, and the sizes of the first load and of
// the importer against the figures docs/page.md gives.
//
//   node import_test.mjs NATIVE_BINARY WEB_DIR CHROMIUM
import {spawn, spawnSync} from 'node:child_process';
import {copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {basename, dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {Browser, within} from './cdp.mjs';
import {waitForScreen} from './screen.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const [nativeBinary, webDir, chromium] = process.argv.slice(2).map(p => resolve(p));
const modelsDir = process.env.ORB_ASSIMP_MODELS || '/usr/share/assimp/models';
const kRunMs = 60000;

// The real models the desktop's tests open, one of each kind the desktop reads; glTF files
// whose buffers (and picture) are files of their own are dropped with them (they first),
// one of them with its meshes compressed by draco.
const kModels = ['OBJ/spider.obj', 'STL/Spider_ascii.stl', 'STL/Wuson.stl', 'PLY/Wuson.ply', 'OFF/Cube.off',
  'glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf', 'glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb',
  'Collada/duck.dae', '3DS/fels.3ds', 'FBX/spider.fbx'];
const kWith = {'glTF2/BoxTextured-glTF/BoxTextured.gltf': ['BoxTextured0.bin', 'CesiumLogoFlat.png'],
  'glTF2/draco/2CylinderEngine.gltf': ['2CylinderEngine.bin']};

const work = mkdtempSync(join(tmpdir(), 'orb-import-test-'));
const native = join(work, 'native'), site = join(work, 'site'), other = join(work, 'other');
for (const d of [native, site, join(site, 'models'), other]) mkdirSync(d);
const served = ['index.html', 'page.js', 'orbitaliscope.js', 'orbitaliscope.wasm', 'import_worker.js',
  'orbitaliscope-import.js', 'orbitaliscope-import.wasm'];
for (const f of served) {
  symlinkSync(join(webDir, f), join(site, f));
  symlinkSync(join(webDir, f + '.gz'), join(site, f + '.gz'));
}

let passed = 0, failed = 0;
const pass = what => { passed++; console.log(`PASS ${what}`); };
const fail = what => { failed++; console.log(`FAIL ${what}`); };
const expect = (ok, what, why) => (ok ? pass(what) : fail(`${what}: ${why}`));

// The served name of a model: kinds of the same name (Wuson.stl, Wuson.ply) kept apart.
const servedName = model => basename(model);
const stem = name => name.slice(0, name.lastIndexOf('.'));

// What the desktop writes: `orbitaliscope convert MODEL NAME.3d`.
function convertNative(model) {
  const out = join(native, stem(servedName(model)) + '-' + servedName(model).split('.').pop() + '.3d');
  const r = spawnSync(nativeBinary, ['convert', model, out], {encoding: 'utf8', timeout: kRunMs});
  if (r.status !== 0) throw new Error(`convert ${model} ended with ${r.status}: ${r.stderr}`);
  const bytes = readFileSync(out);
  bytes.simplified = /simplified to fit in/.test(r.stdout + r.stderr);
  return bytes;
}

// The points of a main file: a 16-bit count, then x, y, z of each.
function filePoints(bytes) {
  const n = bytes.readInt16LE(0);
  const p = [];
  for (let i = 0; i < n; i++) p.push([0, 1, 2].map(k => bytes.readInt16LE(2 + i * 6 + k * 2)));
  return p;
}
// The dump's points: slot 0 is the store's own, PointX and the rest start at slot 1.
function dumpPoints(dump) {
  const d = JSON.parse(dump);
  const p = [];
  for (let i = 0; i + 1 < d.PointCount; i++) p.push([d.PointX[i], d.PointY[i], d.PointZ[i]]);
  return p;
}
// How far two point lists differ: the count of points that are not the same.
function pointsDiffer(a, b) {
  let n = Math.abs(a.length - b.length);
  for (let i = 0; i < Math.min(a.length, b.length); i++) if (a[i].join() !== b[i].join()) n++;
  return n;
}

// The page opened anew, past the splash, its main loop running.
async function openPage(b, base, query = '') {
  await b.page.open(`${base}index.html${query}`);
  await within(kRunMs, b.page.evaluate('orbSplashShown'), 'the splash');
  await pressKey(b, 'Enter', 13);
  // The work of a model opened before and not saved is offered after the splash: kept for later.
  if (await waitForScreen(b, ['main loop', 'question'], kRunMs) === 'question') await pressKey(b, 'Escape', 27);
}

async function pressKey(b, key, code) {
  await b.page.send('Input.dispatchKeyEvent', {type: 'keyDown', key, windowsVirtualKeyCode: code});
  await b.page.send('Input.dispatchKeyEvent', {type: 'keyUp', key});
}

// Served files dropped on the page together, as a browser drops them.
async function drop(b, url, name, ...more) {
  const files = [[url, name], ...more.map(n => [url.slice(0, url.lastIndexOf('/') + 1) + n, n])].reverse();
  await b.page.evaluate(`Promise.all(${JSON.stringify(files)}.map(([url, name]) =>
    fetch(url).then(r => r.arrayBuffer()).then(data => new File([data], name)))).then(files => {
    const transfer = new DataTransfer();
    for (const file of files) transfer.items.add(file);
    window.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  })`);
}

// The outcome of the import under way: 'opened', 'refused' or 'stopped'.
async function imported(b, what) {
  return within(kRunMs, b.page.evaluate(`(async () => {
    while (!window.orbImported) await new Promise(r => setTimeout(r, 20));
    return window.orbImported;
  })()`), what);
}

// Once the program has taken the drop: the keys, then the end; gives the dump.
async function endWith(b, keys) {
  return within(kRunMs, b.page.evaluate(`(async () => {
    while (Orb.drops.length) await new Promise(r => setTimeout(r, 20));
    await new Promise(r => setTimeout(r, 300));
    Orb.keys.push(...${JSON.stringify([...keys, 49])});
    await orbFinished;
    await Orb.stored();
    return window.orbDump;
  })()`), 'the end of the program');
}

// F1, the first entry (Save main file), Escape.
const kSave = [0, 59, 43, 27];

async function dropEach(b, base) {
  for (const model of [...kModels, ...Object.keys(kWith)]) {
    const name = servedName(model);
    const beside = kWith[model] || [];
    const what = `drop ${[model, ...beside].join(' ')}`;
    try {
      const want = convertNative(join(modelsDir, model));
      for (const f of [name, ...beside]) copyFileSync(join(modelsDir, dirname(model), f), join(site, 'models', f));
      await openPage(b, base);
      const seen = b.page.console.length;
      await drop(b, `models/${name}`, name, ...beside);
      const outcome = await imported(b, `the import of ${name}`);
      if (outcome !== 'opened') {
        fail(`${what}: the import ended ${outcome}`);
        continue;
      }
      const dump = await endWith(b, kSave);
      const d = JSON.parse(dump);
      const differ = pointsDiffer(dumpPoints(dump), filePoints(want));
      expect(differ === 0 && d.MainFileName === stem(name) + '.3d',
        `${what}: opened as ${d.MainFileName} with the ${d.PointCount - 1} points of the desktop's convert`,
        `main file ${d.MainFileName}, ${differ} of ${filePoints(want).length} points differ`);
      const saved = Buffer.from(await b.page.evaluate(
        `Array.from(Module.FS.readFile('/orbitaliscope/${stem(name)}.3d')).join(',')`).then(s => s.split(',').map(Number)));
      expect(saved.equals(want), `${what}: the save writes ${stem(name)}.3d in the page's storage as convert writes it`,
        `${saved.length} bytes saved, ${want.length} written by convert`);
      // The program says a simplification as the desktop does.
      const notice = new RegExp(`^orbitaliscope: ${name.replace(/[.]/g, '\\.')}: \\d+ faces simplified to \\d+ to fit 3000 points$`);
      const said = b.page.console.slice(seen).filter(l => notice.test(l)).length;
      expect(said === (want.simplified ? 1 : 0),
        `${what}: ${want.simplified ? 'the program says it was simplified' : 'no word of a simplification'}, as on the desktop`,
        `${said} lines of a simplification`);
    } catch (e) {
      fail(`${what}: ${e.message}`);
    }
  }
}

// The Open button: a file input beside the canvas.
async function openButton(b, base) {
  const model = join(modelsDir, 'PLY/Wuson.ply');
  const want = convertNative(model);
  await openPage(b, base);
  const {root: doc} = await b.page.send('DOM.getDocument');
  const {nodeId} = await b.page.send('DOM.querySelector', {nodeId: doc.nodeId, selector: '#open-input'});
  await b.page.send('DOM.setFileInputFiles', {nodeId, files: [model]});
  const outcome = await imported(b, 'the import of the file opened');
  const dump = await endWith(b, []);
  // A second model in the same page: the importer is not fetched again.
  copyFileSync(join(modelsDir, 'OFF/Cube.off'), join(site, 'models', 'Cube.off'));
  await openPage(b, base);
  // The cube converted is unsaved work: the second drop asks first (y), and so does the third (n,
  // which keeps the work and leaves nothing of the conversion behind).
  for (const [name, answer] of [['Cube.off', null], ['Wuson.ply', ['y', 89]], ['Cube.off', ['n', 78]]]) {
    await b.page.evaluate('window.orbImported = null');
    await drop(b, `models/${name}`, name);
    await imported(b, `the import of ${name}`);
    if (answer) {
      await waitForScreen(b, ['drop question'], kRunMs);
      await pressKey(b, ...answer);
    }
  }
  const left = await within(kRunMs, b.page.evaluate(`(async () => {
    while (Orb.drops.length) await new Promise(r => setTimeout(r, 20));
    await new Promise(r => setTimeout(r, 300));
    return Module.FS.readdir('/tmp/import').filter(n => n !== '.' && n !== '..');
  })()`), 'the drops taken');
  expect(left.length === 0, 'drop: n to the question leaves nothing of the conversion behind',
    `left in /tmp/import: ${left.join(', ')}`);
  const fetched = await b.page.evaluate(
    'performance.getEntriesByType("resource").filter(e => /orbitaliscope-import\\.wasm$/.test(e.name)).length');
  const second = JSON.parse(await endWith(b, [])).MainFileName;
  expect(fetched === 1 && second === 'Wuson.3d', 'importer: fetched once for two models in one page',
    `fetched ${fetched} times, main file ${second}`);
  const differ = pointsDiffer(dumpPoints(dump), filePoints(want));
  expect(outcome === 'opened' && differ === 0 && JSON.parse(dump).MainFileName === 'Wuson.3d',
    'Open button: Wuson.ply opened as Wuson.3d with the points of the desktop\'s convert',
    `${outcome}, main file ${JSON.parse(dump).MainFileName}, ${differ} points differ`);
}

// ?model=URL: a model the test server serves; one it has not; one of another origin that allows nothing.
async function modelLink(b, base, otherBase) {
  const want = convertNative(join(modelsDir, 'OFF/Cube.off'));
  copyFileSync(join(modelsDir, 'OFF/Cube.off'), join(site, 'models', 'Cube.off'));
  await openPage(b, base, '?model=models/Cube.off');
  const outcome = await imported(b, 'the import of ?model=');
  const dump = await endWith(b, []);
  const differ = pointsDiffer(dumpPoints(dump), filePoints(want));
  expect(outcome === 'opened' && differ === 0 && JSON.parse(dump).MainFileName === 'Cube.3d',
    '?model=models/Cube.off: opened as Cube.3d with the points of the desktop\'s convert',
    `${outcome}, main file ${JSON.parse(dump).MainFileName}, ${differ} points differ`);
  copyFileSync(join(modelsDir, 'OFF/Cube.off'), join(other, 'Cube.off'));
  // The line stays over the picture (past the importer's 10 s) until a key, or a click.
  const key = () => pressKey(b, 'Enter', 13);
  const click = async () => {
    for (const type of ['mousePressed', 'mouseReleased'])
      await b.page.send('Input.dispatchMouseEvent', {type, x: 200, y: 200, button: 'left', buttons: 1, clickCount: 1});
  };
  for (const [url, said, goes, how] of [['models/none.stl', /^cannot fetch the model models\/none\.stl: 404/, key, 'a key'],
    [`${otherBase}Cube.off`, /^cannot fetch the model .*Cube\.off: the server refused it, or does not let this page read it$/,
      click, 'a click']]) {
    await b.page.open(`${base}index.html?model=${encodeURIComponent(url)}`);
    const line = await within(kRunMs, b.page.evaluate(`(async () => {
      while (!window.orbModelLink) await new Promise(r => setTimeout(r, 20));
      await new Promise(r => setTimeout(r, 10500));
      return [window.orbModelLink, document.getElementById('import-line').textContent];
    })()`), `the fetch of ${url}`);
    expect(said.test(line[0]) && line[1] === line[0], `?model=${url}: the page says "${line[0]}"`, `it says "${line[1]}"`);
    await goes();
    const after = await b.page.evaluate(`new Promise(r => setTimeout(() => {
      const l = document.getElementById('import-line');
      r(l.textContent + (getComputedStyle(l).display === 'none' ? '' : ' (shown)'));
    }, 100))`);
    expect(after === '', `?model=${url}: the line goes at ${how}`, `it says "${after}"`);
  }
}

// The page's state with the demonstration model, as a page that opens nothing ends.
async function baseline(b, base) {
  await openPage(b, base);
  return endWith(b, []);
}
const sameModel = (a, b) => {
  const x = JSON.parse(a), y = JSON.parse(b);
  return x.MainFileName === y.MainFileName && pointsDiffer(dumpPoints(a), dumpPoints(b)) === 0;
};

// A large model into the served models: a grid of n by n points, in triangles.
function gridModel(name, n) {
  const lines = [];
  for (let y = 0; y < n; y++) for (let x = 0; x < n; x++) lines.push(`v ${x} ${y} ${((x * 7 + y * 13) % 17) / 4}`);
  for (let y = 0; y + 1 < n; y++) {
    for (let x = 0; x + 1 < n; x++) {
      const a = y * n + x + 1;
      lines.push(`f ${a} ${a + 1} ${a + n}`, `f ${a + 1} ${a + n + 1} ${a + n}`);
    }
  }
  writeFileSync(join(site, 'models', name), lines.join('\n') + '\n');
}

// A large model (27 MB), Esc as soon as the progress line shows.
async function escape(b, base, before) {
  gridModel('large.obj', 700);
  await openPage(b, base);
  await drop(b, 'models/large.obj', 'large.obj');
  const line = await within(kRunMs, b.page.evaluate(`(async () => {
    const l = document.getElementById('import-line');
    while (!l.classList.contains('shown')) await new Promise(r => setTimeout(r, 20));
    return l.textContent;
  })()`), 'the progress line');
  expect(/^\w+ large\.obj \([\d.]+ MB\): \d+ s of at most 20 s\. Esc stops\.$/.test(line),
    `Esc: the progress line of a large import says "${line}"`, 'not what and how far');
  await b.page.send('Input.dispatchKeyEvent', {type: 'keyDown', key: 'Escape', windowsVirtualKeyCode: 27});
  await b.page.send('Input.dispatchKeyEvent', {type: 'keyUp', key: 'Escape'});
  const outcome = await imported(b, 'the import stopped');
  const dump = await endWith(b, []);
  expect(outcome === 'stopped' && sameModel(dump, before),
    'Esc: the import stopped, the model and the main file as they were', `${outcome}, ${JSON.parse(dump).MainFileName}`);
}

// The hanging PLY: the worker ended at the time limit, the program says why and keeps its model.
async function timeLimit(b, base, before) {
  copyFileSync(join(root, 'tests/fixtures/damaged/broken_element.ply'), join(site, 'models', 'broken_element.ply'));
  await openPage(b, base, '?import-limit=2');
  await drop(b, 'models/broken_element.ply', 'broken_element.ply');
  const outcome = await imported(b, 'the time limit');
  const line = await b.page.evaluate("document.getElementById('import-line').textContent");
  expect(line === 'the importer did not finish within 2 s on broken_element.ply: the file is damaged, or too large ' +
    'for the page', `time limit: the page says "${line}"`, 'not why');
  // A key past the program's word on the refusal.
  const dump = await endWith(b, [126]);
  // The program took the page's word for why (and showed it), and nothing else.
  const told = await b.page.evaluate("Module.FS.readdir('/tmp/import').filter(n => n !== '.' && n !== '..').length");
  expect(outcome === 'refused' && told === 0 && sameModel(dump, before),
    'time limit: the worker ended after 2 s on broken_element.ply, its refusal taken, the model as it was',
    `${outcome}, ${told} results not taken, main file ${JSON.parse(dump).MainFileName}`);
}

// A PLY that claims more vertices than the module's maximum memory holds: refused, the model as it was.
async function memoryLimit(b, base, before) {
  writeFileSync(join(site, 'models', 'huge.ply'), 'ply\nformat ascii 1.0\nelement vertex 900000000\n' +
    'property float x\nproperty float y\nproperty float z\nelement face 1\n' +
    'property list uchar int vertex_indices\nend_header\n0 0 0\n');
  await openPage(b, base);
  await drop(b, 'models/huge.ply', 'huge.ply');
  const outcome = await imported(b, 'the memory limit');
  const line = await b.page.evaluate("document.getElementById('import-line').textContent");
  const dump = await endWith(b, [126]);
  expect(outcome === 'refused' && sameModel(dump, before) &&
    line === 'the importer needed more than 2048 MiB on huge.ply: the file is damaged, or too large for the page',
  `memory limit: the page says "${line}", the model as it was`, `${outcome}, ${JSON.parse(dump).MainFileName}`);
}

// The keys of the folder's records in IndexedDB, and the bytes of one of them.
const storedRecords = (b, name) => within(kRunMs, b.page.evaluate(`new Promise((resolve, reject) => {
  const open = indexedDB.open('/orbitaliscope');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const store = open.result.transaction('FILE_DATA').objectStore('FILE_DATA');
    const keys = store.getAllKeys(), one = store.get('/orbitaliscope/${name}');
    one.onsuccess = () => {
      open.result.close();
      resolve({keys: keys.result.map(k => k.slice('/orbitaliscope/'.length)),
        bytes: one.result ? Array.from(one.result.contents) : null});
    };
  };
})`), 'the records in IndexedDB');

// The folder in the browser's storage, on an origin of its own whose storage holds 1 MiB: a save's
// temporary file renamed just after a store of the folder began is stored under its new name, and
// nothing is said; a large model dropped with too little room left is named on the page with why,
// and the file dropped with it is stored all the same, beside what was stored before.
async function storing(b, base) {
  const fresh = base.replace('127.0.0.1', 'localhost');
  await b.page.send('Storage.overrideQuotaForOrigin', {origin: new URL(fresh).origin, quotaSize: 1 << 20});
  try {
    await openPage(b, fresh);
    const seen = b.page.console.length;
    await within(kRunMs, b.page.evaluate(`(async () => {
      const dir = '/orbitaliscope/';
      await Orb.stored();
      Module.FS.writeFile(dir + 'saved.3d.tmp', new Uint8Array([3, 2, 1]));
      const first = Orb.stored();  // a store of the folder as it is now begins
      Module.FS.rename(dir + 'saved.3d.tmp', dir + 'saved.3d');
      await first;
      await Orb.stored();
    })()`), 'the store of a renamed file');
    const saved = await storedRecords(b, 'saved.3d');
    const said = b.page.console.slice(seen).filter(l => /not stored|could not be stored/.test(l));
    expect(said.length === 0 && saved.bytes?.join() === '3,2,1' && !saved.keys.includes('saved.3d.tmp'),
      'storage: a file renamed as its store began is stored under its new name, and nothing is said',
      `${said.join(' / ') || 'nothing said'}; stored ${saved.keys.join(' ')}`);

    gridModel('big.obj', 300);
    writeFileSync(join(site, 'models', 'big.mtl'), 'newmtl grid\nKd 0.5 0.5 0.5\n');
    await drop(b, 'models/big.obj', 'big.obj', 'big.mtl');
    const line = await within(kRunMs, b.page.evaluate(`(async () => {
      while (!['big.obj', 'big.mtl'].every(n => Module.FS.analyzePath('/orbitaliscope/' + n).exists))
        await new Promise(r => setTimeout(r, 20));
      await Orb.stored();
      return document.getElementById('status').textContent;
    })()`), 'the store of a large model');
    const {keys, bytes} = await storedRecords(b, 'big.mtl');
    const kept = ['big.mtl', 'pice.3d', 'saved.3d'].every(n => keys.includes(n)) && !keys.includes('big.obj');
    expect(line.startsWith("not stored in this browser: big.obj (the browser's storage for this page is full); ") &&
      kept && bytes?.length === 27, `storage: with no room for the large model the page says "${line}", ` +
      'and the file dropped with it is stored beside the others', `stored ${keys.join(' ')}`);
  } finally {
    await b.page.send('Storage.overrideQuotaForOrigin', {origin: new URL(fresh).origin});
  }
}

// The sizes: the first load (nothing of the importer fetched) and the importer, gzip, as docs/page.md says.
async function sizes(b, base) {
  const kib = f => statSync(join(webDir, f + '.gz')).size / 1024;
  const first = ['index.html', 'page.js', 'orbitaliscope.js', 'orbitaliscope.wasm'].reduce((s, f) => s + kib(f), 0);
  const importer = ['import_worker.js', 'orbitaliscope-import.js', 'orbitaliscope-import.wasm'].reduce((s, f) => s + kib(f), 0);
  const readme = readFileSync(join(root, 'docs', 'page.md'), 'utf8');
  const said = re => { const m = re.exec(readme); return m ? Number(m[1]) : NaN; };
  const saidFirst = said(/page weight as served \(gzip -9\) \| ([\d.]+) KiB/);
  const saidImporter = said(/the importer as served \(gzip -9\) \| ([\d.]+) KiB/);
  const near = (x, y) => Math.abs(x - y) <= Math.max(2, y * 0.03);
  expect(first <= 300 && near(first, saidFirst), `size: the first load is ${first.toFixed(1)} KiB gzip, within 300`,
    `docs/page.md says ${saidFirst}`);
  expect(near(importer, saidImporter), `size: the importer is ${importer.toFixed(1)} KiB gzip`, `docs/page.md says ${saidImporter}`);
  await b.page.open(`${base}index.html`);
  await within(kRunMs, b.page.evaluate('orbSplashShown'), 'the splash');
  const fetched = await b.page.evaluate('performance.getEntriesByType("resource").map(e => e.name).join(" ")');
  expect(!/import/.test(fetched), 'size: the first load fetches nothing of the importer', fetched);
  // The page's list of the importer's kinds is the import library's own.
  const lists = await within(kRunMs, b.page.evaluate(`Orb.importer().then(module => new Promise(r => {
    const w = new Worker('import_worker.js');
    w.onmessage = e => { w.terminate(); r(e.data.extensions); };
    w.postMessage({extensions: true, module});
  })).then(list => {
    const exts = list.split(';').map(e => e.replace(/^\\*\\./, '')).filter(e => e !== '3d');
    return exts.filter(e => !Orb.isForeign('m.' + e) || !Orb.isForeign('M.' + e.toUpperCase())).join(' ') +
      '|' + [Orb.isForeign('m.3d'), Orb.isForeign('m.txt')].join(' ');
  })`), 'the importer\'s list');
  expect(lists === '|false false', 'kinds: the page takes every kind the import library reads, and no other',
    lists);
}

async function check(name, body) {
  try {
    await body();
  } catch (e) {
    fail(`${name}: ${e.message}`);
  }
}

const serve = dir => spawn('python3', [join(root, 'web/serve.py'), '--port', '0', dir], {stdio: ['ignore', 'pipe', 'inherit']});
const address = s => within(10000, new Promise(ok => s.stdout.once('data', d => ok(String(d).trim()))), 'the server');
const server = serve(site), otherServer = serve(other);
let b = null;
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    server.kill();
    otherServer.kill();
    if (b) b.proc.kill('SIGKILL');
    process.exit(1);
  });
}
try {
  const base = await address(server);
  const otherBase = (await address(otherServer)).replace('127.0.0.1', 'localhost');
  b = await Browser.launch(chromium);
  await check('sizes', () => sizes(b, base));
  await check('drop', () => dropEach(b, base));
  await check('open', () => openButton(b, base));
  await check('model link', () => modelLink(b, base, otherBase));
  const before = await baseline(b, base);
  await check('escape', () => escape(b, base, before));
  await check('time limit', () => timeLimit(b, base, before));
  await check('memory limit', () => memoryLimit(b, base, before));
  await check('storage', () => storing(b, base));
} catch (e) {
  fail(e.message);
} finally {
  if (failed > 0) {
    if (b) console.log('--- the page said:\n' + b.page.console.slice(-30).join('\n'));
    console.log(`--- the outputs are in ${work}`);
  }
  if (b) await b.close();
  server.kill();
  otherServer.kill();
  if (failed === 0) rmSync(work, {recursive: true, force: true});
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
