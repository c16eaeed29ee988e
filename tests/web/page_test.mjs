// Plays the scripts of scripts/ with the native program headless and in the
// page in headless Chromium, in the same order on one folder each, and
// requires the same state dump (every field) and the same screen (every
// pixel).  The page is opened anew for each script, so the folder must survive
// in the browser's storage; one model is put in through the page's file input
// and one taken out through its download button; one session is typed on the
// page's keyboard; one model is dropped on the live page.  First, the picture's place in windows of several sizes, and
// a click of the page's mouse on the menu bar.
//
//   node page_test.mjs NATIVE_BINARY WEB_DIR CHROMIUM
import {spawn, spawnSync} from 'node:child_process';
import {copyFileSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, symlinkSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {Browser, within} from './cdp.mjs';
import {decodePng} from './png.mjs';
import {canvasPixels, kEndBox, screenShows, waitForScreen, yellowish} from './screen.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const [nativeBinary, webDir, chromium] = process.argv.slice(2).map(p => resolve(p));
const kScriptEnd = 3;
const kRunMs = 60000;

const work = mkdtempSync(join(tmpdir(), 'orb-web-test-'));
const native = join(work, 'native'), page = join(work, 'page'), site = join(work, 'site');
for (const d of [native, page, site, join(work, 'downloads')]) mkdirSync(d);
copyFileSync(join(root, 'assets/pice.3d'), join(native, 'pice.3d'));
for (const f of ['index.html', 'page.js', 'orbitaliscope.js', 'orbitaliscope.wasm']) {
  symlinkSync(join(webDir, f), join(site, f));
  symlinkSync(join(webDir, f + '.gz'), join(site, f + '.gz'));
}
// Turning pictures and drawings, fetched on the first one.
for (const f of ['share_worker.js', 'orbitaliscope-share.js', 'orbitaliscope-share.wasm']) symlinkSync(join(webDir, f), join(site, f));
symlinkSync(join(here, 'scripts'), join(site, 'scripts'));

// A model of two quads for the file put into the page.
const putModel = (() => {
  const points = [[100, 100, 0], [300, 100, 0], [300, 300, 0], [100, 300, 0],
    [150, 150, 40], [350, 120, 40], [330, 330, 80], [130, 350, 80]];
  const b = Buffer.alloc(2 + points.length * 6);
  b.writeInt16LE(points.length, 0);
  points.flat().forEach((v, i) => b.writeInt16LE(v, 2 + i * 2));
  writeFileSync(join(work, 'put.3d'), b);
  return join(work, 'put.3d');
})();

let passed = 0, failed = 0;
const pass = what => { passed++; console.log(`PASS ${what}`); };
const fail = what => { failed++; console.log(`FAIL ${what}`); };

// The page weight in docs/page.md and uncompressed size, to 2 %, against the files built.
{
  const readme = readFileSync(join(root, 'docs', 'page.md'), 'utf8');
  const served = /\| page weight as served \(gzip -9\) \| ([0-9.]+) KiB/.exec(readme);
  const plain = /\| uncompressed \| ([0-9.]+) KiB/.exec(readme);
  let gz = 0, raw = 0;
  for (const f of ['index.html', 'page.js', 'orbitaliscope.js', 'orbitaliscope.wasm']) {
    raw += readFileSync(join(webDir, f)).length;
    gz += readFileSync(join(webDir, f + '.gz')).length;
  }
  for (const [what, row, bytes] of [['page weight', served, gz], ['uncompressed size', plain, raw]]) {
    const kib = bytes / 1024;
    if (!row) fail(`docs/page.md: no ${what} of the page`);
    else if (Math.abs(kib - Number(row[1])) > 0.02 * kib) fail(`docs/page.md: the ${what} is ${kib.toFixed(0)} KiB, not ${row[1]} KiB`);
    else pass(`docs/page.md: the ${what} of the page, ${row[1]} KiB`);
  }
}

function runNative(script, name, status = kScriptEnd) {
  const r = spawnSync(nativeBinary, ['--headless', '--script', join(here, 'scripts', script),
    '--dump', name + '.json', '--screenshot', name + '.png'], {cwd: native, encoding: 'utf8', timeout: kRunMs});
  if (r.status !== status) throw new Error(`native ${script} ended with ${r.status}: ${r.stderr}`);
  return {dump: readFileSync(join(native, name + '.json'), 'utf8'), png: readFileSync(join(native, name + '.png'))};
}

// The DOM keys that type a script of keys, lines and function keys.
function keyEvents(text) {
  const names = {13: 'Enter', 27: 'Escape', 8: 'Backspace', 9: 'Tab'};
  const events = [];
  let redos = 0;
  const type = s => {
    for (let i = 0; i < s.length; ++i) {
      let c = s[i];
      if (c === '\\') {
        const e = s[++i];
        c = {e: '\x1b', n: '\r', b: '\b', s: ' ', '\\': '\\'}[e];
      }
      const code = c.charCodeAt(0);
      events.push(names[code] ? {key: names[code], windowsVirtualKeyCode: code} : {key: c, text: c});
    }
  };
  for (const line of text.split('\n')) {
    const [verb] = line.trim().split(/\s+/);
    const rest = line.slice(line.indexOf(verb) + verb.length + 1);
    if (verb === 'keys') type(rest);
    else if (verb === 'line') type(rest + '\\n');
    else if (verb === 'fkey') events.push({key: 'F' + Number(rest), windowsVirtualKeyCode: 111 + Number(rest)});
    // Ctrl+Z; redo as Ctrl+Shift+Z and Ctrl+Y in turn.
    else if (verb === 'undo') events.push({key: 'z', code: 'KeyZ', modifiers: 2, windowsVirtualKeyCode: 90});
    else if (verb === 'redo') events.push((redos++ % 2 === 0)
      ? {key: 'Z', code: 'KeyZ', modifiers: 2 | 8, windowsVirtualKeyCode: 90}
      : {key: 'y', code: 'KeyY', modifiers: 2, windowsVirtualKeyCode: 89});
    else if (verb && !verb.startsWith('#')) throw new Error(`cannot type "${line}"`);
  }
  return events;
}

// Plays the script in the page, or types it on the page's keyboard.
async function runPage(b, base, script, name, typed = false) {
  await b.page.open(`${base}index.html${typed ? '' : `?script=scripts/${script}`}`);
  if (typed) {
    await within(kRunMs, b.page.evaluate('orbSplashShown'), 'the splash');
    for (const e of keyEvents(readFileSync(join(here, 'scripts', script), 'utf8'))) {
      await b.page.send('Input.dispatchKeyEvent', {type: 'keyDown', ...e});
      await b.page.send('Input.dispatchKeyEvent', {type: 'keyUp', key: e.key});
    }
  }
  const r = await within(kRunMs, b.page.evaluate(`orbFinished.then(status => ({status, tones: Orb.tones,
    dump: window.orbDump ?? null, shot: window.orbScreenshot ?? null, error: window.orbError ?? null}))`),
  `the page with ${script}`);
  const status = typed ? 0 : kScriptEnd;
  if (r.status !== status) throw new Error(`the page with ${script} ended with ${r.status}: ${r.error}`);
  if (typed) {
    const beeps = JSON.parse(r.dump).beeps;
    if (r.tones === beeps) pass(`${name}: ${beeps} beeps sounded through Web Audio`);
    else fail(`${name}: ${r.tones} tones sounded through Web Audio for ${beeps} beeps`);
  }
  await b.page.evaluate('Orb.stored()');
  const fromUrl = url => Buffer.from(url.slice(url.indexOf(',') + 1), 'base64');
  const png = fromUrl(r.shot);
  const canvas = fromUrl(await b.page.evaluate("document.getElementById('screen').toDataURL('image/png')"));
  writeFileSync(join(page, name + '.json'), r.dump);
  writeFileSync(join(page, name + '.png'), png);
  writeFileSync(join(page, name + '-canvas.png'), canvas);
  return {dump: r.dump, png, canvas};
}

function compareDumps(name, a, b) {
  if (a === b) return pass(`${name}: the same dump`);
  const x = JSON.parse(a), y = JSON.parse(b);
  const keys = [...new Set([...Object.keys(x), ...Object.keys(y)])];
  const differ = keys.filter(k => JSON.stringify(x[k]) !== JSON.stringify(y[k]));
  fail(`${name}: the dumps differ in ${differ.join(', ') || 'their text only'}`);
  for (const k of differ.slice(0, 5))
    console.log(`  ${k}: native ${JSON.stringify(x[k]).slice(0, 120)} page ${JSON.stringify(y[k]).slice(0, 120)}`);
}

// The same pixels, but those of the box `skip` when one is given.
function compareScreens(name, a, b, skip = null) {
  const x = decodePng(a), y = decodePng(b);
  if (x.width !== y.width || x.height !== y.height)
    return fail(`${name}: screens of ${x.width}x${x.height} and ${y.width}x${y.height}`);
  let differ = 0, first = -1;
  for (let p = 0; p < x.width * x.height; ++p) {
    const px = p % x.width, py = Math.floor(p / x.width);
    if (skip && px >= skip.x1 && px <= skip.x2 && py >= skip.y1 && py <= skip.y2) continue;
    if (x.rgb[p * 3] !== y.rgb[p * 3] || x.rgb[p * 3 + 1] !== y.rgb[p * 3 + 1] || x.rgb[p * 3 + 2] !== y.rgb[p * 3 + 2]) {
      if (first < 0) first = p;
      differ++;
    }
  }
  if (differ === 0) return pass(`${name}: the same screen (${x.width}x${x.height})`);
  fail(`${name}: ${differ} pixels differ, the first at (${first % x.width}, ${Math.floor(first / x.width)})`);
}

// The file of the page's folder, through the Download button of the Files list.
async function takeOut(b, name) {
  const done = b.event('Browser.downloadProgress', p => p.state === 'completed' || p.state === 'canceled');
  await b.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: join(work, 'downloads'),
    eventsEnabled: true});
  await b.page.evaluate(`(() => {
    document.getElementById('show-files').click();
    const row = [...document.querySelectorAll('#files tr')].find(r => r.cells[0].textContent === ${JSON.stringify(name)});
    if (!row) throw new Error('no ${name} in the Files list');
    row.querySelector('button').click();
  })()`);
  const progress = await within(kRunMs, done, `the download of ${name}`);
  if (progress.state !== 'completed') throw new Error(`the download of ${name} was cancelled`);
  const got = readFileSync(join(work, 'downloads', name));
  if (got.equals(readFileSync(join(native, name)))) pass(`taken out: ${name} as the native program saved it`);
  else fail(`taken out: ${name} differs from the one the native program saved`);
}

