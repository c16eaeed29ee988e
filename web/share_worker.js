// The page's turning pictures and drawings in a Web Worker: takes {kind, work, module}
// (kind: 'gif' or 'svg'; work: a copy of the page's work, the .work file the
// program writes; module: the compiled orbitaliscope-share.wasm, which the page
// fetches once), makes the file as the desktop's turntable or drawing does, and
// sends back {bytes, ms} (ms: the time the module took) or {error}.  The page
// starts a new worker for each file.
'use strict';
importScripts('orbitaliscope-share.js');

self.onmessage = async e => {
  const {kind, work, module} = e.data;
  try {
    const m = await OrbShare({
      print: text => console.log(text),
      printErr: text => console.warn(text),
      instantiateWasm: (imports, done) => {
        WebAssembly.instantiate(module, imports).then(instance => done(instance, module));
        return {};
      },
    });
    m.FS.writeFile('/tmp/in.work', work);
    const out = '/tmp/out.' + kind;
    const started = performance.now();
    const error = m.ccall('orb_share', 'string', ['string', 'string', 'string'], [kind, '/tmp/in.work', out]);
    const ms = performance.now() - started;
    if (error) {
      postMessage({error});
    } else {
      // Written with the mode the module's umask gives, which may not let it be read here.
      m.FS.chmod(out, 0o644);
      const bytes = m.FS.readFile(out);
      postMessage({bytes, ms}, [bytes.buffer]);
    }
  } catch (x) {
    postMessage({error: `the share module failed (${x.message || x})`});
  }
};
