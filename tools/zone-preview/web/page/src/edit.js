// Editing the scenery in the page: an object's range typed in, a place dragged on the map.
// Each edit changes only the bytes of the number edited, where the engine read them, and loads
// the scenery again with the listener kept; each is a step that can be undone and redone, and
// "Revert to the file" gives back the bytes opened. "Save the scenery" writes the bytes.
import { $, el } from './dom.js';
import { objectName } from './object_names.js';
import { load, loaded, on, session } from './session.js';
import { virtualList } from './virtual_list.js';
import { saveInPlace } from './disk.js';
import { say, work } from './work.js';

const encoder = new TextEncoder();
const RANGE_PX = 28;

// Where line LINE (from 1) starts in the scenery's bytes, and so column COLUMN (from 1, bytes).
const offsetOf = (line, column) => (line >= 1 && line < session.lines.length ? session.lines[line - 1] + column - 1 : -1);

// The scenery's bytes with WRITTEN at LINE, COLUMN replaced by REPLACEMENT; null when the text
// is not there as the engine read it.
function replaced(line, column, written, replacement) {
  const bytes = session.files.get(session.scenery);
  const old = encoder.encode(written);
  const at = offsetOf(line, column);
  if (at < 0 || at + old.length > bytes.length || old.some((b, i) => bytes[at + i] !== b)) return null;
  const now = encoder.encode(replacement);
  const changed = new Uint8Array(bytes.length - old.length + now.length);
  changed.set(bytes.subarray(0, at), 0);
  changed.set(now, at);
  changed.set(bytes.subarray(at + old.length), at + now.length);
  return changed;
}

// The scenery as BYTES, one step of the history: what it was goes on the undo stack (WHAT
// names the step), what could be redone is gone.
function loadEdited(bytes, message, what = message) {
  history.past.push({ bytes: session.files.get(session.scenery), what });
  history.future = [];
  return loadBytes(bytes, `${message} The text beside the check is the changed scenery; "Save the scenery" writes it.`);
}

function loadBytes(bytes, message) {
  const files = new Map(session.files);
  files.set(session.scenery, bytes);
  return work(`Loading the changed ${session.scenery}`, async () => {
    if (await load({ files, scenery: session.scenery, path: session.path, loadRadiusNm: session.loadRadiusNm, listener: session.listener, edited: true }))
      say(message);
    showHistory();
  });
}

// ---- The history of the edits: undo, redo, and the file as it was opened
const history = { original: null, past: [], future: [] };

const undo = () => inTurn(() => {
  const step = history.past.pop();
  if (!step) return undefined;
  history.future.push({ bytes: session.files.get(session.scenery), what: step.what });
  return loadBytes(step.bytes, `Undone: ${step.what}`);
});

const redo = () => inTurn(() => {
  const step = history.future.pop();
  if (!step) return undefined;
  history.past.push({ bytes: session.files.get(session.scenery), what: step.what });
  return loadBytes(step.bytes, `Redone: ${step.what}`);
});

// Back to the bytes the file had when it was opened, itself a step that can be undone.
const revert = () => inTurn(() => {
  if (!history.original || history.original === session.files.get(session.scenery)) return undefined;
  history.past.push({ bytes: session.files.get(session.scenery), what: 'the edits reverted' });
  history.future = [];
  return loadBytes(history.original, `${session.scenery} is as it was opened again.`);
});

function showHistory() {
  $('undo').disabled = !history.past.length;
  $('redo').disabled = !history.future.length;
  $('revert').disabled = !history.original || history.original === session.files.get(session.scenery);
  $('undo').title = history.past.length ? `undo: ${history.past[history.past.length - 1].what}` : 'nothing to undo';
  $('redo').title = history.future.length ? `redo: ${history.future[history.future.length - 1].what}` : 'nothing to redo';
}

$('undo').addEventListener('click', undo);
$('redo').addEventListener('click', redo);
$('revert').addEventListener('click', revert);
// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y (or with the Command key); a field being typed in keeps
// them for its own text.
document.addEventListener('keydown', (event) => {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.target.closest?.('input, textarea, select')) return;
  const key = event.key.toLowerCase();
  if (key === 'z' && !event.shiftKey) undo();
  else if ((key === 'z' && event.shiftKey) || key === 'y') redo();
  else return;
  event.preventDefault();
});

// Edits one after another, each on the bytes the one before left and once the scenery they
// were made on is the one shown (a range typed, then a place dragged at once, keeps both).
let editing = Promise.resolve();
const inTurn = (edit) => {
  const done = editing.then(() => loaded()).then(edit);
  editing = done.then(() => {}, () => {});
  return done;
};