// A file into the page's folder, through its file input.
async function putIn(b, base, file) {
  await b.page.open(`${base}index.html`);
  await within(kRunMs, b.page.evaluate('orbSplashShown'), 'the splash');
  const {root: doc} = await b.page.send('DOM.getDocument');
  const {nodeId} = await b.page.send('DOM.querySelector', {nodeId: doc.nodeId, selector: '#file-input'});
  await b.page.send('DOM.setFileInputFiles', {nodeId, files: [file]});
  const name = file.slice(file.lastIndexOf('/') + 1);
  await within(kRunMs, b.page.evaluate(`(async () => {
    while (!Module.FS.analyzePath('/orbitaliscope/${name}').exists) await new Promise(r => setTimeout(r, 20));
    await Orb.stored();
  })()`), `putting ${name} in`);
  copyFileSync(file, join(native, name));
}

// The picture at the largest whole scale of device pixels that fits the page (below one, the
// fit), centred, crisp, for windows of several sizes and pixel ratios.
async function checkLayout(b, base) {
  await b.page.open(`${base}index.html`);
  for (const [width, height, ratio] of [[1400, 1050, 1], [1000, 800, 1.5], [2000, 1600, 2], [500, 400, 1]]) {
    await b.page.send('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: ratio, mobile: false});
    const g = await b.page.evaluate(`new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => {
      const c = document.getElementById('screen'), s = document.getElementById('stage'), box = c.getBoundingClientRect();
      r({w: box.width, h: box.height, x: box.left, y: box.top, sw: s.clientWidth, sh: s.clientHeight,
        crisp: getComputedStyle(c).imageRendering, dpr: devicePixelRatio});
    })))`);
    const unit = 1 / 32;  // layout rounds to 1/64 of a CSS pixel
    const scale = g.w * g.dpr / 640;
    const whole = Math.floor(Math.min(g.sw * g.dpr / 640, g.sh * g.dpr / 480));
    const problems = [];
    if (Math.abs(g.w / 4 - g.h / 3) > unit) problems.push('not 4:3');
    if (whole >= 1 && Math.abs(g.w - 640 * whole / g.dpr) > unit) problems.push(`scale ${scale}, not ${whole}`);
    if (whole < 1 && Math.abs(Math.min(g.sw - g.w, g.sh - g.h)) > unit) problems.push('does not fit');
    if (Math.abs(g.x * 2 + g.w - g.sw) > 1 || Math.abs(g.y * 2 + g.h - g.sh) > 1) problems.push('not centred');
    if (Math.abs(g.x - Math.round(g.x * g.dpr) / g.dpr) > unit || Math.abs(g.y - Math.round(g.y * g.dpr) / g.dpr) > unit)
      problems.push('off the device pixels');
    if (g.crisp !== 'pixelated' && g.crisp !== 'crisp-edges') problems.push(`image-rendering ${g.crisp}`);
    const what = `layout in ${width}x${height} at ${ratio}: ${g.w.toFixed(1)}x${g.h.toFixed(1)} at (${g.x}, ${g.y})`;
    if (problems.length === 0) pass(what);
    else fail(`${what}: ${problems.join(', ')}`);
  }
  await b.page.send('Emulation.clearDeviceMetricsOverride');
}

// The canvas's pixels, as a decoded PNG.
// The mouse of the page: once the main loop runs, the pointer goes up into the menu
// bar and clicks; the canvas must come to show the screen of the native run.
async function clickInPage(b, base) {
  runNative('click.txt', 'click');
  const want = decodePng(readFileSync(join(native, 'click-menu.png')));
  await b.page.send('Emulation.setDeviceMetricsOverride', {width: 1400, height: 1050, deviceScaleFactor: 1, mobile: false});
  await b.page.open(`${base}index.html`);
  await within(kRunMs, b.page.evaluate('orbSplashShown'), 'the splash');
  await b.page.send('Input.dispatchKeyEvent', {type: 'keyDown', key: 'Enter', windowsVirtualKeyCode: 13});
  await b.page.send('Input.dispatchKeyEvent', {type: 'keyUp', key: 'Enter'});
  const until = async (test, what) => {
    for (const end = Date.now() + kRunMs; Date.now() < end; await new Promise(r => setTimeout(r, 50)))
      if (test(await canvasPixels(b))) return true;
    fail(`click: ${what}`);
    return false;
  };
  const at = (5 * 640 + 5) * 3;
  const magenta = px => px.rgb[at] === 0xff && px.rgb[at + 1] === 0x55 && px.rgb[at + 2] === 0xff;
  if (!await until(magenta, 'no menu bar')) return;
  const box = JSON.parse(await b.page.evaluate("JSON.stringify(document.getElementById('screen').getBoundingClientRect())"));
  const scale = box.width / 640;
  const mouse = (type, x, y, buttons) => b.page.send('Input.dispatchMouseEvent', {type, x: box.left + x * scale,
    y: box.top + y * scale, button: type === 'mouseMoved' ? 'none' : 'left', buttons, clickCount: type === 'mouseMoved' ? 0 : 1});
  await mouse('mouseMoved', 300, 300, 0);
  await mouse('mouseMoved', 300, 270, 0);  // 30 pixels up
  await new Promise(r => setTimeout(r, 200));
  await mouse('mousePressed', 300, 270, 1);
  await mouse('mouseReleased', 300, 270, 0);
  const same = px => px.rgb.equals(want.rgb);
  if (await until(same, 'the canvas never showed the screen of the native run')) pass('click: the File menu opened by the mouse, as in the native run');
  await b.page.send('Emulation.clearDeviceMetricsOverride');
}

// The page's title (document.title) comes to be `want` within a few seconds.
async function pageTitle(b, want, when) {
  let title = '';
  for (const end = Date.now() + 5000; Date.now() < end; await new Promise(r => setTimeout(r, 50))) {
    title = await b.page.evaluate('document.title');
    if (title === want) return pass(`${when}: the page is titled "${want}"`);
  }
  fail(`${when}: the page is titled "${title}", not "${want}"`);
}

// A file dropped on the live page: put into the folder and opened as the main file; the
// canvas must come to show the screen of the native run that drops the same file.
async function dropInPage(b, base) {
  copyFileSync(putModel, join(native, 'dropped.3d'));
  runNative('dropped.txt', 'dropped');
  const want = decodePng(readFileSync(join(native, 'dropped-screen.png')));
  await b.page.open(`${base}index.html`);
  await within(kRunMs, b.page.evaluate('orbSplashShown'), 'the splash');
  await b.page.send('Input.dispatchKeyEvent', {type: 'keyDown', key: 'Enter', windowsVirtualKeyCode: 13});
  await b.page.send('Input.dispatchKeyEvent', {type: 'keyUp', key: 'Enter'});
  const until = async (test, what) => {
    for (const end = Date.now() + kRunMs; Date.now() < end; await new Promise(r => setTimeout(r, 50)))
      if (test(await canvasPixels(b))) return true;
    const url = await b.page.evaluate("document.getElementById('screen').toDataURL('image/png')");
    writeFileSync(join(work, 'drop-canvas.png'), Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
    fail(`drop: ${what} (the last canvas is drop-canvas.png)`);
    return false;
  };
  const at = (5 * 640 + 5) * 3;
  const magenta = px => px.rgb[at] === 0xff && px.rgb[at + 1] === 0x55 && px.rgb[at + 2] === 0xff;
  if (!await until(magenta, 'no menu bar')) return;
  await pageTitle(b, 'pice.3d \u2014 ORBITALISCOPE 3D', 'drop: in the main loop');
  await b.page.evaluate(`(() => {
    const file = new File([new Uint8Array(${JSON.stringify([...readFileSync(putModel)])})], 'dropped.3d');
    const data = new DataTransfer();
    data.items.add(file);
    window.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
  })()`);
  // The native screenshot is taken before the pass draws the cursor, which the canvas shows at
  // (10, 40) of the scene: that corner is left out.
  const same = px => {
    for (let y = 0; y < 480; y++) {
      for (let x = 0; x < 640; x++) {
        if (x < 40 && y >= 40 && y < 90) continue;
        const i = (y * 640 + x) * 3;
        if (px.rgb[i] !== want.rgb[i] || px.rgb[i + 1] !== want.rgb[i + 1] || px.rgb[i + 2] !== want.rgb[i + 2])
          return false;
      }
    }
    return true;
  };
  if (await until(same, 'the canvas never showed the screen of the native run')) {
    pass('drop: the file dropped on the page opened as in the native run');
  }
  await pageTitle(b, 'dropped.3d \u2014 ORBITALISCOPE 3D', 'drop: after the drop');
  const name = await b.page.evaluate(`new Promise(r => { Orb.keys.push(49); setTimeout(() => r(true), 0); })
    .then(() => window.orbFinished).then(() => JSON.parse(window.orbDump).MainFileName)`);
  if (name === 'dropped.3d') pass('drop: the dropped file is the main file');
  else fail(`drop: the main file is ${name}, not dropped.3d`);
}

const steps = [
  {script: 'turn.txt'},
  {script: 'drag.txt'},
  {script: 'save_load.txt', after: (b) => takeOut(b, 'moved.3d')},
  {script: 'reopen.txt'},
  {script: 'put.txt', before: (b, base) => putIn(b, base, putModel)},
  {script: 'drop.txt'},
  {script: 'typed.txt', typed: true, after: (b) => takeOut(b, 'Web-Key_2.3d')},
  {script: 'undo.txt'},
  {script: 'undo_typed.txt', typed: true, after: (b, base) => copyKept(b, base)},
];

// After a typed session that ended with unsaved work: its copy is in the page's storage, and
// the page opened again says so.
async function copyKept(b, base) {
  const n = await b.page.evaluate(
    "Module.FS.readdir('/orbitaliscope/.state').filter(n => /^unsaved-.*\\.work$/.test(n)).length");
  if (n >= 1) pass(`undo_typed: ${n} copies of unsaved work kept in the page's storage`);
  else fail('undo_typed: no copy of the unsaved work in the page\'s storage');
  const seen = b.page.console.length;
  await b.page.open(`${base}index.html`);
  await within(kRunMs, b.page.evaluate('orbSplashShown'), 'the splash');
  const said = b.page.console.slice(seen).some(l => /unsaved work from .* is kept in .*\?recover opens it/.test(l));
  if (said) pass('undo_typed: the page opened again says where the unsaved work is kept');
  else fail('undo_typed: the page opened again does not say where the unsaved work is kept');
}

// No copies of unsaved work from the sessions before, so that no question comes after the splash.
async function clearCopies(b, base) {
  await b.page.open(`${base}index.html`);
  await within(kRunMs, b.page.evaluate('orbSplashShown'), 'the splash');
  await b.page.evaluate(`(() => {
    for (const n of Module.FS.readdir('/orbitaliscope/.state'))
      if (n !== '.' && n !== '..') Module.FS.unlink('/orbitaliscope/.state/' + n);
    localStorage.removeItem('orbitaliscope-state');
    return Orb.stored();
  })()`);
}

// A key pressed on the page's keyboard.
async function press(b, e) {
  await b.page.send('Input.dispatchKeyEvent', {type: 'keyDown', ...e});
  await b.page.send('Input.dispatchKeyEvent', {type: 'keyUp', key: e.key});
}

// The main loop's menu bar on the canvas.
async function mainLoopShown(b) {
  for (const end = Date.now() + kRunMs; Date.now() < end; await new Promise(r => setTimeout(r, 50))) {
    const px = await canvasPixels(b);
    const at = (5 * 640 + 5) * 3;
    if (px.rgb[at] === 0xff && px.rgb[at + 1] === 0x55 && px.rgb[at + 2] === 0xff) return;
  }
  throw new Error('the main loop never showed its menu bar');
}

// From the splash into the main loop, with a key to the question when one is asked: pressed
// once the question shows, since keys typed before it do not answer it.
async function startLive(b, url, answer) {
  if (url) await b.page.open(url);
  await within(kRunMs, b.page.evaluate('orbSplashShown'), 'the splash');
  for (const e of keyEvents('line\n')) await press(b, e);
  if (answer) {
    await waitForScreen(b, ['question'], kRunMs);
    for (const e of keyEvents(`keys ${answer}\n`)) await press(b, e);
  }
  await mainLoopShown(b);
}

// Keys typed in the live page, and taken by the program.
async function typeLive(b, text) {
  for (const e of keyEvents(`keys ${text}`)) await press(b, e);
  await within(kRunMs, b.page.evaluate(`(async () => {
    while (Orb.keys.length) await new Promise(r => setTimeout(r, 20));
    await new Promise(r => setTimeout(r, 300));
  })()`), 'the keys taken');
}

// The page hidden (another tab, the window minimised): true when the copy of unsaved work is
// then in the page's storage.
function hideLive(b) {
  return b.page.evaluate(`(() => {
    Object.defineProperty(document, 'hidden', {value: true, configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
    delete document.hidden;
    return Object.keys(JSON.parse(localStorage.getItem('orbitaliscope-state') || '{}')).some(n => n.endsWith('.work'));
  })()`);
}

const keptSaid = l => /unsaved work from .* is kept in .*\?recover opens it/.test(l);

// The work the native run of reload.txt ends with.
function reloadWork() {
  return JSON.parse(runNative('reload.txt', 'reload').dump);
}

// The live program ended with 1: its work is `want` in every field undo restores.
async function endedWith(b, want, name, what) {
  const notWork = new Set(['LastKey', 'MouseX', 'MouseY', 'MouseButtons', 'beeps', 'redraws', 'screen',
    'QuadX', 'QuadY']);
  const dump = JSON.parse(await within(kRunMs, b.page.evaluate(`new Promise(r => { Orb.keys.push(49);
    setTimeout(() => r(true), 0); }).then(() => window.orbFinished).then(() => window.orbDump)`), what));
  const differ = Object.keys(want).filter(k => !notWork.has(k) && JSON.stringify(want[k]) !== JSON.stringify(dump[k]));
  if (differ.length === 0) pass(`${name}: ${what} gives the work back`);
  else fail(`${name}: ${what} gives back other work: ${differ.slice(0, 5).join(', ')}`);
}

// A change in the live page, then a reload before any autosave: the copy written as the page
// went is offered after the splash (r takes it), and ?recover gives it back as well.
async function copyAfterReload(b, base) {
  const want = reloadWork();
  await clearCopies(b, base);
  await startLive(b, `${base}index.html`);
  await typeLive(b, 'k0');
  if (await hideLive(b)) pass('reload: the page hidden keeps the copy in its storage');
  else fail('reload: the page hidden keeps no copy in its storage');
  await typeLive(b, 'k');
  const seen = b.page.console.length;
  await startLive(b, `${base}index.html`, 'r');
  if (b.page.console.slice(seen).some(keptSaid)) pass('reload: the page opened again says where the unsaved work is kept');
  else fail('reload: the page opened again does not say where the unsaved work is kept');
  await endedWith(b, want, 'reload', 'r to the question after the splash');
  await startLive(b, `${base}index.html?recover`);
  await endedWith(b, want, 'reload', '?recover');
}

// A file put into the folder just before the tab goes, with the store into IndexedDB never
// finished: the page opened again has it.
async function storedBeforeItWent(b, base) {
  await b.page.open(`${base}index.html`);
  await within(kRunMs, b.page.evaluate('orbSplashShown'), 'the splash');
  await b.page.evaluate(`(() => {
    Module.FS.filesystems.IDBFS.getRemoteSet = () => {};  // a store that never ends, as when the tab goes at once
    return Orb.putFiles([new File([new Uint8Array([108, 97, 116, 101])], 'late.txt')]);
  })()`);
  await b.page.open(`${base}index.html`);
  await within(kRunMs, b.page.evaluate('orbSplashShown'), 'the splash');
  const text = await b.page.evaluate(`(() => {
    const p = '/orbitaliscope/late.txt';
    if (!Module.FS.analyzePath(p).exists) return null;
    const t = new TextDecoder().decode(Module.FS.readFile(p));
    Module.FS.unlink(p);
    return Orb.stored().then(() => t);
  })()`);
  if (text === 'late') pass('stored: a file put in just before the tab went is there when the page opens again');
  else fail(`stored: a file put in just before the tab went is ${text === null ? 'gone' : `"${text}"`} when the page opens again`);
}

// A second tab while the program runs in the first: it waits, so it is not offered the first
// one's live copy and writes nothing over its folder.  The first tab closed, the second starts
// and offers the copy that the first one left.
async function secondTab(b, base) {
  const want = reloadWork();
  await clearCopies(b, base);
  await startLive(b, `${base}index.html`);
  await typeLive(b, 'k0');
  if (!await hideLive(b)) throw new Error('the first tab keeps no copy of its work');
  const first = b.page;
  const second = await within(kRunMs, b.newPage(`${base}index.html`), 'the second tab');
  // Until it says that it waits, or starts, or 10 s have gone.
  const waits = await second.evaluate(`(async () => {
    let started = false;
    orbSplashShown.then(() => { started = true; });
    for (const end = Date.now() + 10000; Date.now() < end && !started && !window.orbWaitsForTab;)
      await new Promise(r => setTimeout(r, 50));
    return started ? 'started' : window.orbWaitsForTab ? document.getElementById('status').textContent : 'no word';
  })()`);
  if (/open in another tab/.test(waits)) pass(`tabs: the second tab waits while the first runs ("${waits}")`);
  else fail(`tabs: the second tab does not wait for the first: ${waits}`);
  const text = yellowish(await canvasPixels({page: second}), 200, 280);
  if (text > 300) pass(`tabs: the second tab's canvas says that it waits (${text} yellow pixels)`);
  else fail(`tabs: the second tab's canvas says nothing (${text} yellow pixels)`);
  // The first goes on, and its last key is in the copy it leaves as it is closed.
  await typeLive(b, 'k');
  await within(kRunMs, b.closePage(first), 'the first tab closed');
  b.page = second;
  await startLive(b, null, 'r');
  if (second.console.some(keptSaid)) pass('tabs: the first tab closed, the second offers the copy it left');
  else fail('tabs: the first tab closed, the second does not offer the copy it left');
  await endedWith(b, want, 'tabs', 'r in the second tab');
}

// Esc y in the live page: the canvas says that the program has ended, a key that is not one
// alone of Shift and the like starts it again.
async function endScreen(b, base) {
  await clearCopies(b, base);
  await startLive(b, `${base}index.html`);
  for (const e of keyEvents('keys \\ey')) await press(b, e);
  await within(kRunMs, b.page.evaluate('orbFinished'), 'the end after Esc y');
  const shown = await waitForScreen(b, ['ended'], 5000).catch(() => 'another screen');
  if (shown === 'ended') pass('end: after Esc y the canvas says that the program has ended');
  else fail('end: after Esc y the canvas does not say that the program has ended');
  await b.page.evaluate('window.orbBeforeKey = true');
  await press(b, {key: 'Shift', windowsVirtualKeyCode: 16});
  await new Promise(r => setTimeout(r, 300));
  if (await b.page.evaluate('window.orbBeforeKey === true')) pass('end: Shift alone leaves the end as it is');
  else fail('end: Shift alone started the program again');
  await press(b, {key: 'a', text: 'a'});
  const again = await within(kRunMs, (async () => {
    for (;;) {
      try {
        if (await b.page.evaluate('window.orbBeforeKey === undefined && window.orbSplashShown !== undefined'))
          return b.page.evaluate('orbSplashShown.then(() => true)');
      } catch (e) { /* the page is going */ }
      await new Promise(r => setTimeout(r, 50));
    }
  })(), 'the start after the end');
  if (again) pass('end: a key starts the program again');
}

// The Keys button shows the program's table of the keys beside the canvas, the rows the
// native program prints as the README's table.
async function keysPanel(b, base) {
  const r = spawnSync(nativeBinary, ['--keys=markdown'], {encoding: 'utf8', timeout: kRunMs});
  const want = r.stdout.split('\n').filter(l => l.startsWith('| ') && !l.startsWith('| Key |'))
    .map(l => l.slice(2, -2).split(' | ').map(c => c.replace(/`/g, '')).join('\t'));
  await b.page.open(`${base}index.html`);
  await within(kRunMs, b.page.evaluate('orbSplashShown'), 'the splash');
  const panel = () => b.page.evaluate(`JSON.stringify({shown: getComputedStyle(document.getElementById('keys')).display !== 'none',
    rows: [...document.querySelectorAll('#keys tr')].filter(t => t.cells.length === 2)
      .map(t => t.cells[0].textContent + '\\t' + t.cells[1].textContent)})`).then(JSON.parse);
  const closed = await panel();
  await b.page.evaluate("document.getElementById('show-keys').click()");
  const open = await panel();
  if (want.length < 20) fail(`keys: the native program printed ${want.length} rows`);
  else if (closed.shown || !open.shown) fail(`keys: the panel is ${closed.shown ? 'shown before' : 'not shown after'} the click`);
  else if (JSON.stringify(open.rows) !== JSON.stringify(want))
    fail(`keys: the panel's rows differ from the table: ${JSON.stringify(open.rows.slice(0, 3))}...`);
  else pass(`keys: the Keys button shows the ${want.length} rows of the program's table`);
}

// The buttons and Shift+F11 / Shift+F12 on the live page: each file, downloaded and in the
// page's folder, is the one the native turntable or drawing writes for the work it was made of.
async function shareInPage(b, base) {
  await clearCopies(b, base);
  await startLive(b, `${base}index.html`);
  await typeLive(b, 'kka');  // moved, so that the work is not the start-up's
  await b.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: join(work, 'downloads'),
    eventsEnabled: true});
  const make = async c => {
    await b.page.evaluate('window.orbShared = null');
    if (c.button) await b.page.evaluate(`document.getElementById('${c.button}').click()`);
    else await press(b, {key: c.key, modifiers: 8, windowsVirtualKeyCode: c.key === 'F11' ? 122 : 123});
    return within(kRunMs, b.page.evaluate(`(async () => {
      while (!window.orbShared) await new Promise(r => setTimeout(r, 20));
      const r = await window.orbShared;
      const text = bytes => {
        let t = '';
        for (let i = 0; i < bytes.length; i += 0x8000) t += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(t);
      };
      return {...r, fullscreen: !!document.fullscreenElement, said: document.getElementById('import-line').textContent,
        files: Module.FS.readdir('/orbitaliscope').filter(n => n.startsWith('orbitaliscope-')),
        work: r.name ? text(Module.FS.readFile('/tmp/orbitaliscope-share.work')) : null,
        kept: r.name ? text(Orb.fileBytes(r.name)) : null};
    })()`), `the file of ${c.how}`);
  };
  // The module missing from the server: said on the page, nothing in the folder; then it is fetched.
  const module = join(site, 'orbitaliscope-share.wasm'), away = join(site, 'orbitaliscope-share.away');
  renameSync(module, away);
  let refused;
  try {
    refused = await make({how: 'the Turning picture button, the module missing', button: 'turn'});
  } finally {
    renameSync(away, module);
  }
  if (/could not be fetched/.test(refused.error) && refused.said.includes(refused.error) && !refused.files.length)
    pass(`share: a module that cannot be fetched is said ("${refused.said}"), and nothing is written`);
  else fail(`share: a module that cannot be fetched: ${JSON.stringify({...refused, work: undefined, kept: undefined})}`);
  const cases = [
    {how: 'the Turning picture button', button: 'turn', command: 'turntable', name: 'orbitaliscope-0000.gif'},
    {how: 'the Drawing button', button: 'drawing', command: 'drawing', name: 'orbitaliscope-0000.svg'},
    {how: 'Shift+F11', keys: 'i', key: 'F11', command: 'turntable', name: 'orbitaliscope-0001.gif'},
    {how: 'Shift+F12', key: 'F12', command: 'drawing', name: 'orbitaliscope-0001.svg'},
  ];
  for (const c of cases) {
    if (c.keys) await typeLive(b, c.keys);
    const done = b.event('Browser.downloadProgress', p => p.state === 'completed' || p.state === 'canceled');
    const made = await make(c);
    if (made.error) throw new Error(`${c.how}: ${made.error}`);
    if (made.name !== c.name) fail(`share: ${c.how} wrote ${made.name}, not ${c.name}`);
    if (made.fullscreen) fail(`share: ${c.how} also turned fullscreen on`);
    const progress = await within(kRunMs, done, `the download of ${made.name}`);
    if (progress.state !== 'completed') throw new Error(`the download of ${made.name} was cancelled`);
    const got = readFileSync(join(work, 'downloads', made.name));
    const workFile = join(native, `share-${c.name}.work`), want = join(native, c.name);
    writeFileSync(workFile, Buffer.from(made.work, 'base64'));
    const r = spawnSync(nativeBinary, [c.command, workFile, want, '--force'], {encoding: 'utf8', timeout: kRunMs});
    if (r.status !== 0) throw new Error(`native ${c.command} ended with ${r.status}: ${r.stderr}`);
    const bytes = readFileSync(want);
    if (!got.equals(bytes)) fail(`share: ${c.how} downloads ${made.name} of ${got.length} bytes, not the native ${c.command}'s ${bytes.length}`);
    else if (!Buffer.from(made.kept, 'base64').equals(bytes)) fail(`share: ${c.how} leaves another ${made.name} in the folder`);
    else pass(`share: ${c.how} downloads ${made.name} and puts it in the folder, as the native ${c.command} writes it (${bytes.length} bytes)`);
  }
}

// Runs one check; a failure ends only that check.
async function check(name, body) {
  try {
    await body();
  } catch (e) {
    fail(`${name}: ${e.message}`);
  }
}

const server = spawn('python3', [join(root, 'web/serve.py'), '--port', '0', site], {stdio: ['ignore', 'pipe', 'inherit']});
let b = null;
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    server.kill();
    if (b) b.proc.kill('SIGKILL');
    process.exit(1);
  });
}
try {
  const base = await within(10000, new Promise(ok => server.stdout.once('data', d => ok(String(d).trim()))), 'the server');
  b = await Browser.launch(chromium);
  await check('layout', () => checkLayout(b, base));
  await check('click', () => clickInPage(b, base));
  await check('keys', () => keysPanel(b, base));
  await check('drop', () => dropInPage(b, base));
  await check('share', () => shareInPage(b, base));
  for (const step of steps) {
    const name = step.script.replace(/\.txt$/, '');
    await check(name, async () => {
      if (step.before) await step.before(b, base);
      if (step.typed) await clearCopies(b, base);
      const n = runNative(step.script, name, step.typed ? 0 : kScriptEnd);
      const p = await runPage(b, base, step.script, name, step.typed);
      compareDumps(name, n.dump, p.dump);
      compareScreens(name, n.png, p.png);
      // A live page's canvas says over it that the program has ended.
      compareScreens(`${name} on the canvas`, n.png, p.canvas, step.typed ? kEndBox : null);
      if (step.typed) {
        const shown = screenShows(decodePng(p.canvas));
        if (shown === 'ended') pass(`${name}: the canvas says that the program has ended`);
        else fail(`${name}: the canvas shows ${shown}, not the end`);
      }
      if (step.after) await step.after(b, base);
    });
  }
  await check('stored', () => storedBeforeItWent(b, base));
  await check('reload', () => copyAfterReload(b, base));
  await check('tabs', () => secondTab(b, base));
  await check('end', () => endScreen(b, base));
} catch (e) {
  fail(e.message);
} finally {
  if (failed > 0) {
    if (b) console.log('--- the page said:\n' + b.page.console.slice(-30).join('\n'));
    console.log(`--- the outputs are in ${work}`);
  }
  if (b) await b.close();
  server.kill();
  if (failed === 0) rmSync(work, {recursive: true, force: true});
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
