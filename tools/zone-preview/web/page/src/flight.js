// The flight: a whole run along the path file, a route drawn on the map, or the pass a report
// names, computed by the engine; shown on the map, the plot and the table, with a cursor at
// one step, and played as the CLI's WAV would sound.
import L from 'leaflet';
import { $, el, setText } from './dom.js';
import { map } from './map_view.js';
import { placeCursor, plotAxis, showPlot, clearPlot, timeAt } from './plot.js';
import { labelsAt, pathLayer, showUnheard } from './scenery_map.js';
import { loaded, on, replay, restart, session } from './session.js';
import { lastAtOrBefore, markStep, showTable, stepOfLine, tableText } from './table.js';
import { request, say, work } from './work.js';
import { runningContext, soundBuffer } from './audio.js';

// The map's colours of a path, as the CLI's map: a place in range, out of range with a volume
// standing, nothing heard yet.
const PATH_COLOURS = { in: '#1a9850', out: '#f46d43', none: '#9e9e9e' };
const flightLayer = L.layerGroup().addTo(map);
const routeLayer = L.layerGroup().addTo(map);
const marker = L.circleMarker([0, 0], { radius: 7, color: '#000', weight: 2, fillColor: '#ffdd00', fillOpacity: 1, interactive: false });

export const flight = { run: null, cursor: 0, cursorTime: 0, window: null, playing: null, waypoints: [], pass: null, hover: null };
flight.tableText = tableText;
flight.markerAt = () => {
  const at = marker.getLatLng();
  return [at.lat, at.lng];
};

function clearFlight() {
  stopPlayback();
  Object.assign(flight, { run: null, cursor: 0, cursorTime: 0, window: null, labelled: false });
  flightLayer.clearLayers();
  if (map.hasLayer(marker)) map.removeLayer(marker);
  clearPlot();
  showTable(null);
  $('flight-shown').hidden = true;
  showUnheard([]);
  setText($('summary'), '');
  setText($('flight-status'), session.path ? `Path ${session.path}: "Run the path" computes the flight.` : 'No path: open one, or draw one on the map.');
  $('playback').disabled = true;
  $('listener-here').disabled = true;
  setText($('clock'), '-');
}

// The drawn route when it has two waypoints or more, else the pass or hover a report names,
// else the path file.
export async function runFlight() {
  await loaded();
  const generation = session.generation;
  stopPlayback();
  const route = flight.waypoints.length >= 2;
  if (!route && !session.path && !flight.pass && !flight.hover) {
    setText($('flight-status'), 'No path: open one, or draw one on the map.');
    return;
  }
  const alt = Number($('route-altitude').value) || 0;
  const begin = performance.now();
  const answer = await request('flight', {
    scenery: session.scenery, path: session.path, loadRadiusNm: session.loadRadiusNm,
    route: route ? { waypoints: flight.waypoints.map((w) => [w[0], w[1], alt]), speedKt: Number($('route-speed').value), stepS: Number($('route-step').value) } : null,
    pass: !route && !session.path ? flight.pass : null,
    hover: !route && !session.path ? flight.hover : null,
    pathOptions: { speedKt: Number($('path-speed').value) || 0, track: session.pathOptions.track || 0 },
  });
  // A load since asked for the run has the engine's live session now, and the page.
  if (generation !== session.generation) return;
  // The run ended the live session: the listener's plug-in afresh, where it stood.
  await restart();
  if (generation !== session.generation) return;
  if (answer.out.status !== 0) {
    clearFlight();
    setText($('flight-status'), answer.out.fault || answer.out.listing);
    return;
  }
  const f = answer.figures;
  flight.run = { ...f, table: answer.table, summary: answer.out.summary, sounds: answer.sounds, route, plotSvg: answer.plot };
  showUnheard(answer.unheard);
  flight.window = null;
  flight.runMs = performance.now() - begin;
  await showFlight();
  flight.shownMs = performance.now() - begin;
  // From the page's start, for the benchmarks.
  flight.shownAt = performance.now();
  setText($('flight-status'), `${f.steps} steps, ${(f.time[f.steps - 1] - f.time[0]).toFixed(1)} s` +
    (route ? `, along the ${flight.waypoints.length} waypoints drawn` : session.path ? `, along ${session.path}` : ', as the command line gave it'));
}

