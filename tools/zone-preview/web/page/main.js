// zone-preview.html: the preview's engine (the plug-in's own code in WebAssembly) in a page.
// Open a scenery with its sounds, see the check's findings beside its text, and move the
// listener on a map: each move is one update of the plug-in, whose state stays between moves.
// Or run a whole flight along a path file or one drawn on the map, and play what is heard.
import L from 'leaflet';
import { kml as kmlToGeoJson } from '@tmcw/togeojson';
import { Engine } from '../engine.mjs';

const data = JSON.parse(document.getElementById('zp-data').textContent);
const $ = (id) => document.getElementById(id);
const bytesOf = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
const decoder = new TextDecoder();
const FT_PER_M = 1 / 0.3048;
const OBJECT_COLOURS = ['#1f5fbf', '#c0392b', '#2e8b57', '#8e44ad', '#d35400', '#16a085', '#7f8c8d'];
const colourOf = (object) => OBJECT_COLOURS[object % OBJECT_COLOURS.length];
const TILE_URL = 'https://tile.openstreetmap.org/{z}/{x}/{y}.png';

const engine = new Engine(new WebAssembly.Module(bytesOf(data.engine)));
// What the page holds: the files by name, the scenery's name among them, an optional path.
const state = { files: new Map(), scenery: '', path: '', loadRadiusNm: 0, info: null, listener: null, step: null, timings: [] };
window.zpPage = state;  // for the browser test

// ---- Telling files apart by their content
function kindOf(bytes) {
  const head = decoder.decode(bytes.subarray(0, 4));
  if (head === 'RIFF') return 'sound';
  const text = decoder.decode(bytes.subarray(0, 4096));
  if (/^\s*object\s/m.test(text)) return 'scenery';
  if (/^\uFEFF?\s*</.test(text)) return /<kml[\s>]/.test(text) ? 'kml' : /<gpx[\s>]/.test(text) ? 'path' : 'unknown';
  if (/^\uFEFF?A[^,\r\n]*\r?\n/.test(text) && /^[BH]/m.test(text)) return 'path';
  if (/^\s*time_s\s*[,;]/m.test(text) || /^\s*-?\d+(\.\d+)?\s*[,;]\s*-?\d/m.test(text)) return 'path';
  return 'unknown';
}

async function openFiles(list) {
  const files = new Map();
  let scenery = '', path = '';
  const unknown = [];
  for (const file of list) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    let kind = kindOf(bytes);
    // A path's content may not tell (a CSV without a time column): its name does.
    if (kind === 'unknown' && /\.(csv|gpx|igc)$/i.test(file.name)) kind = 'path';
    files.set(file.name, bytes);
    if (kind === 'kml' && !path) {
      // The engine reads no KML: its track as CSV, under the KML's name.
      const csv = kmlAsCsv(decoder.decode(bytes));
      if (csv) {
        files.set(file.name, new TextEncoder().encode(csv));
        path = file.name;
      } else unknown.push(`${file.name} (no track or line in it)`);
    } else if (kind === 'scenery' && !scenery) scenery = file.name;
    else if (kind === 'path' && !path) path = file.name;
    else if (kind === 'unknown') unknown.push(file.name);
  }
  if (!scenery) {
    say(`No scenery among ${[...files.keys()].join(', ')}: give a scenery file (one with an 'object') with its sounds.`);
    return;
  }
  say(unknown.length ? `Not recognised, left aside: ${unknown.join(', ')}` : '');
  load({ files, scenery, path, loadRadiusNm: Number($('load-radius').value) || 0 });
}

function openExample(name) {
  const example = data.examples[name];
  const files = new Map(Object.entries(example.files).map(([file, b64]) => [file, bytesOf(b64)]));
  $('load-radius').value = example.loadRadiusNm;
  $('path-speed').value = 0;
  state.track = 0;
  load({ files, scenery: example.scenery, path: example.path, loadRadiusNm: example.loadRadiusNm });
}

// A report: the scenery, its sounds, the path and the options written into the page, run
// when it opens.
function openReport(report) {
  const files = new Map(Object.entries(report.files).map(([file, b64]) => [file, bytesOf(b64)]));
  $('load-radius').value = report.loadRadiusNm;
  $('path-speed').value = report.speedKt;
  state.track = report.track;
  // A straight pass or a hover, as the command line gave it.
  if (report.pass) state.pass = () => engine.setPass({ from: report.pass.from, to: report.pass.to, speedKt: report.speedKt, stepS: report.stepS });
  if (report.hover) state.pass = () => engine.setHover({ at: report.hover.at, durationS: report.hover.durationS, stepS: report.stepS });
  state.keepPass = true;
  load({ files, scenery: report.scenery, path: report.path, loadRadiusNm: report.loadRadiusNm });
  runFlight();
}

// The first track (with times) or line of a KML file as the CSV that zone-preview reads; a
// line without times needs a path speed.
function kmlAsCsv(text) {
  const geo = kmlToGeoJson(new DOMParser().parseFromString(text, 'text/xml'));
  for (const feature of geo.features) {
    let g = feature.geometry;
    if (!g) continue;
    let times = feature.properties && feature.properties.coordinateProperties && feature.properties.coordinateProperties.times;
    if (g.type === 'MultiLineString') {
      g = { type: 'LineString', coordinates: g.coordinates[0] };
      times = times && times[0];
    }
    if (g.type !== 'LineString' || g.coordinates.length === 0) continue;
    const timed = Array.isArray(times) && times.length === g.coordinates.length;
    const rows = g.coordinates.map((c, i) => (timed ? `${times[i]},` : '') + `${c[1]},${c[0]},${c[2] ?? 0}`);
    return `${timed ? 'time,' : ''}lat,lon,alt_m\n${rows.join('\n')}\n`;
  }
  return '';
}

