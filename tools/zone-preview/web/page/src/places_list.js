// The places as a list, for the keyboard as much as the mouse: a place picked (a click, or
// Enter) is shown on the map and its entry's line in the text; the arrow keys move the place
// picked by the listener's key step (Shift: ten times), each move an edit like a drag.
import { $, el } from './dom.js';
import { showLine } from './check_view.js';
import { movePlace } from './edit.js';
import { keyOffset } from './listener.js';
import { map, placesLayer } from './scenery_map.js';
import { on, session } from './session.js';
import { virtualList } from './virtual_list.js';

const ROW_PX = 22;
let entries = [];
const list = virtualList($('places'), { rowPx: ROW_PX, rows: (first, end) => entries.slice(first, end).map(placeRow) });

function placeRow({ entry, p }) {
  const [lat, lon, alt] = entry.place;
  const button = el('button', { type: 'button', className: 'place-item', dataset: { place: p } },
    `p${p + 1} o${entry.object + 1}${objectName(entry.object)} ${entry.sound}, line ${entry.line} (${lat.toFixed(6)}, ${lon.toFixed(6)}, ${alt} ft)`);
  button.addEventListener('click', () => pick(p));
  button.addEventListener('keydown', (event) => moveByKey(event, p));
  return el('div', { role: 'listitem' }, button);
}

// The object's name as its file tag gives it, in quotes, when it has one.
function objectName(o) {
  const name = session.info.scenery.objects[o].name;
  return name ? ` "${name}"` : '';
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
  entries = s ? s.entries.map((entry, p) => ({ entry, p })).filter(({ entry }) => entry.place) : [];
  list.reset(entries.length);
});