function stateOfStep(run, k) {
  for (let p = 0; p < run.places; p++) if (run.inRange[k * run.places + p]) return 'in';
  return run.standing[k] > 0 ? 'out' : 'none';
}

// Each stretch in the colour of what the step at its end left the user hearing.
function drawFlight(run) {
  flightLayer.clearLayers();
  pathLayer.clearLayers();
  const states = Array.from({ length: run.steps }, (_, k) => stateOfStep(run, k));
  flight.drawn = { lines: 0, points: 0 };
  let from = 0;
  for (let k = 1; k <= run.steps; k++) {
    const state = states[Math.min(from + 1, run.steps - 1)];
    if (k < run.steps && states[k] === state) continue;
    const points = [];
    for (let j = from; j < Math.min(k + 1, run.steps); j++) points.push([run.user[3 * j], run.user[3 * j + 1]]);
    L.polyline(points, { color: PATH_COLOURS[state], weight: 3, interactive: false, className: `flight-${state}` }).addTo(flightLayer);
    flight.drawn.lines++;
    flight.drawn.points += points.length;
    from = k;
  }
  marker.addTo(map);
  showPathKey(new Set(states));
}

// The key to the path's colours: those the run has.
const PATH_KEY = { in: 'a place in range: the plug-in sets the volume', out: 'out of range: the last volume stands, the sound goes on', none: 'nothing heard yet' };
function showPathKey(seen) {
  $('path-key').replaceChildren(...Object.keys(PATH_KEY).filter((state) => seen.has(state)).map((state) =>
    el('span', {}, el('i', { style: { background: PATH_COLOURS[state] } }), `path where ${PATH_KEY[state]}`)));
}

async function showFlight() {
  const run = flight.run;
  $('flight-shown').hidden = false;
  drawFlight(run);
  setText($('summary'), run.summary);
  $('playback').disabled = false;
  $('listener-here').disabled = false;
  await Promise.all([showTable(run.table).then(() => seek(0)), drawPlot()]);
}

// ---- The plot, drawn again by the engine for each window of time
async function drawPlot() {
  const run = flight.run;
  const svg = flight.window ? await request('plot', { t0: flight.window[0], t1: flight.window[1] }) : run.plotSvg;
  if (flight.run !== run) return;
  showPlot(svg);
  placeCursor(flight.cursorTime);
}

function zoomTo(t0, t1) {
  const run = flight.run;
  const first = run.time[0], last = run.time[run.steps - 1];
  const span = Math.max(t1 - t0, Math.min(1, last - first));
  t0 = Math.max(first, Math.min(t0, last - span));
  t1 = Math.min(last, t0 + span);
  flight.window = t1 - t0 >= last - first ? null : [t0, t1];
  return work('Drawing the plot', drawPlot);
}

let plotDrag = null;
$('plot').addEventListener('wheel', (event) => {
  const axis = plotAxis();
  if (!axis || !flight.run) return;
  event.preventDefault();
  const t = timeAt(axis, event.clientX);
  const factor = event.deltaY < 0 ? 0.8 : 1.25;
  zoomTo(t - (t - axis.t0) * factor, t + (axis.t1 - t) * factor);
}, { passive: false });
$('plot').addEventListener('mousedown', (event) => {
  const axis = plotAxis();
  if (!axis || !flight.run || event.button !== 0) return;
  plotDrag = { axis, x: event.clientX, band: null };
});
document.addEventListener('mousemove', (event) => {
  if (!plotDrag) return;
  const dx = event.clientX - plotDrag.x;
  if (!plotDrag.band && Math.abs(dx) < 4) return;
  if (!plotDrag.band) {
    plotDrag.band = document.createElement('div');
    plotDrag.band.className = 'zp-zoom';
    $('plot').append(plotDrag.band);
  }
  const left = Math.min(event.clientX, plotDrag.x) - plotDrag.axis.box.left;
  Object.assign(plotDrag.band.style, { left: `${left}px`, width: `${Math.abs(dx)}px` });
});
document.addEventListener('mouseup', (event) => {
  if (!plotDrag) return;
  const { axis, x, band } = plotDrag;
  plotDrag = null;
  if (band) zoomTo(timeAt(axis, Math.min(x, event.clientX)), timeAt(axis, Math.max(x, event.clientX)));
  else seekTime(timeAt(axis, event.clientX));
});
$('plot').addEventListener('dblclick', () => {
  if (!flight.run) return;
  flight.window = null;
  work('Drawing the plot', drawPlot);
});

