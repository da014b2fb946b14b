// The objects and their places as a list, for the keyboard as much as the mouse: an object
// picked (a click, or Enter) is fitted in the map and its line shown in the text; a place
// picked is shown on the map and its entry's line; the arrow keys move the place picked by
// the listener's key step (Shift: ten times), each move an edit like a drag.
import { $, el } from './dom.js';
import { showLine } from './check_view.js';
import { movePlace } from './edit.js';
import { keyOffset } from './listener.js';
import { objectLabel, objectName, objectTitle } from './object_names.js';
import { map, placesLayer } from './scenery_map.js';
import { on, session } from './session.js';
import { virtualList } from './virtual_list.js';

const ROW_PX = 22;
// Each object, then its entries that have a place: { o, count } or { entry, p }.
let rows = [];
const list = virtualList($('places'), { rowPx: ROW_PX, rows: (first, end) => rows.slice(first, end).map((row) => (row.entry ? placeRow(row) : objectRow(row))) });

function objectRow({ o, count }) {
  const object = session.info.scenery.objects[o];
  const range = object.dist ? `range ${object.dist.text} nm` : 'no range';
  const button = el('button', { type: 'button', className: 'place-item object-item', dataset: { object: o },
    title: [object.comment, object.name && `file "${object.name}"`].filter(Boolean).join('\n') },
  `${objectLabel(o, object)} ${object.kind}, line ${object.line}: ${range}, ${count} ${count === 1 ? 'place' : 'places'}${aside(object)}`);
  button.addEventListener('click', () => pickObject(o));
  return el('div', { role: 'listitem' }, button);
}

// The comment's title after the row, when the row's name is not already it.
function aside(object) {
  const title = objectTitle(object);
  return title && title !== objectName(object) ? ` - ${title}` : '';
}

function placeRow({ entry, p }) {
  const [lat, lon, alt] = entry.place;
  const object = session.info.scenery.objects[entry.object];
  const button = el('button', { type: 'button', className: 'place-item', dataset: { place: p } },
    `p${p + 1} ${objectLabel(entry.object, object)} ${entry.sound}, line ${entry.line} (${lat.toFixed(6)}, ${lon.toFixed(6)}, ${alt} ft)`);
  button.addEventListener('click', () => pick(p));
  button.addEventListener('keydown', (event) => moveByKey(event, p));
  return el('div', { role: 'listitem' }, button);
}

function pickObject(o) {
  const s = session.info.scenery;
  const places = s.entries.filter((entry) => entry.object === o && entry.place).map((entry) => [entry.place[0], entry.place[1]]);
  if (places.length) map.fitBounds(places, { animate: false, maxZoom: 16, padding: [24, 24] });
  showLine(s.objects[o].line);
}

export function pick(p) {
  const entry = session.info.scenery.entries[p];
  placesLayer.select(p);
  map.panTo([entry.place[0], entry.place[1]], { animate: false });
  showLine(entry.line);
}

function moveByKey(event, p) {
  const entry = session.info.scenery.entries[p];
  const stepFt = (Number($('key-step').value) || 100) * (event.shiftKey ? 10 : 1);
  const offset = keyOffset(event.key, entry.place[0], stepFt);
  if (!offset) return;
  event.preventDefault();
  movePlace(p, entry.place[0] + offset[0], entry.place[1] + offset[1]).then(() => {
    // The list is made again with the scenery: the place keeps the focus.
    $('places').querySelector(`[data-place="${p}"]`)?.focus();
    placesLayer.select(p);
  });
}

on('loaded', () => {
  const s = session.info.scenery;
  rows = [];
  if (s) {
    const places = s.objects.map(() => []);
    s.entries.forEach((entry, p) => entry.place && places[entry.object].push({ entry, p }));
    places.forEach((own, o) => {
      rows.push({ o, count: own.length });
      for (const place of own) rows.push(place);
    });
  }
  list.reset(rows.length);
});
