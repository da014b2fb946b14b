// Opens zone-preview reports in headless Chromium and checks what an author relies on: no
// error, every part there, no request leaving the page, and the plot's cursor, the map's
// marker and the step's row following the sound and the pointer, each seek answered fast.
// Each step's time and position come from the flight path the report was made of, and the
// marker's place from the map's own projection, so the page's data is not taken on trust.
//
//   node report_test.mjs OUTDIR REPORT.html PATH.csv [REPORT.html PATH.csv]...
// The browser: $ZP_CHROMIUM, else chromium-headless-shell or chromium on PATH.
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const kSeekBudgetMs = 100;

function findBrowser() {
  if (process.env.ZP_CHROMIUM) return process.env.ZP_CHROMIUM;
  for (const name of ['chromium-headless-shell', 'chromium']) {
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch { /* next */ }
    }
  }
  throw new Error('no chromium-headless-shell or chromium on PATH (scripts/install-deps installs it); or set ZP_CHROMIUM');
}

const failures = [];
function check(ok, message) {
  if (!ok) failures.push(message);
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
function stepAt(time, t) {
  let k = 0;
  while (k + 1 < time.length && time[k + 1] <= t) k++;
  return k;
}

async function checkReport(browser, file, pathFile, outdir) {
  const name = path.basename(file, '.html');
  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push('page error: ' + e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push('console error: ' + m.text()); });
  // The page itself is the one file it may load; anything else, even a file beside it, is a fault.
  const self = pathToFileURL(path.resolve(file)).href;
  const requests = [];
  await page.route('**/*', (route) => {
    const url = route.request().url();
    if (url === self || url.startsWith('data:')) return route.continue();
    requests.push(url);
    return route.abort();
  });
  await page.goto(self);

  const parts = await page.evaluate(() => ({
    map: !!document.querySelector('svg#map #marker') && document.querySelectorAll('svg#map circle.range').length,
    plot: !!document.querySelector('svg#plot #cursor'),
    table: document.querySelectorAll('#steps tr').length,
    row: document.querySelectorAll('#row-table tr').length,
    audio: (document.getElementById('audio') || {}).src || '',
    note: document.getElementById('audio-note').textContent,
  }));
  check(parts.map > 0, `${name}: no map with range circles and a marker`);
  check(parts.plot, `${name}: no plot with a cursor`);
  check(parts.table > 1, `${name}: no table of steps`);
  check(parts.row > 3, `${name}: no row of the step shown`);
  if (!check(parts.audio.startsWith('data:audio/wav;base64,'), `${name}: no player with the sound inline (${parts.note})`)) {
    await page.close();
    return;
  }
  await page.waitForFunction(() => document.getElementById('audio').readyState >= 1, null, { timeout: 10000 });
  const data = await page.evaluate(() => JSON.parse(document.getElementById('data').textContent));
  const frame = await page.evaluate(() => {
    const plot = document.getElementById('plot');
    const f = {};
    for (const k of ['t0', 't1', 'left', 'right']) f[k] = +plot.getAttribute('data-' + k);
    return f;
  });
  const steps = readPath(pathFile);
  if (!check(data.time.length === steps.length && steps.every((s, k) => Math.abs(s.time - data.time[k]) < 1e-9),
    `${name}: the page's ${data.time.length} step times are not the ${steps.length} of ${pathFile}`)) {
    await page.close();
    return;
  }
  // Where the map puts a step, by the projection its root element carries.
  const proj = await page.evaluate(() => {
    const map = document.getElementById('map');
    const p = {};
    for (const k of ['lat0', 'lon0', 'px-per-ft', 'cx', 'cy', 'earth-radius-ft']) p[k] = +map.getAttribute('data-' + k);
    return p;
  });
  const rad = Math.PI / 180;
  const mapXY = (k) => {
    const dlon = ((steps[k].lon - proj.lon0 + 540) % 360) - 180;
    return [proj.cx + proj['px-per-ft'] * proj['earth-radius-ft'] * dlon * rad * Math.cos(proj.lat0 * rad),
      proj.cy - proj['px-per-ft'] * proj['earth-radius-ft'] * (steps[k].lat - proj.lat0) * rad];
  };
  const start = data.time[0], end = data.time[data.time.length - 1];
  // The frame the page maps times with is the plot's own time axis.
  const axis = await page.evaluate(([l, r]) => [...document.querySelectorAll('svg#plot line')].some((e) =>
    Math.abs(+e.getAttribute('x1') - l) < 0.01 && Math.abs(+e.getAttribute('x2') - r) < 0.01 &&
    e.getAttribute('y1') === e.getAttribute('y2')), [frame.left, frame.right]);
  check(axis, `${name}: the page's time frame ${frame.left}..${frame.right} is not the plot's axis`);
  const xOf = (t) => frame.left + (t - frame.t0) / (frame.t1 - frame.t0) * (frame.right - frame.left);

  // What the page shows now: cursor x, marker, row's step and time.
  const shown = () => page.evaluate(() => ({
    x: +document.getElementById('cursor').getAttribute('x1'),
    mx: +document.getElementById('marker').getAttribute('cx'),
    my: +document.getElementById('marker').getAttribute('cy'),
    step: +document.getElementById('row').dataset.step,
    rowTime: document.querySelector('#row-table tr td').textContent,
    rowUser: document.querySelectorAll('#row-table tr td')[1].textContent,
    current: (document.querySelector('#steps tr.current') || { dataset: {} }).dataset.step,
    audioTime: document.getElementById('audio').currentTime,
  }));
  const expectAt = async (t, what) => {
    const s = await shown();
    const k = stepAt(data.time, t);
    check(Math.abs(s.x - xOf(t)) < 0.05, `${name}: ${what}: cursor at x ${s.x}, expected ${xOf(t).toFixed(2)} for ${t.toFixed(2)} s`);
    const [ex, ey] = mapXY(k);
    check(Math.abs(s.mx - ex) < 0.1 && Math.abs(s.my - ey) < 0.1,
      `${name}: ${what}: marker at ${s.mx},${s.my}, expected step ${k} at ${ex.toFixed(2)},${ey.toFixed(2)}`);
    check(s.step === k && s.current === String(k), `${name}: ${what}: row of step ${s.step} (table ${s.current}), expected ${k}`);
    check(s.rowTime === steps[k].time.toFixed(2) + ' s', `${name}: ${what}: row time '${s.rowTime}', expected step ${k}'s ${steps[k].time}`);
    const [lat, lon] = s.rowUser.split(',').map(Number);
    check(Math.abs(lat - steps[k].lat) < 1e-6 && Math.abs(lon - steps[k].lon) < 1e-6,
      `${name}: ${what}: row position '${s.rowUser}', expected step ${k}'s ${steps[k].lat}, ${steps[k].lon}`);
    return s;
  };

  // Seeking the sound: the page must answer each seek within the budget.
  const seekTimes = [];
  for (const f of [0.5, 0.137, 0.81, 0.999, 0]) {
    const t = start + f * (end - start);
    const ms = await page.evaluate(([offset, x]) => new Promise((resolve) => {
      const began = performance.now();
      document.getElementById('audio').currentTime = offset;
      const cursor = document.getElementById('cursor');
      const poll = () => {
        if (Math.abs(+cursor.getAttribute('x1') - x) < 0.05 || performance.now() - began > 2000) resolve(performance.now() - began);
        else requestAnimationFrame(poll);
      };
      poll();
    }), [t - start, xOf(t)]);
    seekTimes.push(ms);
    check(ms <= kSeekBudgetMs, `${name}: the seek to ${t.toFixed(2)} s took ${ms.toFixed(1)} ms`);
    await expectAt(t, `after seeking the sound to ${t.toFixed(2)} s`);
  }

  // A point of the plot or the map in the window, scrolled to the window's middle first so
  // a pointer can reach it.
  const toScreen = (id, x, y) => page.evaluate(([id, x, y]) => {
    const svg = document.getElementById(id);
    const p = svg.createSVGPoint();
    p.x = x;
    p.y = y;
    const at = () => p.matrixTransform(svg.getScreenCTM());
    window.scrollBy(0, at().y - window.innerHeight / 2);
    const q = at();
    return [q.x, q.y];
  }, [id, x, y]);

  // Legible: the map drawn at least as large as the plot and near the size its text is
  // written for, and the step's row beside and in view of whichever is on screen.
  const layout = () => page.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect();
    const scale = (id) => box(id).width / document.getElementById(id).viewBox.baseVal.width;
    const inView = (r) => r.top >= 0 && r.bottom <= window.innerHeight;
    const seen = {};
    for (const id of ['plot', 'map']) {
      const svg = box(id);
      window.scrollBy(0, svg.top + svg.height / 2 - window.innerHeight / 2);
      const row = box('row');
      seen[id] = inView(row) && row.left >= box(id).right;
    }
    window.scrollTo(0, 0);
    return { plot: scale('plot'), map: scale('map'), rowBesidePlot: seen.plot, rowBesideMap: seen.map,
      rowWidth: box('row').width, pageWidth: document.documentElement.scrollWidth, window: window.innerWidth };
  });
  const wide = await layout();
  check(wide.map >= 0.9 && wide.map >= wide.plot - 0.01,
    `${name}: in a ${wide.window} px window the map is drawn at ${wide.map.toFixed(2)} of its size, the plot at ${wide.plot.toFixed(2)}`);
  check(wide.rowBesidePlot && wide.rowBesideMap,
    `${name}: the step's row is not beside and in view of the plot (${wide.rowBesidePlot}) and the map (${wide.rowBesideMap})`);

  // A click on the plot seeks there; a drag follows the pointer.
  const plotY = (frame.left + frame.right) / 2 > 0 ? 200 : 0;
  const clickT = start + 0.3 * (end - start);
  const [cx, cy] = await toScreen('plot', xOf(clickT), plotY);
  await page.mouse.click(cx, cy);
  await page.waitForTimeout(50);
  let s = await shown();
  // A screen pixel's worth of time is as close as a click can say.
  const perPixel = (end - start) / (frame.right - frame.left) * 2;
  check(Math.abs(start + s.audioTime - clickT) < perPixel, `${name}: a click at ${clickT.toFixed(2)} s on the plot seeked to ${(start + s.audioTime).toFixed(2)} s`);
  await expectAt(start + s.audioTime, 'after a click on the plot');

  const dragT = start + 0.7 * (end - start);
  const [dx] = await toScreen('plot', xOf(dragT), plotY);
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  await page.mouse.move((cx + dx) / 2, cy, { steps: 3 });
  await page.mouse.move(dx, cy, { steps: 3 });
  await page.mouse.up();
  await page.waitForTimeout(50);
  s = await shown();
  check(Math.abs(start + s.audioTime - dragT) < perPixel, `${name}: a drag to ${dragT.toFixed(2)} s on the plot ended at ${(start + s.audioTime).toFixed(2)} s`);

  // A click on the map at a step's position seeks to that step.
  const k = Math.floor(data.time.length * 0.4);
  const [mx, my] = await toScreen('map', ...mapXY(k));
  await page.mouse.click(mx, my);
  await page.waitForTimeout(50);
  s = await shown();
  check(Math.hypot(mapXY(s.step)[0] - mapXY(k)[0], mapXY(s.step)[1] - mapXY(k)[1]) < 1.5,
    `${name}: a click on the map at step ${k} showed step ${s.step}`);
  await expectAt(start + s.audioTime, 'after a click on the map');

  // Playing moves the cursor on its own.
  await page.evaluate(() => { const a = document.getElementById('audio'); a.muted = true; a.currentTime = 0; return a.play(); });
  await page.waitForTimeout(600);
  await page.evaluate(() => document.getElementById('audio').pause());
  await page.waitForTimeout(50);
  s = await shown();
  check(s.audioTime > 0.2 && s.x > xOf(start), `${name}: while playing for 0.6 s the sound reached ${s.audioTime} s and the cursor x ${s.x}`);
  await expectAt(start + s.audioTime, 'after playing');

  // The keys: the arrows step the cursor a step at a time, within the run; space plays and
  // pauses. The player loses the focus first, as after a click on the plot.
  await page.evaluate(() => {
    const a = document.getElementById('audio');
    a.pause();
    a.muted = true;
    a.currentTime = 0;
    if (document.activeElement) document.activeElement.blur();
  });
  await page.waitForTimeout(50);
  const last = data.time.length - 1;
  for (const [keys, want] of [[['ArrowRight', 'ArrowRight', 'ArrowRight'], 3], [['ArrowLeft'], 2],
    [['ArrowLeft', 'ArrowLeft', 'ArrowLeft'], 0]]) {
    for (const key of keys) await page.keyboard.press(key);
    await page.waitForTimeout(50);
    s = await shown();
    check(s.step === want, `${name}: after ${keys.join(', ')} the row shows step ${s.step}, expected ${want}`);
    await expectAt(data.time[want], `after ${keys.join(', ')}`);
  }
  await page.evaluate((t) => { document.getElementById('audio').currentTime = t; }, data.time[last] - start);
  await page.waitForTimeout(50);
  await page.keyboard.press('ArrowRight');
  await page.waitForTimeout(50);
  check((await shown()).step === last, `${name}: ArrowRight at the last step left it`);
  await page.evaluate(() => { document.getElementById('audio').currentTime = 0; });
  await page.keyboard.press(' ');
  await page.waitForTimeout(400);
  const playing = await page.evaluate(() => !document.getElementById('audio').paused);
  await page.keyboard.press(' ');
  await page.waitForTimeout(50);
  s = await shown();
  const paused = await page.evaluate(() => document.getElementById('audio').paused);
  check(playing && paused && s.audioTime > 0.1, `${name}: space did not play (${playing}) and pause (${paused}) the sound, at ${s.audioTime} s`);

  // The step's row: places in range first, in the order the plug-in drove them, then the
  // nearest; and the place that set the volume named with the sound heard.
  const rowAt = async (k) => {
    await page.evaluate((t) => { document.getElementById('audio').currentTime = t; }, data.time[k] - start);
    await page.waitForTimeout(50);
    return page.evaluate(() => Object.fromEntries([...document.querySelectorAll('#row-table tr')].map((tr) =>
      [tr.querySelector('th').textContent, tr.querySelector('td').textContent])));
  };
  const places = data.places.length;
  const ordered = (k) => {
    const inRange = data.inRange[k] ? data.inRange[k].split(',').map(Number) : [];
    const rest = [];
    for (let p = 1; p <= places; p++)
      if (data.d[k * places + p - 1] !== null && !inRange.includes(p)) rest.push(p);
    rest.sort((a, b) => data.d[k * places + a - 1] - data.d[k * places + b - 1] || a - b);
    return inRange.concat(rest).slice(0, 12);
  };
  const probe = [...data.time.keys()].find((k) => data.inRange[k] && data.inRange[k].split(',')[0] !== '1');
  if (probe !== undefined) {
    const row = await rowAt(probe);
    const shownOrder = [...row.distances.matchAll(/d(\d+) /g)].map((m) => +m[1]);
    check(JSON.stringify(shownOrder) === JSON.stringify(ordered(probe)),
      `${name}: step ${probe}'s row lists the distances of places ${shownOrder}, expected ${ordered(probe)}`);
  }
  const heardStep = [...data.time.keys()].find((k) => data.setBy[k] > 0 && data.places[data.setBy[k] - 1].heard);
  if (check(heardStep !== undefined, `${name}: no step whose volume a place heard as another file set`)) {
    const by = data.setBy[heardStep], p = data.places[by - 1];
    const row = await rowAt(heardStep);
    const want = `set by place ${by}, ${p.sound}, heard as ${p.heard}, object ${p.object}`;
    check(row.volume.includes(want), `${name}: step ${heardStep}'s volume reads '${row.volume}', without '${want}'`);
  }

  check(errors.length === 0, `${name}: ${errors.join('; ')}`);
  check(requests.length === 0, `${name}: the page asked for something beyond itself: ${requests.join(', ')}`);
  await page.evaluate((t) => { document.getElementById('audio').currentTime = t; window.scrollTo(0, 0); }, 0.45 * (end - start));
  await page.waitForTimeout(50);
  const shot = path.join(outdir, name + '.png');
  await page.screenshot({ path: shot, fullPage: true });

  // A narrow window: the row goes below, the map keeps its text readable and scrolls
  // sideways, and the page itself gets no wider than the window.
  await page.setViewportSize({ width: 600, height: 900 });
  const narrow = await layout();
  check(narrow.map >= 0.7 && narrow.pageWidth <= narrow.window && narrow.rowWidth >= 200,
    `${name}: in a ${narrow.window} px window the map is drawn at ${narrow.map.toFixed(2)} of its size, the page is ${narrow.pageWidth} px wide, the row ${narrow.rowWidth} px`);
  await page.screenshot({ path: path.join(outdir, name + '-narrow.png'), fullPage: true });
  console.log(`${name}: ${data.time.length} steps; seeks answered in ${seekTimes.map((m) => m.toFixed(1)).join(', ')} ms; screenshot ${shot}`);
  await page.close();
}

const [outdir, ...pairs] = process.argv.slice(2);
if (!outdir || pairs.length === 0 || pairs.length % 2) {
  console.error('usage: node report_test.mjs OUTDIR REPORT.html PATH.csv [REPORT.html PATH.csv]...');
  process.exit(2);
}
fs.mkdirSync(outdir, { recursive: true });
const browser = await chromium.launch({
  executablePath: findBrowser(),
  args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--autoplay-policy=no-user-gesture-required'],
});
try {
  for (let i = 0; i < pairs.length; i += 2) await checkReport(browser, pairs[i], pairs[i + 1], outdir);
} finally {
  await browser.close();
}
for (const f of failures) console.log('FAIL: ' + f);
process.exit(failures.length ? 1 : 0);