// ---- Ranges: one field per object whose dist the engine read
let objects = [];
const rangeList = virtualList($('ranges'), { rowPx: RANGE_PX, rows: (first, end) => objects.slice(first, end).map(rangeRow) });

function rangeRow({ object, o }) {
  const input = el('input', { type: 'number', step: '0.01', min: '0', className: 'range', value: object.dist.text, dataset: { object: o } });
  input.addEventListener('change', () => setRange(o, input.value));
  const name = objectName(object);
  return el('div', { className: 'range-row' }, el('label', {}, `object ${o + 1}${name ? ` "${name}"` : ''} (${object.kind}, line ${object.line}) range (nm) `, input));
}

export const setRange = (o, value) => inTurn(() => rangeEdit(o, value));

function rangeEdit(o, value) {
  const dist = session.info.scenery.objects[o].dist;
  if (!dist || !(value.trim() !== '' && Number(value) >= 0)) {
    say(`Object ${o + 1}'s range was not changed: "${value}" is not a range of 0 nm or more.`);
    return undefined;
  }
  const bytes = replaced(dist.line, dist.column, dist.text, value.trim());
  if (!bytes) {
    say(`Object ${o + 1}'s range could not be changed: its dist was not found at line ${dist.line}.`);
    return undefined;
  }
  return loadEdited(bytes, `${session.scenery} changed: object ${o + 1}'s range is ${value.trim()} nm.`, `object ${o + 1}'s range set to ${value.trim()} nm`);
}

// ---- A finding's fix: bytes to replace where the check found them. Its columns count a
// byte-order mark as part of line 1.
export const applyFix = (finding) => inTurn(() => fixEdit(finding));

function fixEdit(finding) {
  let bytes = session.files.get(session.scenery);
  const at = (fix) => (fix.line === 1 ? 0 : session.lines[fix.line - 1]) + fix.column - 1;
  // From the last in the file, so that each leaves the places of those before it.
  for (const fix of [...finding.fixes].sort((a, b) => at(b) - at(a))) {
    const start = at(fix);
    if (start < 0 || start + fix.length > bytes.length) {
      say(`The fix at line ${fix.line} could not be applied: the file is shorter than the check read.`);
      return undefined;
    }
    const now = encoder.encode(fix.replacement);
    const changed = new Uint8Array(bytes.length - fix.length + now.length);
    changed.set(bytes.subarray(0, start), 0);
    changed.set(now, start);
    changed.set(bytes.subarray(start + fix.length), start + now.length);
    bytes = changed;
  }
  const what = finding.fixes.map((fix) => fix.what).join(', ');
  return loadEdited(bytes, `${session.scenery} changed at line ${finding.line}: ${what}.`, `line ${finding.line}: ${what}`);
}

// ---- Places: latitude and longitude to 6 decimals, the altitude and the sound as written
const wrapLongitude = (lon) => ((((lon + 180) % 360) + 360) % 360) - 180;
export { wrapLongitude };

function textWithPlace(text, lat, lon) {
  const equals = text.indexOf('=');
  const place = equals < 0 ? text : text.slice(0, equals);
  const parts = place.split(',');
  return [lat.toFixed(6), lon.toFixed(6), ...parts.slice(2)].join(',') + (equals < 0 ? '' : text.slice(equals));
}

export const movePlace = (p, lat, lon) => inTurn(() => placeEdit(p, lat, lon));

function placeEdit(p, lat, lon) {
  const entry = session.info.scenery.entries[p];
  const text = textWithPlace(entry.text, lat, wrapLongitude(lon));
  const bytes = replaced(entry.line, entry.column, entry.text, text);
  if (!bytes) {
    say(`Place ${p + 1} could not be moved: its text was not found at line ${entry.line}.`);
    return undefined;
  }
  return loadEdited(bytes, `${session.scenery} changed: place ${p + 1} is "${text}" (line ${entry.line}).`, `place ${p + 1} moved`);
}

// In place where the browser keeps a handle on the file, else as a download.
$('save-scenery').addEventListener('click', () => work(`Saving ${session.scenery}`, async () => {
  if (await saveInPlace()) return;
  const link = el('a', { href: URL.createObjectURL(new Blob([session.files.get(session.scenery)], { type: 'text/plain' })), download: session.scenery.split('/').pop() });
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}));

on('loaded', () => {
  // A scenery opened, or read again, starts a history of its own.
  if (!session.edited) Object.assign(history, { original: session.files.get(session.scenery), past: [], future: [] });
  showHistory();
  const s = session.info.scenery;
  objects = s ? s.objects.map((object, o) => ({ object, o })).filter(({ object }) => object.dist) : [];
  rangeList.reset(objects.length);
});
