// The page's import of models of other programs against the desktop's convert, and,
// when given its folder, against Online 3D Viewer in the same headless Chromium.
// Rippled tori of 10 k, 100 k and 1 M triangles (binary STL) and Debian's test models.
// The desktop: `orbitaliscope convert MODEL OUT.3d` as a process.  The page: from the
// drop of the file on the live page (the importer already compiled) to the canvas showing
// the model, with the moment the worker's answer arrived.  The two in turns; medians of RUNS.
//
//   node bench/web_import.mjs WEB_DIR NATIVE_BINARY [CHROMIUM] [RUNS] [O3DV_DIR]
// O3DV_DIR: a folder holding node_modules/online-3d-viewer (npm install online-3d-viewer).
import {spawn, spawnSync} from 'node:child_process';
import {existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {basename, dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {Browser, within} from '../tests/web/cdp.mjs';
import {waitForScreen} from '../tests/web/screen.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const webDir = resolve(process.argv[2] ?? join(root, 'build/web'));
const nativeBinary = resolve(process.argv[3] ?? join(root, 'build/rel/orbitaliscope'));
const chromium = process.argv[4] ?? '/usr/bin/chromium';
const runs = Number(process.argv[5] ?? 5);
const o3dv = process.argv[6] ? resolve(process.argv[6]) : null;
const models = process.env.ORB_ASSIMP_MODELS || '/usr/share/assimp/models';

const work = mkdtempSync(join(tmpdir(), 'orb-web-import-bench-'));
const site = join(work, 'site');
mkdirSync(join(site, 'models'), {recursive: true});
for (const f of ['index.html', 'page.js', 'orbitaliscope.js', 'orbitaliscope.wasm', 'import_worker.js',
  'orbitaliscope-import.js', 'orbitaliscope-import.wasm']) {
  symlinkSync(join(webDir, f), join(site, f));
  symlinkSync(join(webDir, f + '.gz'), join(site, f + '.gz'));
}

// A torus of 2 * u * v triangles whose tube ripples along it, as a binary STL.
function torus(file, u, v) {
  const count = 2 * u * v;
  const b = Buffer.alloc(84 + count * 50);
  b.writeUInt32LE(count, 80);
  const at = (i, j) => {
    const a = 2 * Math.PI * i / u, t = 2 * Math.PI * j / v;
    const r = 1 + 0.15 * Math.sin(12 * a) * Math.cos(3 * t);
    return [(3 + r * Math.cos(t)) * Math.cos(a), (3 + r * Math.cos(t)) * Math.sin(a), r * Math.sin(t)];
  };
  let o = 84;
  const put = (...corners) => {
    o += 12;  // the normal: 0
    for (const c of corners) for (const x of c) { b.writeFloatLE(x, o); o += 4; }
    o += 2;
  };
  for (let i = 0; i < u; i++) {
    for (let j = 0; j < v; j++) {
      const p = at(i, j), q = at(i + 1, j), r = at(i + 1, j + 1), s = at(i, j + 1);
      put(p, q, r);
      put(p, r, s);
    }
  }
  writeFileSync(file, b);
  return file;
}

const cases = [
  {name: 'spider.obj', file: join(models, 'OBJ/spider.obj')},
  {name: 'Spider_ascii.stl', file: join(models, 'STL/Spider_ascii.stl')},
  {name: 'torus 10 k', file: torus(join(site, 'models', 'torus10k.stl'), 100, 50)},
  {name: 'torus 100 k', file: torus(join(site, 'models', 'torus100k.stl'), 500, 100)},
  {name: 'torus 1 M', file: torus(join(site, 'models', 'torus1m.stl'), 1000, 500)},
].filter(c => existsSync(c.file));
for (const c of cases) {
  c.served = 'models/' + basename(c.file);
  if (!existsSync(join(site, c.served))) symlinkSync(c.file, join(site, c.served));
}

const median = xs => [...xs].sort((a, b) => a - b)[xs.length >> 1];

// The desktop: the whole process, as a user runs it.
function desktopOnce(c) {
  const t = process.hrtime.bigint();
  const r = spawnSync(nativeBinary, ['convert', c.file, join(work, 'out.3d')], {encoding: 'utf8'});
  if (r.status !== 0) throw new Error(`convert ${c.file}: ${r.stderr}`);
  return Number(process.hrtime.bigint() - t) / 1e6;
}

const server = spawn('python3', [join(root, 'web/serve.py'), '--port', '0', site], {stdio: ['ignore', 'pipe', 'inherit']});
const base = await within(10000, new Promise(ok => server.stdout.once('data', d => ok(String(d).trim()))), 'the server');

const key = async (b, key, code) => {
  await b.page.send('Input.dispatchKeyEvent', {type: 'keyDown', key, windowsVirtualKeyCode: code});
  await b.page.send('Input.dispatchKeyEvent', {type: 'keyUp', key});
};

// One import on the live page: the served file dropped; gives {answer, shown} in ms from the drop.
// Each frame the page presents is noted with a sample of its pixels; the model is shown at the
// first frame equal to the one the page settles on.
async function importOnce(b, c) {
  return JSON.parse(await within(120000, b.page.evaluate(`(async () => {
    const data = await fetch(${JSON.stringify(c.served)}).then(r => r.arrayBuffer());
    const frames = [];
    const present = Orb.present;
    Orb.present = rgba => {
      let h = 0;
      for (let i = 0; i < rgba.length; i += 97) h = (h * 31 + rgba[i]) | 0;
      frames.push([performance.now(), h]);
      present(rgba);
    };
    window.orbImported = undefined;
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], ${JSON.stringify(basename(c.file))}));
    const t0 = performance.now();
    window.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    while (!window.orbImported) await new Promise(r => setTimeout(r, 0));
    const outcome = await window.orbImported;
    const answer = performance.now() - t0;
    if (outcome !== 'opened') throw new Error(${JSON.stringify(c.name)} + ': ' + outcome);
    while (Orb.drops.length) await new Promise(r => setTimeout(r, 5));
    await new Promise(r => setTimeout(r, 700));
    Orb.present = present;
    const last = frames[frames.length - 1][1];
    const shown = frames.find(f => f[1] === last)[0] - t0;
    // Saved, so that the next drop is not asked about unsaved work.
    Orb.keys.push(0, 59, 43, 27);
    while (Orb.keys.length) await new Promise(r => setTimeout(r, 5));
    await new Promise(r => setTimeout(r, 300));
    return JSON.stringify({answer, shown});
  })()`), c.name));
}

{
  const b = await Browser.launch(chromium);
  try {
    await b.page.open(`${base}index.html?mute`);
    await within(30000, b.page.evaluate('orbSplashShown'), 'the splash');
    await key(b, 'Enter', 13);
    if (await waitForScreen(b, ['main loop', 'question'], 30000) === 'question') await key(b, 'Escape', 27);
    await importOnce(b, cases[0]);  // the importer fetched and compiled
    // The two in turns, so that the machine's load weighs on both alike.
    for (const c of cases) {
      const got = [], desktop = [];
      for (let i = 0; i < runs; i++) {
        desktop.push(desktopOnce(c));
        got.push(await importOnce(b, c));
      }
      c.desktop = median(desktop);
      c.answer = median(got.map(g => g.answer));
      c.page = median(got.map(g => g.shown));
    }
  } finally {
    await b.close();
  }
}

// Online 3D Viewer: from the file given to its loader to its three.js objects built (not yet drawn).
if (o3dv) {
  const lib = join(o3dv, 'node_modules/online-3d-viewer/build/engine/o3dv.min.js');
  symlinkSync(lib, join(site, 'o3dv.min.js'));
  writeFileSync(join(site, 'o3dv.html'), '<!doctype html><script src="o3dv.min.js"></script>');
  const b = await Browser.launch(chromium);
  try {
    await b.page.open(`${base}o3dv.html`);
    for (const c of [cases[0], ...cases]) {
      const got = JSON.parse(await within(600000, b.page.evaluate(`(async () => {
        const data = await fetch(${JSON.stringify(c.served)}).then(r => r.arrayBuffer());
        const once = () => new Promise((ok, bad) => {
          const file = new File([data], ${JSON.stringify(basename(c.file))});
          const t0 = performance.now();
          new OV.ThreeModelLoader().LoadModel([new OV.InputFile(file.name, OV.FileSource.File, file)],
            new OV.ImportSettings(), {
              onLoadStart: () => {}, onFileListProgress: () => {}, onFileLoadProgress: () => {},
              onImportStart: () => {}, onVisualizationStart: () => {}, onTextureLoaded: () => {},
              onModelFinished: () => ok(performance.now() - t0),
              onLoadError: e => bad(new Error('error ' + e.code)),
            });
        });
        const times = [];
        for (let i = 0; i < ${runs}; i++) times.push(await once());
        times.sort((a, b) => a - b);
        return JSON.stringify(times[times.length >> 1]);
      })()`), `Online 3D Viewer on ${c.name}`));
      c.o3dv = got;
    }
  } finally {
    await b.close();
  }
}
server.kill();

const f = x => (x === undefined ? '' : x.toFixed(0));
console.log(`| model | desktop ms | page ms | page ÷ desktop | worker's answer ms |${o3dv ? ' Online 3D Viewer ms | page ÷ viewer |' : ''}`);
console.log(`|---|---|---|---|---|${o3dv ? '---|---|' : ''}`);
for (const c of cases) {
  console.log(`| ${c.name} | ${f(c.desktop)} | ${f(c.page)} | ${(c.page / c.desktop).toFixed(2)} | ${f(c.answer)} |` +
    (o3dv ? ` ${f(c.o3dv)} | ${(c.page / c.o3dv).toFixed(2)} |` : ''));
}
rmSync(work, {recursive: true, force: true});
