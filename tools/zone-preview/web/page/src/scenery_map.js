// The scenery on the map: its places and ranges, their labels, and the path as the engine
// reads it, drawn as soon as the files are loaded.
import L from 'leaflet';
import { showLine } from './check_view.js';
import { movePlace } from './edit.js';
import { labelLayer } from './labels.js';
import { fit, map } from './map_view.js';
import { PlacesLayer, rangeMetres } from './places_layer.js';
import { on, session } from './session.js';

const M_PER_DEGREE = (6371008.8 * Math.PI) / 180;

const labels = labelLayer(map);

const layer = new PlacesLayer({
  click: (p) => showLine(session.info.scenery.entries[p].line),
  dragged: (p, latlng) => movePlace(p, latlng.lat, latlng.lng),
  hover: (p) => {
    const i = layer.places.findIndex((x) => x.p === p);
    labels.hover(p, i < 0 ? null : layer.pointOf(i), p < 0 ? '' : labelText(p));
  },
  redrawn: () => placeLabels(),
}).addTo(map);
export const pathLayer = L.layerGroup().addTo(map);

// Place P's label: its entry number, object, sound file, and the sound heard there when the
// plug-in plays another file for it (as zone-preview.exe's map labels it).
// Why each place went unheard in the run shown ('' where it was heard); none without a run.
let unheard = [];
export function showUnheard(reasons) {
  unheard = reasons;
  layer.setUnheard(new Set(reasons.flatMap((why, p) => (why ? [p] : []))));
  placeLabels();
}

// The update the labels show: the listener's last, or the flight's at its cursor, whichever
// moved last.
let labelled = null;
export function labelsAt(step) {
  labelled = step;
  placeLabels();
}

export function labelText(p) {
  const s = session.info.scenery;
  const entry = s.entries[p];
  const step = labelled;
  let text = `p${p + 1} o${entry.object + 1} ${entry.sound}`;
  if (step && step.inRange.includes(p) && step.sound && step.sound !== entry.sound) text += `, heard as ${step.sound}`;
  // After a run, as zone-preview.exe's map says it.
  if (unheard[p]) text += `, never heard: ${unheard[p]}`;
  return text;
}

let inRangeShown = '';
function placeLabels() {
  if (!session.info || !session.info.scenery) return labels.clear();
  const inRange = new Set(labelled ? labelled.inRange : []);
  inRangeShown = [...inRange].join(',');
  labels.place({ count: layer.places.length, p: (i) => layer.places[i].p, point: (i) => layer.pointOf(i), text: labelText, first: inRange });
}

// The path's points, a flat [t, lat, lon, alt] per point, as a line.
export function drawPathLine(points) {
  pathLayer.clearLayers();
  if (!points || !points.length) return null;
  const line = [];
  for (let i = 0; i < points.length; i += 4) line.push([points[i + 1], points[i + 2]]);
  return L.polyline(line, { color: '#555', weight: 2, dashArray: '6 4', interactive: false }).addTo(pathLayer);
}

on('loaded', () => {
  const s = session.info.scenery;
  const places = [];
  // The view: every place with its range, and the path.
  let [south, west, north, east] = [Infinity, Infinity, -Infinity, -Infinity];
  const extend = (lat, lon, halfLat = 0, halfLon = 0) => {
    south = Math.min(south, lat - halfLat);
    north = Math.max(north, lat + halfLat);
    west = Math.min(west, lon - halfLon);
    east = Math.max(east, lon + halfLon);
  };
  if (s) {
    s.entries.forEach((entry, p) => {
      if (!entry.place) return;
      const [lat, lon] = entry.place;
      const rangeM = rangeMetres(s.objects[entry.object].rangeFt);
      places.push({ p, lat, lon, object: entry.object, rangeM });
      const halfLat = (rangeM / M_PER_DEGREE);
      extend(lat, lon, halfLat, Math.min(180, halfLat / Math.max(1e-6, Math.cos((lat * Math.PI) / 180))));
    });
  }
  const drawn = session.points && session.points.status === 0 ? session.points.drawn : null;
  drawPathLine(drawn);
  for (let i = 0; drawn && i < drawn.length; i += 4) extend(drawn[i + 1], drawn[i + 2]);
  const bounds = south <= north ? L.latLngBounds([Math.max(-90, south), Math.max(-180, west)], [Math.min(90, north), Math.min(180, east)]) : null;
  layer.setPlaces(places, { draw: false });
  // An edit, or the scenery read again, keeps the view where the author was working; the view
  // set draws the places.
  if (!session.keepView) fit(bounds);
  else layer.redraw();
});

on('stepped', () => {
  const inRange = session.step ? session.step.inRange.join(',') : '';
  const changed = labelled !== session.step && (inRange !== inRangeShown || inRange);
  labelled = session.step;
  if (changed || inRange) placeLabels();
});

export { map, layer as placesLayer, labels };