// ---- The cursor: one step of the flight, on the plot, the map and the table
const stepAt = (t) => lastAtOrBefore(flight.run.time, t);

// The flight's step K as the labels show an update: the places in range and the sound heard,
// the one loaded last at or before it.
function stepForLabels(run, k) {
  const inRange = [];
  for (let p = 0; p < run.places; p++) if (run.inRange[k * run.places + p]) inRange.push(p);
  const loaded = run.sounds.filter((sound) => sound.loadStep <= k);
  return { inRange, sound: loaded.length ? loaded[loaded.length - 1].name : '' };
}

function seek(k, t = flight.run.time[k]) {
  const run = flight.run;
  if (k !== flight.cursor || !flight.labelled) labelsAt(stepForLabels(run, k));
  flight.labelled = true;
  flight.cursor = k;
  flight.cursorTime = t;
  marker.setLatLng([run.user[3 * k], run.user[3 * k + 1]]);
  placeCursor(t);
  setText($('clock'), `${t.toFixed(2)} s, step ${k + 1} of ${run.steps}`);
  flight.onSeek?.();
  return markStep(k);
}

export function seekTime(t) {
  if (!flight.run) return;
  const run = flight.run;
  t = Math.max(run.time[0], Math.min(t, run.time[run.steps - 1]));
  const playing = Boolean(flight.playing);
  if (playing) stopPlayback();
  seek(stepAt(t), t);
  if (playing) startPlayback(t);
}

$('table-body').addEventListener('click', (event) => {
  const row = event.target.closest('[data-row]');
  if (!row || !flight.run) return;
  seekTime(flight.run.time[stepOfLine(Number(row.dataset.row))]);
});

// ---- Playback: every sound loaded in the run loops from the step that loaded it, its gain
// going in a straight line from one step's volume to the next; the sounds are summed.
export function scheduleRun(context, destination, from, when) {
  const run = flight.run;
  const t0 = run.time[0];
  const nodes = [];
  for (const sound of run.sounds) {
    const bytes = session.files.get(sound.name);
    const buffer = bytes && soundBuffer(context, bytes);
    if (!buffer) continue;
    const loadTime = run.time[sound.loadStep];
    // The CLI's sound starts at the first sample at or after its load step.
    const startT = t0 + Math.ceil((loadTime - t0) * context.sampleRate) / context.sampleRate;
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.loop = true;
    const gain = context.createGain();
    const at = (t) => when + (t - from);
    const clamp = (v) => Math.min(1, Math.max(0, v));
    const begin = Math.max(from, startT);
    const k0 = Math.max(sound.loadStep, stepAt(begin));
    gain.gain.setValueAtTime(clamp(volumeAt(run, sound, begin)), at(begin));
    for (let k = k0 + 1; k < run.steps; k++) gain.gain.linearRampToValueAtTime(clamp(sound.volume[k - sound.loadStep]), at(run.time[k]));
    source.connect(gain).connect(destination);
    const offset = (begin - startT) * buffer.sampleRate;
    source.start(at(begin), (offset % buffer.length) / buffer.sampleRate);
    source.stop(at(run.time[run.steps - 1]));
    nodes.push(source);
  }
  return nodes;
}

// A sound's gain at time T, between the steps' volumes.
function volumeAt(run, sound, t) {
  const k = Math.max(sound.loadStep, stepAt(t));
  const a = sound.volume[k - sound.loadStep];
  if (k + 1 >= run.steps) return a;
  const b = sound.volume[k + 1 - sound.loadStep];
  return a + ((b - a) * (t - run.time[k])) / (run.time[k + 1] - run.time[k]);
}

