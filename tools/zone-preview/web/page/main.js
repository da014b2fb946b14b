// zone-preview.html: the preview's engine (the plug-in's own code in WebAssembly) in a page.
// Open a scenery with its sounds, see the check's findings beside its text, and move the
// listener on a map: each move is one update of the plug-in, whose state stays between moves.
import L from 'leaflet';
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
  if (/^\s*time_s\s*[,;]/m.test(text) || /^\s*-?\d+(\.\d+)?\s*[,;]\s*-?\d/m.test(text)) return 'path';
  return 'unknown';
}

async function openFiles(list) {
  const files = new Map();
  let scenery = '', path = '';
  const unknown = [];
  for (const file of list) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const kind = kindOf(bytes);
    files.set(file.name, bytes);
    if (kind === 'scenery' && !scenery) scenery = file.name;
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
  load({ files, scenery: example.scenery, path: example.path, loadRadiusNm: example.loadRadiusNm });
}

function say(text) {
  $('message').textContent = text;
}

// ---- Loading: the check, the text, the map, and the plug-in set up
function load({ files, scenery, path, loadRadiusNm }) {
  Object.assign(state, { files, scenery, path, loadRadiusNm });
  engine.clearFiles();
  for (const [name, bytes] of files) engine.addFile(name, bytes);
  const check = engine.run({ scenery, path, check: true });
  showText(decoder.decode(files.get(scenery)));
  showFindings(check.listing);
  start();
  const sounds = state.info.scenery ? state.info.scenery.sounds : [];
  const missing = sounds.filter((s) => !files.has(s));
  $('files').textContent = `${scenery}` + (path ? `, path ${path}` : '') +
    `; sounds: ${sounds.filter((s) => files.has(s)).join(', ') || 'none'}` + (missing.length ? `; missing: ${missing.join(', ')}` : '');
  drawScenery();
  const first = firstListener();
  if (first) {
    $('altitude').value = first[2];
    moveTo(first[0], first[1], first[2]);
  }
}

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
      if (rangeFt !== null && rangeFt > 0 && rangeFt / FT_PER_M < 2e7) {
        L.circle(at, { radius: rangeFt / FT_PER_M, color: colour, weight: 1.5, fillOpacity: 0.08, interactive: false }).addTo(sceneryLayer);
        const r = rangeFt / FT_PER_M;
        points.push(L.latLng(at).toBounds(2 * r));
      }
      const dot = L.circleMarker(at, { radius: 5, color: colour, fillColor: colour, fillOpacity: 1 }).addTo(sceneryLayer);
      dot.bindTooltip('', { permanent: true, direction: 'right', className: 'place-label' });
      dot.on('click', () => showLine(entry.line));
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

// Each place: its entry number, its sound file, and the sound heard there when it differs.
function labelPlaces() {
  const s = state.info.scenery;
  if (!s) return;
  const step = state.step;
  placeLabels.forEach((dot, p) => {
    if (!dot) return;
    const entry = s.entries[p];
    let text = `p${p + 1} o${entry.object + 1} ${entry.sound}`;
    if (step && step.inRange.includes(p) && step.sound && step.sound !== entry.sound) text += ` (heard: ${step.sound})`;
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

// One move: one update of the plug-in with the listener there.
function moveTo(lat, lon, altFt) {
  lat = round6(lat);
  lon = round6(((lon + 540) % 360) - 180);
  state.listener = [lat, lon, altFt];
  listener.setLatLng([lat, lon]);
  if (!map.hasLayer(listener)) listener.addTo(map);
  if (state.info.status !== 0) {
    showPanel(null);
    return;
  }
  const begin = performance.now();
  const step = engine.move(lat, lon, altFt);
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
  $('set-by').textContent = driver ? `place p${step.driver + 1} (object ${driver.object + 1}, line ${driver.line}, ${driver.sound})` : step ? 'no volume given yet' : '-';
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
openExample('harbour');
state.readyMs = performance.now();
document.body.dataset.ready = 'yes';
