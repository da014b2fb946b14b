// The places' labels: only where they fit at the zoom, those in range first, then in the
// scenery's order; a place without room for its label shows it while the pointer is on it.
// Each label is an element whose text is set as text.
import L from 'leaflet';
import { el, setText } from './dom.js';

const MOST = 400;
const CHAR_PX = 6.4;  // about 0.6 em at the labels' 11 px
const HEIGHT_PX = 17;
const GAP_PX = 8;
const CELL_PX = 64;

export function labelLayer(map) {
  const pane = map.createPane('place-labels');
  pane.classList.add('place-labels');
  const hoverLabel = el('div', { className: 'place-label hover' });
  hoverLabel.hidden = true;
  pane.append(hoverLabel);
  let shown = new Map();  // place -> element

  // Every label that fits: places 0..count-1, place i being P(i) at layer point POINT(i) with
  // the label TEXT(p); those in FIRST (a set of p) tried before the rest. Texts are made
  // only for places in view.
  function place({ count, p: pOf, point: pointOf, text: textOf, first }) {
    const occupied = new Map();
    const key = (cx, cy) => `${cx},${cy}`;
    const cells = (box) => {
      const out = [];
      for (let cx = Math.floor(box[0] / CELL_PX); cx <= Math.floor(box[2] / CELL_PX); cx++)
        for (let cy = Math.floor(box[1] / CELL_PX); cy <= Math.floor(box[3] / CELL_PX); cy++) out.push(key(cx, cy));
      return out;
    };
    const free = (box) => cells(box).every((c) => !(occupied.get(c) || []).some((b) => b[0] < box[2] && box[0] < b[2] && b[1] < box[3] && box[1] < b[3]));
    const take = (box) => cells(box).forEach((c) => occupied.set(c, [...(occupied.get(c) || []), box]));
    const size = map.getSize();
    const view = [map.containerPointToLayerPoint([0, 0]), map.containerPointToLayerPoint([size.x, size.y])];
    const next = new Map();
    const inView = (point) => point.x >= view[0].x && point.x <= view[1].x && point.y >= view[0].y && point.y <= view[1].y;
    const candidates = [];
    for (let i = 0; i < count; i++) if (first.has(pOf(i))) candidates.push(i);
    for (let i = 0; i < count; i++) if (!first.has(pOf(i))) candidates.push(i);
    for (const i of candidates) {
      if (next.size >= MOST) break;
      const point = pointOf(i);
      if (!inView(point)) continue;
      const p = pOf(i);
      const text = textOf(p);
      const width = text.length * CHAR_PX + 8;
      const right = [point.x + GAP_PX, point.y - HEIGHT_PX / 2, point.x + GAP_PX + width, point.y + HEIGHT_PX / 2];
      const left = [point.x - GAP_PX - width, right[1], point.x - GAP_PX, right[3]];
      const box = free(right) ? right : free(left) ? left : null;
      if (!box) continue;
      take(box);
      const label = shown.get(p) ?? el('div', { className: 'place-label' });
      if (label.textContent !== text) setText(label, text);
      L.DomUtil.setPosition(label, L.point(box[0], box[1]));
      next.set(p, label);
    }
    for (const [p, label] of shown) if (!next.has(p)) label.remove();
    for (const label of next.values()) if (!label.parentNode) pane.append(label);
    shown = next;
  }

  // The label of place P at POINT while the pointer is on it, when it has none shown.
  function hover(p, point, text) {
    if (p < 0 || shown.has(p)) {
      hoverLabel.hidden = true;
      return;
    }
    setText(hoverLabel, text);
    L.DomUtil.setPosition(hoverLabel, L.point(point.x + GAP_PX, point.y - HEIGHT_PX / 2));
    hoverLabel.hidden = false;
  }

  const clear = () => {
    for (const label of shown.values()) label.remove();
    shown = new Map();
    hoverLabel.hidden = true;
  };

  return { place, hover, clear, shown: () => shown };
}