function say(text) {
  $('message').textContent = text;
}

// ---- Loading: the check, the text, the map, and the plug-in set up
function load({ files, scenery, path, loadRadiusNm }) {
  // Edited in the page: set again by the edit that loads its change.
  Object.assign(state, { files, scenery, path, loadRadiusNm, edited: false });
  if (!state.keepPass) state.pass = null;
  state.keepPass = false;
  engine.clearFiles();
  for (const [name, bytes] of files) engine.addFile(name, bytes);
  engine.setPathOptions({ speedKt: Number($('path-speed').value) || 0, track: state.track || 0 });
  const check = engine.run({ scenery, path, check: true });
  clearFlight();
  showText(decoder.decode(files.get(scenery)));
  showFindings(check.listing);
  start();
  const sounds = state.info.scenery ? state.info.scenery.sounds : [];
  const missing = sounds.filter((s) => !files.has(s));
  $('files').textContent = `${scenery}` + (path ? `, path ${path}` : '') +
    `; sounds: ${sounds.filter((s) => files.has(s)).join(', ') || 'none'}` + (missing.length ? `; missing: ${missing.join(', ')}` : '');
  drawScenery();
  showRanges();
  const first = state.keepListener ?? firstListener();
  state.keepListener = null;
  if (first) {
    $('altitude').value = first[2];
    moveTo(first[0], first[1], first[2]);
  }
}

// ---- Editing the scenery: each object's range, written into its text
// The line of an object's dist tag: the first after its object line and before the next.
function distLine(lines, objectLine) {
  for (let i = objectLine; i < lines.length; i++) {
    if (i > objectLine && /^\s*object\s/.test(lines[i])) break;
    if (/^\s*dist\s/.test(lines[i])) return i;
  }
  return -1;
}

function showRanges() {
  const box = $('ranges');
  box.replaceChildren();
  const s = state.info.scenery;
  if (!s) return;
  const lines = decoder.decode(state.files.get(state.scenery)).split('\n');
  s.objects.forEach((object, o) => {
    const at = distLine(lines, object.line - 1);
    if (at < 0) return;
    const label = document.createElement('label');
    label.textContent = `object ${o + 1} (${object.kind}, line ${object.line}) range (nm) `;
    const input = document.createElement('input');
    input.type = 'number';
    input.step = '0.01';
    input.min = '0';
    input.className = 'range';
    input.dataset.object = o;
    input.value = lines[at].trim().split(/\s+/)[1] ?? '';
    input.addEventListener('change', () => setRange(o, input.value));
    label.append(input);
    box.append(label);
  });
}

// The object's dist tag rewritten, and the scenery loaded again with the listener kept.
function setRange(o, value) {
  const text = decoder.decode(state.files.get(state.scenery));
  const lines = text.split('\n');
  const at = distLine(lines, state.info.scenery.objects[o].line - 1);
  if (at < 0 || !(Number(value) >= 0)) return;
  lines[at] = lines[at].replace(/^(\s*dist\s+)\S+/, `$1${value}`);
  const files = new Map(state.files);
  files.set(state.scenery, new TextEncoder().encode(lines.join('\n')));
  state.keepListener = state.listener;
  state.keepPass = true;
  load({ files, scenery: state.scenery, path: state.path, loadRadiusNm: state.loadRadiusNm });
  state.edited = true;
  say(`${state.scenery} changed: object ${o + 1}'s range is ${value} nm. The text beside the check is the changed scenery; "Save the scenery" writes it.`);
}

$('save-scenery').addEventListener('click', () => {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([state.files.get(state.scenery)], { type: 'text/plain' }));
  link.download = state.scenery.split('/').pop();
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
});

// Loads the plug-in afresh and sets its objects up, as loading the scenery again would.
function start() {
  state.info = engine.startLive({ scenery: state.scenery, loadRadiusNm: state.loadRadiusNm });
  state.step = null;
  if (state.info.status === 2) $('status').textContent = 'The scenery has errors: the plug-in is not run. The map shows what can be read.';
  else if (state.info.status === 1) $('status').textContent = state.info.fault;
  else $('status').textContent = '';
  showPanel(null);
}

function showText(text) {
  const view = $('text');
  view.replaceChildren();
  text.split(/\r?\n/).forEach((line, i) => {
    const row = document.createElement('div');
    row.id = `line-${i + 1}`;
    row.className = 'line';
    row.dataset.line = i + 1;
    row.textContent = line || ' ';
    view.append(row);
  });
}

function showLine(line) {
  for (const marked of document.querySelectorAll('#text .shown')) marked.classList.remove('shown');
  const row = $(`line-${line}`);
  if (!row) return;
  row.classList.add('shown');
  // Scrolled within the text's own box, so that the map stays where it is.
  const view = $('text');
  view.scrollTop = row.offsetTop - view.clientHeight / 2;
}

const FINDING = /^[^:]*:(\d+):(\d+): (error|warning|note): /;

