// The background tiles: off unless the user turns them on, remembered. The page's policy lets
// images come only over https (or from data: and blob:), so a tile server must be an https one.
import L from 'leaflet';
import { $, setText } from './dom.js';
import { map } from './map_view.js';

const TILE_URL = 'https://tile.openstreetmap.org/{z}/{x}/{y}.png';
let tiles = null;

function setTiles(on) {
  if (tiles) {
    map.removeLayer(tiles);
    tiles = null;
  }
  setText($('tile-state'), '');
  const url = $('tile-url').value.trim();
  localStorage.setItem('zone-preview.tiles', on ? 'on' : 'off');
  localStorage.setItem('zone-preview.tileUrl', url);
  if (!on) return;
  if (!/^https:\/\/[^/]+\//i.test(url)) {
    setText($('tile-state'), `No tiles: "${url}" is not an https:// address, and this page loads images only over https.`);
    return;
  }
  tiles = L.tileLayer(url, { maxZoom: 19, attribution: '© OpenStreetMap contributors' });
  tiles.on('tileerror', () => {
    setText($('tile-state'), 'Some tiles failed to load: the server may be out of reach, or refuse requests without a referring page (a page opened from a file sends none); another tile URL can be given.');
  });
  tiles.addTo(map);
  tiles.bringToBack();
}

$('tiles').addEventListener('change', () => setTiles($('tiles').checked));
$('tile-url').addEventListener('change', () => setTiles($('tiles').checked));
$('tile-url').value = localStorage.getItem('zone-preview.tileUrl') || TILE_URL;
$('tiles').checked = localStorage.getItem('zone-preview.tiles') === 'on';
if ($('tiles').checked) setTiles(true);
