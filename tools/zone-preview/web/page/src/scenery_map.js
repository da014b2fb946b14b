// The scenery on the map: its places and ranges, their labels, and the path as the engine
// reads it, drawn as soon as the files are loaded.
import L from 'leaflet';
import { showLine } from './check_view.js';
import { movePlace } from './edit.js';
import { labelLayer } from './labels.js';
import { fit, map } from './map_view.js';
import { PlacesLayer, rangeMetres } from './places_layer.js';
import { on, session } from './session.js';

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
export function labelText(p) {
  const s = session.info.scenery;
  const entry = s.entries[p];
  const step = session.step;
  let text = `p${p + 1} o${entry.object + 1} ${entry.sound}`;
  if (step && step.inRange.includes(p) && step.sound && step.sound !== entry.sound) text += `, heard as ${step.sound}`;
  return text;
}

let inRangeShown = '';
function placeLabels() {
  if (!session.info || !session.info.scenery) return labels.clear();
  const inRange = new Set(session.step ? session.step.inRange : []);
  inRangeShown = [...inRange].join(',');
  labels.place(layer.places.map((x, i) => ({ p: x.p, point: layer.pointOf(i), text: labelText(x.p), first: inRange.has(x.p) })));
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
  let bounds = null;
  const extend = (b) => { bounds = bounds ? bounds.extend(b) : L.latLngBounds(b.getSouthWest(), b.getNorthEast()); };
  if (s) {
    s.entries.forEach((entry, p) => {
      if (!entry.place) return;
      const rangeM = rangeMetres(s.objects[entry.object].rangeFt);
      places.push({ p, lat: entry.place[0], lon: entry.place[1], object: entry.object, rangeM });
      extend(rangeM ? L.latLng(entry.place[0], entry.place[1]).toBounds(2 * rangeM) : L.latLngBounds([entry.place, entry.place]));
    });
  }
  const line = drawPathLine(session.points && session.points.status === 0 ? session.points.drawn : null);
  if (line) extend(line.getBounds());
  layer.setPlaces(places);
  // An edit keeps the view where the author was working.
  if (!session.edited) fit(bounds);
});

on('stepped', () => {
  const inRange = session.step ? session.step.inRange.join(',') : '';
  if (inRange !== inRangeShown || inRange) placeLabels();
});

export { map, layer as placesLayer, labels };