function showFindings(listing) {
  const list = $('findings');
  list.replaceChildren();
  for (const text of listing.split('\n').filter(Boolean)) {
    const item = document.createElement('li');
    const found = FINDING.exec(text);
    if (found) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = `finding ${found[3]}`;
      button.textContent = text;
      button.title = `show line ${found[1]}`;
      button.addEventListener('click', () => showLine(Number(found[1])));
      item.append(button);
    } else {
      item.className = 'verdict';
      item.textContent = text;
    }
    list.append(item);
  }
}

// ---- The map
const map = L.map('map', { zoomSnap: 0.25, attributionControl: true, keyboard: true });
state.map = map;
state.moveTo = (...args) => moveTo(...args);
map.attributionControl.setPrefix(false);
L.control.scale({ imperial: true, metric: true }).addTo(map);
const North = L.Control.extend({
  onAdd() {
    const box = L.DomUtil.create('div', 'north');
    box.innerHTML = '<span aria-hidden="true">&#x25B2;</span>N';
    box.title = 'north is up';
    return box;
  },
});
new North({ position: 'topright' }).addTo(map);
const graticule = L.layerGroup().addTo(map);
const sceneryLayer = L.layerGroup().addTo(map);
const pathLayer = L.layerGroup().addTo(map);
let placeLabels = [];

// Lines of latitude and longitude at a round step for the view: 1, 2 or 5 x 10^k degrees.
function drawGraticule() {
  graticule.clearLayers();
  const b = map.getBounds();
  const span = Math.max(b.getNorth() - b.getSouth(), 1e-9);
  const raw = span / 6;
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw);
  const decimals = Math.max(0, -Math.floor(Math.log10(step)));
  const style = { color: '#9aa7b4', weight: 1, opacity: 0.6, interactive: false };
  for (let i = Math.ceil(b.getSouth() / step); i * step <= b.getNorth(); i++) {
    const lat = i * step;
    L.polyline([[lat, b.getWest()], [lat, b.getEast()]], style).addTo(graticule);
    const y = map.latLngToContainerPoint([lat, b.getWest()]).y;
    L.marker(map.containerPointToLatLng([4, y]), { interactive: false, icon: L.divIcon({ className: 'grid-label', html: `${lat.toFixed(decimals)}°`, iconSize: null }) }).addTo(graticule);
  }
  for (let i = Math.ceil(b.getWest() / step); i * step <= b.getEast(); i++) {
    const lon = i * step;
    L.polyline([[b.getSouth(), lon], [b.getNorth(), lon]], style).addTo(graticule);
    const x = map.latLngToContainerPoint([b.getSouth(), lon]).x;
    L.marker(map.containerPointToLatLng([x + 3, map.getSize().y - 44]), { interactive: false, icon: L.divIcon({ className: 'grid-label bottom', html: `${lon.toFixed(decimals)}°`, iconSize: null }) }).addTo(graticule);
  }
}
map.on('moveend zoomend', drawGraticule);

function drawScenery() {
  sceneryLayer.clearLayers();
  pathLayer.clearLayers();
  placeLabels = [];
  const s = state.info.scenery;
  const points = [];
  if (s) {
    s.entries.forEach((entry, p) => {
      if (!entry.place) {
        placeLabels.push(null);
        return;
      }
      const at = [entry.place[0], entry.place[1]];
      const colour = colourOf(entry.object);
      const rangeFt = s.objects[entry.object].rangeFt;
      // A range beyond half the earth's circumference is drawn as none.
      let circle = null;
      if (rangeFt !== null && rangeFt > 0 && rangeFt / FT_PER_M < 2e7) {
        circle = L.circle(at, { radius: rangeFt / FT_PER_M, color: colour, weight: 1.5, fillOpacity: 0.08, interactive: false }).addTo(sceneryLayer);
        const r = rangeFt / FT_PER_M;
        points.push(L.latLng(at).toBounds(2 * r));
      }
      const dot = L.circleMarker(at, { radius: 5, color: colour, fillColor: colour, fillOpacity: 1, className: 'place' }).addTo(sceneryLayer);
      dot.bindTooltip('', { permanent: true, direction: 'right', className: 'place-label' });
      dot.on('click', () => {
        if (!placeDrag.moved) showLine(entry.line);
      });
      dot.on('mousedown', (event) => startPlaceDrag(event, p, dot, circle));
      placeLabels.push(dot);
      points.push(L.latLngBounds([at, at]));
    });
  }
  const path = pathPoints();
  if (path.length) {
    L.polyline(path.map((p) => [p[0], p[1]]), { color: '#555', weight: 2, dashArray: '6 4', interactive: false }).addTo(pathLayer);
    points.push(L.latLngBounds(path.map((p) => [p[0], p[1]])));
  }
  labelPlaces();
  if (points.length) {
    let all = points.reduce((a, b) => a.extend(b), L.latLngBounds(points[0].getSouthWest(), points[0].getNorthEast()));
    // Places at one point and no range: a view 2 km across.
    if (all.getNorth() - all.getSouth() < 1e-4 && all.getEast() - all.getWest() < 1e-4) all = all.getCenter().toBounds(2000);
    map.fitBounds(all.pad(0.15), { animate: false });
  } else {
    map.setView([0, 0], 2, { animate: false });
  }
  drawGraticule();
}

// ---- Dragging a place: the entry's text gets the new latitude and longitude (its altitude
// and sound as written), and the scenery is loaded again with the listener kept.
const placeDrag = { entry: -1, dot: null, circle: null, from: null, moved: false };

function startPlaceDrag(event, p, dot, circle) {
  if (event.originalEvent.button !== 0) return;
  L.DomEvent.stop(event);
  Object.assign(placeDrag, { entry: p, dot, circle, from: event.containerPoint, moved: false });
  map.dragging.disable();
}

