// zone-preview.html at scale in headless Chromium: sceneries of 1,000 and 10,000 places (two
// places an object, one sound file), a 50 MB CSV path and a 50 MB scenery of comments, each
// given to the chooser of a fresh browser. Times the load (from setInputFiles, and from the
// chooser's input event, until the page is idle and a frame with it is painted), the longest gap
// between animation frames meanwhile and the gaps over 200 ms, then listener moves (from the
// call until the panel shows the update, laid out). A case that is not loaded within the limit is reported as such. Fails
// only when the page does: an error, findings that are not the engine's, no places on the map,
// a panel that does not show the move.
//
//   node page_scale.mjs PAGE.html ROOT [SECONDS]   (ROOT: the source tree; SECONDS: each case's limit, 60)
import { execFileSync } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, statSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [pageFile, root, limitArg = '60'] = process.argv.slice(2);
if (!pageFile || !root) throw new Error('usage: page_scale.mjs PAGE.html ROOT [SECONDS]');
const limitMs = Number(limitArg) * 1000;
const pageUrl = pathToFileURL(path.resolve(pageFile)).href;
const engineWasm = path.join(path.dirname(path.resolve(pageFile)), 'zone-preview-engine.wasm');
const work = mkdtempSync(path.join(tmpdir(), 'zp-scale-'));
const bell = readFileSync(path.join(root, 'examples/harbour/bell.wav'));
const failures = [];
const fail = (what) => {
  failures.push(what);
  console.log(`  FAIL ${what}`);
};
const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
const n = (x) => x.toLocaleString('en-US');
const size = (bytes) => (bytes < 1e3 ? `${bytes} bytes` : bytes < 1e6 ? `${Math.round(bytes / 1e3)} KB` : `${(bytes / 1e6).toFixed(1)} MB`);

// ---- The inputs, written into a folder per case (the engine's own check reads that folder)
const object = (i, lat, lon) =>
  `object wobj @snd\n  file "o${i}"\n  dist 0.05\n  num_ 2\n  arry "${lat.toFixed(5)},${lon.toFixed(5)},20=bell.wav" "${(lat + 0.001).toFixed(5)},${lon.toFixed(5)},20=bell.wav"\nend\n`;
// Object i on a grid of 100 columns, 0.004 degrees apart.
const gridAt = (i) => [50 + Math.floor(i / 100) * 0.004, -5 + (i % 100) * 0.004];

function writeChunks(file, bytes, chunk) {
  const fd = openSync(file, 'w');
  let written = 0;
  for (let k = 0; written < bytes; k++) {
    const text = chunk(k);
    writeSync(fd, text);
    written += Buffer.byteLength(text);
  }
  closeSync(fd);
}

function placesCase(objects) {
  const dir = path.join(work, `places-${objects * 2}`);
  mkdirSync(dir);
  let text = '';
  for (let i = 0; i < objects; i++) text += object(i + 1, ...gridAt(i));
  writeFileSync(path.join(dir, 'places.scn'), text);
  // Along the last object, the one the plug-in drives: into its two ranges and out.
  const [lat, lon] = gridAt(objects - 1);
  const moves = Array.from({ length: 50 }, (_, k) => [lat + 0.0005, lon - 0.005 + k * 0.0002, 20]);
  return { title: `${n(objects * 2)} places (${n(objects)} objects of 2 places, one sound file)`, dir, scenery: 'places.scn', places: objects * 2, moves };
}

// 50 MB of points 0.1 s apart, round and round the two places of one object.
function pathCase() {
  const dir = path.join(work, 'path');
  mkdirSync(dir);
  writeFileSync(path.join(dir, 'one.scn'), object(1, 50, -5));
  writeChunks(path.join(dir, 'path.csv'), 50e6, (k) => {
    let text = k === 0 ? 'time_s,lat,lon,alt_ft\n' : '';
    for (let i = k * 1000; i < (k + 1) * 1000; i++)
      text += `${(i * 0.1).toFixed(1)},${(50.0005 + 0.01 * Math.sin(i / 3000)).toFixed(7)},${(-5 + 0.015 * Math.cos(i / 3000)).toFixed(7)},${500 + (i % 100)}\n`;
    return text;
  });
  return { title: 'a 50 MB path (CSV time_s,lat,lon,alt_ft) with a scenery of one object', dir, scenery: 'one.scn', path: 'path.csv', places: 2 };
}

