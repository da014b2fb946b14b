// The scenery's places and their ranges, drawn on one canvas: thousands of places cost a
// drawing, not thousands of elements. A place is found under the pointer by its drawn dot;
// pressing it and moving drags it, a plain click picks it.
import L from 'leaflet';

const OBJECT_COLOURS = ['#1f5fbf', '#c0392b', '#2e8b57', '#8e44ad', '#d35400', '#16a085', '#7f8c8d'];
export const colourOf = (object) => OBJECT_COLOURS[object % OBJECT_COLOURS.length];
const M_PER_FT = 0.3048;
const DOT_PX = 5;
const HIT_PX = 7;
const DRAG_PX = 4;
const PAD = 0.25;  // of the view, drawn beyond each side so that a pan shows no edge at once

export const PlacesLayer = L.Layer.extend({
  // handlers: { click(p), dragged(p, latlng), hover(p | -1), redrawn() }
  initialize(handlers) {
    this.handlers = handlers;
    this.places = [];  // { p, lat, lon, object, rangeM }
    this.at = new Float64Array(0);  // each place's layer point, x and y, at the last drawing
    this.drag = null;
  },

  onAdd(map) {
    this.canvas = L.DomUtil.create('canvas', 'places-canvas', map.getPane('overlayPane'));
    this.canvas.setAttribute('aria-hidden', 'true');
    // A zoom ends with a moveend too.
    map.on('moveend resize', this.redraw, this);
    const box = map.getContainer();
    this.listeners = [
      [box, 'mousedown', (e) => this.press(e), true],
      // Leaflet 1.7 starts the map's drag on pointerdown, before any mousedown.
      [box, 'pointerdown', (e) => this.hold(e), true],
      [box, 'click', (e) => this.swallowClick(e), true],
      [box, 'mousemove', (e) => this.hover(e), false],
      [document, 'mousemove', (e) => this.move(e), false],
      [document, 'mouseup', (e) => this.release(e), false],
    ];
    for (const [target, type, handler, capture] of this.listeners) target.addEventListener(type, handler, capture);
    this.redraw();
  },

  onRemove(map) {
    map.off('moveend resize', this.redraw, this);
    for (const [target, type, handler, capture] of this.listeners) target.removeEventListener(type, handler, capture);
    L.DomUtil.remove(this.canvas);
  },

  // The places never heard in the run shown (entries' indices), drawn as open rings.
  setUnheard(unheard) {
    this.unheard = unheard;
    this.redraw();
  },

  // Place P (an entry's index) ringed, -1 for none.
  select(p) {
    this.selected = p;
    this.redraw();
  },

  setPlaces(places, { draw = true } = {}) {
    this.places = places;
    this.selected = -1;
    // A drag begun on the places before is of none of these.
    this.drag = null;
    this.projected = null;
    if (draw) this.redraw();
  },

  // Each place's layer point and range in pixels, worked out again only when the zoom or the
  // places change: a pan moves the same drawing.
  project() {
    const map = this._map;
    const zoom = map.getZoom();
    if (this.projected && this.projected.zoom === zoom && this.projected.origin.equals(map.getPixelOrigin())) return this.projected;
    const at = new Float64Array(2 * this.places.length);
    const radius = new Float64Array(this.places.length);
    this.places.forEach((place, i) => {
      const latlng = L.latLng(place.lat, place.lon);
      const point = map.latLngToLayerPoint(latlng);
      at[2 * i] = point.x;
      at[2 * i + 1] = point.y;
      radius[i] = place.rangeM > 0 ? radiusPx(map, latlng, place.rangeM) : 0;
    });
    this.projected = { zoom, origin: map.getPixelOrigin(), at, radius };
    return this.projected;
  },

  // The layer point of place index I (into the places given), as last drawn.
  pointOf(i) {
    return L.point(this.at[2 * i], this.at[2 * i + 1]);
  },

  redraw() {
    if (!this._map) return;
    const { g, box } = this.frame();
    const { at, radius } = this.project();
    this.at = at;
    paint(g, this.paths(box, at, radius));
    const i = this.places.findIndex((place) => place.p === this.selected);
    if (i >= 0) {
      g.beginPath();
      g.arc(at[2 * i], at[2 * i + 1], DOT_PX + 4, 0, 2 * Math.PI);
      g.lineWidth = 2.5;
      g.strokeStyle = '#111';
      g.stroke();
    }
    this.handlers.redrawn?.();
  },

  // The canvas over the view and PAD beyond each side, cleared, in layer coordinates; the
  // box it covers, [left, top, right, bottom].
  frame() {
    const map = this._map;
    const size = map.getSize();
    const pad = size.multiplyBy(PAD).round();
    const origin = map.containerPointToLayerPoint([-pad.x, -pad.y]).round();
    const width = size.x + 2 * pad.x, height = size.y + 2 * pad.y;
    const ratio = window.devicePixelRatio || 1;
    Object.assign(this.canvas, { width: width * ratio, height: height * ratio });
    Object.assign(this.canvas.style, { width: `${width}px`, height: `${height}px` });
    L.DomUtil.setPosition(this.canvas, origin);
    const g = this.canvas.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, -origin.x * ratio, -origin.y * ratio);
    return { g, box: [origin.x, origin.y, origin.x + width, origin.y + height] };
  },

  // The ranges and the dots within BOX, one path per object colour each: a few calls to the
  // canvas, not one per place. A place being dragged is where the pointer is.
  paths(box, at, radius) {
    const drag = this.drag && this.drag.moved ? this.drag : null;
    const dragged = drag && { ...this._map.latLngToLayerPoint(drag.latlng), r: radiusPx(this._map, drag.latlng, this.places[drag.i].rangeM) };
    const ranges = new Map(), dots = new Map(), rings = new Map();
    const unheard = this.unheard ?? new Set();
    const add = (paths, object, x, y, r) => {
      const colour = colourOf(object);
      if (!paths.has(colour)) paths.set(colour, new Path2D());
      paths.get(colour).moveTo(x + r, y);
      paths.get(colour).arc(x, y, r, 0, 2 * Math.PI);
    };
    const meets = (x, y, r) => x + r >= box[0] && x - r <= box[2] && y + r >= box[1] && y - r <= box[3];
    for (let i = 0; i < this.places.length; i++) {
      const [x, y, r] = drag && drag.i === i ? [dragged.x, dragged.y, dragged.r] : [at[2 * i], at[2 * i + 1], radius[i]];
      // A range no wider than its dot is hidden under it.
      if (r > DOT_PX && meets(x, y, r)) add(ranges, this.places[i].object, x, y, r);
      const ring = unheard.has(this.places[i].p);
      if (meets(x, y, DOT_PX)) add(ring ? rings : dots, this.places[i].object, x, y, ring ? DOT_PX - 1 : DOT_PX);
    }
    return { ranges, dots, rings };
  },

  // The place under a mouse event: the last drawn (the topmost) within HIT_PX; -1 for none.
  hit(event) {
    if (!this._map || event.target.closest?.('.leaflet-marker-icon, .leaflet-control')) return -1;
    const at = this._map.mouseEventToLayerPoint(event);
    let best = -1;
    for (let i = this.places.length - 1; i >= 0; i--) {
      const dx = this.at[2 * i] - at.x, dy = this.at[2 * i + 1] - at.y;
      if (dx * dx + dy * dy <= HIT_PX * HIT_PX) {
        best = i;
        break;
      }
    }
    return best;
  },

  press(event) {
    if (event.button !== 0) return;
    const i = this.hit(event);
    if (i < 0) return;
    // The map is not dragged under a place.
    event.stopPropagation();
    event.preventDefault();
    this.drag = { i, x: event.clientX, y: event.clientY, moved: false, latlng: null };
  },

  // A press on a place keeps the map from taking it as the start of its own drag.
  hold(event) {
    if (event.button === 0 && event.pointerType === 'mouse' && this.hit(event) >= 0) event.stopPropagation();
  },

  move(event) {
    const drag = this.drag;
    if (!drag) return;
    if (!drag.moved && Math.hypot(event.clientX - drag.x, event.clientY - drag.y) < DRAG_PX) return;
    drag.moved = true;
    drag.latlng = this._map.mouseEventToLatLng(event);
    this.redraw();
  },

  release() {
    const drag = this.drag;
    if (!drag) return;
    this.drag = null;
    // The click that ends a drag is the drag's: it adds no waypoint. A plain click is the
    // map's too.
    if (drag.moved) {
      this.gesture = true;
      setTimeout(() => { this.gesture = false; }, 0);
    }
    const place = this.places[drag.i];
    if (drag.moved) this.handlers.dragged(place.p, drag.latlng);
    else this.handlers.click(place.p);
  },

  swallowClick(event) {
    if (this.gesture) event.stopPropagation();
  },

  hover(event) {
    if (this.drag) return;
    const i = this.hit(event);
    this._map.getContainer().classList.toggle('over-place', i >= 0);
    this.handlers.hover?.(i < 0 ? -1 : this.places[i].p);
  },
});

