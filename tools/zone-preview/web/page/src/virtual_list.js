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

// A draw whose rows could not be made (the engine's thread stopped, say) leaves the rows drawn
// before, and tells onError unless it was a cancel.
export function virtualList(box, { rowPx, rows, allRows = ALL_ROWS, onError = () => {} }) {
  const spacer = el('div', { className: 'vl-rows' });
  box.replaceChildren(spacer);
  let count = 0;
  let drawn = 0;  // each draw numbered: an answer for an older one is dropped
  let marked = -1;
  let kept = new Map();  // row -> element, of a virtual list

  const virtual = () => count > allRows;
  const height = () => Math.min(count * rowPx, TALLEST_PX);
  // How far into the rows the box's top is, in pixels of rows.
  const rowsTop = () => {
    const room = height() - box.clientHeight;
    return room > 0 ? (box.scrollTop / room) * (count * rowPx - box.clientHeight) : 0;
  };
  const mark = (row, i) => row.classList.toggle('current', i === marked);

  async function draw() {
    const turn = ++drawn;
    if (!virtual()) return drawAll(turn);
    const top = rowsTop();
    const first = Math.max(0, Math.floor(top / rowPx) - OVERSCAN);
    const end = Math.min(count, Math.ceil((top + box.clientHeight) / rowPx) + OVERSCAN);
    let made = [];
    const missing = [];
    for (let i = first; i < end; i++) if (!kept.has(i)) missing.push(i);
    if (missing.length) {
      try {
        made = await rows(missing[0], missing[missing.length - 1] + 1);
      } catch (error) {
        if (!error?.cancelled) onError(error);
        return;
      }
    }
    if (turn !== drawn) return;
    const next = new Map();
    for (let i = first; i < end; i++) next.set(i, kept.get(i) ?? made[i - missing[0]]);
    for (const [i, row] of kept) if (!next.has(i)) row.remove();
    let before = null;
    for (let i = end - 1; i >= first; i--) {
      const row = next.get(i);
      row.dataset.row = i;
      mark(row, i);
      Object.assign(row.style, { position: 'absolute', top: `${box.scrollTop + i * rowPx - top}px`, left: '0', right: '0', height: `${rowPx}px` });
      if (!row.parentNode) spacer.insertBefore(row, before);
      before = row;
    }
    kept = next;
  }

  async function drawAll(turn) {
    let made;
    try {
      made = count ? await rows(0, count) : [];
    } catch (error) {
      if (!error?.cancelled) onError(error);
      return;
    }
    if (turn !== drawn) return;
    made.forEach((row, i) => {
      row.dataset.row = i;
      mark(row, i);
    });
    spacer.replaceChildren(...made);
  }

  let queued = false;
  box.addEventListener('scroll', () => {
    if (!virtual() || queued) return;
    queued = true;
    requestAnimationFrame(() => {
      queued = false;
      draw();
    });
  });

  return {
    // A new list of N rows, scrolled to its start.
    reset(n) {
      count = n;
      marked = -1;
      for (const row of kept.values()) row.remove();
      kept = new Map();
      spacer.replaceChildren();
      spacer.classList.toggle('virtual', virtual());
      spacer.style.height = virtual() ? `${height()}px` : '';
      box.scrollTop = 0;
      return draw();
    },
    redraw: draw,
    // Row I marked as current and scrolled into the middle of the box when out of view.
    mark(i, { scroll = true } = {}) {
      marked = i;
      if (scroll && i >= 0) {
        if (virtual()) {
          const top = i * rowPx;
          const shown = rowsTop();
          const room = height() - box.clientHeight;
          if ((top < shown || top + rowPx > shown + box.clientHeight) && room > 0)
            box.scrollTop = ((top - box.clientHeight / 2) / (count * rowPx - box.clientHeight)) * room;
        } else {
          const row = spacer.children[i];
          const top = row?.offsetTop ?? 0;
          if (top < box.scrollTop || top + (row?.offsetHeight ?? rowPx) > box.scrollTop + box.clientHeight) box.scrollTop = top - box.clientHeight / 2;
        }
      }
      if (!virtual()) {
        [...spacer.children].forEach(mark);
        return Promise.resolve();
      }
      for (const [n, row] of kept) mark(row, n);
      return draw();
    },
    get count() {
      return count;
    },
  };
}