// 50 MB of comment lines with an object every 5 MB: 10 objects, 20 places.
function commentsCase() {
  const dir = path.join(work, 'comments');
  mkdirSync(dir);
  const line = (i) => `# ${String(i).padStart(7, '0')} the quay's bells as recorded before the survey of the east side\n`;
  const perChunk = Math.ceil(5e6 / line(0).length);
  writeChunks(path.join(dir, 'comments.scn'), 50e6, (k) => {
    let text = object(k + 1, ...gridAt(k));
    for (let i = k * perChunk; i < (k + 1) * perChunk; i++) text += line(i);
    return text;
  });
  return { title: 'a 50 MB scenery of comments (# lines) with 10 objects', dir, scenery: 'comments.scn', places: 20 };
}

// What the page must list: the engine's own check of the same files, under the same names.
function engineCheck(c) {
  const args = [path.join(root, 'tests/web/engine_cli.mjs'), engineWasm, c.scenery, '--check', ...(c.path ? ['--path', c.path] : [])];
  try {
    return execFileSync(process.execPath, args, { cwd: c.dir, encoding: 'utf8', maxBuffer: 1 << 30 });
  } catch (error) {
    if (typeof error.stdout === 'string' && error.stdout) return error.stdout;  // a check with errors exits with 2
    throw error;
  }
}

// ---- In the page: an animation frame loop from before the files are given, and the load
function installFrames() {
  const z = { frames: [], input: null };
  window.zpScale = z;
  const loop = () => {
    const now = performance.now();
    z.frames.push(now);
    console.debug(`zp-scale-frame ${now}`);
    requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
  window.addEventListener('input', (event) => {
    if (event.target.id === 'chooser' && z.input === null) z.input = performance.now();
  }, true);
}

async function whenLoaded(name) {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  while (window.zpPage.scenery !== name) await frame();
  if (typeof window.zpPage.idle === 'function') await window.zpPage.idle();
  // The frame with it all painted.
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const z = window.zpScale;
  const done = performance.now();
  let longest = 0, over = 0;
  for (let i = 1; i < z.frames.length; i++) {
    const gap = z.frames[i] - z.frames[i - 1];
    longest = Math.max(longest, gap);
    if (gap > 200) over++;
  }
  const last = done - z.frames[z.frames.length - 1];
  longest = Math.max(longest, last);
  if (last > 200) over++;
  return { ms: z.input === null ? null : done - z.input, longest, over, frames: z.frames.length };
}

// What the page shows once loaded: the findings' lines, and the places drawn on the map
// (marks of class "place", or a canvas with something on it).
function shown() {
  const findings = [...document.querySelectorAll('#findings li, #findings [role=listitem]')].map((item) => item.textContent);
  const marks = document.querySelectorAll('#map .place').length;
  let painted = 0;
  for (const canvas of document.querySelectorAll('#map canvas')) {
    const context = canvas.width && canvas.height && canvas.getContext('2d');
    if (!context) continue;
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    for (let i = 3; i < pixels.length; i += 4) if (pixels[i]) painted++;
  }
  return { findings, marks, painted, step: document.getElementById('step').textContent };
}

async function moves(points) {
  const number = () => parseInt(document.getElementById('step').textContent, 10);
  const times = [];
  const wrong = [];
  for (const [lat, lon, alt] of points) {
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const before = number();
    const begin = performance.now();
    await window.zpPage.moveTo(lat, lon, alt);
    document.body.getBoundingClientRect();
    times.push(performance.now() - begin);
    const after = number();
    if (after !== before + 1) wrong.push(`move to ${lat},${lon}: the panel shows update ${after} after ${before}`);
  }
  return { times, wrong };
}

// ---- Each case in a browser of its own
const timeout = (ms) => new Promise((resolve) => setTimeout(() => resolve(null), ms));
const median = (xs) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
};

