// Opening files: by the chooser, by a drop, an example, or the inputs a report was written
// with. The engine tells each file's kind from its content; the page keeps the bytes.
import { data, filesOf } from './data.js';
import { beginLoad, give, load, on, session } from './session.js';
import { $, setText } from './dom.js';
import { cancel, request, restore, say, work } from './work.js';
import { forgetHandles } from './disk.js';

export async function openFiles(list) {
  // A new file cancels whatever is still being done for the last ones.
  const generation = beginLoad();
  await cancel({ restore: false });
  return work(`Opening ${list.map((f) => f.name).join(', ')}`, async () => {
    const files = new Map();
    for (const file of list) files.set(file.name, new Uint8Array(await file.arrayBuffer()));
    const kinds = await give(files);
    const unknown = [];
    let scenery = '', path = '';
    for (const [name, kind] of kinds) {
      if (kind.kind === 'scenery' && !scenery) scenery = name;
      else if (kind.kind === 'path' && !path) path = name;
      else if (kind.kind === 'unknown') unknown.push(files.get(name).length ? name : `${name} (it is empty)`);
    }
    if (!scenery && !session.scenery) {
      say(`No scenery among ${[...files.keys()].join(', ')}: give a scenery file (one with an 'object') with its sounds.`);
      // The engine goes on with the scenery still shown, as it was loaded.
      await restore();
      return;
    }
    const joined = joinOpen(files, kinds, scenery, path);
    const shown = await load({ files: joined.files, scenery: joined.scenery, path: joined.path, loadRadiusNm: Number($('load-radius').value) || 0,
      pathOptions: pathOptionsShown(), generation, listener: joined.stay ? session.listener : null, keepView: joined.stay });
    if (!shown) return;
    // A file the scenery names is the check's to explain (a sound in a form the plug-in's
    // host cannot read, say), not one left aside.
    const named = new Set(session.info.scenery ? session.info.scenery.sounds : []);
    const aside = unknown.filter((name) => !named.has(name));
    // A path is said to be one, whatever its name (a GPX named .scn, say).
    const asPath = path && kinds.get(path)?.kind === 'path' ? `${path} is read as the path (${kinds.get(path).format.toUpperCase()}).` : '';
    say([joined.said, asPath, aside.length ? `Not recognised, left aside: ${aside.join(', ')}.` : ''].filter(Boolean).join(' '));
    for (const [name, kind] of kinds) openKinds.set(name, kind.kind);
  });
}

// The kind of each file open, by name.
const openKinds = new Map();

// Files given join those open: a file of a name already open replaces it (read again); the
// sounds open are kept for a new scenery, whose entries may name them; the scenery and its
// path are kept while no new scenery comes, and the path also when the same scenery is read
// again. SAID says what was read again and what was kept.
function joinOpen(files, kinds, scenery, path) {
  const same = !scenery || scenery === session.scenery;
  const keep = (name) => {
    const kind = openKinds.get(name);
    if (files.has(name)) return false;
    if (kind === 'sound') return true;
    if (name === session.scenery) return same;
    return name === session.path && same && !path;
  };
  const kept = [...session.files.keys()].filter(keep);
  const joined = new Map([...kept.map((name) => [name, session.files.get(name)]), ...files]);
  const again = [...files.keys()].filter((name) => session.files.has(name));
  const said = [again.length ? `Read again: ${again.join(', ')}.` : '', kept.length ? `Kept from before: ${kept.join(', ')}.` : ''].filter(Boolean).join(' ');
  // The same scenery and no new path: the listener and the view stay where the author was.
  return { files: joined, scenery: scenery || session.scenery, path: path || (same ? session.path : ''), stay: same && !path, said };
}

// An example or a report opens alone: nothing before it is kept.
on('loaded', () => {
  if (session.keepView) return;
  for (const name of openKinds.keys()) if (!session.files.has(name)) openKinds.delete(name);
});

// The kinds of the files an example or a report opened, for the files given after them.
async function noteKinds() {
  openKinds.clear();
  for (const [name, kind] of await request('kinds')) openKinds.set(name, kind.kind);
}

export const pathOptionsShown = () => ({ speedKt: Number($('path-speed').value) || 0, track: session.pathOptions.track || 0 });

export function openExample(name) {
  const example = data.examples[name];
  $('load-radius').value = example.loadRadiusNm;
  $('path-speed').value = 0;
  say('');
  return work(`Opening the example ${name}`, async () => load({ files: await filesOf(example.files), scenery: example.scenery, path: example.path,
    loadRadiusNm: example.loadRadiusNm, pathOptions: { speedKt: 0, track: 0 } }).then(() => noteKinds()));
}

// A report: the scenery, its sounds, the path and the options it was written with.
export function openReport(report) {
  $('load-radius').value = report.loadRadiusNm;
  $('path-speed').value = report.speedKt;
  return work('Opening the report', async () => load({ files: await filesOf(report.files), scenery: report.scenery, path: report.path,
    loadRadiusNm: report.loadRadiusNm, pathOptions: { speedKt: report.speedKt, track: report.track } }).then(() => noteKinds()));
}

$('chooser').addEventListener('change', (event) => {
  const list = [...event.target.files];
  // Cleared, so that choosing the same files again is a change too.
  event.target.value = '';
  if (!list.length) return;
  forgetHandles(list.map((file) => file.name));
  openFiles(list);
});
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  if (!event.dataTransfer.files.length) return;
  forgetHandles([...event.dataTransfer.files].map((file) => file.name));
  openFiles([...event.dataTransfer.files]);
});

// The files open: the scenery, the path, the sounds given and those it names but were not.
on('loaded', () => {
  const sounds = session.info.scenery ? session.info.scenery.sounds : [];
  const given = sounds.filter((s) => session.files.has(s));
  const missing = sounds.filter((s) => !session.files.has(s));
  setText($('files'), `${session.scenery}` + (session.path ? `, path ${session.path}` : '') +
    `; sounds: ${given.join(', ') || 'none'}` + (missing.length ? `; missing: ${missing.join(', ')}` : ''));
});