map.on('mousemove', (event) => {
  if (placeDrag.entry < 0) return;
  if (!placeDrag.moved && event.containerPoint.distanceTo(placeDrag.from) < 4) return;
  placeDrag.moved = true;
  placeDrag.dot.setLatLng(event.latlng);
  if (placeDrag.circle) placeDrag.circle.setLatLng(event.latlng);
});

document.addEventListener('mouseup', () => {
  if (placeDrag.entry < 0) return;
  const { entry, dot, moved } = placeDrag;
  placeDrag.entry = -1;
  map.dragging.enable();
  if (moved) {
    const at = dot.getLatLng();
    movePlace(entry, at.lat, at.lng);
  }
  // The click that ends a drag neither shows the line nor adds a waypoint.
  setTimeout(() => { placeDrag.moved = false; }, 0);
});

// Where line LINE (from 1) of a file's bytes starts; a UTF-8 byte-order mark is not part of
// the first line, as the scenery reader counts columns.
function lineStart(bytes, line) {
  let at = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
  for (let l = 1; l < line; l++) {
    at = bytes.indexOf(0x0a, at);
    if (at < 0) return -1;
    at++;
  }
  return at;
}

// The entry's text with its place at LAT, LON: the numbers before the altitude replaced, the
// altitude and the sound file as written.
function textWithPlace(text, lat, lon) {
  const equals = text.indexOf('=');
  const place = equals < 0 ? text : text.slice(0, equals);
  const parts = place.split(',');
  const moved = [lat.toFixed(6), lon.toFixed(6), ...parts.slice(2)].join(',');
  return moved + (equals < 0 ? '' : text.slice(equals));
}

function movePlace(p, lat, lon) {
  const entry = state.info.scenery.entries[p];
  lon = wrapLongitude(lon);
  const bytes = state.files.get(state.scenery);
  const encoder = new TextEncoder();
  const written = encoder.encode(entry.text);
  const start = lineStart(bytes, entry.line);
  const at = start < 0 ? -1 : start + entry.column - 1;
  // The text must be where the reader found it, or nothing is changed.
  if (at < 0 || at + written.length > bytes.length || written.some((b, i) => bytes[at + i] !== b)) {
    say(`Place ${p + 1} could not be moved: its text was not found at line ${entry.line}.`);
    drawScenery();
    return;
  }
  const text = textWithPlace(entry.text, lat, lon);
  const replaced = encoder.encode(text);
  const changed = new Uint8Array(bytes.length - written.length + replaced.length);
  changed.set(bytes.subarray(0, at), 0);
  changed.set(replaced, at);
  changed.set(bytes.subarray(at + written.length), at + replaced.length);
  const files = new Map(state.files);
  files.set(state.scenery, changed);
  state.keepListener = state.listener;
  state.keepPass = true;
  const view = [map.getCenter(), map.getZoom()];
  load({ files, scenery: state.scenery, path: state.path, loadRadiusNm: state.loadRadiusNm });
  state.edited = true;
  map.setView(view[0], view[1], { animate: false });
  say(`${state.scenery} changed: place ${p + 1} is "${text}" (line ${entry.line}). The text beside the check is the changed scenery; "Save the scenery" writes it.`);
}

// Each place: its entry number, its sound file, and the sound heard there when it differs.
function labelPlaces() {
  const s = state.info.scenery;
  if (!s) return;
  const step = state.step;
  placeLabels.forEach((dot, p) => {
    if (!dot) return;
    const entry = s.entries[p];
    let text = `p${p + 1} o${entry.object + 1} ${entry.sound}`;
    // As zone-preview.exe's map labels it: "2 ferry-mill.wav, heard as ferry-north.wav".
    if (step && step.inRange.includes(p) && step.sound && step.sound !== entry.sound) text += `, heard as ${step.sound}`;
    // Only the labels that change: each costs the map a layout.
    if (dot.labelText !== text) dot.setTooltipContent(text);
    dot.labelText = text;
  });
}

// The CSV path's points, for the map only.
function pathPoints() {
  if (!state.path) return [];
  const points = [];
  for (const line of decoder.decode(state.files.get(state.path)).split(/\r?\n/)) {
    const cells = line.split(line.includes(';') ? ';' : ',').map((c) => Number(c.replace(',', '.')));
    if (cells.length >= 3 && cells.slice(0, 3).every(Number.isFinite)) points.push([cells[1], cells[2], Number.isFinite(cells[3]) ? cells[3] : 0]);
  }
  return points;
}

// Where the listener starts: the path's start, or beside the first place, outside its range.
function firstListener() {
  const path = pathPoints();
  if (path.length) return path[0];
  const s = state.info.scenery;
  const entry = s && s.entries.find((e) => e.place);
  if (!entry) return null;
  const rangeFt = s.objects[entry.object].rangeFt ?? 1000;
  return [entry.place[0] + (1.5 * rangeFt) / FT_PER_M / 111120, entry.place[1], 0];
}

// ---- The background tiles: off unless the user turns them on; remembered
let tiles = null;
function setTiles(on) {
  if (tiles) {
    map.removeLayer(tiles);
    tiles = null;
  }
  $('tile-state').textContent = '';
  localStorage.setItem('zone-preview.tiles', on ? 'on' : 'off');
  localStorage.setItem('zone-preview.tileUrl', $('tile-url').value);
  if (!on) return;
  tiles = L.tileLayer($('tile-url').value, { maxZoom: 19, attribution: '© OpenStreetMap contributors' });
  tiles.on('tileerror', () => {
    $('tile-state').textContent = 'Some tiles failed to load: the server may refuse a page opened from a file; another tile URL can be given.';
  });
  tiles.addTo(map);
  tiles.bringToBack();
}