async function run(c) {
  const files = [c.scenery, 'bell.wav', ...(c.path ? [c.path] : [])];
  writeFileSync(path.join(c.dir, 'bell.wav'), bell);
  const sizes = files.map((f) => `${f} ${size(statSync(path.join(c.dir, f)).size)}`).join(', ');
  console.log(`== ${c.title}: ${sizes}`);
  const listing = engineCheck(c).trimEnd().split('\n');
  const browser = await chromium.launch({ executablePath: process.env.ZP_CHROMIUM || '/usr/bin/chromium-headless-shell', args: process.getuid?.() === 0 ? ['--no-sandbox'] : [] });
  try {
    const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    // The frames as they come, seen from here too: when the page stops answering, the time
    // since its last frame is the gap it is in.
    const beats = { last: 0, at: 0, longest: 0, over: 0, given: 0 };
    page.on('console', (m) => {
      const text = m.text();
      if (!text.startsWith('zp-scale-frame ')) {
        if (m.type() === 'error') errors.push(text);
        return;
      }
      const t = Number(text.slice(15));
      if (beats.last) {
        beats.longest = Math.max(beats.longest, t - beats.last);
        if (t - beats.last > 200) beats.over++;
      }
      beats.last = t;
      beats.at = Date.now();
    });
    await page.goto(pageUrl, { waitUntil: 'load', timeout: limitMs });
    await page.waitForFunction(() => document.body.dataset.ready === 'yes', null, { timeout: limitMs, polling: 100 });
    await page.evaluate(installFrames);
    await page.waitForFunction(() => window.zpScale.frames.length >= 10, null, { timeout: limitMs, polling: 100 });
    // From paths: given as buffers, playwright decodes them in the page's main thread, which
    // would put its own frozen frames into the figures.
    beats.given = Date.now();
    const loading = (async () => {
      await page.setInputFiles('#chooser', files.map((f) => path.join(c.dir, f)));
      return page.evaluate(whenLoaded, c.scenery);
    })();
    loading.catch(() => {});
    const loaded = await Promise.race([loading, timeout(limitMs)]).catch((error) => ({ error }));
    if (loaded?.error) {
      fail(`${c.title}: the load failed: ${loaded.error.message}` + (errors.length ? `; page errors: ${errors.join('; ')}` : ''));
      return;
    }
    if (!loaded) {
      const stuck = Date.now() - beats.at;
      console.log(`  did not finish within ${limitMs / 1000} s; frames: longest gap at least ${s(Math.max(beats.longest, stuck))}` +
        ` (none since ${s(beats.at - beats.given)} after setInputFiles), ${beats.over + (stuck > 200 ? 1 : 0)} over 200 ms; listener moves not timed` +
        (errors.length ? `; page errors: ${errors.join('; ')}` : ''));
      if (errors.length) fail(`${c.title}: page errors: ${errors.join('; ')}`);
      return;
    }
    const view = await page.evaluate(shown);
    const fromInput = loaded.ms === null ? 'no input event seen' : `${s(loaded.ms)} from the chooser's input event to the frame painted after it`;
    console.log(`  loaded in ${s(Date.now() - beats.given)} from setInputFiles (${fromInput});` +
      ` frames: longest gap ${n(Math.round(loaded.longest))} ms, ${loaded.over} over 200 ms`);
    // The findings in the page: the engine's lines in its order (all of them, or a run of them
    // when the page makes only those in view).
    const first = listing.indexOf(view.findings[0]);
    const inOrder = view.findings.length > 0 && first >= 0 && view.findings.every((line, i) => listing[first + i] === line);
    const verdict = listing[listing.length - 1];
    console.log(`  findings: ${n(view.findings.length)} of the check's ${n(listing.length)} lines in the page${inOrder ? ', as the engine lists them' : ''} (${verdict});` +
      ` map: ${view.marks ? `${n(view.marks)} place marks` : `${n(view.painted)} pixels drawn on its canvas`} for ${n(c.places)} places`);
    if (!inOrder) fail(`${c.title}: the findings are not the engine's lines: ${JSON.stringify(view.findings.slice(0, 3))}`);
    if (view.marks ? view.marks !== c.places : !view.painted) fail(`${c.title}: the map shows ${view.marks ? `${view.marks} place marks` : 'nothing'} for ${c.places} places`);
    if (c.moves) {
      const movesDone = page.evaluate(moves, c.moves);
      movesDone.catch(() => {});
      const moved = await Promise.race([movesDone, timeout(limitMs)]).catch((error) => ({ error }));
      if (moved?.error) fail(`${c.title}: the moves failed: ${moved.error.message}`);
      else if (!moved) console.log(`  ${c.moves.length} listener moves did not finish within ${limitMs / 1000} s`);
      else {
        const { times, wrong } = moved;
        console.log(`  ${times.length} listener moves (call to the panel showing the update, laid out): median ${median(times).toFixed(1)} ms,` +
          ` fastest ${Math.min(...times).toFixed(1)} ms, slowest ${Math.max(...times).toFixed(1)} ms`);
        for (const w of wrong) fail(`${c.title}: ${w}`);
      }
    }
    if (errors.length) fail(`${c.title}: page errors: ${errors.join('; ')}`);
  } finally {
    await Promise.race([browser.close(), timeout(10000)]);
  }
}

try {
  for (const make of [() => placesCase(500), () => placesCase(5000), pathCase, commentsCase]) await run(make());
} finally {
  rmSync(work, { recursive: true, force: true });
}
if (failures.length) {
  console.log(`${failures.length} failure(s)`);
  process.exitCode = 1;
}
