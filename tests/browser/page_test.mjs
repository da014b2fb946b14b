// zone-preview.html in headless Chromium against zone-preview.exe: opened from a file it makes
// no request and logs no error; a faulty scenery's findings are the CLI's --check lines; the
// listener dragged from point to point gives, update after update, the volume, the sound and
// the calls of the CLI's run along the same points; the tiles load only once switched on.
// Screenshots and the speed figures land in WORK.
//   node page_test.mjs WORK PAGE.html ROOT -- COMMAND...   (COMMAND runs zone-preview.exe)
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [work, pagePath, root, dashes, ...cli] = process.argv.slice(2);
if (dashes !== '--' || !cli.length) throw new Error('usage: page_test.mjs WORK PAGE.html ROOT -- COMMAND...');
const pageUrl = pathToFileURL(pagePath).href;
const failures = [];
const fail = (what) => {
  failures.push(what);
  console.log(`FAIL ${what}`);
};
const expectEqual = (what, got, want) => {
  if (JSON.stringify(got) !== JSON.stringify(want)) fail(`${what}:\n  page: ${JSON.stringify(got)}\n  CLI:  ${JSON.stringify(want)}`);
};
const runCli = (cwd, args) => {
  try {
    return execFileSync(cli[0], [...cli.slice(1), ...args], { cwd, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (error) {
    return error.stdout;  // a check with errors exits with 2
  }
};

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium-headless-shell', args: ['--no-sandbox'] });
const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });

// Every request is seen: the page's own file passes, a tile URL of the test's own is served a
// local image while `tiles` allows it, anything else fails the test.
const TILE_HOST = 'http://tiles.zone-preview.test';
const TILE = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');
const requests = { other: [], tiles: 0 };
await context.route('**/*', (route) => {
  const url = route.request().url();
  if (url === pageUrl) return route.continue();
  if (url.startsWith(TILE_HOST)) {
    requests.tiles++;
    return route.fulfill({ status: 200, contentType: 'image/png', body: TILE });
  }
  requests.other.push(url);
  return route.abort();
});

async function openPage() {
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  const begin = Date.now();
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-ready=yes]');
  return { page, errors, readyMs: Date.now() - begin, pageReadyMs: await page.evaluate(() => window.zpPage.readyMs) };
}

const figures = {};
const { page, errors, readyMs, pageReadyMs } = await openPage();
figures.readyMs = readyMs;
figures.pageReadyMs = Math.round(pageReadyMs);
const size = statSync(pagePath).size;
let sounds = 0;
for (const name of ['harbour', 'airfield', 'coast'])
  for (const file of readdirSync(join(root, 'examples', name)))
    if (file.endsWith('.wav')) sounds += Math.ceil(statSync(join(root, 'examples', name, file)).size / 3) * 4;
figures.pageBytes = size;
figures.pageBytesWithoutSounds = size - sounds;
if (size - sounds > 1.5e6) fail(`the page without its sounds is ${size - sounds} bytes, more than 1.5 MB`);

await page.screenshot({ path: join(work, 'page-1400.png'), fullPage: true });
await page.setViewportSize({ width: 800, height: 1000 });
await page.screenshot({ path: join(work, 'page-800.png'), fullPage: true });
await page.setViewportSize({ width: 1400, height: 1000 });

// ---- The check: files given by the chooser, told apart by their content
const fixtures = join(root, 'tests/preview/fixtures');
await page.setInputFiles('#chooser', ['broken.scn', ...readdirSync(fixtures).filter((f) => f.endsWith('.wav'))].map((f) => join(fixtures, f)));
await page.waitForFunction(() => window.zpPage.scenery === 'broken.scn');
const findings = await page.$$eval('#findings li', (items) => items.map((li) => li.textContent));
const cliCheck = runCli(fixtures, ['--check', 'broken.scn']).trimEnd().split(/\r?\n/);
expectEqual('the findings of broken.scn', findings, cliCheck);
// A finding's click shows its line.
await page.click('#findings li:nth-child(3) button');
const shown = await page.$eval('#text .shown', (row) => Number(row.dataset.line));
expectEqual('the line shown for the third finding', shown, Number(/:(\d+):/.exec(cliCheck[2])[1]));

// ---- The listener dragged: each drop one update, compared with the CLI along the same points
async function dragTo(lat, lon) {
  const [from, to] = await page.evaluate(([lat, lon]) => {
    const { map, listener } = window.zpPage;
    map.getContainer().scrollIntoView();
    const a = map.latLngToContainerPoint([listener[0], listener[1]]);
    const b = map.latLngToContainerPoint([lat, lon]);
    const box = map.getContainer().getBoundingClientRect();
    return [[a.x + box.left, a.y + box.top], [b.x + box.left, b.y + box.top]];
  }, [lat, lon]);
  await page.mouse.move(from[0], from[1]);
  await page.mouse.down();
  for (let i = 1; i <= 5; i++) await page.mouse.move(from[0] + ((to[0] - from[0]) * i) / 5, from[1] + ((to[1] - from[1]) * i) / 5);
  await page.mouse.up();
}
const panel = () =>
  page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    const at = document.getElementById('position').dataset;
    return { at: [at.lat, at.lon, at.alt], step: text('step'), volume: text('volume'), sound: text('sound'), calls: text('calls') };
  });

