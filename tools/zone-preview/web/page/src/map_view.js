// The map: Leaflet with vector layers on a canvas, a scale, north, and lines of latitude and
// longitude at a round step for the view.
import L from 'leaflet';
import { el } from './dom.js';

export const map = L.map('map', { zoomSnap: 0.25, attributionControl: true, keyboard: true, preferCanvas: true, zoomAnimation: false });
map.attributionControl.setPrefix(false);
L.control.scale({ imperial: true, metric: true }).addTo(map);
const North = L.Control.extend({
  onAdd() {
    return el('div', { className: 'north', title: 'north is up' }, el('span', { ariaHidden: 'true' }, '\u25B2'), 'N');
  },
});
new North({ position: 'topright' }).addTo(map);

const graticule = L.layerGroup().addTo(map);
const gridLabel = (text, className) => L.divIcon({ className, html: el('span', {}, text), iconSize: null });

// 1, 2 or 5 x 10^k degrees, about six lines across the view's height.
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
    L.marker(map.containerPointToLatLng([4, y]), { interactive: false, keyboard: false, icon: gridLabel(`${lat.toFixed(decimals)}°`, 'grid-label') }).addTo(graticule);
  }
  for (let i = Math.ceil(b.getWest() / step); i * step <= b.getEast(); i++) {
    const lon = i * step;
    L.polyline([[b.getSouth(), lon], [b.getNorth(), lon]], style).addTo(graticule);
    const x = map.latLngToContainerPoint([b.getSouth(), lon]).x;
    L.marker(map.containerPointToLatLng([x + 3, map.getSize().y - 44]), { interactive: false, keyboard: false, icon: gridLabel(`${lon.toFixed(decimals)}°`, 'grid-label bottom') }).addTo(graticule);
  }
}
map.on('moveend zoomend', drawGraticule);

// The view fitted to BOUNDS (a LatLngBounds or null for the world); places at one point
// and no range: a view 2 km across.
export function fit(bounds) {
  if (!bounds) {
    map.setView([0, 0], 2, { animate: false });
  } else {
    let all = bounds;
    if (all.getNorth() - all.getSouth() < 1e-4 && all.getEast() - all.getWest() < 1e-4) all = all.getCenter().toBounds(2000);
    map.fitBounds(all.pad(0.15), { animate: false });
  }
  drawGraticule();
}
