// A list in a scrolling box. Up to allRows rows (ALL_ROWS unless given) are all in the page, in
// the document's flow; a longer list has rows of one height, and only those in view (and a few
// either side) exist, made as the box scrolls (a row kept in view is kept, focus and all).
// rows(first, end) gives the elements of rows first to end - 1, or a promise of them (the
// table's come from the engine). A list taller than a browser's tallest element scrolls
// through its rows in proportion.
import { el } from './dom.js';

const ALL_ROWS = 500;
const OVERSCAN = 8;
const TALLEST_PX = 8e6;

const isVirtual = (list) => list.count > list.allRows;
const heightOf = (list) => Math.min(list.count * list.rowPx, TALLEST_PX);
// How far into the rows the box's top is, in pixels of rows.
function rowsTop(list) {
  const room = heightOf(list) - list.box.clientHeight;
  return room > 0 ? (list.box.scrollTop / room) * (list.count * list.rowPx - list.box.clientHeight) : 0;
}
const markRow = (list, row, i) => row.classList.toggle('current', i === list.marked);

// The rows asked of rows(); null when they could not be made (onError told unless cancelled).
async function made(list, first, end) {
  try {
    return await list.rows(first, end);
  } catch (error) {
    if (!error?.cancelled) list.onError(error);
    return null;
  }
}

// The rows in view of a virtual list, those kept reused and placed where they scroll to.
async function drawInView(list, turn) {
  const { box, rowPx } = list;
  const top = rowsTop(list);
  const first = Math.max(0, Math.floor(top / rowPx) - OVERSCAN);
  const end = Math.min(list.count, Math.ceil((top + box.clientHeight) / rowPx) + OVERSCAN);
  const missing = [];
  for (let i = first; i < end; i++) if (!list.kept.has(i)) missing.push(i);
  const fresh = missing.length ? await made(list, missing[0], missing[missing.length - 1] + 1) : [];
  if (!fresh || turn !== list.drawn) return;
  const next = new Map();
  for (let i = first; i < end; i++) next.set(i, list.kept.get(i) ?? fresh[i - missing[0]]);
  for (const [i, row] of list.kept) if (!next.has(i)) row.remove();
  let before = null;
  for (let i = end - 1; i >= first; i--) {
    const row = next.get(i);
    row.dataset.row = i;
    markRow(list, row, i);
    Object.assign(row.style, { position: 'absolute', top: `${box.scrollTop + i * rowPx - top}px`, left: '0', right: '0', height: `${rowPx}px` });
    if (!row.parentNode) list.spacer.insertBefore(row, before);
    before = row;
  }
  list.kept = next;
}

async function drawAll(list, turn) {
  const all = list.count ? await made(list, 0, list.count) : [];
  if (!all || turn !== list.drawn) return;
  all.forEach((row, i) => {
    row.dataset.row = i;
    markRow(list, row, i);
  });
  list.spacer.replaceChildren(...all);
}

// A draw whose rows could not be made (the engine's thread stopped, say) leaves the rows drawn
// before. Each draw is numbered: an answer for an older one is dropped.
function draw(list) {
  const turn = ++list.drawn;
  return isVirtual(list) ? drawInView(list, turn) : drawAll(list, turn);
}

// Row i scrolled into the middle of the box when it is out of view.
function scrollTo(list, i) {
  const { box, spacer, rowPx } = list;
  if (isVirtual(list)) {
    const top = i * rowPx;
    const shown = rowsTop(list);
    const room = heightOf(list) - box.clientHeight;
    if ((top < shown || top + rowPx > shown + box.clientHeight) && room > 0)
      box.scrollTop = ((top - box.clientHeight / 2) / (list.count * rowPx - box.clientHeight)) * room;
    return;
  }
  const row = spacer.children[i];
  const top = row?.offsetTop ?? 0;
  if (top < box.scrollTop || top + (row?.offsetHeight ?? rowPx) > box.scrollTop + box.clientHeight) box.scrollTop = top - box.clientHeight / 2;
}

function reset(list, n) {
  list.count = n;
  list.marked = -1;
  for (const row of list.kept.values()) row.remove();
  list.kept = new Map();
  list.spacer.replaceChildren();
  list.spacer.classList.toggle('virtual', isVirtual(list));
  list.spacer.style.height = isVirtual(list) ? `${heightOf(list)}px` : '';
  list.box.scrollTop = 0;
  return draw(list);
}

function mark(list, i, scroll) {
  list.marked = i;
  if (scroll && i >= 0) scrollTo(list, i);
  if (!isVirtual(list)) {
    [...list.spacer.children].forEach((row, n) => markRow(list, row, n));
    return Promise.resolve();
  }
  for (const [n, row] of list.kept) markRow(list, row, n);
  return draw(list);
}

export function virtualList(box, { rowPx, rows, allRows = ALL_ROWS, onError = () => {} }) {
  const spacer = el('div', { className: 'vl-rows' });
  box.replaceChildren(spacer);
  // kept: row -> element, of a virtual list.
  const list = { box, spacer, rowPx, rows, allRows, onError, count: 0, drawn: 0, marked: -1, kept: new Map(), queued: false };
  box.addEventListener('scroll', () => {
    if (!isVirtual(list) || list.queued) return;
    list.queued = true;
    requestAnimationFrame(() => {
      list.queued = false;
      draw(list);
    });
  });
  return {
    // A new list of N rows, scrolled to its start.
    reset: (n) => reset(list, n),
    redraw: () => draw(list),
    // Row I marked as current and scrolled into the middle of the box when out of view.
    mark: (i, { scroll = true } = {}) => mark(list, i, scroll),
    get count() {
      return list.count;
    },
  };
}