// The table's rows of a run: the columns named by its header, the calls the rest of the line.
function tableOf(output) {
  const lines = output.split(/\r?\n/).filter((l) => l && !l.startsWith('#'));
  const header = lines[0].trim().split(/\s+/);
  const rows = [];
  for (const line of lines.slice(1)) {
    if (line.trim() === '' || line.startsWith('summary')) break;
    const cells = line.trim().split(/\s+/);
    const row = Object.fromEntries(header.slice(0, -1).map((name, i) => [name, cells[i]]));
    row.calls = cells.slice(header.length - 1).join(' ');
    rows.push(row);
  }
  // The sound that stands: the one the last vol() call drove, named by the summary's loads.
  const names = {};
  for (const [, name, handle] of output.matchAll(/"([^"]+)" at [0-9.]+ s = sound (\d+)/g)) names[handle] = name;
  let heard = 'none';
  for (const row of rows) {
    const vols = [...row.calls.matchAll(/vol\((\d+),/g)];
    if (vols.length) heard = names[vols[vols.length - 1][1]] ?? heard;
    row.sound = heard;
  }
  return rows;
}

async function compareWalk(example, points, extraArgs = []) {
  await page.click(`#examples button:text-is("${example}")`);
  await page.waitForFunction((e) => window.zpPage.scenery === `${e}.scn` && window.zpPage.step, example);
  const seen = [await panel()];
  for (const point of points) {
    if (point.alt !== undefined) {
      await page.fill('#altitude', String(point.alt));
      await page.press('#altitude', 'Tab');
    } else if (point.key) {
      await page.focus('.listener-dot');
      await page.keyboard.press(point.key);
    } else {
      await dragTo(point.lat, point.lon);
    }
    const done = await page
      .waitForFunction((n) => document.getElementById('step').textContent.startsWith(`${n} `), seen.length + 1, { timeout: 5000 })
      .then(() => true, () => false);
    if (!done) {
      fail(`${example}: ${JSON.stringify(point)} made no update`);
      break;
    }
    seen.push(await panel());
    if (point.shot) await page.screenshot({ path: join(work, point.shot) });
  }
  const csv = join(work, `${example}-moves.csv`);
  writeFileSync(csv, 'time_s,lat,lon,alt_ft\n' + seen.map((s, i) => `${i},${s.at.join(',')}`).join('\n') + '\n');
  const rows = tableOf(runCli(join(root, 'examples', example), [`${example}.scn`, '--path', csv, ...extraArgs]));
  expectEqual(`${example}: updates`, seen.length, rows.length);
  seen.forEach((s, i) => {
    const row = rows[i] ?? {};
    expectEqual(`${example}, update ${i + 1} at ${s.at}: volume, sound, calls`, [s.volume, s.sound, s.calls], [row.volume, row.sound, row.calls]);
  });
  return { seen, rows };
}

// The harbour: into the bell's range (the sound loaded), out of every range (the volume
// stands), into the horn's (the bell's sound again: one sound shared), higher up, a key press.
const harbour = await compareWalk('harbour', [
  { lat: 50.0, lon: -5.0 },
  { lat: 50.0, lon: -4.99 },
  { lat: 50.0, lon: -4.98, shot: 'page-shared-sound.png' },
  { alt: 600 },
  { key: 'ArrowLeft' },
  { lat: 50.004, lon: -5.012 },
]);
const walk = harbour.seen.map((s) => [s.volume, s.sound]);
if (!(walk[1][1] === 'bell.wav' && walk[2][0] === walk[1][0] && walk[3][1] === 'bell.wav' && walk[6][0] === walk[5][0]))
  fail(`the harbour walk does not cross what it should (in range, out, the shared sound): ${JSON.stringify(walk)}`);
// The coast with its load radius: the objects are created and destroyed as the listener comes and goes.
const coast = await compareWalk('coast', [{ lat: 50.1, lon: -5.0 }, { lat: 50.06, lon: -5.0 }, { lat: 50.01667, lon: -5.0 }], ['--load-radius', '1.5']);
if (!coast.rows.some((r) => r.objects && r.objects.startsWith('-')) || !coast.rows.some((r) => r.objects && r.objects.startsWith('+')))
  fail(`the coast walk creates and destroys no object: ${JSON.stringify(coast.rows.map((r) => r.objects))}`);

// Reload: the plug-in's objects afresh, so the sound is loaded again at the same spot.
await page.click('#examples button:text-is("harbour")');
await page.waitForFunction(() => window.zpPage.scenery === 'harbour.scn' && window.zpPage.step);
await dragTo(50.0, -5.0);
await page.waitForFunction(() => document.getElementById('step').textContent.startsWith('2 '));
await page.click('#reload');
await page.waitForFunction(() => document.getElementById('step').textContent.startsWith('1 '));
const reloaded = await panel();
if (!reloaded.calls.includes('load(bell.wav)')) fail(`after Reload the sound is not loaded afresh: ${reloaded.calls}`);

// ---- Speed: 200 moves among 100 places of one object, each answered by one update
const entries = Array.from({ length: 100 }, (_, i) => `       "${(50 + 0.001 * Math.floor(i / 10)).toFixed(5)},${(-5 + 0.0015 * (i % 10)).toFixed(5)},20=bell.wav"`);
const hundred = `object wobj @snd\n  file "hundred"\n  dist 0.1\n  num_ 100\n  arry ${entries.join('\n').trimStart()}\nend\n`;
await page.setInputFiles('#chooser', [
  { name: 'hundred.scn', mimeType: 'text/plain', buffer: Buffer.from(hundred) },
  { name: 'bell.wav', mimeType: 'audio/wav', buffer: readFileSync(join(root, 'examples/harbour/bell.wav')) },
]);
await page.waitForFunction(() => window.zpPage.scenery === 'hundred.scn' && window.zpPage.step);
const speed = await page.evaluate(() => {
  const { moveTo, timings } = window.zpPage;
  const whole = [];
  const engineFrom = timings.length;
  for (let i = 0; i < 200; i++) {
    const begin = performance.now();
    moveTo(50.0045 + 0.006 * Math.sin(i / 15), -4.993 + 0.009 * Math.cos(i / 15), 100);
    void document.body.offsetHeight;  // the panel and the map laid out, as shown
    whole.push(performance.now() - begin);
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  return { move: median(whole), engine: median(timings.slice(engineFrom)), inRange: document.getElementById('in-range').textContent };
});
figures.medianMoveMs = Number(speed.move.toFixed(3));
figures.medianEngineUpdateMs = Number(speed.engine.toFixed(3));
if (speed.inRange === 'none' || speed.inRange === '-') fail(`the speed walk ends with no place in range: ${speed.inRange}`);

// ---- Web Audio: the switch plays the heard file
await page.check('#play');
const playing = await page
  .waitForFunction(() => window.zpPage.audio.source && window.zpPage.audio.name === window.zpPage.step.sound, null, { timeout: 5000 })
  .then(() => true, () => false);
if (!playing) fail('the sound switch plays nothing');
const audio = await page.evaluate(() => {
  const { audio, step } = window.zpPage;
  return { loop: audio.source.loop, seconds: audio.source.buffer.duration, gain: audio.gain.gain.value, standing: Math.fround(step.standing) };
});
// bell.wav has the plain 44-byte header: its length from the data size, block size and rate.
const bell = readFileSync(join(root, 'examples/harbour/bell.wav'));
const bellSeconds = bell.readUInt32LE(40) / bell.readUInt16LE(32) / bell.readUInt32LE(24);
expectEqual('the sound played: looping, the heard file, at the standing volume', [audio.loop, Number(audio.seconds.toFixed(4)), audio.gain],
  [true, Number(bellSeconds.toFixed(4)), audio.standing]);
await page.uncheck('#play');

expectEqual('requests from the page before the tiles are on', requests.other, []);
expectEqual('tile requests before the switch', requests.tiles, 0);
expectEqual('console errors', errors, []);

// ---- The tiles: none before the switch, then from the given URL, with the attribution; remembered
await page.fill('#tile-url', `${TILE_HOST}/{z}/{x}/{y}.png`);
await page.press('#tile-url', 'Tab');
expectEqual('tile requests after a URL but before the switch', requests.tiles, 0);
await page.check('#tiles');
await page.waitForFunction(() => document.querySelectorAll('.leaflet-tile-loaded').length > 0);
if (requests.tiles === 0) fail('no tile was requested with the switch on');
const attribution = await page.$eval('.leaflet-control-attribution', (a) => a.textContent);
if (!attribution.includes('© OpenStreetMap contributors')) fail(`attribution: ${attribution}`);
const again = await openPage();
await again.page.waitForFunction(() => document.querySelectorAll('.leaflet-tile-loaded').length > 0);
if (!(await again.page.isChecked('#tiles'))) fail('the tile switch was not remembered');
await again.page.uncheck('#tiles');
expectEqual('requests other than tiles', requests.other, []);
expectEqual('console errors', [...errors, ...again.errors], []);

// ---- Every control has a label
const unlabelled = await page.$$eval('input, button, select', (controls) =>
  controls.filter((c) => !(c.labels && c.labels.length) && !c.textContent.trim() && !c.getAttribute('aria-label')).map((c) => c.outerHTML));
expectEqual('controls without a label', unlabelled, []);

await browser.close();
writeFileSync(join(work, 'page-figures.json'), JSON.stringify(figures, null, 2) + '\n');
console.log(`page figures: ${JSON.stringify(figures)}`);
if (failures.length) {
  console.log(`${failures.length} failed`);
  process.exit(1);
}
console.log('the preview page: all passed');
