// The page's weight as served and its time from load to the first splash, in
// headless Chromium with a fresh profile each time (a first visit); and one turn
// of the demonstration model made in the page against the desktop's (NATIVE, an
// orbitaliscope built for release: its turntable on the same copy of work).
//
//   node bench/web_page.mjs WEB_DIR [CHROMIUM] [RUNS] [NATIVE]
import {spawn, spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {Browser, within} from '../tests/web/cdp.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const webDir = resolve(process.argv[2] ?? join(root, 'build/web'));
const chromium = process.argv[3] ?? '/usr/bin/chromium';
const runs = Number(process.argv[4] ?? 5);
const native = process.argv[5] ? resolve(process.argv[5]) : null;
const files = ['index.html', 'page.js', 'orbitaliscope.js', 'orbitaliscope.wasm'];

const server = spawn('python3', [join(root, 'web/serve.py'), '--port', '0', webDir], {stdio: ['ignore', 'pipe', 'inherit']});
const base = await within(10000, new Promise(ok => server.stdout.once('data', d => ok(String(d).trim()))), 'the server');

const kb = n => (n / 1024).toFixed(1) + ' KiB';
console.log('file                 size        gzip -9');
let plain = 0, packed = 0;
const sizes = [];
for (const f of files) {
  const a = readFileSync(join(webDir, f)).length, b = readFileSync(join(webDir, f + '.gz')).length;
  plain += a;
  packed += b;
  sizes.push(b);
  console.log(f.padEnd(20), kb(a).padStart(11), kb(b).padStart(12));
}
console.log('together'.padEnd(20), kb(plain).padStart(11), kb(packed).padStart(12));
// The two rows of docs/page.md's table (tests/web/page_test.mjs checks them).
console.log(`| page weight as served (gzip -9) | ${(packed / 1024).toFixed(0)} KiB: HTML ${(sizes[0] / 1024).toFixed(1)}, ` +
  `page.js ${(sizes[1] / 1024).toFixed(1)}, orbitaliscope.js ${(sizes[2] / 1024).toFixed(1)}, ` +
  `orbitaliscope.wasm ${(sizes[3] / 1024).toFixed(1)} |`);
console.log(`| uncompressed | ${(plain / 1024).toFixed(0)} KiB |`);

// Each first visit on the loopback as it is, then on a link of 10 Mbit/s with
// 40 ms of latency and a processor four times slower.
const conditions = [
  {name: 'loopback', network: null, cpu: 1},
  {name: '10 Mbit/s, 40 ms, CPU / 4', network: {offline: false, latency: 40,
    downloadThroughput: 10e6 / 8, uploadThroughput: 5e6 / 8}, cpu: 4},
];
let transferred = 0;
for (const c of conditions) {
  const splash = [];
  for (let i = 0; i < runs; ++i) {
    const b = await Browser.launch(chromium);
    try {
      const bytes = new Map();
      b.listeners.push(m => {
        if (m.method === 'Network.loadingFinished') bytes.set(m.params.requestId, m.params.encodedDataLength);
      });
      await b.page.send('Network.enable');
      await b.page.send('Network.setCacheDisabled', {cacheDisabled: true});
      if (c.network) await b.page.send('Network.emulateNetworkConditions', c.network);
      if (c.cpu > 1) await b.page.send('Emulation.setCPUThrottlingRate', {rate: c.cpu});
      await b.page.open(`${base}index.html`);
      splash.push(await within(30000, b.page.evaluate('orbSplashShown'), 'the first splash'));
      transferred = [...bytes.values()].reduce((s, v) => s + v, 0);
    } finally {
      await b.close();
    }
  }
  splash.sort((x, y) => x - y);
  console.log(`load to the first splash (${c.name}), ${runs} first visits: median ` +
    `${splash[splash.length >> 1].toFixed(0)} ms, fastest ${splash[0].toFixed(0)} ms, ` +
    `slowest ${splash[splash.length - 1].toFixed(0)} ms`);
}
console.log(`transferred (headers included): ${kb(transferred)}`);

// The page opened, Enter at the first splash, and the demonstration waited out: the main loop.
async function pastTheDemonstration(p) {
  await p.open(`${base}index.html`);
  await within(20000, p.evaluate('orbSplashShown'), 'the first splash');
  await p.send('Input.dispatchKeyEvent', {type: 'keyDown', key: 'Enter', windowsVirtualKeyCode: 13});
  await p.send('Input.dispatchKeyEvent', {type: 'keyUp', key: 'Enter'});
  await new Promise(r => setTimeout(r, 10000));
}

// The main loop idling with the mouse on, past the splash and the demonstration.
{
  const b = await Browser.launch(chromium);
  try {
    const p = b.page;
    await pastTheDemonstration(p);
    await p.send('Performance.enable');
    const busy = async () => (await p.send('Performance.getMetrics')).metrics.find(m => m.name === 'TaskDuration').value;
    const before = await busy();
    await new Promise(r => setTimeout(r, 5000));
    console.log(`the main loop idling: ${((await busy() - before) / 5 * 100).toFixed(1)} % of a core`);
  } finally {
    await b.close();
  }
}
// One turn (36 frames at 640 x 480) of the demonstration model as the main loop shows it after
// start-up: the share module's time in its worker, the click's to the download, and the desktop's.
{
  const b = await Browser.launch(chromium);
  const median = v => v.slice().sort((x, y) => x - y)[v.length >> 1];
  try {
    const p = b.page;
    await pastTheDemonstration(p);
    const turns = [];
    for (let i = 0; i <= runs; ++i) {
      turns.push(await within(60000, p.evaluate(`(async () => {
        const t = performance.now();
        const r = await Orb.share('gif');
        if (r.error) throw new Error(r.error);
        return {ms: r.ms, click: performance.now() - t, bytes: Orb.fileBytes(r.name).length};
      })()`), 'a turning picture'));
    }
    const [first, ...rest] = turns;
    const inPage = median(rest.map(t => t.ms));
    console.log(`one turn in the page (36 frames, 640 x 480, ${(first.bytes / 1024).toFixed(0)} KiB), ${runs} turns: ` +
      `median ${inPage.toFixed(0)} ms in the share module, ${median(rest.map(t => t.click)).toFixed(0)} ms from the ` +
      `click to the download; the first, with the module fetched and compiled: ${first.click.toFixed(0)} ms`);
    if (native) {
      const dir = mkdtempSync(join(tmpdir(), 'orb-bench-'));
      const work = join(dir, 'demo.work');
      writeFileSync(work, Buffer.from(await p.evaluate(`(() => {
        const bytes = Module.FS.readFile('/tmp/orbitaliscope-share.work');
        let t = '';
        for (let i = 0; i < bytes.length; i += 0x8000) t += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(t);
      })()`), 'base64'));
      const desktop = [];
      for (let i = 0; i < runs; ++i) {
        const t = performance.now();
        const r = spawnSync(native, ['turntable', work, join(dir, 'demo.gif'), '--force'], {timeout: 60000});
        if (r.status !== 0) throw new Error(`the desktop's turntable ended with ${r.status}: ${r.stderr}`);
        desktop.push(performance.now() - t);
      }
      rmSync(dir, {recursive: true, force: true});
      const d = median(desktop);
      console.log(`the same turn on the desktop (orbitaliscope turntable, the whole process), ${runs} turns: median ` +
        `${d.toFixed(0)} ms; the page's module / the desktop's: ${(inPage / d).toFixed(2)}`);
    }
  } finally {
    await b.close();
  }
}
server.kill();