async function startPlayback(from) {
  const context = await runningContext();
  if (!context || !flight.run) return;
  const when = context.currentTime + 0.05;
  flight.playing = { nodes: scheduleRun(context, context.destination, from, when), when, from };
  setText($('playback'), 'Pause');
  const follow = () => {
    if (!flight.playing) return;
    const t = flight.playing.from + Math.max(0, context.currentTime - flight.playing.when);
    const run = flight.run;
    if (t >= run.time[run.steps - 1]) {
      stopPlayback();
      seek(run.steps - 1);
      return;
    }
    const k = stepAt(t);
    if (k !== flight.cursor) seek(k, t);
    else {
      flight.cursorTime = t;
      placeCursor(t);
    }
    requestAnimationFrame(follow);
  };
  requestAnimationFrame(follow);
}

function stopPlayback() {
  if (!flight.playing) return;
  for (const node of flight.playing.nodes) node.stop();
  flight.playing = null;
  setText($('playback'), 'Play');
}

$('playback').addEventListener('click', () => {
  if (!flight.run) return;
  if (flight.playing) stopPlayback();
  else {
    const run = flight.run;
    startPlayback(flight.cursorTime >= run.time[run.steps - 1] ? run.time[0] : flight.cursorTime).catch((error) => say(`Playback failed: ${error.message}`));
  }
});

// ---- The listener at the cursor's step: the plug-in afresh, then every step of the flight up
// to it, so that its state is the flight's there.
function listenerAtStep(k) {
  const run = flight.run;
  const steps = new Float64Array(4 * (k + 1));
  for (let j = 0; j <= k; j++) steps.set([run.time[j], run.user[3 * j], run.user[3 * j + 1], run.user[3 * j + 2]], 4 * j);
  return work(`Replaying the flight up to step ${k + 1}`, () => replay(steps));
}
$('listener-here').addEventListener('click', () => flight.run && listenerAtStep(flight.cursor));

// ---- Drawing a path: each click on the map a waypoint
const round6 = (x) => Math.round(x * 1e6) / 1e6;
function drawRoute() {
  routeLayer.clearLayers();
  if (flight.waypoints.length) L.polyline(flight.waypoints, { color: '#333', weight: 2, dashArray: '4 4', interactive: false }).addTo(routeLayer);
  flight.waypoints.forEach((w) => L.circleMarker(w, { radius: 4, color: '#333', fillColor: '#fff', fillOpacity: 1, interactive: false }).addTo(routeLayer));
}
// The route a report holds, drawn as if clicked.
export function setRoute({ waypoints, speedKt, stepS, altFt }) {
  flight.waypoints = waypoints.map((w) => [w[0], w[1]]);
  $('route-speed').value = speedKt;
  $('route-step').value = stepS;
  $('route-altitude').value = altFt;
  drawRoute();
}
map.on('click', (event) => {
  if (!$('draw').checked) return;
  flight.waypoints.push([round6(event.latlng.lat), round6(event.latlng.lng)]);
  drawRoute();
});
$('clear-route').addEventListener('click', () => {
  flight.waypoints = [];
  drawRoute();
});

// Keys on the plot or the table: the arrows step the cursor a step at a time, space plays
// and pauses.
function flightKey(event) {
  if (!flight.run) return;
  const run = flight.run;
  if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
    event.preventDefault();
    const k = Math.max(0, Math.min(run.steps - 1, flight.cursor + (event.key === 'ArrowRight' ? 1 : -1)));
    seekTime(run.time[k]);
  } else if (event.key === ' ') {
    event.preventDefault();
    $('playback').click();
  }
}
$('plot').tabIndex = 0;
$('plot').addEventListener('keydown', flightKey);
$('table').addEventListener('keydown', flightKey);
$('run').addEventListener('click', () => work('Running the flight', runFlight));

// A new scenery has no flight yet; an edit of the same one keeps the pass a report names.
// A new scenery clears the drawn route as well; the same one again keeps it.
on('loaded', () => {
  if (!session.edited) Object.assign(flight, { pass: null, hover: null });
  if (!session.keepView && flight.waypoints.length) {
    flight.waypoints = [];
    drawRoute();
  }
  clearFlight();
});