// The ranges lightly filled and outlined, every dot above them, the places never heard as
// open rings.
function paint(g, { ranges, dots, rings }) {
  g.lineWidth = 1.5;
  for (const [colour, path] of ranges) {
    g.strokeStyle = g.fillStyle = colour;
    g.globalAlpha = 0.08;
    g.fill(path);
    g.globalAlpha = 1;
    g.stroke(path);
  }
  for (const [colour, path] of dots) {
    g.fillStyle = colour;
    g.fill(path);
  }
  // A place never heard: an open ring.
  g.lineWidth = 2;
  for (const [colour, path] of rings) {
    g.fillStyle = '#fff';
    g.fill(path);
    g.strokeStyle = colour;
    g.stroke(path);
  }
}

// A range's radius in pixels at LATLNG, on the map's projection.
function radiusPx(map, latlng, metres) {
  const dLat = (metres / 6371008.8) * (180 / Math.PI);
  if (latlng.lat + dLat > 89.9 || latlng.lat - dLat < -89.9) return 0;
  const north = map.latLngToLayerPoint([latlng.lat + dLat, latlng.lng]);
  const south = map.latLngToLayerPoint([latlng.lat - dLat, latlng.lng]);
  return (south.y - north.y) / 2;
}

export const rangeMetres = (rangeFt) => (rangeFt !== null && rangeFt > 0 && rangeFt * M_PER_FT < 2e7 ? rangeFt * M_PER_FT : 0);
