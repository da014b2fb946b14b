// Times a zone-preview report (zone-preview.html with a run inside) opening in headless
// Chromium: when the run was drawn (the plot, the map and the summary), when the page's script
// had run the flight and drawn all of it with the table's first rows, when a frame with them
// was painted, how long scrolling the
// table to its middle and its end takes, starting playback, and putting the listener at the
// last step. A measurement: nothing fails on a slow machine.
//
//   node page_timing.mjs REPORT.html [RUNS]    (the browser: $ZP_CHROMIUM, else chromium-headless-shell)
import { chromium } from 'playwright-core';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [file, runs = '3'] = process.argv.slice(2);
const browser = await chromium.launch({ executablePath: process.env.ZP_CHROMIUM || '/usr/bin/chromium-headless-shell', args: ['--no-sandbox'] });
const fmt = (ms) => `${(ms / 1000).toFixed(2)} s`;
for (let i = 0; i < Number(runs); i++) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(pathToFileURL(path.resolve(file)).href, { waitUntil: 'load', timeout: 60000 });
  await page.waitForFunction(() => document.body.dataset.ready === 'yes', null, { timeout: 60000, polling: 'raf' });
  const figures = await page.evaluate(async () => {
    const painted = await new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)));
    const flight = window.zpPage.flight;
    const rowsDrawn = document.querySelectorAll('#table-body .vl-rows div').length;
    const body = document.getElementById('table-body');
    const scroll = async (top) => {
      const begin = performance.now();
      body.scrollTop = top;
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      return { ms: performance.now() - begin, first: document.querySelector('#table-body .vl-rows div')?.textContent.slice(0, 12) };
    };
    const middle = await scroll(body.scrollHeight / 2);
    const end = await scroll(body.scrollHeight);
    // Playback from the start: every sound's gain scheduled step by step for the whole run.
    const run = flight.run;
    let begin = performance.now();
    document.getElementById('playback').click();
    const play = performance.now() - begin;
    document.getElementById('playback').click();
    // The listener at the last step: the plug-in afresh and every step before it replayed.
    window.zpPage.seekTime(run.time[run.steps - 1]);
    begin = performance.now();
    document.getElementById('listener-here').click();
    await window.zpPage.idle();
    const listener = performance.now() - begin;
    const panelStep = document.getElementById('step').textContent;
    return { ready: window.zpPage.readyMs, run: flight.runMs, drawn: flight.shownAt, painted, rowsDrawn,
      lines: flight.run?.table.count ?? 0, steps: flight.run?.steps ?? 0, middle, end, play, listener, panelStep };
  });
  console.log(`run ${i + 1}: ${figures.steps} steps, ${figures.lines} table lines (${figures.rowsDrawn} in the page); ` +
    `the run drawn (plot, map, summary) ${fmt(figures.drawn)}, script done (and the table) ${fmt(figures.ready)}, the flight asked and answered in ${fmt(figures.run)}, ` +
    `painted ${fmt(figures.painted)}; scrolled to the middle in ${figures.middle.ms.toFixed(0)} ms, to the end in ${figures.end.ms.toFixed(0)} ms; ` +
    `playback started in ${figures.play.toFixed(0)} ms; the listener put at the last step in ${fmt(figures.listener)} (panel: ${figures.panelStep})` +
    (errors.length ? `; page errors: ${errors.join('; ')}` : ''));
  await page.close();
}
await browser.close();