// ---- The listener
const listenerIcon = L.divIcon({ className: 'listener', html: '<div class="listener-dot" tabindex="0" role="button" aria-label="listener: drag it, or move it with the arrow keys"></div>', iconSize: [22, 22] });
const listener = L.marker([0, 0], { draggable: true, icon: listenerIcon, keyboard: false, zIndexOffset: 1000, title: 'listener' });
listener.on('dragend', () => {
  const at = listener.getLatLng();
  moveTo(at.lat, at.lng, Number($('altitude').value) || 0);
});

const round6 = (x) => Math.round(x * 1e6) / 1e6;
// The map's longitudes go on past -180 and 180, to the west as far as to the east.
const wrapLongitude = (lon) => ((((lon + 180) % 360) + 360) % 360) - 180;

// One move: one update of the plug-in with the listener there, a second after the last move
// or at TIME_S (a step of the flight, where it was).
function moveTo(lat, lon, altFt, timeS) {
  if (timeS === undefined) {
    lat = round6(lat);
    lon = round6(wrapLongitude(lon));
  }
  state.listener = [lat, lon, altFt];
  listener.setLatLng([lat, lon]);
  if (!map.hasLayer(listener)) listener.addTo(map);
  if (state.info.status !== 0) {
    showPanel(null);
    return;
  }
  const begin = performance.now();
  const step = engine.move(lat, lon, altFt, timeS);
  state.timings.push(performance.now() - begin);
  state.step = step;
  showPanel(step);
  labelPlaces();
  playHeard();
}

