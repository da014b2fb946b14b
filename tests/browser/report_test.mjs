// Opens zone-preview reports (zone-preview.html with a run's inputs inside) in headless
// Chromium and Firefox and checks what an author relies on: no error and no request leaving the page, the
// run shown when it opens, and the plot's cursor, the map's marker and the step's row following
// the sound, the pointer and the keys. Each step's time and position come from the flight path
// the report was made of, so the page's figures are not taken on trust. Each browser runs the
// same checks, each failure named with it; Firefox with a sound server of its own, to play.
//
//   node report_test.mjs OUTDIR REPORT.html PATH.csv [REPORT.html PATH.csv]...
// The browsers: as browsers.mjs says ($ZP_BROWSERS, $ZP_CHROMIUM, $ZP_FIREFOX).
import fs from 'node:fs';
import path from 'node:path';
import { BROWSERS, fileUrl, launch } from './browsers.mjs';

const failures = [];
let current = '';  // the browser the checks are running in
function check(ok, message) {
  if (!ok) failures.push(`${current}: ${message}`);
  return ok;
}

// The steps of a flight path CSV: time_s,lat,lon,alt_ft after the header, # lines skipped.
function readPath(file) {
  const rows = fs.readFileSync(file, 'utf8').split(/\r?\n/).filter((l) => l.trim() && !l.startsWith('#'));
  return rows.slice(1).map((l) => {
    const [time, lat, lon, alt] = l.split(',').map(Number);
    return { time, lat, lon, alt };
  });
}

// The last step at or before t, worked out here rather than by the page.
function stepAt(steps, t) {
  let k = 0;
  while (k + 1 < steps.length && steps[k + 1].time <= t) k++;
  return k;
}

// The run is the path's: its steps' times and positions; each stretch of one colour on the map
// ends on the step where the next begins, so every step is drawn once, and the joins twice.
async function checkRunIsThePath({ page, name, steps }) {
  const run = await page.evaluate(() => {
    const r = window.zpPage.flight.run;
    return { steps: r.steps, time: [...r.time], user: [...r.user], rows: window.zpPage.flight.run.table.count,
      drawn: document.querySelectorAll('#table-body .vl-rows div').length, summary: document.getElementById('summary').textContent,
      plot: Boolean(document.querySelector('#plot img')), drawnOnMap: window.zpPage.flight.drawn };
  });
  check(run.steps === steps.length && steps.every((s, k) => Math.abs(s.time - run.time[k]) < 1e-9 &&
    Math.abs(s.lat - run.user[3 * k]) < 1e-9 && Math.abs(s.lon - run.user[3 * k + 1]) < 1e-9),
  `${name}: the page's ${run.steps} steps are not the path's ${steps.length}`);
  check(run.plot && run.summary.trimStart().startsWith('summary'), `${name}: no plot or summary`);
  check(run.drawnOnMap && run.drawnOnMap.lines > 0 && run.drawnOnMap.points === steps.length + run.drawnOnMap.lines - 1,
    `${name}: the flight on the map has ${JSON.stringify(run.drawnOnMap)} for ${steps.length} steps`);
  check(run.rows >= steps.length && run.drawn < 60, `${name}: the table has ${run.rows} rows, ${run.drawn} of them in the page`);
}

// What the page shows now: the cursor's time by its x on the plot's axis, the marker, the row.
function shownNow(page) {
  return page.evaluate(async () => {
    const { flight, idle } = window.zpPage;
    await idle();
    const img = document.querySelector('#plot img');
    const d = img.dataset;
    const scale = img.getBoundingClientRect().width / Number(d.width);
    const x = parseFloat(document.querySelector('#plot .zp-cursor').style.left);
    const cursorT = Number(d.t0) + ((x - d.left * scale) / ((d.right - d.left) * scale)) * (d.t1 - d.t0);
    const marker = flight.markerAt();
    const row = document.querySelector('#table-body .current');
    return { t: flight.cursorTime, cursorT, perPixel: (d.t1 - d.t0) / ((d.right - d.left) * scale), marker, row: row ? row.textContent : null };
  });
}

// The cursor, the marker and the row all at the step of the time shown; that step.
function agrees({ name, steps }, s, what) {
  const k = stepAt(steps, s.t);
  check(Math.abs(s.cursorT - s.t) <= s.perPixel, `${name}: ${what}: the cursor is at ${s.cursorT.toFixed(2)} s, the time ${s.t.toFixed(2)} s`);
  check(Math.abs(s.marker[0] - steps[k].lat) < 1e-9 && Math.abs(s.marker[1] - steps[k].lon) < 1e-9,
    `${name}: ${what}: the marker at ${s.marker}, step ${k} at ${steps[k].lat},${steps[k].lon}`);
  check(s.row && Number(s.row.trim().split(/\s+/)[0]) === Number(steps[k].time.toFixed(2)),
    `${name}: ${what}: the row '${s.row && s.row.slice(0, 40)}', expected step ${k} at ${steps[k].time} s`);
  return k;
}

// The plot's axis on the screen: its ends' x and times, and the middle's y.
function plotAxis(page) {
  return page.$eval('#plot img', (img) => {
    img.scrollIntoView({ block: 'center' });
    const box = img.getBoundingClientRect();
    const d = img.dataset;
    const scale = box.width / Number(d.width);
    return { x0: box.left + d.left * scale, x1: box.left + d.right * scale, y: box.top + ((Number(d.top) + Number(d.bottom)) / 2) * scale,
      t0: Number(d.t0), t1: Number(d.t1) };
  });
}

