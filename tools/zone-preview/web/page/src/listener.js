// The listener: a marker to drag, or to move with the arrow keys; each move is one update of
// the plug-in, whose state stays between moves.
import L from 'leaflet';
import { $, el } from './dom.js';
import { wrapLongitude } from './edit.js';
import { map } from './map_view.js';
import { moveTo, on, restart, session } from './session.js';
import { handled, work } from './work.js';

const M_PER_FT = 0.3048;
// A degree of latitude on the mean sphere the engine measures on.
const M_PER_DEGREE = (6371008.8 * Math.PI) / 180;
const dot = el('div', { className: 'listener-dot', tabIndex: 0, role: 'button', ariaLabel: 'listener: drag it, or move it with the arrow keys' });
const marker = L.marker([0, 0], { draggable: true, icon: L.divIcon({ className: 'listener', html: dot, iconSize: [22, 22] }), keyboard: false, zIndexOffset: 1000, title: 'listener' });
const round6 = (x) => Math.round(x * 1e6) / 1e6;

// The listener moved by hand: to 6 decimals of a degree, the longitude within -180..180.
export function moveListener(lat, lon, altFt) {
  return work('Moving the listener', () => moveTo(round6(lat), round6(wrapLongitude(lon)), altFt));
}

// Where a drag leaves the listener: the pointer's last place less where on the marker it took
// hold (Leaflet 1.7 moves the marker a frame late, and drops the move just before the release).
const grab = { offset: null, last: null };
dot.addEventListener('mousedown', (event) => {
  grab.offset = map.mouseEventToContainerPoint(event).subtract(map.latLngToContainerPoint(marker.getLatLng()));
  grab.last = null;
});
document.addEventListener('mousemove', (event) => {
  if (grab.offset) grab.last = map.mouseEventToContainerPoint(event);
});
document.addEventListener('mouseup', () => {
  // After Leaflet's own, which ends the drag.
  setTimeout(() => Object.assign(grab, { offset: null, last: null }), 0);
});

marker.on('dragend', () => {
  const at = grab.offset && grab.last ? map.containerPointToLatLng(grab.last.subtract(grab.offset)) : marker.getLatLng();
  if (grab.offset && grab.last) marker.setLatLng(at);
  moveListener(at.lat, at.lng, Number($('altitude').value) || 0);
});

// An arrow key moves the listener by the step asked for, north, south, east or west; with
// Shift ten times as far.
export function keyOffset(key, lat, stepFt) {
  const d = { ArrowUp: [1, 0], ArrowDown: [-1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] }[key];
  if (!d) return null;
  const dLat = (stepFt * M_PER_FT) / M_PER_DEGREE;
  return [d[0] * dLat, (d[1] * dLat) / Math.cos((lat * Math.PI) / 180)];
}

dot.addEventListener('keydown', (event) => {
  const stepFt = (Number($('key-step').value) || 100) * (event.shiftKey ? 10 : 1);
  if (!session.listener) return;
  const [lat, lon, alt] = session.listener;
  const offset = keyOffset(event.key, lat, stepFt);
  if (!offset) return;
  event.preventDefault();
  event.stopPropagation();
  moveListener(lat + offset[0], lon + offset[1], alt).then(() => dot.focus());
});

// The load radius about the listener: the objects with a place inside it are alive.
const M_PER_NM = 1852;
const loadCircle = L.circle([0, 0], { radius: 1, color: '#555', weight: 1, dashArray: '3 5', fill: false, interactive: false });

on('stepped', () => {
  if (!session.listener) return;
  marker.setLatLng([session.listener[0], session.listener[1]]);
  if (!map.hasLayer(marker)) marker.addTo(map);
  if (session.loadRadiusNm > 0) {
    loadCircle.setLatLng([session.listener[0], session.listener[1]]).setRadius(session.loadRadiusNm * M_PER_NM);
    if (!map.hasLayer(loadCircle)) loadCircle.addTo(map);
  } else if (map.hasLayer(loadCircle)) loadCircle.remove();
  $('altitude').value = session.listener[2];
});

$('altitude').addEventListener('change', handled(() => {
  if (session.listener) return moveListener(session.listener[0], session.listener[1], Number($('altitude').value) || 0);
  return undefined;
}));
$('load-radius').addEventListener('change', () => work('Starting the plug-in again', () => restart({ loadRadiusNm: Number($('load-radius').value) || 0 })));
$('reload').addEventListener('click', () => work('Starting the plug-in again', () => restart()));