function keyMove(event) {
  const arrows = { ArrowUp: [1, 0], ArrowDown: [-1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };
  const d = arrows[event.key];
  if (!d || !state.listener) return;
  event.preventDefault();
  event.stopPropagation();
  const stepFt = (Number($('key-step').value) || 100) * (event.shiftKey ? 10 : 1);
  const dLat = (stepFt / FT_PER_M) / 111120;
  const [lat, lon, alt] = state.listener;
  moveTo(lat + d[0] * dLat, lon + (d[1] * dLat) / Math.cos((lat * Math.PI) / 180), alt);
  const dot = listener.getElement()?.querySelector('.listener-dot');
  if (dot) dot.focus();
}
document.addEventListener('keydown', (event) => {
  if (event.target.closest && event.target.closest('.listener')) keyMove(event);
});

// ---- The panel: the update just made
function showPanel(step) {
  const s = state.info && state.info.scenery;
  const [lat, lon, alt] = state.listener ?? [NaN, NaN, NaN];
  $('position').textContent = state.listener ? `${lat.toFixed(6)}, ${lon.toFixed(6)}, ${alt} ft` : '-';
  $('position').dataset.lat = lat;
  $('position').dataset.lon = lon;
  $('position').dataset.alt = alt;
  $('step').textContent = step ? `${step.step + 1} (time ${step.time} s)` : '-';
  $('volume').textContent = step ? step.volumeText : '-';
  const driver = step && step.driver >= 0 ? s.entries[step.driver] : null;
  const heardAs = driver && step.sound && step.sound !== driver.sound ? `, heard as ${step.sound}` : '';
  $('set-by').textContent = driver
    ? `place p${step.driver + 1} (object ${driver.object + 1}, line ${driver.line}, ${driver.sound}${heardAs})`
    : step ? 'no volume given yet' : '-';
  $('sound').textContent = step ? step.sound || 'none' : '-';
  $('in-range').textContent = step ? step.inRange.map((p) => `p${p + 1}`).join(', ') || 'none' : '-';
  const calls = step ? [...step.lifecycle.map((e) => `${e.created ? 'created' : 'destroyed'} object ${e.object + 1}: ${e.calls}`), step.calls] : [];
  $('calls').textContent = step ? step.calls || '(none)' : '-';
  $('lifecycle').textContent = calls.length > 1 ? calls.slice(0, -1).join('\n') : '';
  const body = $('distances');
  body.replaceChildren();
  if (!step || !s) return;
  // The nearest few that the plug-in measured, and every one in range.
  const measured = step.distance.map((d, p) => ({ p, d })).filter((x) => x.d !== null).sort((a, b) => a.d - b.d);
  const shown = measured.filter((x, i) => i < 5 || step.inRange.includes(x.p));
  for (const { p, d } of shown) {
    const row = body.insertRow();
    const inRange = step.inRange.includes(p);
    if (inRange) row.className = 'in-range';
    [`p${p + 1}`, `o${s.entries[p].object + 1}`, s.entries[p].sound, d.toFixed(1), inRange ? 'yes' : ''].forEach((text) => {
      row.insertCell().textContent = text;
    });
  }
  if (!shown.length) body.insertRow().insertCell().textContent = 'no place measured in this update';
}

// ---- Sound: the heard file looped at the standing volume
const audio = { context: null, source: null, gain: null, name: '' };
state.audio = audio;
async function playHeard() {
  const on = $('play').checked;
  const step = state.step;
  const name = on && step && step.sound && state.files.has(step.sound) ? step.sound : '';
  if (!on) {
    if (audio.source) audio.source.stop();
    audio.source = null;
    audio.name = '';
    return;
  }
  if (!audio.context) {
    audio.context = new AudioContext();
    audio.gain = audio.context.createGain();
    audio.gain.connect(audio.context.destination);
  }
  audio.gain.gain.value = step && step.standing !== null ? step.standing : 0;
  if (name === audio.name) return;
  if (audio.source) audio.source.stop();
  audio.source = null;
  audio.name = name;
  if (!name) return;
  const buffer = await audio.context.decodeAudioData(state.files.get(name).slice().buffer);
  if (audio.name !== name) return;
  audio.source = audio.context.createBufferSource();
  audio.source.buffer = buffer;
  audio.source.loop = true;
  audio.source.connect(audio.gain);
  audio.source.start();
}

// ---- The flight: a whole run along the path, computed here by the engine
// The map's colours of a path, as the CLI's map: a place in range, out of range with a volume
// standing, nothing heard yet.
const PATH_COLOURS = { in: '#1a9850', out: '#f46d43', none: '#9e9e9e' };
const flightLayer = L.layerGroup().addTo(map);
const routeLayer = L.layerGroup().addTo(map);
const flightMarker = L.circleMarker([0, 0], { radius: 7, color: '#000', weight: 2, fillColor: '#ffdd00', fillOpacity: 1, interactive: false });
const ROW_PX = 18;
const flight = { run: null, cursor: 0, window: null, playing: null, waypoints: [] };
state.flight = flight;
flight.markerAt = () => {
  const at = flightMarker.getLatLng();
  return [at.lat, at.lng];
};

function clearFlight() {
  stopPlayback();
  Object.assign(flight, { run: null, cursor: 0, window: null });
  flightLayer.clearLayers();
  if (map.hasLayer(flightMarker)) map.removeLayer(flightMarker);
  $('plot').replaceChildren();
  $('table-head').textContent = '';
  $('table-rows').replaceChildren();
  $('table-rows').style.height = '0px';
  $('summary').textContent = '';
  $('flight-status').textContent = state.path ? `Path ${state.path}: "Run the path" computes the flight.` : 'No path: open one, or draw one on the map.';
  $('playback').disabled = true;
  $('listener-here').disabled = true;
  $('clock').textContent = '-';
}

// Runs the drawn route when it has two waypoints or more, the path file otherwise.
function runFlight() {
  stopPlayback();
  const route = flight.waypoints.length >= 2;
  if (!route && !state.path && !state.pass) {
    $('flight-status').textContent = 'No path: open one, or draw one on the map.';
    return;
  }
  const begin = performance.now();
  if (route) {
    const alt = Number($('route-altitude').value) || 0;
    engine.setRoute({ waypoints: flight.waypoints.map((w) => [w[0], w[1], alt]), speedKt: Number($('route-speed').value), stepS: Number($('route-step').value) });
  } else if (!state.path) {
    state.pass();
  }
  engine.setPathOptions({ speedKt: Number($('path-speed').value) || 0, track: state.track || 0 });
  // The table is made a few rows at a time, as they come into view: its whole text would cost
  // as much as the run.
  const out = engine.run({ scenery: state.scenery, path: route ? '' : state.path, table: false, rows: true, loadRadiusNm: state.loadRadiusNm });
  if (out.status !== 0) {
    clearFlight();
    $('flight-status').textContent = out.fault || out.listing;
    start();
    return;
  }
  const figures = engine.figures();
  const sounds = engine.sounds();
  const run = { ...figures, table: engine.tableIndex(), summary: out.summary, sounds, route };
  flight.run = run;
  flight.plotSvg = engine.plot();
  flight.window = null;
  // The run ended the live session: the listener's plug-in afresh, where it stood.
  start();
  if (state.listener) moveTo(...state.listener);
  flight.runMs = performance.now() - begin;
  showFlight();
  flight.shownMs = performance.now() - begin;
  $('flight-status').textContent = `${figures.steps} steps, ${(figures.time[figures.steps - 1] - figures.time[0]).toFixed(1)} s` +
    (route ? `, along the ${flight.waypoints.length} waypoints drawn` : state.path ? `, along ${state.path}` : ', as the command line gave it');
}

function stateOfStep(run, k) {
  for (let p = 0; p < run.places; p++) if (run.inRange[k * run.places + p]) return 'in';
  return run.standing[k] > 0 ? 'out' : 'none';
}

function showFlight() {
  const run = flight.run;
  flightLayer.clearLayers();
  pathLayer.clearLayers();
  // Each stretch in the colour of what the step at its end left the user hearing.
  let from = 0;
  for (let k = 1; k <= run.steps; k++) {
    if (k < run.steps && stateOfStep(run, k) === stateOfStep(run, from + 1 < run.steps ? from + 1 : from)) continue;
    const colour = PATH_COLOURS[stateOfStep(run, Math.min(from + 1, run.steps - 1))];
    const points = [];
    for (let j = from; j < k; j++) points.push([run.user[3 * j], run.user[3 * j + 1]]);
    if (k < run.steps) points.push([run.user[3 * k], run.user[3 * k + 1]]);
    L.polyline(points, { color: colour, weight: 3, interactive: false, className: `flight-${stateOfStep(run, Math.min(from + 1, run.steps - 1))}` }).addTo(flightLayer);
    from = k;
  }
  flightMarker.addTo(map);
  showTable();
  $('summary').textContent = run.summary;
  showPlot();
  $('playback').disabled = false;
  $('listener-here').disabled = false;
  seek(0);
}

// ---- The plot: the engine's own drawing, drawn again for each window of time
function showPlot() {
  const run = flight.run;
  const [t0, t1] = flight.window ?? [0, 0];
  $('plot').innerHTML = flight.window ? engine_plot(t0, t1) : flight.plotSvg;
  const cursor = document.createElement('div');
  cursor.className = 'zp-cursor';
  $('plot').append(cursor);
  placeCursor(run.time[flight.cursor]);
}

// A window needs the engine's last run, which a live session does not disturb.
function engine_plot(t0, t1) {
  return engine.plot(t0, t1);
}

function plotAxis() {
  const svg = $('plot').querySelector('svg');
  if (!svg) return null;
  const box = svg.getBoundingClientRect();
  const scale = box.width / Number(svg.getAttribute('width'));
  const d = svg.dataset;
  return { box, scale, t0: Number(d.t0), t1: Number(d.t1), left: Number(d.left) * scale, right: Number(d.right) * scale };
}

const timeAt = (axis, clientX) => axis.t0 + ((clientX - axis.box.left - axis.left) / (axis.right - axis.left)) * (axis.t1 - axis.t0);

function placeCursor(t) {
  const axis = plotAxis();
  const cursor = $('plot').querySelector('.zp-cursor');
  if (!axis || !cursor) return;
  const visible = t >= axis.t0 && t <= axis.t1;
  cursor.style.display = visible ? '' : 'none';
  cursor.style.left = `${axis.left + ((t - axis.t0) / (axis.t1 - axis.t0)) * (axis.right - axis.left)}px`;
}

function zoomTo(t0, t1) {
  const run = flight.run;
  const first = run.time[0], last = run.time[run.steps - 1];
  const span = Math.max(t1 - t0, Math.min(1, last - first));
  t0 = Math.max(first, Math.min(t0, last - span));
  t1 = Math.min(last, t0 + span);
  flight.window = t1 - t0 >= last - first ? null : [t0, t1];
  showPlot();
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
  if (band) {
    const a = timeAt(axis, Math.min(x, event.clientX)), b = timeAt(axis, Math.max(x, event.clientX));
    zoomTo(a, b);
  } else {
    seekTime(timeAt(axis, event.clientX));
  }
});
$('plot').addEventListener('dblclick', () => {
  if (!flight.run) return;
  flight.window = null;
  showPlot();
});

