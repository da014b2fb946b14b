// The plot: the engine's drawing of the standing volume and the distances over time, shown
// as an image (an SVG image runs nothing and fetches nothing, whatever names it holds), with
// the cursor and the zoom band drawn over it. Its axis comes from the drawing's root element.
import { $, el } from './dom.js';

const AXIS = ['t0', 't1', 'left', 'right', 'top', 'bottom', 'width'];
let url = '';

// Shows SVG (the engine's text) and returns its axis.
export function showPlot(svg) {
  // The root element's own attributes, numbers the engine wrote (a parsed document would be
  // held to the page's policy, which refuses the drawing's style attributes).
  const root = /<svg\b[^>]*>/.exec(svg)?.[0] ?? '';
  const attribute = (name) => Number(new RegExp(`\\s${name}="([^"]*)"`).exec(root)?.[1]);
  const axis = {};
  for (const name of AXIS) axis[name] = attribute(name === 'width' ? 'width' : `data-${name}`);
  if (url) URL.revokeObjectURL(url);
  url = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
  const image = el('img', { src: url, alt: 'the standing volume and the distances over time', draggable: false,
    width: axis.width, height: attribute('height') });
  Object.assign(image.dataset, axis);
  $('plot').replaceChildren(image, el('div', { className: 'zp-cursor' }));
  return axis;
}

export function clearPlot() {
  $('plot').replaceChildren();
}

// The axis as laid out now: its box and the plot area's edges in pixels from the box's left.
export function plotAxis() {
  const image = $('plot').querySelector('img');
  if (!image) return null;
  const box = image.getBoundingClientRect();
  const d = image.dataset;
  const scale = box.width / Number(d.width);
  return { box, t0: Number(d.t0), t1: Number(d.t1), left: Number(d.left) * scale, right: Number(d.right) * scale };
}

export const timeAt = (axis, clientX) => axis.t0 + ((clientX - axis.box.left - axis.left) / (axis.right - axis.left)) * (axis.t1 - axis.t0);

export function placeCursor(t) {
  const axis = plotAxis();
  const cursor = $('plot').querySelector('.zp-cursor');
  if (!axis || !cursor) return;
  cursor.style.display = t >= axis.t0 && t <= axis.t1 ? '' : 'none';
  cursor.style.left = `${axis.left + ((t - axis.t0) / (axis.t1 - axis.t0)) * (axis.right - axis.left)}px`;
}
