// The flight's table: only the rows in view are in the page, made by the engine as they come
// into view. Its lines are the set-up's comments, then per step the comments of the objects
// created or destroyed before it and its row.
import { $, el, setText } from './dom.js';
import { request, say } from './work.js';
import { virtualList } from './virtual_list.js';

const ROW_PX = 18;
let table = null;
// Always made as they come into view: a long flight's whole table would cost as much as its run.
const list = virtualList($('table-body'), {
  rowPx: ROW_PX,
  allRows: 0,
  onError: (error) => say(`The table's rows could not be made: ${error?.message ?? error}`),
  rows: async (first, end) => (table ? (await request('tableLines', { first, count: end - first })).map((text) => el('div', {}, text)) : []),
});

// The header scrolls sideways with the rows.
$('table-body').addEventListener('scroll', () => {
  $('table-head').scrollLeft = $('table-body').scrollLeft;
});

export function showTable(index) {
  table = index;
  setText($('table-head'), index ? index.header : '');
  return list.reset(index ? index.count : 0);
}

// The line of step K's row marked, and scrolled into view.
export const markStep = (k) => (table && table.stepLine.length ? list.mark(table.stepLine[k]) : undefined);

// The step of line N: its own for a row, the one before for a comment (the first for the
// set-up's).
export const stepOfLine = (n) => lastAtOrBefore(table.stepLine, n);

// The last index of an increasing array whose value is at or before VALUE (0 when none is).
export function lastAtOrBefore(values, value) {
  let lo = 0, hi = values.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (values[mid] <= value) lo = mid; else hi = mid - 1;
  }
  return lo;
}

// The whole table as zone-preview.exe's --table writes it, made line by line by the engine.
export async function tableText() {
  if (!table) return null;
  const lines = await request('tableLines', { first: 0, count: table.count });
  return [...lines.slice(0, table.setup), table.header, ...lines.slice(table.setup)].join('\n') + '\n';
}
