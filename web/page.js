// The page around the program: the canvas, keys, mouse and sound, the folder
// kept in the browser's storage, files put in and taken out, and the hooks for
// automation (?script=URL, window.orbDump, window.orbScreenshot).
'use strict';

(function () {
  const W = 640, H = 480;
  const FOLDER = '/orbitaliscope';
  const params = new URLSearchParams(location.search);
  const scriptUrl = params.get('script');
  const mute = params.has('mute');

  const $ = id => document.getElementById(id);
  const stage = $('stage'), canvas = $('screen'), status = $('status'), filesBox = $('files');
  const ctx = canvas.getContext('2d', {alpha: false});
  const image = ctx.createImageData(W, H);

  let finished;
  window.orbFinished = new Promise(resolve => { finished = resolve; });
  let splashShown;
  window.orbSplashShown = new Promise(resolve => { splashShown = resolve; });

  // The state the program reads through web_platform.cpp.
  const Orb = window.Orb = {
    scripted: scriptUrl !== null,
    recover: params.has('recover'),
    script: null,
    scriptError: '',
    keys: [],
    drops: [],  // names of files dropped on the page, put into the folder, for the program to open
    screenshots: 0,
    tones: 0,  // square waves sounded
    ended: false,
  };
  const live = () => !Orb.scripted && !Orb.ended;
  const unstored = document.createElement('span');  // what the folder's store could not keep
  const say = text => {
    status.textContent = text;
    status.prepend(unstored);
  };

  // ---- The script, fetched while the program loads ----

  const scriptFetch = Orb.scripted
    ? fetch(scriptUrl, {cache: 'no-store'})
      .then(r => (r.ok ? r.text() : Promise.reject(new Error(r.status + ' ' + r.statusText))))
      .then(text => { Orb.script = text; },
        e => { Orb.scriptError = 'cannot fetch the script ' + scriptUrl + ': ' + e.message; })
    : Promise.resolve();

  // ---- Screen ----

  // The largest whole scale of device pixels that fits, centred; below 1, the fit.
  let cssScale = 1;  // CSS pixels per screen pixel
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const w = stage.clientWidth, h = stage.clientHeight;
    const whole = Math.floor(Math.min(w * dpr / W, h * dpr / H));
    const scale = whole >= 1 ? whole / dpr : Math.min(w / W, h / H);
    cssScale = scale > 0 ? scale : 1;
    canvas.style.width = W * scale + 'px';
    canvas.style.height = H * scale + 'px';
    canvas.style.left = Math.floor((w - W * scale) / 2 * dpr) / dpr + 'px';
    canvas.style.top = Math.floor((h - H * scale) / 2 * dpr) / dpr + 'px';
  }
  if (window.ResizeObserver) new ResizeObserver(fit).observe(stage);
  window.addEventListener('resize', fit);  // a zoom changes the pixel ratio alone
  document.addEventListener('fullscreenchange', () => {
    fit();
    // In fullscreen the program gets Escape too (hold it to leave).
    if (document.fullscreenElement && navigator.keyboard && navigator.keyboard.lock)
      navigator.keyboard.lock(['Escape', 'F11']).catch(() => {});
  });
  fit();

  Orb.present = rgba => {
    image.data.set(rgba);
    ctx.putImageData(image, 0, 0);
    if (window.orbFirstSplash === undefined) {
      window.orbFirstSplash = performance.now();
      splashShown(window.orbFirstSplash);
    }
  };

  // Lines in the screen's yellow on black, before the program draws.
  function sayOnCanvas(lines) {
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, W, H);
    ctx.fillStyle = '#ff5';
    ctx.font = '16px monospace';
    ctx.textAlign = 'center';
    lines.forEach((line, i) => ctx.fillText(line, W / 2, H / 2 + 20 * (i - (lines.length - 1) / 2)));
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else stage.requestFullscreen().catch(() => {});
  }

  // ---- Waiting: the program's waits end early when input arrives ----

  let waking = null;
  Orb.wait = ms => new Promise(resolve => {
    const timer = setTimeout(() => { waking = null; resolve(); }, ms);
    waking = () => { clearTimeout(timer); waking = null; resolve(); };
  });
  const wake = () => { if (waking) waking(); };

  // ---- Models of other programs: converted by the importer in a Web Worker ----

  // What the import library reads (the importer's own list, orb_import_extensions).
  const FOREIGN = new Set(('3ds 3mf ac ac3d acc amf ase ask assbin b3d blend bsp bvh cob csm dae dxf enff fbx glb ' +
    'gltf hmp ifc ifczip iqm irr irrmesh lwo lws lxo md2 md3 md5anim md5camera md5mesh mdc mdl mesh mesh.xml mot ' +
    'ms3d ndo nff obj off ogex pk3 ply pmx prj q3o q3s raw scn sib smd step stl stp ter uc vta x x3d x3db xgl xml ' +
    'zae zgl').split(' '));
  const IMPORT_FOLDER = '/tmp/import';  // the importer's results, for the program's reader (web_platform.cpp)
  const importLimit = Number(params.get('import-limit')) > 0 ? Number(params.get('import-limit')) : 20;  // seconds
  const LINE_DELAY_MS = 500;
  const importLine = $('import-line');
  let importing = null;  // the import under way: {name, end}
  let importer = null;   // the importer's compiled module: fetched and compiled once, on the first model

  Orb.importer = () => importer || (importer = fetch('orbitaliscope-import.wasm')
    .then(r => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.status + ' ' + r.statusText))))
    .then(data => WebAssembly.compile(data))
    .catch(e => { importer = null; throw e; }));

  // A worker with the importer already started waits for the next model: a model's import does
  // not wait for a worker to start.
  let spare = null;
  const startWorker = module => {
    const w = new Worker('import_worker.js');
    w.onerror = e => { e.preventDefault(); w.failed = true; };
    w.postMessage({module});
    return w;
  };
  const takeWorker = module => {
    const w = spare && !spare.failed ? spare : startWorker(module);
    if (spare && spare !== w) spare.terminate();
    spare = null;
    return w;
  };
  const keepSpare = () => { if (importer) importer.then(module => { if (!spare) spare = startWorker(module); }, () => {}); };

  Orb.isForeign = name => {
    const lower = name.toLowerCase();
    if (lower.endsWith('.3d')) return false;
    return [...FOREIGN].some(ext => lower.endsWith('.' + ext));
  };

  // A last word of the importer stays until the next key or click, or for a while (lasting:
  // until the key or click).
  let wordTimer = 0, word = false;
  function sayAfterImport(text, lasting = false) {
    showImportLine(text);
    word = text !== '';
    clearTimeout(wordTimer);
    if (!lasting) wordTimer = setTimeout(() => { if (!importing && word) showImportLine(''); }, 10000);
  }
  const wordGoes = () => { if (!importing && word) sayAfterImport(''); };
  window.addEventListener('keydown', wordGoes);
  window.addEventListener('mousedown', wordGoes);
  const sizeText = n => (n >= 1 << 20 ? (n / (1 << 20)).toFixed(1) + ' MB' : Math.max(1, Math.round(n / 1024)) + ' KB');
  function showImportLine(text) {
    importLine.textContent = text;
    importLine.classList.toggle('shown', text !== '');
  }

  // Converts the model NAME of the folder in a worker of its own, as `convert NAME NAME.3d`
  // does, with the files that came with it beside it (a glTF's buffers, an OBJ's materials),
  // then hands it to the program as a drop: its main file, or why not, waits in IMPORT_FOLDER
  // for the program's reader, once `stored` (the files put into the folder) has settled.  Esc stops
  // it, and nothing reaches the program.
  // Resolves with 'opened', 'refused' or 'stopped' (window.orbImported, for the tests).
  function importModel(name, companions = [], given = new Map(), stored = Promise.resolve()) {
    if (importing) importing.end('stopped');
    // The files as they came (a File the worker reads itself, or bytes it keeps), else copies from the folder.
    const copy = n => given.get(n) || fs().readFile(FOLDER + '/' + n);
    const bytes = copy(name), size = bytes.size ?? bytes.length;
    const beside = companions.filter(n => n !== name).map(n => ({name: n, bytes: copy(n)}));
    const started = performance.now();
    let stage = 'reading';
    let worker = null;
    return window.orbImported = new Promise(resolve => {
      const tick = setInterval(() => {
        const s = (performance.now() - started) / 1000;
        if (s * 1000 >= LINE_DELAY_MS)
          showImportLine(`${stage} ${name} (${sizeText(size)}): ${Math.floor(s)} s of at most ${importLimit} s. Esc stops.`);
      }, 100);
      let limit = 0;  // from the start of the read: fetching the importer is not counted
      const end = (outcome, said = '') => {
        if (importing !== job) return;
        importing = null;
        clearInterval(tick);
        clearTimeout(limit);
        if (worker) worker.terminate();
        keepSpare();
        sayAfterImport(outcome === 'stopped' ? `${name}: the import was stopped; the model is as it was.` : said);
        resolve(outcome);
      };
      // The program is told why, as for any file it cannot load, and keeps its model; the line says it too.
      const handOver = give => stored.then(give, give);
      const refuse = why => handOver(() => {
        if (importing !== job) return;
        fs().writeFile(IMPORT_FOLDER + '/' + name + '.error', why);
        Orb.drops.push(name);
        wake();
        end('refused', why.includes(name) ? why : `cannot open ${name}: ${why}`);
      });
      const job = importing = {name, end};
      const answered = e => {
        if (e.data.stage) {
          stage = e.data.stage;
        } else if (e.data.error) {
          refuse(e.data.error);
        } else if (e.data.bytes) {
          handOver(() => {
            if (importing !== job) return;
            // The simplification, for the program to say as the desktop does.
            const notice = IMPORT_FOLDER + '/' + name + '.notice';
            if (e.data.notice) fs().writeFile(notice, e.data.notice);
            else if (fs().analyzePath(notice).exists) fs().unlink(notice);
            fs().writeFile(IMPORT_FOLDER + '/' + name + '.3d', e.data.bytes);
            Orb.drops.push(name);
            wake();
            end('opened');
          });
        }
      };
      const crashed = e => {
        e.preventDefault();
        refuse(`the importer crashed on ${name} (${e.message || 'an error'}): the file is damaged, or not a model of this kind`);
      };
      Orb.importer().then(module => {
        if (importing !== job) return;
        worker = takeWorker(module);
        worker.onmessage = answered;
        worker.onerror = crashed;
        const owned = [bytes, ...beside.map(f => f.bytes)].filter(b => b instanceof Uint8Array).map(b => b.buffer);
        worker.postMessage({name, bytes, beside}, [...new Set(owned)]);
        limit = setTimeout(() => refuse(`the importer did not finish within ${importLimit} s on ${name}: ` +
          'the file is damaged, or too large for the page'), importLimit * 1000);
      },
        e => refuse(`the page's importer could not be fetched (${e.message}); ${name} is not read`));
    });
  }

  // Esc stops an import under way (in place of reaching the program).
  window.addEventListener('keydown', e => {
    if (!importing || e.key !== 'Escape') return;
    e.preventDefault();
    e.stopImmediatePropagation();
    importing.end('stopped');
  }, true);

  // Files put into the folder together: the first model among them (the first file when there is
  // none) is opened as the main file, through the importer when it is another program's, with
  // the others beside it (given: them by name, the importer's to read or keep), once stored: the
  // import goes on while they are put into the folder.
  function openInFolder(names, given, stored = Promise.resolve()) {
    if (!live() || !names.length) return;
    const name = names.find(n => Orb.isForeign(n) || n.toLowerCase().endsWith('.3d')) || names[0];
    if (Orb.isForeign(name)) {
      importModel(name, names, given, stored);
    } else {
      stored.then(() => {
        Orb.drops.push(name);
        wake();
      });
    }
  }

  // ?model=URL: the model fetched (same origin, or a server that allows it), put into the folder and opened.
  function openModelLink() {
    const url = params.get('model');
    if (url === null || Orb.scripted) return;
    let name;
    try {
      const path = new URL(url, location.href).pathname;
      name = decodeURIComponent(path.slice(path.lastIndexOf('/') + 1)).replace(/[\/\\]/g, '_');
    } catch (e) {
      name = '';
    }
    const refused = why => {
      window.orbModelLink = 'cannot fetch the model ' + url + ': ' + why;
      sayAfterImport(window.orbModelLink, true);
    };
    if (!name) return refused('the address names no file');
    fetch(url).then(r => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.status + ' ' + r.statusText))))
      .then(data => {
        const bytes = new Uint8Array(data);
        fs().writeFile(FOLDER + '/' + name, bytes);
        checkFolder();
        window.orbModelLink = 'opened';
        openInFolder([name], new Map([[name, bytes]]));
      }, e => refused(e instanceof TypeError
        ? 'the server refused it, or does not let this page read it' : e.message));
  }

  // ---- Turning pictures and drawings: made by the share module in a Web Worker ----

  const SHARE_WORK = '/tmp/orbitaliscope-share.work';  // the work as it stands (web_main.cpp)
  const SHARE_WHAT = {gif: 'turning picture', svg: 'drawing'};
  const shareLimit = 60;  // seconds
  let sharer = null;   // the share module, compiled: fetched once, on the first picture
  let sharing = null;  // what is being made
  Orb.sharer = () => sharer || (sharer = fetch('orbitaliscope-share.wasm')
    .then(r => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.status + ' ' + r.statusText))))
    .then(data => WebAssembly.compile(data))
    .catch(e => { sharer = null; throw e; }));

  // The first orbitaliscope-NNNN.EXT that names nothing in the folder, as the program names its screenshots.
  function freeName(ext) {
    for (let n = 0; n <= 9999; ++n) {
      const name = `orbitaliscope-${String(n).padStart(4, '0')}.${ext}`;
      if (!fs().analyzePath(FOLDER + '/' + name).exists) return name;
    }
    return '';
  }

  // One turn of the model as it stands (kind 'gif') or the view as a drawing ('svg'), as Shift+F11
  // and Shift+F12 make them in the window: put in the folder and offered for download.  The work
  // is left as it was.  Resolves with {name, ms} or {error} (window.orbShared, for the tests).
  Orb.share = kind => {
    const what = SHARE_WHAT[kind];
    if (sharing) {
      sayAfterImport(`the ${sharing} is being made: one at a time`);
      return window.orbShared;
    }
    let work = null;
    try {
      if (Module._orb_write_share_work && Module._orb_write_share_work()) work = fs().readFile(SHARE_WORK);
    } catch (e) {
      work = null;
    }
    if (!work) {
      sayAfterImport(`cannot make the ${what}: the program has not started yet`);
      return window.orbShared = Promise.resolve({error: 'not started'});
    }
    sharing = what;
    showImportLine(`making the ${what}\u2026`);
    return window.orbShared = new Promise(resolve => {
      let worker = null, limit = 0, over = false;
      const end = result => {
        if (over) return;
        over = true;
        sharing = null;
        clearTimeout(limit);
        if (worker) worker.terminate();
        sayAfterImport(result.error ? `cannot make the ${what}: ${result.error}; the work is as it was`
          : `wrote ${result.name}`);
        resolve(result);
      };
      Orb.sharer().then(module => {
        worker = new Worker('share_worker.js');
        worker.onmessage = e => {
          if (e.data.error) return end({error: e.data.error});
          const name = freeName(kind);
          if (!name) return end({error: 'no orbitaliscope-NNNN name is free in the folder'});
          try {
            fs().writeFile(FOLDER + '/' + name, e.data.bytes);
          } catch (x) {
            return end({error: `the folder has no room for it (${whyNot(x)})`});
          }
          checkFolder();
          download(name);
          return end({name, ms: e.data.ms});
        };
        worker.onerror = e => {
          e.preventDefault();
          end({error: `the share module crashed (${e.message || 'an error'})`});
        };
        worker.postMessage({kind, work, module});
        limit = setTimeout(() => end({error: `it took longer than ${shareLimit} s`}), shareLimit * 1000);
      }, e => end({error: `the page's share module could not be fetched (${e.message})`}));
    });
  };

  // ---- Keyboard ----

  const UNDO_REDO = [0x100 + 26, 0x100 + 25];

  // The key codes of a key press: characters as typed, 0 and the scan code for
  // F1-F10; null for keys the browser keeps (those with Ctrl, Alt or Meta among them).
  // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo (codes of their own, above 255); Ctrl+O is 15.
  function keyCodes(e) {
    const k = e.key;
    if (e.ctrlKey && !e.altKey && !e.metaKey) {
      const lower = k.toLowerCase();
      if (lower === 'z') return [e.shiftKey ? UNDO_REDO[1] : UNDO_REDO[0]];
      if (lower === 'y') return [UNDO_REDO[1]];
      if (lower === 'o' && !e.shiftKey) return [15];  // Ctrl+O: the program says the Open button opens files
    }
    if ((e.ctrlKey || e.metaKey || e.altKey) && !e.getModifierState('AltGraph')) return null;
    if (k === 'Enter') return [13];
    if (k === 'Escape') return [27];
    if (k === 'Backspace') return [8];
    if (k === 'Tab') return [9];
    const f = /^F([1-9]|10)$/.exec(k);
    if (f) return [0, 58 + Number(f[1])];
    if ([...k].length === 1) {
      const code = k.codePointAt(0);
      return code <= 255 ? [code] : [];
    }
    return null;
  }

  window.addEventListener('keydown', e => {
    if (!live() || e.target instanceof HTMLInputElement) return;
    wakeAudio();
    // Shift+F11 and Shift+F12 are the program's (a turning picture, a drawing).
    if ((e.key === 'F11' || e.key === 'F12') && e.shiftKey) {
      e.preventDefault();
      if (!e.repeat) Orb.keys.push(0, e.key === 'F11' ? 0x87 : 0x88);
      wake();
      return;
    }
    if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (e.key === 'F12') {
      e.preventDefault();
      if (!e.repeat) Orb.screenshots++;
      wake();
      return;
    }
    const codes = keyCodes(e);
    if (codes === null) return;
    e.preventDefault();
    Orb.keys.push(...codes);
    wake();
  }, true);

  // ---- Mouse: motion in screen pixels, cut into pieces at each button change ----

  let mouse = [{dx: 0, dy: 0, buttons: -1}];
  let buttons = 0;
  const locked = () => document.pointerLockElement === canvas;

  Orb.takeMouse = () => {
    const m = mouse.shift();
    if (mouse.length === 0) mouse.push({dx: 0, dy: 0, buttons: -1});
    return m;
  };
  Orb.mousePlaced = () => { mouse = [{dx: 0, dy: 0, buttons}]; };

  function setButton(button, down) {
    const bit = button === 0 ? 1 : button === 2 ? 2 : 0;
    if (bit === 0) return;
    const next = down ? buttons | bit : buttons & ~bit;
    if (next === buttons) return;
    buttons = next;
    mouse[mouse.length - 1].buttons = buttons;
    mouse.push({dx: 0, dy: 0, buttons: -1});
    wake();
  }

  canvas.addEventListener('mousedown', e => {
    if (!live()) return;
    e.preventDefault();
    wakeAudio();
    if (!locked() && canvas.requestPointerLock) {
      const asked = canvas.requestPointerLock();
      if (asked && asked.catch) asked.catch(() => {});  // too soon after the last lock ended
    }
    setButton(e.button, true);
  });
  window.addEventListener('mouseup', e => { if (live()) setButton(e.button, false); });
  document.addEventListener('mousemove', e => {
    if (!live() || !(locked() || e.target === canvas)) return;
    const m = mouse[mouse.length - 1];
    m.dx += e.movementX / cssScale;
    m.dy += e.movementY / cssScale;
    wake();
  });
  document.addEventListener('pointerlockchange', () => {
    // Buttons held when the lock ends are let go.
    if (!locked() && buttons !== 0) { setButton(0, false); setButton(2, false); }
  });
  canvas.addEventListener('contextmenu', e => e.preventDefault());

  // ---- Speaker: a square wave through Web Audio ----

  let audio = null, tone = null;
  function wakeAudio() {
    if (mute || Orb.scripted) return;
    if (!audio) {
      try { audio = new AudioContext(); } catch (e) { audio = null; return; }
    }
    if (audio.state === 'suspended') audio.resume().catch(() => {});
  }
  Orb.sound = hz => {
    if (!audio || audio.state !== 'running') return;
    if (hz > 0 && tone) {
      tone.osc.frequency.value = hz;
    } else if (hz > 0) {
      const osc = audio.createOscillator(), gain = audio.createGain();
      osc.type = 'square';
      osc.frequency.value = hz;
      gain.gain.value = 0.08;
      osc.connect(gain).connect(audio.destination);
      osc.start();
      tone = {osc, gain};
      Orb.tones++;
    } else if (tone) {
      tone.osc.stop();
      tone.gain.disconnect();
      tone = null;
    }
  };
  // A tone of ms after those queued before it, timed by Web Audio.
  let queuedUntil = 0;
  Orb.queueTone = (hz, ms) => {
    if (!audio || audio.state !== 'running') return;
    const osc = audio.createOscillator(), gain = audio.createGain();
    osc.type = 'square';
    osc.frequency.value = hz;
    gain.gain.value = 0.08;
    osc.connect(gain).connect(audio.destination);
    const start = Math.max(audio.currentTime, queuedUntil);
    queuedUntil = start + ms / 1000;
    osc.start(start);
    osc.stop(queuedUntil);
    osc.onended = () => gain.disconnect();
    Orb.tones++;
  };

  // ---- The folder, kept in the browser's storage (IndexedDB) ----

  let kept = true, syncing = false, again = false, signature = '', stateSignature = '', lastCheck = -1e9, stored = [];
  const fs = () => Module.FS;
  const entries = () => fs().readdir(FOLDER).filter(n => n !== '.' && n !== '..' &&
    fs().isFile(fs().stat(FOLDER + '/' + n).mode)).sort();

  // Every folder and regular file below the folder: path: stat.
  function tree() {
    const FS = fs(), found = new Map();
    const walk = dir => {
      for (const n of FS.readdir(dir).sort()) {
        if (n === '.' || n === '..') continue;
        const path = dir + '/' + n, s = FS.lstat(path);
        if (!FS.isFile(s.mode) && !FS.isDir(s.mode)) continue;
        found.set(path, s);
        if (FS.isDir(s.mode)) walk(path);
      }
    };
    walk(FOLDER);
    return found;
  }

  const whyNot = e => (!e ? 'the browser gave no reason' : e.name === 'QuotaExceededError'
    ? 'the browser\'s storage for this page is full' : e.message || e.name || String(e));

  // The folder into IndexedDB in IDBFS's records ({timestamp, mode, contents} per path, which
  // FS.syncfs(true) reads at the start).  Unlike FS.syncfs(false), it lists and reads the folder in
  // one go once the stored list has come, so nothing removed or renamed meanwhile (a lock, a copy,
  // a save's temporary file) is missing when read; and it stores each file in a transaction of its
  // own, so one that cannot be stored keeps none of the others out.  done(failed): name (''
  // for the whole folder): why.
  function storeFolder(done) {
    const FS = fs(), IDBFS = FS.filesystems.IDBFS, failed = new Map();
    IDBFS.getRemoteSet({mountpoint: FOLDER}, (err, remote) => {
      if (err || !remote) {
        failed.set('', whyNot(err));
        done(failed);
        return;
      }
      let left = 1;
      const settled = () => { if (--left === 0) done(failed); };
      const write = (paths, action) => {
        left++;
        const fail = e => paths.forEach(p => failed.set(p.slice(FOLDER.length + 1), whyNot(e)));
        let tx = null;
        try {
          tx = remote.db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
          action(tx.objectStore(IDBFS.DB_STORE_NAME));
        } catch (e) {
          fail(e);
          if (tx) tx.abort();
          settled();
          return;
        }
        tx.oncomplete = settled;
        tx.onabort = () => { fail(tx.error); settled(); };
      };
      const local = tree();
      for (const [path, s] of local) {
        const had = remote.entries[path];
        if (had && had.timestamp.getTime() === s.mtime.getTime()) continue;
        const entry = {timestamp: s.mtime, mode: s.mode};
        write([path], store => store.put(FS.isFile(s.mode) ? {...entry, contents: FS.readFile(path)} : entry, path));
      }
      const gone = Object.keys(remote.entries).filter(p => !local.has(p));
      if (gone.length) write(gone, store => gone.forEach(p => store.delete(p)));
      settled();
    });
  }

  function persist() {
    if (!kept) return;
    if (syncing) { again = true; return; }
    syncing = true;
    const upTo = generation;
    storeFolder(failed => {
      syncing = false;
      storedUpTo(upTo, failed);
      sayUnstored(failed);
      if (again) {
        again = false;
        persist();
      } else {
        stored.splice(0).forEach(resolve => resolve());
      }
    });
  }

  // What the last store could not keep, said on the page until a store keeps it.
  function sayUnstored(failed) {
    const text = [...failed].map(([name, why]) => `${name || 'the folder'} (${why})`).join(', ');
    if (text) console.warn('orbitaliscope: not stored in this browser: ' + text);
    unstored.textContent = text && `not stored in this browser: ${text}; `;
    if (!unstored.isConnected) status.prepend(unstored);
  }

  // The folder changed since the last look: store it and show it.
  // The copies of unsaved work, in a folder of their own inside the stored one.
  const STATE = FOLDER + '/.state';
  const stateEntries = () => {
    try {
      return fs().readdir(STATE).filter(n => n !== '.' && n !== '..').sort();
    } catch (e) {
      return [];
    }
  };
  function checkFolder() {
    lastCheck = performance.now();
    const stamp = path => n => {
      const s = fs().stat(path + '/' + n);
      return n + ':' + s.size + ':' + +s.mtime;
    };
    const state = stateEntries().map(stamp(STATE)).join('/');
    const files = entries().map(stamp(FOLDER));
    const now = [...tree()].map(([path, s]) => path + ':' + s.size + ':' + +s.mtime).join('/');
    if (now === signature) return;
    if (state !== stateSignature) mirrorState();
    notePending(files);
    signature = now;
    stateSignature = state;
    persist();
    listFiles();
  }

  // The files changed since IndexedDB last had the folder are also kept in localStorage,
  // written at once, until a store that began after the change has ended well: a save just
  // before the tab is closed or reloaded is not lost with a store that did not finish.  At the
  // start they go over the stored folder.
  const PENDING = 'orbitaliscope-pending';
  const PENDING_MOST = 256 << 10;  // bytes of one file; a larger one waits for IndexedDB alone
  let pending = {};  // name: {gen, data}, data the file in base64, or null when it went
  let generation = 0, folderStamps = null;
  function notePending(stamps) {
    if (!kept) return;
    const seen = new Map(stamps.map(t => [t.slice(0, t.indexOf(':')), t]));
    if (folderStamps) {
      let changed = false;
      for (const [n, t] of seen) {
        if (folderStamps.get(n) === t) continue;
        const size = fs().stat(FOLDER + '/' + n).size;
        if (size <= PENDING_MOST) pending[n] = {gen: ++generation, data: base64(fs().readFile(FOLDER + '/' + n))};
        else delete pending[n];
        changed = true;
      }
      for (const n of folderStamps.keys()) {
        if (!seen.has(n)) {
          pending[n] = {gen: ++generation, data: null};
          changed = true;
        }
      }
      if (changed) writePending();
    }
    folderStamps = seen;
  }
  function storedUpTo(gen, failed) {
    if (failed.has('')) return;
    const before = Object.keys(pending).length;
    for (const [n, p] of Object.entries(pending)) if (p.gen <= gen && !failed.has(n)) delete pending[n];
    if (Object.keys(pending).length !== before) writePending();
  }
  function writePending() {
    keepInStorage(PENDING, Object.keys(pending).length ? pending : null, 'the files not yet stored');
  }
  // At the start, over the folder as IndexedDB had it.
  function restorePending() {
    const saved = fromStorage(PENDING);
    if (!saved) return;
    const FS = fs();
    for (const [n, p] of Object.entries(saved)) {
      if (!/^[^/]+$/.test(n) || n === '.' || n === '..' || !p || typeof p !== 'object') continue;
      const path = FOLDER + '/' + n;
      if (p.data === null) {
        if (FS.analyzePath(path).exists && FS.isFile(FS.stat(path).mode)) FS.unlink(path);
      } else if (typeof p.data === 'string') {
        if (FS.analyzePath(path).exists && !FS.isFile(FS.stat(path).mode)) continue;
        FS.writeFile(path, fromBase64(p.data));
      } else {
        continue;
      }
      pending[n] = {gen: 0, data: p.data};
    }
  }

  // An object written into localStorage under key (null removes it); when it cannot be, the key
  // goes, and the console says that what it held is not kept.
  function keepInStorage(key, value, what) {
    try {
      if (value === null) localStorage.removeItem(key);
      else localStorage.setItem(key, JSON.stringify(value));
    } catch (e) {
      try { localStorage.removeItem(key); } catch (e2) { /* no storage at all */ }
      console.warn(`orbitaliscope: ${what} could not be kept in localStorage`, e);
    }
  }
  // The object kept under key, or null.
  function fromStorage(key) {
    try {
      const value = JSON.parse(localStorage.getItem(key));
      return value && typeof value === 'object' ? value : null;
    } catch (e) {
      return null;
    }
  }

  // The copies are also kept in localStorage, written at once: a reload or a closed tab does
  // not wait for IndexedDB.  At the start that picture, when there is one, is the folder.
  const MIRROR = 'orbitaliscope-state';
  function mirrorState() {
    const files = {};
    for (const n of stateEntries()) {
      const path = STATE + '/' + n;
      if (fs().isFile(fs().stat(path).mode)) files[n] = base64(fs().readFile(path));
    }
    keepInStorage(MIRROR, files, 'the copies of unsaved work');
  }
  function restoreState() {
    const files = fromStorage(MIRROR);
    if (!files) return;
    const FS = fs();
    if (!FS.analyzePath(STATE).exists) FS.mkdir(STATE, 0o700);
    for (const n of stateEntries()) if (!Object.hasOwn(files, n)) FS.unlink(STATE + '/' + n);
    for (const [n, text] of Object.entries(files)) {
      if (!/^unsaved-[0-9a-z-]+\.(work|lock)$/.test(n) || typeof text !== 'string') continue;
      FS.writeFile(STATE + '/' + n, fromBase64(text));
      FS.chmod(STATE + '/' + n, 0o600);
    }
  }
  Orb.filesTouched = () => { if (performance.now() - lastCheck >= 300) checkFolder(); };
  Orb.folderReady = checkFolder;
  // Resolves when the folder as it is now is in storage.
  Orb.stored = () => new Promise(resolve => {
    checkFolder();
    if (syncing) stored.push(resolve);
    else resolve();
  });
  // Hidden or left: the copy of unsaved work brought up to date and stored.
  function keepCopy() {
    if (!Module.FS) return;
    if (live() && Module._orb_keep_copy_now) {
      try {
        Module._orb_keep_copy_now();
      } catch (e) {
        console.warn('orbitaliscope: no copy of the unsaved work could be written', e);
      }
    }
    checkFolder();
  }
  document.addEventListener('visibilitychange', () => { if (document.hidden) keepCopy(); });
  window.addEventListener('pagehide', keepCopy);

  // ---- Files in and out ----

  Orb.fileBytes = name => fs().readFile(FOLDER + '/' + name);

  const fileName = file => file.name.replace(/[\/\\]/g, '_');
  Orb.putFiles = async files => {
    for (const file of files) fs().writeFile(FOLDER + '/' + fileName(file), new Uint8Array(await file.arrayBuffer()));
    checkFolder();
  };
  // Files put into the folder and opened.
  const putAndOpen = files => {
    const stored = Orb.putFiles(files);
    openInFolder(files.map(fileName), new Map(files.map(f => [fileName(f), f])), stored);
    return stored;
  };

  function download(name) {
    const url = URL.createObjectURL(new Blob([Orb.fileBytes(name)], {type: 'application/octet-stream'}));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function button(text, action) {
    const b = document.createElement('button');
    b.textContent = text;
    b.addEventListener('click', () => { b.blur(); action(); });
    return b;
  }

  function listFiles() {
    if (!filesBox.classList.contains('open')) return;
    filesBox.textContent = '';
    const table = document.createElement('table');
    for (const name of entries()) {
      const row = table.insertRow();
      row.insertCell().textContent = name;
      const size = row.insertCell();
      size.className = 'size';
      size.textContent = fs().stat(FOLDER + '/' + name).size + ' bytes';
      row.insertCell().appendChild(button('Download', () => download(name)));
      row.insertCell().appendChild(button('Remove', () => {
        if (!confirm('Remove ' + name + ' from the folder?')) return;
        fs().unlink(FOLDER + '/' + name);
        checkFolder();
      }));
    }
    filesBox.appendChild(table);
    if (!kept) filesBox.appendChild(document.createTextNode('This browser does not keep the folder: ' +
      'download what you want to keep.'));
  }

  const input = $('file-input');
  input.addEventListener('change', () => { Orb.putFiles([...input.files]).finally(() => { input.value = ''; }); });
  const openInput = $('open-input');
  openInput.addEventListener('change', () => {
    putAndOpen([...openInput.files]).finally(() => { openInput.value = ''; });
  });
  $('open').addEventListener('click', e => { e.currentTarget.blur(); openInput.click(); });
  $('put-in').addEventListener('click', e => { e.currentTarget.blur(); input.click(); });
  $('fullscreen').addEventListener('click', e => { e.currentTarget.blur(); toggleFullscreen(); });
  $('turn').addEventListener('click', e => { e.currentTarget.blur(); if (live()) Orb.share('gif'); });
  $('drawing').addEventListener('click', e => { e.currentTarget.blur(); if (live()) Orb.share('svg'); });
  $('show-files').addEventListener('click', e => {
    e.currentTarget.blur();
    filesBox.classList.toggle('open');
    listFiles();
  });

  // The program's table of the keys, handed over as it starts.
  const keysBox = $('keys'), keysTable = keysBox.appendChild(document.createElement('table'));
  let keysGroup;
  const keysRow = (...cells) => {
    const row = keysTable.insertRow();
    for (const text of cells) row.insertCell().textContent = text;
    return row;
  };
  Orb.keyRow = (group, keys, what) => {
    if (group !== keysGroup) keysRow(keysGroup = group).className = 'group';
    keysRow(keys, what);
  };
  $('show-keys').addEventListener('click', e => { e.currentTarget.blur(); keysBox.classList.toggle('open'); });

  let drags = 0;
  window.addEventListener('dragenter', e => { e.preventDefault(); drags++; document.body.classList.add('dragging'); });
  window.addEventListener('dragleave', () => { if (--drags <= 0) { drags = 0; document.body.classList.remove('dragging'); } });
  window.addEventListener('dragover', e => e.preventDefault());
  window.addEventListener('drop', e => {
    e.preventDefault();
    drags = 0;
    document.body.classList.remove('dragging');
    if (!Module.FS || !e.dataTransfer.files.length) return;
    putAndOpen([...e.dataTransfer.files]);
  });

  // ---- The end ----

  function base64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }
  function fromBase64(text) {
    return Uint8Array.from(atob(text), ch => ch.charCodeAt(0));
  }

  Orb.end = (code, message, dumpPath, shotPath) => {
    Orb.ended = true;
    if (document.pointerLockElement) document.exitPointerLock();
    Orb.sound(0);
    if (dumpPath) window.orbDump = new TextDecoder().decode(fs().readFile(dumpPath));
    if (shotPath) window.orbScreenshot = 'data:image/png;base64,' + base64(fs().readFile(shotPath));
    if (message) window.orbError = message;
    window.orbStatus = code;
    checkFolder();
    say(message || (code === 3 ? 'The script is used up.' : 'The program has ended.'));
    status.appendChild(document.createTextNode(' '));
    status.appendChild(button('Start again', () => location.reload()));
    // The canvas says so too (EndWebPage), and a key starts it again.
    if (!Orb.scripted) {
      const endedAt = performance.now();  // the key that ended it may still be on its way
      window.addEventListener('keydown', e => {
        if (e.timeStamp <= endedAt || e.repeat || ['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock'].includes(e.key))
          return;
        e.preventDefault();
        location.reload();
      });
    }
    finished(code);
  };

  // ---- Start-up: the folder from storage and the script before main() ----

  // One program at a time in this browser: its tabs share the folder and the copies of
  // unsaved work, and a second program would overwrite what the first one keeps and be
  // offered the first one's live copy.  The lock is held until the tab goes (an ended
  // program's tab still stores the files added to it); a tab opened meanwhile waits.
  const FOLDER_LOCK = 'orbitaliscope-folder';
  function takeFolder() {
    if (!navigator.locks) return Promise.resolve();
    return new Promise(resolve => {
      const hold = () => {
        resolve();
        return new Promise(() => {});
      };
      navigator.locks.request(FOLDER_LOCK, {ifAvailable: true}, lock => {
        if (lock) return hold();
        // A reload lets go of the lock as the old page goes: said only when the wait lasts.
        const note = setTimeout(() => {
          window.orbWaitsForTab = true;
          say('ORBITALISCOPE 3D is open in another tab of this browser: it starts here when that tab is closed.');
          sayOnCanvas(['ORBITALISCOPE 3D is open in another tab', 'of this browser: it starts here', 'when that tab is closed.']);
        }, 500);
        navigator.locks.request(FOLDER_LOCK, () => {
          clearTimeout(note);
          sayOnCanvas([]);
          window.orbWaitsForTab = false;
          say('loading\u2026');
          return hold();
        });
        return undefined;
      });
    });
  }

  window.Module = {
    canvas,
    stdin: () => null,  // an empty file name reads nothing
    print: text => console.log(text),
    printErr: text => console.warn(text),
    preRun: [() => {
      const FS = Module.FS;
      FS.mkdir(FOLDER);
      try {
        FS.mount(FS.filesystems.IDBFS, {}, FOLDER);
      } catch (e) {
        kept = false;
      }
      Module.addRunDependency('folder');
      const loaded = takeFolder().then(() => new Promise(resolve => {
        if (!kept) { resolve(); return; }
        try {
          FS.syncfs(true, err => {
            if (err) { kept = false; console.warn('orbitaliscope: no storage for the folder', err); }
            try {
              restoreState();
            } catch (e) {
              console.warn('orbitaliscope: the copies kept in localStorage could not be read', e);
            }
            try {
              restorePending();
            } catch (e) {
              console.warn('orbitaliscope: the files kept in localStorage could not be read', e);
            }
            resolve();
          });
        } catch (e) {
          kept = false;
          resolve();
        }
      }));
      Promise.all([loaded, scriptFetch]).then(() => Module.removeRunDependency('folder'));
    }],
    onRuntimeInitialized: () => {
      Module.FS.mkdirTree(IMPORT_FOLDER);
      openModelLink();
      say(Orb.scripted ? 'playing ' + scriptUrl : kept ? 'the folder is kept in this browser'
        : 'this browser does not keep the folder');
    },
    onAbort: what => {
      window.orbError = 'the program stopped: ' + what;
      window.orbStatus = -1;
      say(window.orbError);
      finished(-1);
    },
  };
})();
