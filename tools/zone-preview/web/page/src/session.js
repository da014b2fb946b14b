// What the page holds, in one place: the files by name, which is the scenery and which the
// path, what the engine made of them, and the listener's plug-in session. Only this module
// changes it; the views are told through on('loaded' | 'stepped', ...).
import { request, work } from './work.js';

export const session = {
  files: new Map(),
  scenery: '',
  path: '',
  loadRadiusNm: 0,
  pathOptions: { speedKt: 0, track: 0 },
  info: null,     // the engine's scenery and set-up (startLive)
  listing: '',    // the check's findings and verdict
  fixes: [],      // the scenery's findings that carry a fix: { line, column, message, fixes }
  lines: null,    // where each line of the scenery starts, in bytes
  points: null,   // the path as the engine reads it: status, listing, drawn, first, count
  listener: null, // [lat, lon, altFt]
  step: null,     // the update just made
  edited: false,
  keepView: false,
  generation: 0,  // one more for each load: answers for an older one are dropped
};

const handlers = { loaded: [], stepped: [], restarted: [] };
export const on = (event, handler) => handlers[event].push(handler);
const emit = (event, ...args) => handlers[event].forEach((handler) => handler(...args));
// The views told one after another, the page let draw a frame between them once they have
// taken FRAME_MS: a scenery of 10,000 places is shown over a few frames, none of them long.
const FRAME_MS = 50;
// After the next frame is drawn; a hidden page draws none, so at most 100 ms later.
const nextFrame = () => new Promise((resolve) => {
  const timer = setTimeout(resolve, 100);
  requestAnimationFrame(() => setTimeout(() => {
    clearTimeout(timer);
    resolve();
  }, 0));
});
async function emitSpread(event) {
  let since = performance.now();
  for (const handler of handlers[event]) {
    handler(session);
    if (performance.now() - since > FRAME_MS) {
      await nextFrame();
      since = performance.now();
    }
  }
}

// The files given to the engine, each with its kind as the engine tells it.
export async function give(files) {
  return new Map(await request('give', { given: [...files] }));
}

// A load begun: the answers of every load, run or move asked for before it are dropped.
export const beginLoad = () => ++session.generation;

// Resolves once the load last begun has been shown or dropped: what is asked of the engine
// after that is asked of the scenery shown.
let loading = Promise.resolve();
export const loaded = () => loading;

// FILES loaded: the scenery checked, set up and shown, the path read, the listener at
// LISTENER or the path's start. Resolves to false when a newer load came first.
export function load(args) {
  const done = loadNow(args);
  loading = done.then(() => {}, () => {});
  return done;
}

// EDITED: the scenery's bytes are the page's edit of the last ones; KEEP_VIEW: the same scenery
// again (edited, or read again), so the map's view and the drawn route stay.
async function loadNow({ files, scenery, path = '', loadRadiusNm = 0, pathOptions = session.pathOptions, listener = null, edited = false, keepView = edited, given = false, generation = beginLoad() }) {
  if (!given) await give(files);
  const loaded = await request('load', { scenery, path, loadRadiusNm, pathOptions });
  if (generation !== session.generation) return false;
  Object.assign(session, { files, scenery, path, loadRadiusNm, pathOptions, edited, keepView, info: loaded.info, listing: loaded.listing, fixes: loaded.fixes,
    lines: loaded.lines, points: loaded.points, step: null, listener: null });
  await emitSpread('loaded');
  if (generation !== session.generation) return false;
  const first = listener ?? firstListener();
  if (first) await stepTo(...first);
  return true;
}

// The plug-in afresh, set up as loading the scenery again would; the listener where it was.
export async function restart({ loadRadiusNm = session.loadRadiusNm } = {}) {
  await loading;
  const generation = session.generation;
  const info = await request('restart', { scenery: session.scenery, loadRadiusNm });
  if (generation !== session.generation) return;
  Object.assign(session, { info, loadRadiusNm, step: null });
  emit('restarted', session);
  if (session.listener) await stepTo(...session.listener);
}

// One update of the plug-in with the listener at LAT, LON, ALT_FT: a second after the last
// move, or at TIME_S.
export async function moveTo(lat, lon, altFt, timeS) {
  await loading;
  return stepTo(lat, lon, altFt, timeS);
}

async function stepTo(lat, lon, altFt, timeS) {
  const generation = session.generation;
  session.listener = [lat, lon, altFt];
  if (!session.info || session.info.status !== 0) {
    session.step = null;
    emit('stepped', session);
    return null;
  }
  const begin = performance.now();
  const step = await request('move', { lat, lon, altFt, timeS });
  if (generation !== session.generation) return null;
  timings.push(performance.now() - begin);
  session.step = step;
  emit('stepped', session);
  return step;
}
export const timings = [];

// The listener where a flight's STEPS ([t, lat, lon, alt] each, flat) leave it: the plug-in
// afresh, every step made, the last one shown.
export async function replay(steps) {
  await loading;
  const generation = session.generation;
  const { info, step } = await request('replay', { scenery: session.scenery, loadRadiusNm: session.loadRadiusNm, steps });
  if (generation !== session.generation) return;
  const k = steps.length - 4;
  Object.assign(session, { info, step, listener: [steps[k + 1], steps[k + 2], steps[k + 3]] });
  emit('restarted', session);
  emit('stepped', session);
}

// Where the listener starts: the path's first point as the engine reads it, or within the
// first place's range, at its altitude.
const FT_PER_M = 1 / 0.3048;
function firstListener() {
  if (session.points && session.points.first) return session.points.first.slice(1, 4);
  const s = session.info && session.info.scenery;
  const entry = s && s.entries.find((e) => e.place);
  if (!entry) return null;
  const rangeFt = s.objects[entry.object].rangeFt ?? 1000;
  // Half its range north of it, at its own height, so that something is heard from the start
  // (a listener on the ground below places high up would hear nothing).
  return [entry.place[0] + (0.5 * rangeFt) / FT_PER_M / ((6371008.8 * Math.PI) / 180), entry.place[1], entry.place[2] ?? 0];
}

export const loadWork = (label, args) => work(label, () => load(args));