// ---- The table: only the rows in view are in the page, made by the engine as they come
// into view. Its lines are the set-up's comments, then per step the comments of the objects
// created or destroyed before it and its row.
function showTable() {
  const table = flight.run.table;
  $('table-head').textContent = table.header;
  $('table-rows').style.height = `${table.count * ROW_PX}px`;
  $('table-body').scrollTop = 0;
  drawRows();
}

// The step of a line: its own for a row, the one before for a comment (the first for the
// set-up's).
function stepOfLine(line) {
  return lastAtOrBefore(flight.run.table.stepLine, line);
}

// The last index of an increasing array whose value is at or before VALUE (0 when none is).
function lastAtOrBefore(values, value) {
  let lo = 0, hi = values.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (values[mid] <= value) lo = mid; else hi = mid - 1;
  }
  return lo;
}

// The whole table as zone-preview.exe's --table writes it, made line by line by the engine.
flight.tableText = () => {
  const table = flight.run?.table;
  if (!table) return null;
  const lines = engine.tableLines(0, table.count);
  return [...lines.slice(0, table.setup), table.header, ...lines.slice(table.setup)].join('\n') + '\n';
};

function drawRows() {
  if (!flight.run) return;
  const table = flight.run.table;
  const body = $('table-body');
  const first = Math.max(0, Math.floor(body.scrollTop / ROW_PX) - 5);
  const last = Math.min(table.count, Math.ceil((body.scrollTop + body.clientHeight) / ROW_PX) + 5);
  const current = table.stepLine[flight.cursor];
  const lines = last > first ? engine.tableLines(first, last - first) : [];
  const rows = lines.map((text, i) => {
    const row = document.createElement('div');
    row.style.top = `${(first + i) * ROW_PX}px`;
    row.textContent = text;
    row.dataset.row = first + i;
    if (first + i === current) row.className = 'current';
    return row;
  });
  $('table-rows').replaceChildren(...rows);
}
$('table-body').addEventListener('scroll', () => requestAnimationFrame(drawRows));
$('table-rows').addEventListener('click', (event) => {
  const row = event.target.closest('[data-row]');
  if (!row || !flight.run) return;
  seekTime(flight.run.time[stepOfLine(Number(row.dataset.row))]);
});

// ---- The cursor: one step of the flight, shown on the plot, the map and the table
function stepAt(t) {
  return lastAtOrBefore(flight.run.time, t);
}

function seek(k, t = flight.run.time[k]) {
  const run = flight.run;
  flight.cursor = k;
  flight.cursorTime = t;
  flightMarker.setLatLng([run.user[3 * k], run.user[3 * k + 1]]);
  placeCursor(t);
  $('clock').textContent = `${t.toFixed(2)} s, step ${k + 1} of ${run.steps}`;
  const body = $('table-body');
  const y = flight.run.table.stepLine.length ? flight.run.table.stepLine[k] * ROW_PX : 0;
  if (y < body.scrollTop || y + ROW_PX > body.scrollTop + body.clientHeight) body.scrollTop = y - body.clientHeight / 2;
  drawRows();
}

