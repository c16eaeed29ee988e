// The page's importer in a Web Worker: takes {module} (the compiled
// orbitaliscope-import.wasm, which the page fetches once) to start, then {name, bytes,
// beside} (beside: the files that came with it, [{name, bytes}]; bytes: a Uint8Array or
// a File) and converts the
// model as the desktop's convert does, and sends back its stages ({stage}) and
// then {bytes, notice} (the .3d main file, and the simplification if there was
// one) or {error}.  {extensions: true, module} asks
// for the kinds the import library reads.  The page ends the worker at its time
// limit, and gives each worker one model.
'use strict';
importScripts('orbitaliscope-import.js');

let ready = null, compiled = null;
const start = module => ready || (ready = OrbImport({
  print: text => console.log(text),
  printErr: text => console.warn(text),
  instantiateWasm: (imports, done) => {
    WebAssembly.instantiate(module, imports).then(instance => done(instance, module));
    return {};
  },
}));

self.onmessage = async e => {
  // The first message brings the module (and may bring nothing else: the worker starts, and waits).
  if (e.data.module) compiled = e.data.module;
  const m = await start(compiled);
  if (e.data.extensions) {
    postMessage({extensions: m.ccall('orb_import_extensions', 'string', [], [])});
    return;
  }
  const {name, bytes, beside} = e.data;
  if (!name) return;
  m.FS.mkdir('/work');
  m.FS.chdir('/work');
  // The files are the worker's own (bytes, or a File it reads): the file system keeps them without a copy.
  const own = async data => (data instanceof Blob ? new Uint8Array(await data.arrayBuffer()) : data);
  for (const f of beside || []) m.FS.writeFile(f.name, await own(f.bytes), {canOwn: true});
  m.FS.writeFile(name, await own(bytes), {canOwn: true});
  postMessage({stage: 'reading'});
  const out = '/out.3d';
  const error = m.ccall('orb_import', 'string', ['string', 'string'], [name, out]);
  if (error) {
    postMessage({error});
  } else {
    const result = m.FS.readFile(out);
    const notice = m.ccall('orb_import_notice', 'string', [], []);
    postMessage({bytes: result, notice}, [result.buffer]);
  }
};
