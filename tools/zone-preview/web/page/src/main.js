// zone-preview.html: the preview's engine (the plug-in's own code in WebAssembly) in a page.
// Open a scenery with its sounds, see the check's findings beside its text, and move the
// listener on a map: each move is one update of the plug-in, whose state stays between moves.
// Or run a whole flight along a path file or one drawn on the map, and play what is heard.
// The engine works in a thread of its own; this one only shows what it answers.
import { $, el, setText } from './dom.js';
import { data, unpacked } from './data.js';
import { openExample, openFiles, openReport } from './files.js';
import { session, timings, load } from './session.js';
import { idle, request, say, startEngine, whenCancelled, work } from './work.js';
import { lineText, shownText } from './check_view.js';
import { flight, runFlight, scheduleRun, seekTime, setRoute } from './flight.js';
import { saveReport } from './share.js';
import { keepViewInAddress, viewInAddress } from './view_address.js';
import { live } from './audio.js';
import { map, placesLayer, labels } from './scenery_map.js';
import { moveListener, keyOffset } from './listener.js';
import { movePlace, setRange } from './edit.js';
import './panel.js';
import './places_list.js';
import './tiles.js';

// For the tests and the benchmarks: what the page holds and does, read and driven from outside.
window.zpPage = {
  session, flight, map, placesLayer, labels, timings, idle, lineText, shownText, scheduleRun, seekTime, keyOffset,
  moveTo: moveListener, openFiles, movePlace, setRange, saveReport,
  get scenery() { return session.scenery; },
  get path() { return session.path; },
  get step() { return session.step; },
  get listener() { return session.listener; },
  get edited() { return session.edited; },
  get audio() { return live; },
};

// After a cancel the engine's new thread knows nothing: the files last loaded are given again.
whenCancelled(() => session.generation, async (asked) => {
  if (!session.scenery || asked !== session.generation) return;
  const { files, scenery, path, loadRadiusNm, pathOptions, listener, edited } = session;
  await work(`Loading ${scenery} again`, () => load({ files, scenery, path, loadRadiusNm, pathOptions, listener, edited, keepView: true }));
});

for (const name of Object.keys(data.examples)) {
  const button = el('button', { type: 'button' }, name);
  button.addEventListener('click', () => openExample(name));
  $('examples').append(button);
}

async function begin() {
  await startEngine(await WebAssembly.compile(await unpacked(data.engine)));
  // The path formats as the engine reads them.
  const formats = (await request('pathFormats')).map((f) => f.toUpperCase());
  setText(document.querySelector('label[for="chooser"]'),
    `Open a scenery, its sounds and a path: ${formats.slice(0, -1).join(', ')} or ${formats.at(-1)} (or drop them on the page)`);
  const report = data.report;
  if (report) {
    await openReport(report);
    if (report.pass) flight.pass = { from: report.pass.from, to: report.pass.to, speedKt: report.speedKt, stepS: report.stepS };
    if (report.hover) flight.hover = { at: report.hover.at, durationS: report.hover.durationS, stepS: report.stepS };
    if (report.route) setRoute(report.route);
    await work('Running the flight', runFlight);
    // A report saved from the page holds the view its author had.
    if (report.view) {
      map.setView(report.view.centre, report.view.zoom, { animate: false });
      if (report.view.cursorS !== null && flight.run) seekTime(report.view.cursorS);
    }
  } else {
    await openExample('harbour');
  }
  // The view the address holds, from before a reload.
  const view = viewInAddress();
  if (view) {
    map.setView(view.centre, view.zoom, { animate: false });
    if (view.cursorS !== null && flight.run) seekTime(view.cursorS);
  }
  keepViewInAddress();
  await idle();
  window.zpPage.readyMs = performance.now();
  document.body.dataset.ready = 'yes';
}
begin().catch((error) => say(`The page could not start: ${error?.message ?? error}`));
