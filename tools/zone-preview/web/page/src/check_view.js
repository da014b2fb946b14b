// The check: its findings, each a button that shows its line in the scenery's text beside it.
import { $, el, setText } from './dom.js';
import { on, session } from './session.js';
import { virtualList } from './virtual_list.js';
import { applyFix } from './edit.js';

const FINDING = /^(.*?):(\d+):(\d+): (error|warning|note): /;
// The words of a finding that stands for others like it: "(also at lines 9 and 14, and 4 more
// like it up to line 41)", before its kind's name.
const ALIKE = / \(also at lines? (\d+)(?: and (\d+))?(?:, and [\d,]+ more like it (?:at|up to) line (\d+))?\)(?: \[[a-z0-9-]+\])?$/;
const LINE_PX = 17;
const FINDING_PX = 17;
const decoder = new TextDecoder();

let findings = [];
const findingList = virtualList($('findings'), { rowPx: FINDING_PX, rows: (first, end) => findings.slice(first, end).map(findingRow) });
const textView = virtualList($('text'), { rowPx: LINE_PX, rows: (first, end) => lineRows(first, end) });

// A finding in the scenery is a button that shows its line, and one that stands for others
// like it has a button for each other line it names; one in the path is text.
function findingRow(text) {
  const found = FINDING.exec(text);
  if (!found) return el('div', { className: 'verdict', role: 'listitem' }, text);
  if (found[1] !== session.scenery) return el('div', { role: 'listitem', className: `finding ${found[4]}` }, text);
  const button = el('button', { type: 'button', className: `finding ${found[4]}`, title: `show line ${found[2]}` }, text);
  button.addEventListener('click', () => showLine(Number(found[2])));
  const before = alikeLines(text).map(lineButton);
  const fixed = fixOf(Number(found[2]), Number(found[3]), text);
  if (fixed) {
    // Its word drawn by the style sheet: the item's text stays the finding's, as the CLI prints it.
    const whats = fixed.fixes.map((fix) => fix.what);
    const what = whats.length > 3 ? `${whats.slice(0, 2).join(', ')} and ${whats.length - 2} more` : whats.join(', ');
    const apply = el('button', { type: 'button', className: 'apply', title: what, ariaLabel: `Apply: ${what}` });
    apply.addEventListener('click', () => applyFix(fixed));
    before.unshift(apply);
  }
  if (!before.length) return el('div', { role: 'listitem' }, button);
  return el('div', { role: 'listitem', className: 'fixable' }, ...before, button);
}

// The other lines a finding names, in its words about those like it.
function alikeLines(text) {
  const alike = ALIKE.exec(text);
  return alike ? alike.slice(1).filter(Boolean).map(Number) : [];
}

// Its number drawn by the style sheet, as Apply's word is.
function lineButton(line) {
  const button = el('button', { type: 'button', className: 'also', title: `show line ${line}`, ariaLabel: `show line ${line}`, dataset: { line } });
  button.addEventListener('click', () => showLine(line));
  return button;
}

// The fix of the finding at LINE, COLUMN whose message TEXT holds, if it has one.
const fixOf = (line, column, text) => session.fixes.find((f) => f.line === line && f.column === column && text.includes(f.message));

// Line N (from 1) of the scenery's text, as its bytes hold it, without its line end.
export function lineText(n) {
  const { lines } = session;
  const bytes = session.files.get(session.scenery);
  if (!bytes || n < 1 || n >= lines.length) return '';
  let end = lines[n] - 1;
  if (end > lines[n - 1] && bytes[end - 1] === 0x0d) end--;
  return decoder.decode(bytes.subarray(lines[n - 1], Math.max(lines[n - 1], end)));
}

export const lineCount = () => (session.lines ? session.lines.length - 1 : 0);

function lineRows(first, end) {
  const rows = [];
  for (let i = first; i < end; i++) rows.push(el('div', { className: 'line', dataset: { line: i + 1 } }, lineText(i + 1) || ' '));
  return rows;
}

// The scenery's text as the view shows it, every line: for the tests.
export const shownText = () => Array.from({ length: lineCount() }, (_, i) => lineText(i + 1)).join('\n');

export function showLine(line) {
  textView.mark(line - 1);
}

on('loaded', () => {
  findings = session.listing.split('\n').filter(Boolean);
  // The counts stay in view above the findings however many there are.
  const verdict = findings.length && !FINDING.test(findings[findings.length - 1]) ? findings[findings.length - 1] : '';
  setText($('verdict'), verdict);
  $('verdict').classList.toggle('errors', /^[1-9]/.test(verdict));
  findingList.reset(findings.length);
  textView.reset(lineCount());
});
