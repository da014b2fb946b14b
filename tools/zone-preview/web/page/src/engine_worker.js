// The engine's own thread: the preview's engine (the plug-in's code in WebAssembly) answers
// the page's requests here, one at a time, so that reading, checking, runs and moves never
// hold up the page. A request is { id, op, args }; the answer { id, result } or { id, error }.
// Each op is one step of the page's work done in full here, so that one answer carries all
// the page needs to show it.
import { Engine } from '../../engine.mjs';

let engine = null;
let files = new Map();
const decimate = (points, most) => {
  const count = points.length / 4;
  if (count <= most) return points;
  const every = count / most;
  const out = new Float64Array(4 * (most + 1));
  let n = 0;
  for (let i = 0; i < most; i++) out.set(points.subarray(4 * Math.floor(i * every), 4 * Math.floor(i * every) + 4), 4 * n++);
  out.set(points.subarray(points.length - 4), 4 * n++);
  return out.subarray(0, 4 * n);
};

// Where each line of a text starts, in bytes; a UTF-8 byte-order mark is not part of line 1.
function lineStarts(bytes) {
  let count = 1;
  for (let i = 0; i < bytes.length; i++) if (bytes[i] === 0x0a) count++;
  const starts = new Uint32Array(count + 1);
  starts[0] = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
  let n = 1;
  for (let i = 0; i < bytes.length; i++) if (bytes[i] === 0x0a) starts[n++] = i + 1;
  starts[n] = bytes.length + 1;  // one past the end, as if a newline followed the last line
  return starts;
}

// The most points of a path the map draws; the run draws every step.
const MAP_POINTS = 20000;

const ops = {
  start({ module }) {
    engine = new Engine(module);
    return true;
  },

  // Every file given, each told apart by its content.
  give({ given }) {
    files = new Map(given);
    engine.clearFiles();
    for (const [name, bytes] of files) engine.addFile(name, bytes);
    return [...files.keys()].map((name) => [name, engine.fileKind(name)]);
  },

  kinds() {
    return [...files.keys()].map((name) => [name, engine.fileKind(name)]);
  },

  pathFormats() {
    return engine.pathFormats();
  },

  // The scenery read, checked and set up; the path's points as the engine reads them. The
  // answer is all the page shows of them before any run.
  load({ scenery, path, loadRadiusNm, pathOptions }) {
    engine.setPathOptions(pathOptions);
    const check = engine.run({ scenery, path, check: true });
    const fixes = engine.fixes().filter((finding) => finding.fixes.length);
    const info = engine.startLive({ scenery, loadRadiusNm });
    const lines = files.has(scenery) ? lineStarts(files.get(scenery)) : new Uint32Array([0, 1]);
    let points = null;
    if (path) {
      const read = engine.pathPoints(path);
      points = { ...read, drawn: read.status === 0 ? decimate(read.points, MAP_POINTS) : new Float64Array(0), first: read.count ? Array.from(read.points.subarray(0, 4)) : null };
      delete points.points;
    }
    return { listing: check.listing, fixes, info, lines, points };
  },

  // The plug-in loaded afresh and set up, as loading the scenery again would.
  restart({ scenery, loadRadiusNm }) {
    return engine.startLive({ scenery, loadRadiusNm });
  },

  move({ lat, lon, altFt, timeS }) {
    return engine.move(lat, lon, altFt, timeS);
  },

  // The plug-in afresh, then the steps [t, lat, lon, alt] before the last, then the last as
  // one move: the listener where a flight's step left it.
  replay({ scenery, loadRadiusNm, steps }) {
    const info = engine.startLive({ scenery, loadRadiusNm });
    if (info.status !== 0) return { info, step: null };
    if (steps.length > 4) engine.moves(steps.subarray(0, steps.length - 4));
    const last = steps.subarray(steps.length - 4);
    return { info, step: engine.move(last[1], last[2], last[3], last[0]) };
  },

  // A whole flight: along the route drawn, the pass a report names, or the path file.
  flight({ scenery, path, route, pass, hover, pathOptions, loadRadiusNm }) {
    if (route) engine.setRoute(route);
    else if (pass) engine.setPass(pass);
    else if (hover) engine.setHover(hover);
    engine.setPathOptions(pathOptions);
    const out = engine.run({ scenery, path: route || pass || hover ? '' : path, table: false, rows: true, loadRadiusNm });
    if (out.status !== 0) return { out };
    return { out, figures: engine.figures(), sounds: engine.sounds(), table: engine.tableIndex(), plot: engine.plot(), unheard: engine.unheard() };
  },

  plot({ t0, t1 }) {
    return engine.plot(t0, t1);
  },

  tableLines({ first, count }) {
    return engine.tableLines(first, count);
  },
};

self.onmessage = ({ data: { id, op, args } }) => {
  try {
    self.postMessage({ id, result: ops[op](args) });
  } catch (error) {
    self.postMessage({ id, error: String(error && error.message ? error.message : error) });
  }
};