function seekTime(t) {
  if (!flight.run) return;
  const run = flight.run;
  t = Math.max(run.time[0], Math.min(t, run.time[run.steps - 1]));
  const playing = Boolean(flight.playing);
  if (playing) stopPlayback();
  seek(stepAt(t), t);
  if (playing) startPlayback(t);
}

// ---- Playback: what the user hears, mixed as the CLI's WAV is
// Every sound loaded in the run loops from the step that loaded it, its gain going in a straight
// line from one step's volume to the next; the sounds are summed.
function monoBuffer(context, bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 12, format = null, data = null;
  while (at + 8 <= view.byteLength) {
    const id = decoder.decode(bytes.subarray(at, at + 4));
    const size = view.getUint32(at + 4, true);
    if (id === 'fmt ') format = { channels: view.getUint16(at + 10, true), rate: view.getUint32(at + 12, true), bits: view.getUint16(at + 22, true) };
    if (id === 'data') data = { at: at + 8, size: Math.min(size, view.byteLength - at - 8) };
    at += 8 + size + (size & 1);
  }
  if (!format || !data || format.bits !== 16) return null;
  const frames = Math.floor(data.size / (2 * format.channels));
  const buffer = context.createBuffer(1, frames, format.rate);
  const mono = buffer.getChannelData(0);
  for (let f = 0; f < frames; f++) {
    let sum = 0;
    for (let c = 0; c < format.channels; c++) sum += view.getInt16(data.at + 2 * (f * format.channels + c), true);
    mono[f] = sum / (32768 * format.channels);
  }
  return buffer;
}

// Schedules the run from time FROM on, in CONTEXT, to DESTINATION; the context's time WHEN
// plays the run's time FROM.
function scheduleRun(context, destination, from, when) {
  const run = flight.run;
  const t0 = run.time[0];
  const nodes = [];
  for (const sound of run.sounds) {
    const bytes = state.files.get(sound.name);
    const buffer = bytes && monoBuffer(context, bytes);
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
state.scheduleRun = scheduleRun;

function startPlayback(from) {
  if (!audio.context) {
    audio.context = new AudioContext();
    audio.gain = audio.context.createGain();
    audio.gain.connect(audio.context.destination);
  }
  const context = audio.context;
  const when = context.currentTime + 0.05;
  flight.playing = { nodes: scheduleRun(context, context.destination, from, when), when, from };
  $('playback').textContent = 'Pause';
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
  $('playback').textContent = 'Play';
}

$('playback').addEventListener('click', () => {
  if (!flight.run) return;
  if (flight.playing) stopPlayback();
  else {
    const run = flight.run;
    const t = flight.cursorTime >= run.time[run.steps - 1] ? run.time[0] : flight.cursorTime;
    startPlayback(t);
  }
});

// The listener at the cursor's step: the plug-in afresh, then every step of the flight up to
// it, so that its state is the flight's there.
function listenerAtStep(k) {
  const run = flight.run;
  start();
  if (state.info.status !== 0) return;
  if (k > 0) {
    const steps = new Float64Array(4 * k);
    for (let j = 0; j < k; j++) steps.set([run.time[j], run.user[3 * j], run.user[3 * j + 1], run.user[3 * j + 2]], 4 * j);
    engine.moves(steps);
  }
  $('altitude').value = run.user[3 * k + 2];
  state.listenerTime = run.time[k];
  moveTo(run.user[3 * k], run.user[3 * k + 1], run.user[3 * k + 2], run.time[k]);
}
$('listener-here').addEventListener('click', () => flight.run && listenerAtStep(flight.cursor));

// ---- Drawing a path: each click on the map a waypoint
function drawRoute() {
  routeLayer.clearLayers();
  if (flight.waypoints.length) L.polyline(flight.waypoints, { color: '#333', weight: 2, dashArray: '4 4', interactive: false }).addTo(routeLayer);
  flight.waypoints.forEach((w) => L.circleMarker(w, { radius: 4, color: '#333', fillColor: '#fff', fillOpacity: 1, interactive: false }).addTo(routeLayer));
}
map.on('click', (event) => {
  if (!$('draw').checked || placeDrag.moved) return;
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
$('run').addEventListener('click', runFlight);
state.runFlight = runFlight;
state.seekTime = seekTime;

// ---- Controls
$('chooser').addEventListener('change', (event) => openFiles([...event.target.files]));
for (const name of Object.keys(data.examples)) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = name;
  button.addEventListener('click', () => openExample(name));
  $('examples').append(button);
}
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  if (event.dataTransfer.files.length) openFiles([...event.dataTransfer.files]);
});
$('reload').addEventListener('click', () => {
  start();
  if (state.listener) moveTo(...state.listener);
});
$('altitude').addEventListener('change', () => {
  if (state.listener) moveTo(state.listener[0], state.listener[1], Number($('altitude').value) || 0);
});
$('load-radius').addEventListener('change', () => {
  state.loadRadiusNm = Number($('load-radius').value) || 0;
  start();
  if (state.listener) moveTo(...state.listener);
});
$('play').addEventListener('change', playHeard);
$('tiles').addEventListener('change', () => setTiles($('tiles').checked));
$('tile-url').addEventListener('change', () => setTiles($('tiles').checked));

$('tile-url').value = localStorage.getItem('zone-preview.tileUrl') || TILE_URL;
$('tiles').checked = localStorage.getItem('zone-preview.tiles') === 'on';
if ($('tiles').checked) setTiles(true);
if (data.report) openReport(data.report);
else openExample('harbour');
state.readyMs = performance.now();
document.body.dataset.ready = 'yes';
