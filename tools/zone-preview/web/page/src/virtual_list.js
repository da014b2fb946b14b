// A list in a scrolling box. Up to allRows rows (ALL_ROWS unless given) are all in the page, in
// the document's flow; a longer list has rows of one height, and only those in view (and a few either side) exist,
// made again as the box scrolls. rows(first, end) gives the elements of rows first to end - 1,
// or a promise of them (the table's come from the engine).
import { el } from './dom.js';

const ALL_ROWS = 500;
const OVERSCAN = 8;

// A draw whose rows could not be made (the engine's thread stopped, say) leaves the rows drawn
// before, and tells onError unless it was a cancel.
export function virtualList(box, { rowPx, rows, allRows = ALL_ROWS, onError = () => {} }) {
  const spacer = el('div', { className: 'vl-rows' });
  box.replaceChildren(spacer);
  let count = 0;
  let drawn = 0;  // each draw numbered: an answer for an older one is dropped
  let marked = -1;

  const virtual = () => count > allRows;

  async function draw() {
    const turn = ++drawn;
    let first = 0, end = count;
    if (virtual()) {
      first = Math.max(0, Math.floor(box.scrollTop / rowPx) - OVERSCAN);
      end = Math.min(count, Math.ceil((box.scrollTop + box.clientHeight) / rowPx) + OVERSCAN);
    }
    let made;
    try {
      made = end > first ? await rows(first, end) : [];
    } catch (error) {
      if (!error?.cancelled) onError(error);
      return;
    }
    if (turn !== drawn) return;
    made.forEach((row, i) => {
      row.dataset.row = first + i;
      if (first + i === marked) row.classList.add('current');
      if (virtual()) Object.assign(row.style, { position: 'absolute', top: `${(first + i) * rowPx}px`, left: '0', right: '0', height: `${rowPx}px` });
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
      spacer.classList.toggle('virtual', virtual());
      spacer.style.height = virtual() ? `${count * rowPx}px` : '';
      box.scrollTop = 0;
      return draw();
    },
    redraw: draw,
    // Row I marked as current and scrolled into the middle of the box when out of view.
    mark(i, { scroll = true } = {}) {
      marked = i;
      if (scroll && i >= 0) {
        const top = virtual() ? i * rowPx : spacer.children[i]?.offsetTop ?? 0;
        const height = virtual() ? rowPx : spacer.children[i]?.offsetHeight ?? rowPx;
        if (top < box.scrollTop || top + height > box.scrollTop + box.clientHeight) box.scrollTop = top - box.clientHeight / 2;
      }
      return draw();
    },
    get count() {
      return count;
    },
  };
}