// A click on the plot seeks there; a click on a row seeks to its step.
async function clicksSeek(report) {
  const { page, name } = report;
  const a = await plotAxis(page);
  await page.mouse.click(a.x0 + 0.4 * (a.x1 - a.x0), a.y);
  let s = await shownNow(page);
  const clickT = a.t0 + 0.4 * (a.t1 - a.t0);
  check(Math.abs(s.t - clickT) <= s.perPixel, `${name}: a click at ${clickT.toFixed(2)} s on the plot seeked to ${s.t.toFixed(2)} s`);
  agrees(report, s, 'after a click on the plot');
  await page.$eval('#table-body', (body) => body.scrollIntoView({ block: 'center' }));
  const rowTime = await page.$$eval('#table-body .vl-rows div', (rows) => {
    const row = rows.filter((r) => !r.textContent.startsWith('#'))[3];
    row.click();
    return Number(row.textContent.trim().split(/\s+/)[0]);
  });
  s = await shownNow(page);
  check(Math.abs(s.t - rowTime) < 0.005, `${name}: a click on the row at ${rowTime} s seeked to ${s.t} s`);
  agrees(report, s, 'after a click on a row');
  return s.t;
}

// Playing moves the cursor, the marker and the row on their own.
async function playingMoves(report, before) {
  const { page, name } = report;
  await page.click('#playback');
  await page.sleep(700);
  const s = await shownNow(page);
  const said = await page.$eval('#message', (m) => m.textContent);
  await page.click('#playback');
  check(s.t > before + 0.2, `${name}: while playing for 0.7 s the cursor went from ${before} s to ${s.t} s${said ? ` (the page says: ${said})` : ''}`);
  agrees(report, s, 'while playing');
}

// The keys on the plot: the arrows step the cursor; space plays and pauses.
async function keysOnThePlot(report) {
  const { page, name, steps } = report;
  const a = await plotAxis(page);
  await page.mouse.click(a.x0 + 0.1 * (a.x1 - a.x0), a.y);
  const k0 = stepAt(steps, (await shownNow(page)).t);
  for (const key of ['ArrowRight', 'ArrowRight', 'ArrowLeft']) await page.key(key);
  const s = await shownNow(page);
  check(agrees(report, s, 'after the arrow keys') === Math.min(k0 + 1, steps.length - 1), `${name}: the arrow keys from step ${k0} did not end one step on`);
  await page.key(' ');
  const playing = await page.waitFor(() => Boolean(window.zpPage.flight.playing), undefined, 5000);
  await page.key(' ');
  const paused = await page.evaluate(() => !window.zpPage.flight.playing);
  check(playing && paused, `${name}: space did not play (${playing}) and pause (${paused})`);
}

async function checkReport(browser, file, pathFile, outdir) {
  const name = path.basename(file, '.html');
  const shot = (width) => path.join(outdir, `${browser.name.toLowerCase()}-${name}-${width}.png`);
  // The page itself is the one file it may load; anything else, even a file beside it, is a fault.
  const begin = Date.now();
  const page = await browser.open(fileUrl(path.resolve(file)));
  const { errors, requests } = page.events;
  await page.until(() => document.body.dataset.ready === 'yes');
  const opened = await page.waitFor(() => window.zpPage.flight.run, undefined, 10000);
  await page.evaluate(() => window.zpPage.idle());
  const openMs = Date.now() - begin;
  if (!check(opened, `${name}: the page shows no run when it opens`)) return { openMs };
  const report = { page, name, steps: readPath(pathFile) };
  await checkRunIsThePath(report);
  await playingMoves(report, await clicksSeek(report));
  await keysOnThePlot(report);
  check(errors.length === 0, `${name}: ${errors.join('; ')}`);
  check(requests.length === 0, `${name}: the page asked for something beyond itself: ${requests.join(', ')}`);
  await page.screenshot(shot(1400));

  // A narrow window: the page gets no wider than the window.
  await page.setViewport(800, 1000);
  const narrow = await page.evaluate(() => ({ page: document.documentElement.scrollWidth, window: window.innerWidth }));
  check(narrow.page <= narrow.window, `${name}: at 800 px the page is ${narrow.page} px wide`);
  await page.screenshot(shot(800));
  await page.close();
  return { openMs };
}

const [outdir, ...pairs] = process.argv.slice(2);
if (!outdir || pairs.length < 2 || pairs.length % 2) {
  console.error('usage: node report_test.mjs OUTDIR REPORT.html PATH.csv [REPORT.html PATH.csv]...');
  process.exit(2);
}
for (const name of BROWSERS) {
  current = { chromium: 'Chromium', firefox: 'Firefox' }[name] ?? name;
  const figures = {};
  let browser = null;
  try {
    browser = await launch(name, { sound: true });
    for (let i = 0; i < pairs.length; i += 2) {
      const report = path.basename(pairs[i], '.html');
      try {
        figures[report] = await checkReport(browser, pairs[i], pairs[i + 1], outdir);
      } catch (error) {
        check(false, `${report}: stopped: ${String(error.message ?? error).split('\n')[0]}`);
      }
    }
  } catch (error) {
    check(false, `stopped: ${String(error.message ?? error).split('\n')[0]}`);
  } finally {
    await browser?.close();
  }
  console.log(`${current} opened and showed the run in: ${Object.entries(figures).map(([n, f]) => `${n} ${f.openMs} ms`).join(', ')}`);
}
for (const f of failures) console.log('FAIL: ' + f);
if (failures.length) process.exit(1);
console.log(`reports checked: ${pairs.length / 2}, in ${BROWSERS.join(' and ')}`);
