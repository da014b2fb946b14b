// The view in the page's address: the map's centre and zoom and the flight's cursor, kept in
// its fragment as they change (#view=LAT,LON,ZOOM[,T]), so that a reload shows the same view.
import { flight } from './flight.js';
import { map } from './map_view.js';

const VIEW = /^#view=(-?\d+(?:\.\d+)?),(-?\d+(?:\.\d+)?),(\d+(?:\.\d+)?)(?:,(-?\d+(?:\.\d+)?))?$/;

// The view the address holds, or null: numbers only, in range.
export function viewInAddress() {
  const found = VIEW.exec(location.hash);
  if (!found) return null;
  const [lat, lon, zoom] = found.slice(1, 4).map(Number);
  if (Math.abs(lat) > 90 || Math.abs(lon) > 540 || zoom > 25) return null;
  return { centre: [lat, lon], zoom, cursorS: found[4] === undefined ? null : Number(found[4]) };
}

export function keepViewInAddress() {
  const write = () => {
    const c = map.getCenter();
    const cursor = flight.run ? `,${flight.cursorTime.toFixed(2)}` : '';
    try {
      history.replaceState(null, '', `#view=${c.lat.toFixed(6)},${c.lng.toFixed(6)},${map.getZoom()}${cursor}`);
    } catch {
      // A page that cannot change its address keeps its view only in a saved report.
    }
  };
  map.on('moveend', write);
  flight.onSeek = write;
}
