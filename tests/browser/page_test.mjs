// zone-preview.html in headless Chromium and Firefox against zone-preview.exe: opened from a
// file it makes no request and logs no error; a faulty scenery's findings are the CLI's --check
// lines; the listener dragged from point to point gives, update after update, the volume, the
// sound and the calls of the CLI's run along the same points; a flight along every path fixture
// of every format (and one drawn on the map) has the CLI's steps; the tiles load only once switched on. Where
// no sound can start (Firefox without a sound server), Play says so and stays Play.
// Each browser runs the same checks, both at once, each failure named with it; the CLI's runs
// are made once for both. Screenshots and the speed figures land in WORK.
//   node page_test.mjs WORK PAGE.html ROOT -- COMMAND...   (COMMAND runs zone-preview.exe)
import { AsyncLocalStorage } from 'node:async_hooks';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { closeSync, copyFileSync, existsSync, mkdirSync, openSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { BROWSERS, fileUrl, launch } from './browsers.mjs';

const [work, pagePath, root, dashes, ...cli] = process.argv.slice(2);
if (dashes !== '--' || !cli.length) throw new Error('usage: page_test.mjs WORK PAGE.html ROOT -- COMMAND...');
const { Engine } = await import(pathToFileURL(join(root, 'tools/zone-preview/web/engine.mjs')).href);
const pageUrl = fileUrl(pagePath);
const failures = [];
// The browser the checks are running in, through each one's awaits.
const running = new AsyncLocalStorage();
const fail = (what) => {
  const current = running.getStore() ?? 'the page';
  failures.push(`${current}: ${what}`);
  console.log(`FAIL ${current}: ${what}`);
};
const expectEqual = (what, got, want) => {
  if (JSON.stringify(got) !== JSON.stringify(want)) fail(`${what}:\n  page: ${JSON.stringify(got)}\n  CLI:  ${JSON.stringify(want)}`);
};

// The CLI's runs, each made once: the same arguments on the same files give the same output,
// so the second browser is compared with the first one's run.
const cliRuns = new Map();
function runCliAll(cwd, args) {
  const key = createHash('sha256').update(JSON.stringify([cwd, args]));
  for (const name of readdirSync(cwd).sort()) {
    const file = join(cwd, name);
    if (statSync(file).isFile()) key.update(name).update(readFileSync(file));
  }
  args.forEach((arg, i) => {
    const file = resolve(cwd, arg);
    if (args[i - 1] !== '--wav' && existsSync(file) && statSync(file).isFile()) key.update(readFileSync(file));
  });
  const digest = key.digest('hex');
  if (!cliRuns.has(digest)) {
    // The output through files: the wineserver a run starts holds a pipe open for 3 s after
    // the run ends, and reading from pipes waited for it.
    const files = [join(work, 'cli-stdout.txt'), join(work, 'cli-stderr.txt')];
    const fds = files.map((f) => openSync(f, 'w'));
    const run = spawnSync(cli[0], [...cli.slice(1), ...args], { cwd, stdio: ['ignore', ...fds] });
    fds.forEach((fd) => closeSync(fd));
    if (run.error) throw run.error;
    const [stdout, stderr] = files.map((f) => readFileSync(f, 'utf8'));
    cliRuns.set(digest, { status: run.status, stdout, stderr });
  }
  return cliRuns.get(digest);
}
const runCli = (cwd, args) => runCliAll(cwd, args).stdout;  // a check with errors exits with 2

// Every request is seen: the page's own file passes, a tile URL of the test's own is served a
// local image while `tiles` allows it, anything else fails the test.
const TILE_HOST = 'https://tiles.zone-preview.test';
const TILE = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');
// Counted for each browser.
const tileRequests = new Map();
const serveTiles = (browser) => (url) => {
  if (!url.startsWith(TILE_HOST)) return null;
  tileRequests.set(browser, (tileRequests.get(browser) ?? 0) + 1);
  return { status: 200, contentType: 'image/png', body: TILE };
};

const settle = (tab) => tab.evaluate(() => window.zpPage.idle());
async function openPage(browser, shareWith) {
  const begin = Date.now();
  const tab = await browser.open(pageUrl, { serve: serveTiles(browser), shareWith });
  await tab.until(() => document.body.dataset.ready === 'yes');
  return { tab, readyMs: Date.now() - begin, pageReadyMs: await tab.evaluate(() => window.zpPage.readyMs) };
}

// A part of the checks: what it throws is its failure, and the next part still runs.
async function part(what, body) {
  try {
    await body();
  } catch (error) {
    fail(`${what}: ${String(error.message ?? error).split('\n')[0]}`);
  }
}

const figures = {};
const size = statSync(pagePath).size;
// The examples' sounds as the page holds them (gzip in base64, in their block).
const examplesBlock = /<script type="application\/json" id="zp-examples">(.*?)<\/script>/s.exec(readFileSync(pagePath, 'utf8'));
if (!examplesBlock) fail('the page has no examples block');
let sounds = 0;
for (const example of Object.values(examplesBlock ? JSON.parse(examplesBlock[1]) : {}))
  for (const [file, text] of Object.entries(example.files)) if (file.endsWith('.wav')) sounds += text.length;
figures.pageBytes = size;
figures.pageBytesWithoutSounds = size - sounds;
if (size - sounds > 1.5e6) fail(`the page without its sounds is ${size - sounds} bytes, more than 1.5 MB`);

const fixtures = join(root, 'tests/preview/fixtures');
// The path formats the page's engine reads (the engine beside the page, in Node.js).
function pathFormats() {
  const engine = new Engine(new WebAssembly.Module(readFileSync(join(dirname(pagePath), 'zone-preview-engine.wasm'))));
  return engine.pathFormats();
}
const bell = readFileSync(join(root, 'examples/harbour/bell.wav'));
const original = readFileSync(join(root, 'examples/harbour/harbour.scn'), 'utf8');
const ferry = ['ferry.scn', 'ferry-mill.wav', 'ferry-north.wav', 'ferry-south.wav'].map((f) => join(fixtures, f));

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
// Rows compared one by one, the first that differs shown.
function expectRows(what, got, want) {
  if (got.length !== want.length) fail(`${what}: ${got.length} steps in the page, ${want.length} in the CLI`);
  const k = got.findIndex((row, i) => JSON.stringify(row) !== JSON.stringify(want[i]));
  if (k >= 0) expectEqual(`${what}, step ${k + 1}`, got[k], want[k]);
}

// What the checks in one page share: the examples shown, the listener dragged, the panel
// read, a walk compared with the CLI, a path run, the text and run shown, a harbour's copy.
function pageHelpers(browser, tab, mine) {
  const showExample = async (name) => {
    await tab.clickText('#examples button', name);
    await tab.until((e) => window.zpPage.scenery === `${e}.scn` && window.zpPage.step && !window.zpPage.edited, name);
    await settle(tab);
  };
  const stepShown = (n, ms) => tab.waitFor((k) => document.getElementById('step').textContent.startsWith(`${k} `), n, ms);

  // Where a point of the map is on the screen, the map scrolled into view.
  const screenAt = ([lat, lon]) => tab.evaluate(([lat, lon]) => {
    const { map } = window.zpPage;
    map.getContainer().scrollIntoView();
    const p = map.latLngToContainerPoint([lat, lon]);
    const box = map.getContainer().getBoundingClientRect();
    return [p.x + box.left, p.y + box.top];
  }, [lat, lon]);
  const drag = async (from, to, steps) => {
    await tab.mouse.move(from[0], from[1]);
    await tab.mouse.down();
    for (let i = 1; i <= steps; i++) await tab.mouse.move(from[0] + ((to[0] - from[0]) * i) / steps, from[1] + ((to[1] - from[1]) * i) / steps);
    await tab.mouse.up();
  };
  const dragTo = async (lat, lon) => {
    const from = await screenAt(await tab.evaluate(() => [window.zpPage.listener[0], window.zpPage.listener[1]]));
    await drag(from, await screenAt([lat, lon]), 5);
  };
  const panel = () =>
    tab.evaluate(() => {
      const text = (id) => document.getElementById(id).textContent;
      const at = document.getElementById('position').dataset;
      return { at: [at.lat, at.lon, at.alt], step: text('step'), volume: text('volume'), sound: text('sound'), calls: text('calls') };
    });





  const textShown = () => tab.evaluate(() => [...document.querySelectorAll('#text .line')].map((l) => l.textContent.replace(/^ $/, '')).join('\n'));
  const runShown = () => tab.evaluate(async () => `${await window.zpPage.flight.tableText()}\n${window.zpPage.flight.run?.summary}`);
  // A copy of the harbour with the scenery TEXT, for the CLI.
  const harbourWith = (name, text, shared = false) => {
    const dir = shared ? join(work, name) : mine(name);
    mkdirSync(dir, { recursive: true });
    for (const f of ['bell.wav', 'horn.wav', 'harbour-path.csv']) copyFileSync(join(root, 'examples/harbour', f), join(dir, f));
    writeFileSync(join(dir, 'harbour.scn'), text);
    return dir;
  };
  return { showExample, stepShown, screenAt, drag, dragTo, panel, textShown, runShown, harbourWith };
}

// A walk of the listener in the page, step for step the CLI's run along the points it stood at.
async function compareWalk(p, example, points, extraArgs = []) {
  const { tab, panel, dragTo, stepShown, mine } = p;
  await tab.clickText('#examples button', example);
  await tab.until((e) => window.zpPage.scenery === `${e}.scn` && window.zpPage.step, example);
  const seen = [await panel()];
  for (const point of points) {
    if (point.alt !== undefined) {
      await tab.fill('#altitude', String(point.alt));
      await tab.press('#altitude', 'Tab');
    } else if (point.key) {
      await tab.focus('.listener-dot');
      await tab.key(point.key);
    } else {
      await dragTo(point.lat, point.lon);
    }
    if (!(await stepShown(seen.length + 1, 5000))) {
      fail(`${example}: ${JSON.stringify(point)} made no update`);
      break;
    }
    seen.push(await panel());
    if (point.shot) await tab.screenshot(mine(point.shot), { fullPage: false });
  }
  const csv = mine(`${example}-moves.csv`);
  writeFileSync(csv, 'time_s,lat,lon,alt_ft\n' + seen.map((s, i) => `${i},${s.at.join(',')}`).join('\n') + '\n');
  const rows = tableOf(runCli(join(root, 'examples', example), [`${example}.scn`, '--path', csv, ...extraArgs]));
  expectEqual(`${example}: updates`, seen.length, rows.length);
  seen.forEach((s, i) => {
    const row = rows[i] ?? {};
    expectEqual(`${example}, update ${i + 1} at ${s.at}: volume, sound, calls`, [s.volume, s.sound, s.calls], [row.volume, row.sound, row.calls]);
  });
  return { seen, rows };
}

// The files given and the path run: its table and summary, and where the listener stood first.
async function runPath(tab, files, pathName) {
  await tab.giveFiles(files);
  if (!(await tab.waitFor((p) => window.zpPage.path === p, pathName, 5000))) {
    fail(`${pathName} was not opened as a path: ${await tab.$eval('#message', (m) => m.textContent)} (path: ${await tab.evaluate(() => window.zpPage.path)})`);
    return { table: null, status: '' };
  }
  await settle(tab);
  // Before any run, the listener stands at the path's first point.
  const start = await tab.$eval('#position', (p) => [p.dataset.lat, p.dataset.lon, p.dataset.alt].map(Number));
  await tab.click('#run');
  await settle(tab);
  // The summary names the sounds loaded, which the rows' sound comes from.
  return tab.evaluate(async (start) => {
    const run = window.zpPage.flight.run;
    return { start, table: run ? `${await window.zpPage.flight.tableText()}\n${run.summary}` : null, status: document.getElementById('flight-status').textContent };
  }, start);
}

// The check: files given by the chooser, told apart by their content
async function theCheck(p) {
  const { tab } = p;
  await part('the check of broken.scn', async () => {
    await tab.giveFiles(['broken.scn', ...readdirSync(fixtures).filter((f) => f.endsWith('.wav'))].map((f) => join(fixtures, f)));
    await tab.until(() => window.zpPage.scenery === 'broken.scn');
    await settle(tab);
    const findings = await tab.$$eval('#findings [role=listitem]', (items) => items.map((li) => li.textContent));
    const cliCheck = runCli(fixtures, ['--check', 'broken.scn']).trimEnd().split(/\r?\n/);
    expectEqual('the findings of broken.scn', findings, cliCheck);
    // The sound the check cannot open is named as missing beside the files given.
    const filesLine = await tab.$eval('#files', (p) => p.textContent);
    if (!/; missing: gone\.wav$/.test(filesLine)) fail(`the files line does not name gone.wav as missing: ${filesLine}`);
    // A finding's click shows its line.
    await tab.click('#findings [role=listitem]:nth-child(3) button');
    const shown = await tab.$eval('#text .current', (row) => Number(row.dataset.line));
    expectEqual('the line shown for the third finding', shown, Number(/:(\d+):/.exec(cliCheck[2])[1]));
  });

  // A finding that stands for others like it (suspicious.scn's seven shadowed objects) is the
  // CLI's one line, with a button for each other line it names.
  await part('the check of suspicious.scn', async () => {
    await tab.giveFiles(['suspicious.scn', 'bell.wav', 'horn.wav'].map((f) => join(fixtures, f)));
    await tab.until(() => window.zpPage.scenery === 'suspicious.scn');
    await settle(tab);
    const findings = await tab.$$eval('#findings [role=listitem]', (items) => items.map((li) => li.textContent));
    expectEqual('the findings of suspicious.scn', findings, runCli(fixtures, ['--check', 'suspicious.scn']).trimEnd().split(/\r?\n/));
    const lines = await tab.$$eval('#findings [role=listitem]:first-child .also', (buttons) => buttons.map((b) => Number(b.dataset.line)));
    expectEqual('the lines the grouped finding names', lines, [9, 14, 41]);
    await tab.evaluate(() => [...document.querySelectorAll('#findings [role=listitem]:first-child .also')].pop().click());
    expectEqual('the line shown for its last', await tab.$eval('#text .current', (row) => Number(row.dataset.line)), 41);
  });
}

// The listener dragged: each drop one update, compared with the CLI along the same points
// The harbour: into the bell's range (the sound loaded), out of every range (the volume
// stands), into the horn's (the bell's sound again: one sound shared), higher up, a key press.
async function listenerWalks(p) {
  const { tab, stepShown, drag, dragTo, panel, compareWalk } = p;
  await part('the harbour walk', async () => {
    const harbour = await compareWalk('harbour', [
      { lat: 50.0, lon: -5.0 },
      { lat: 50.0, lon: -4.99 },
      { lat: 50.0, lon: -4.98, shot: 'page-shared-sound.png' },
      { alt: 600 },
      { key: 'ArrowLeft' },
      { lat: 50.004, lon: -5.012 },
    ]);
    const walk = harbour.seen.map((s) => [s.volume, s.sound]);
    if (!(walk[1]?.[1] === 'bell.wav' && walk[2]?.[0] === walk[1][0] && walk[3]?.[1] === 'bell.wav' && walk[6]?.[0] === walk[5][0]))
      fail(`the harbour walk does not cross what it should (in range, out, the shared sound): ${JSON.stringify(walk)}`);
  });
  // The coast with its load radius: the objects are created and destroyed as the listener comes and goes.
  await part('the coast walk', async () => {
    const coast = await compareWalk('coast', [{ lat: 50.1, lon: -5.0 }, { lat: 50.06, lon: -5.0 }, { lat: 50.01667, lon: -5.0 }], ['--load-radius', '1.5']);
    if (!coast.rows.some((r) => r.objects && r.objects.startsWith('-')) || !coast.rows.some((r) => r.objects && r.objects.startsWith('+')))
      fail(`the coast walk creates and destroys no object: ${JSON.stringify(coast.rows.map((r) => r.objects))}`);
  });

  // The sound heard named with the place: on the river the north landing, in range first, loads
  // its file, and the mill is heard with it, as the panel and the map label say.
  await part('the ferry: the sound heard named', async () => {
    await tab.giveFiles(ferry);
    await tab.until(() => window.zpPage.scenery === 'ferry.scn' && window.zpPage.step);
    for (const [n, lat] of [[2, 50.03], [3, 50.02]]) {
      await dragTo(lat, -5.0);
      if (!(await stepShown(n))) throw new Error(`the drag to ${lat}, -5 made no update ${n}`);
    }
    const named = await tab.evaluate(() => ({
      setBy: document.getElementById('set-by').textContent,
      labels: [...document.querySelectorAll('.place-label')].map((t) => t.textContent),
    }));
    if (!named.setBy.includes('ferry-mill.wav, heard as ferry-north.wav'))
      fail(`at the mill the panel does not name the sound heard: ${named.setBy}`);
    if (!named.labels.some((l) => l.includes('ferry-mill.wav, heard as ferry-north.wav')))
      fail(`at the mill the map's label does not name the sound heard: ${JSON.stringify(named.labels)}`);
  });

  // Reload: the plug-in's objects afresh, so the sound is loaded again at the same spot.
  await part('Reload', async () => {
    await tab.clickText('#examples button', 'harbour');
    await tab.until(() => window.zpPage.scenery === 'harbour.scn' && window.zpPage.step);
    await dragTo(50.0, -5.0);
    if (!(await stepShown(2))) throw new Error('the drag into the bell\'s range made no update');
    await tab.click('#reload');
    if (!(await stepShown(1))) throw new Error('Reload did not start at update 1');
    const reloaded = await panel();
    if (!reloaded.calls.includes('load(bell.wav)')) fail(`after Reload the sound is not loaded afresh: ${reloaded.calls}`);
  });
}

// Speed: 200 moves among 100 places of one object, each answered by one update
async function manyPlaces(p) {
  const { tab, seenFigures, panel } = p;
  await part('200 moves among 100 places', async () => {
    const entries = Array.from({ length: 100 }, (_, i) => `       "${(50 + 0.001 * Math.floor(i / 10)).toFixed(5)},${(-5 + 0.0015 * (i % 10)).toFixed(5)},20=bell.wav"`);
    const hundred = `object wobj @snd\n  file "hundred"\n  dist 0.1\n  num_ 100\n  arry ${entries.join('\n').trimStart()}\nend\n`;
    await tab.giveFiles([
      { name: 'hundred.scn', mimeType: 'text/plain', buffer: Buffer.from(hundred) },
      { name: 'bell.wav', mimeType: 'audio/wav', buffer: bell },
    ]);
    await tab.until(() => window.zpPage.scenery === 'hundred.scn' && window.zpPage.step);
    await settle(tab);
    const speed = await tab.evaluate(async () => {
      const { moveTo, timings } = window.zpPage;
      const whole = [];
      const engineFrom = timings.length;
      for (let i = 0; i < 200; i++) {
        const begin = performance.now();
        await moveTo(50.0045 + 0.006 * Math.sin(i / 15), -4.993 + 0.009 * Math.cos(i / 15), 100);
        void document.body.offsetHeight;  // the panel and the map laid out, as shown
        whole.push(performance.now() - begin);
      }
      const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
      return { move: median(whole), engine: median(timings.slice(engineFrom)), inRange: document.getElementById('in-range').textContent };
    });
    seenFigures.medianMoveMs = Number(speed.move.toFixed(3));
    seenFigures.medianEngineUpdateMs = Number(speed.engine.toFixed(3));
    if (speed.inRange === 'none' || speed.inRange === '-') fail(`the speed walk ends with no place in range: ${speed.inRange}`);
  });
}

// Web Audio: the switch plays the heard file
async function theSoundSwitch(p) {
  const { tab } = p;
  await part('the sound switch', async () => {
    await tab.check('#play');
    if (!(await tab.waitFor(() => window.zpPage.audio.source && window.zpPage.audio.name === window.zpPage.step.sound, undefined, 5000)))
      throw new Error(`the sound switch plays nothing (the page says: ${await tab.$eval('#message', (m) => m.textContent)})`);
    const audio = await tab.evaluate(() => {
      const { audio, step } = window.zpPage;
      return { loop: audio.source.loop, seconds: audio.source.buffer.duration, gain: audio.gain.gain.value, standing: Math.fround(step.standing) };
    });
    // bell.wav has the plain 44-byte header: its length from the data size, block size and rate.
    const bellSeconds = bell.readUInt32LE(40) / bell.readUInt16LE(32) / bell.readUInt32LE(24);
    expectEqual('the sound played: looping, the heard file, at the standing volume', [audio.loop, Number(audio.seconds.toFixed(4)), audio.gain],
      [true, Number(bellSeconds.toFixed(4)), audio.standing]);
  });
  await part('the sound switch off', () => tab.uncheck('#play'));
}

// Flights: every path fixture run in the page, step for step the CLI's table
// The fixtures of each path format the engine reads, by the format's word as extension.
async function pathFlights(p) {
  const { tab, showExample, screenAt, runPath } = p;
  const formats = pathFormats();
  const pathFixtures = readdirSync(fixtures).filter((f) => formats.includes(f.split('.').pop()));
  const without = formats.filter((format) => !pathFixtures.some((f) => f.endsWith(`.${format}`)));
  if (without.length) fail(`no path fixture of ${without.join(', ')}`);
  for (const file of pathFixtures) {
    await part(`the flight along ${file}`, async () => {
      const got = await runPath([...ferry, join(fixtures, file)], file);
      const want = runCliAll(fixtures, ['ferry.scn', '--path', file]);
      if (want.status === 0) {
        if (got.table === null) fail(`${file}: the page ran no flight: ${got.status}`);
        else expectRows(`${file}: the page's steps and the CLI's`, tableOf(got.table), tableOf(want.stdout));
        const first = tableOf(want.stdout)[0];
        const close = (a, b, within) => Math.abs(a - Number(b)) <= within;
        if (got.start && !(close(got.start[0], first.lat, 5e-7) && close(got.start[1], first.lon, 5e-7) && close(got.start[2], first.alt_ft, 0.05)))
          fail(`${file}: before the run the listener stands at ${got.start}, the CLI's first step is at ${first.lat}, ${first.lon}, ${first.alt_ft} ft`);
      } else {
        expectEqual(`${file}: the page ran a flight the CLI refuses`, got.table, null);
        expectEqual(`${file}: why nothing ran`, got.status.trimEnd().split('\n'), want.stderr.trimEnd().split(/\r?\n/));
      }
    });
  }
  // The ferry's track written as KML: the steps of the CSV it was written from.
  await part('the flight along ferry-track.kml, as ferry-path.csv', async () => {
    const kml = await runPath([...ferry, join(fixtures, 'ferry-track.kml')], 'ferry-track.kml');
    expectRows('ferry-track.kml: the steps of ferry-path.csv', kml.table ? tableOf(kml.table) : [], tableOf(runCli(fixtures, ['ferry.scn', '--path', 'ferry-path.csv'])));
  });

  // A path drawn on the map: two waypoints are the CLI's straight pass between them.
  await part('a path drawn on the map', async () => {
    await showExample('harbour');
    await tab.check('#draw');
    for (const point of [[50.001, -5.012], [50.0, -4.968]]) {
      const [x, y] = await screenAt(point);
      await tab.mouse.click(x, y);
    }
    await tab.uncheck('#draw');
    await tab.fill('#route-speed', '80');
    await tab.fill('#route-altitude', '150');
    await tab.fill('#route-step', '0.5');
    await tab.click('#run');
    await settle(tab);
    const drawn = await tab.evaluate(async () => ({ table: `${await window.zpPage.flight.tableText()}\n${window.zpPage.flight.run?.summary}`, waypoints: window.zpPage.flight.waypoints }));
    expectEqual('waypoints drawn', drawn.waypoints.length, 2);
    const [a, b] = drawn.waypoints;
    if (a && b)
      expectRows('the drawn path: the steps of --from --to',
        tableOf(drawn.table), tableOf(runCli(join(root, 'examples/harbour'), ['harbour.scn', '--from', `${a[0]},${a[1]},150`, '--to', `${b[0]},${b[1]},150`, '--speed', '80', '--step', '0.5'])));
    await tab.click('#clear-route');
  });
}

// The flight's cursor: a click on the plot and a click on a row seek; the listener put at the
// cursor's step hears what the flight heard there.
async function theFlightsCursor(p) {
  const { tab, showExample, drag, panel, harbourRows } = p;
  await part("the flight's cursor", async () => {
    await showExample('harbour');
    await tab.click('#run');
    await settle(tab);
    const plotAxis = () => tab.$eval('#plot img', (img) => {
      img.scrollIntoView();
      const box = img.getBoundingClientRect();
      const d = img.dataset;
      const scale = box.width / Number(d.width);
      return { x0: box.left + d.left * scale, x1: box.left + d.right * scale, y: box.top + ((Number(d.top) + Number(d.bottom)) / 2) * scale, t0: Number(d.t0), t1: Number(d.t1) };
    });
    let axis = await plotAxis();
    await tab.mouse.click(axis.x0 + (axis.x1 - axis.x0) * 0.5, axis.y);
    await settle(tab);
    const half = await tab.evaluate(() => ({ k: window.zpPage.flight.cursor, t: window.zpPage.flight.cursorTime, row: document.querySelector('#table-body .current')?.textContent }));
    const wantT = (axis.t0 + axis.t1) / 2;
    if (Math.abs(half.t - wantT) > 0.5) fail(`a click on the plot's middle seeks to ${half.t} s, not ${wantT} s`);
    expectEqual('the row shown at the cursor', half.row?.trim().split(/\s+/)[0], harbourRows[half.k]?.time_s);
    await tab.click('#listener-here');
    await settle(tab);
    const atStep = await panel();
    expectEqual(`the listener at step ${half.k + 1}: volume, sound, calls`, [atStep.volume, atStep.sound, atStep.calls],
      [harbourRows[half.k]?.volume, harbourRows[half.k]?.sound, harbourRows[half.k]?.calls]);
    // Zoom by a drag, then all again by a double click.
    axis = await plotAxis();
    await tab.mouse.move(axis.x0 + (axis.x1 - axis.x0) * 0.25, axis.y);
    await tab.mouse.down();
    await tab.mouse.move(axis.x0 + (axis.x1 - axis.x0) * 0.5, axis.y, 5);
    await tab.mouse.up();
    await settle(tab);
    const zoomed = await tab.$eval('#plot img', (img) => [Number(img.dataset.t0), Number(img.dataset.t1)]);
    const quarter = (axis.t1 - axis.t0) / 4;
    if (Math.abs(zoomed[0] - quarter) > 0.5 || Math.abs(zoomed[1] - 2 * quarter) > 0.5) fail(`a drag over the second quarter zooms to ${zoomed}`);
    await tab.dblclick('#plot img');
    await settle(tab);
    expectEqual('a double click shows it all', await tab.$eval('#plot img', (img) => [Number(img.dataset.t0), Number(img.dataset.t1)]), [axis.t0, axis.t1]);
  });
}

// Playback: the harbour flight rendered offline at the CLI's rate is the CLI's WAV
async function theOfflineRendering(p) {
  const { tab, seenFigures, showExample } = p;
  await part('the offline rendering', async () => {
    await showExample('harbour');
    await tab.click('#run');
    await settle(tab);
    const wavPath = join(work, 'harbour-cli.wav');
    runCli(join(root, 'examples/harbour'), ['harbour.scn', '--path', 'harbour-path.csv', '--no-table', '--wav', wavPath]);
    const cliWav = readFileSync(wavPath);
    const cliRate = cliWav.readUInt32LE(24);
    const cliSamples = new Int16Array(cliWav.buffer.slice(cliWav.byteOffset + 44, cliWav.byteOffset + cliWav.length));
    const rendered = await tab.evaluate(async ([rate, length]) => {
      const { flight, scheduleRun } = window.zpPage;
      const context = new OfflineAudioContext(1, length, rate);
      scheduleRun(context, context.destination, flight.run.time[0], 0);
      const out = (await context.startRendering()).getChannelData(0);
      // 16 bits as the CLI writes them, brought out as base64: a list of 2 million numbers
      // takes seconds to pass.
      const ints = Int16Array.from(out, (x) => Math.round(Math.min(1, Math.max(-1, x)) * 32767));
      const bytes = new Uint8Array(ints.buffer);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    }, [cliRate, cliSamples.length]).then((base64) => {
      const bytes = Buffer.from(base64, 'base64');
      return new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
    });
    expectEqual('the offline rendering: samples', rendered.length, cliSamples.length);
    let worst = 0, at = -1, loud = 0, one = 0, off = 0;
    rendered.forEach((x, i) => {
      const d = Math.abs(x - cliSamples[i]);
      if (Math.abs(cliSamples[i]) > 1000) loud++;
      if (d === 1) one++;
      if (d > 1) off++;
      if (d > worst) [worst, at] = [d, i];
    });
    seenFigures.offlineWavWorstLsb = worst;
    seenFigures.offlineWavSamplesOneLsbApart = one;
    seenFigures.offlineWavSamplesOverOneLsb = off;
    if (worst > 1) fail(`the offline rendering differs from the CLI's WAV by ${worst} LSB at sample ${at} (${(at / cliRate).toFixed(3)} s): ${rendered[at]} against ${cliSamples[at]}; ${off} of ${rendered.length} samples are more than 1 LSB apart`);
    if (loud < cliRate) fail(`the CLI's WAV of the harbour is nearly silent (${loud} loud samples): nothing was compared`);
  });
}

// An object's range changed in the page: the text shows it, and the run is the CLI's
// along the harbour's path with the changed scenery.
async function aRangeChanged(p) {
  const { tab, showExample, textShown, runShown, harbourWith, harbourRows } = p;
  await part("an object's range changed", async () => {
    await showExample('harbour');
    await tab.fill('#ranges input[data-object="0"]', '0.4');
    await tab.press('#ranges input[data-object="0"]', 'Tab');
    await tab.until(() => document.getElementById('text').textContent.includes('dist 0.4'));
    await settle(tab);
    await tab.click('#run');
    await settle(tab);
    const edited = { table: await runShown(), text: await textShown() };
    // Not the page's text: one folder for both browsers, and one run of the CLI.
    const editedDir = harbourWith('harbour-edited', original.replace(/^(\s*dist\s+)\S+/m, '$10.4'), true);
    expectEqual("the scenery's text after the change", edited.text, readFileSync(join(editedDir, 'harbour.scn'), 'utf8'));
    const wider = tableOf(runCli(editedDir, ['harbour.scn', '--path', 'harbour-path.csv']));
    expectRows('the harbour with a range of 0.4 nm: the steps', tableOf(edited.table), wider);
    if (JSON.stringify(wider) === JSON.stringify(harbourRows)) fail('the changed range changed nothing in the CLI\'s run');
  });
}

// A place dragged on the map: its entry's text gets the new latitude and longitude, its
// altitude and sound as written; a plain click still shows the line; with "draw" on, the drag
// adds no waypoint. The run is then the CLI's on the changed text.
async function aPlaceDragged(p) {
  const { tab, showExample, screenAt, drag, textShown, runShown, harbourWith, harbourRows } = p;
  await part('a place dragged', async () => {
    await showExample('harbour');
    const hornAt = await screenAt([50, -4.98]);
    await tab.mouse.click(hornAt[0], hornAt[1]);
    await settle(tab);
    expectEqual('the line shown by a click on place 2', await tab.$eval('#text .current', (row) => Number(row.dataset.line)), 8);
    await tab.check('#draw');
    const waypointsBefore = await tab.evaluate(() => window.zpPage.flight.waypoints.length);
    const target = [50.001, -4.983];
    await drag(hornAt, await screenAt(target), 6);
    await tab.until(() => window.zpPage.edited);
    await settle(tab);
    await tab.uncheck('#draw');
    expectEqual('waypoints added by dragging a place', await tab.evaluate(() => window.zpPage.flight.waypoints.length), waypointsBefore);
    const movedText = await textShown();
    const movedLines = movedText.split('\n');
    const originalLines = original.split('\n');
    expectEqual('lines other than the moved place\'s', movedLines.filter((l, i) => i !== 7), originalLines.filter((l, i) => i !== 7));
    const moved = /^ {7}"(-?\d+\.\d{6}),(-?\d+\.\d{6}),15=horn\.wav"$/.exec(movedLines[7]);
    if (!moved) fail(`the moved place's line: ${JSON.stringify(movedLines[7])}`);
    else if (Math.abs(Number(moved[1]) - target[0]) > 2e-4 || Math.abs(Number(moved[2]) - target[1]) > 2e-4)
      fail(`the place was dropped at ${moved[1]},${moved[2]}, not near ${target}`);
    await tab.click('#run');
    await settle(tab);
    const movedRun = await runShown();
    const movedCli = tableOf(runCli(harbourWith('harbour-moved', movedText), ['harbour.scn', '--path', 'harbour-path.csv']));
    expectRows('the harbour with its horn moved: the steps', tableOf(movedRun), movedCli);
    if (JSON.stringify(movedCli) === JSON.stringify(harbourRows)) fail('moving the horn changed nothing in the CLI\'s run');
  });
  // Dragged west across more than a world and a half in the widest view, where the map's
  // longitudes go on past -540: the longitude written is the one within -180..180.
  await part('a place dragged west past -540', async () => {
    await showExample('harbour');
    const farWest = await tab.evaluate(async () => {
      const { map } = window.zpPage;
      // The listener away from the places, which it would cover in this view.
      await window.zpPage.moveTo(20, -60, 0);
      map.getContainer().scrollIntoView();
      const width = map.getSize().x;
      // The horn 30 px from the right edge, the drop 30 px from the left one.
      map.setView([50, -4.98 - ((width / 2 - 30) * 360) / 256], 0, { animate: false });
      const box = map.getContainer().getBoundingClientRect();
      const from = map.latLngToContainerPoint([50, -4.98]);
      const to = { x: 30, y: from.y };
      const lon = map.containerPointToLatLng([to.x, to.y]).lng;
      return { from: [from.x + box.left, from.y + box.top], to: [to.x + box.left, to.y + box.top], lon, wrapped: ((((lon + 180) % 360) + 360) % 360) - 180 };
    });
    if (farWest.lon > -540) fail(`the drag west reaches only longitude ${farWest.lon}: the map is too narrow for this case`);
    await drag(farWest.from, farWest.to, 8);
    await tab.until(() => window.zpPage.edited);
    await settle(tab);
    const farText = await tab.evaluate(() => [...document.querySelectorAll('#text .line')].map((l) => l.textContent).join('\n'));
    const farLon = /"-?\d+\.\d{6},(-?\d+\.\d{6}),15=horn\.wav"/.exec(farText)?.[1];
    if (farLon === undefined || Math.abs(Number(farLon) - farWest.wrapped) > 3)
      fail(`the horn dragged to longitude ${farWest.lon.toFixed(3)} was written with ${farLon}, not near ${farWest.wrapped.toFixed(3)} (a pixel is 1.4° in this view)`);
  });
}


async function requestsTilesAndLabels(p) {
  const { browser, tab, events } = p;
  expectEqual('requests from the page before the tiles are on', events.requests, []);
  expectEqual('tile requests before the switch', tileRequests.get(browser), 0);
  expectEqual('console errors', events.errors, []);
  expectEqual('dialogs', events.dialogs, []);

  // ---- The tiles: none before the switch, then from the given URL, with the attribution; remembered
  await part('the tiles', async () => {
    await tab.fill('#tile-url', `${TILE_HOST}/{z}/{x}/{y}.png`);
    await tab.press('#tile-url', 'Tab');
    expectEqual('tile requests after a URL but before the switch', tileRequests.get(browser), 0);
    await tab.check('#tiles');
    await tab.until(() => document.querySelectorAll('.leaflet-tile-loaded').length > 0);
    if (tileRequests.get(browser) === 0) fail('no tile was requested with the switch on');
    const attribution = await tab.$eval('.leaflet-control-attribution', (a) => a.textContent);
    if (!attribution.includes('© OpenStreetMap contributors')) fail(`attribution: ${attribution}`);
    // A second tab of the same profile: the errors and requests of both are those of the page.
    const again = (await openPage(browser, tab)).tab;
    await again.until(() => document.querySelectorAll('.leaflet-tile-loaded').length > 0);
    if (!(await again.isChecked('#tiles'))) fail('the tile switch was not remembered');
    await again.uncheck('#tiles');
    await again.close();
  });
  expectEqual('requests other than tiles', events.requests, []);
  expectEqual('console errors', events.errors, []);

  // ---- Every control has a label
  const unlabelled = await tab.$$eval('input, button, select', (controls) =>
    controls.filter((c) => !(c.labels && c.labels.length) && !c.textContent.trim() && !c.getAttribute('aria-label')).map((c) => c.outerHTML));
  expectEqual('controls without a label', unlabelled, []);
}

// The whole of the checks in one browser.
async function checkPage(browser) {
  const slug = browser.name.toLowerCase();
  const mine = (name) => join(work, `${slug}-${name}`);
  const seenFigures = (figures[slug] = {});
  tileRequests.set(browser, 0);
  const { tab, readyMs, pageReadyMs } = await openPage(browser);
  const { events } = tab;
  seenFigures.readyMs = readyMs;
  seenFigures.pageReadyMs = Math.round(pageReadyMs);
  // The page's clock ticks in steps of its own in each browser (1 ms in Firefox): the times below are as fine as that.
  seenFigures.clockStepMs = await tab.evaluate(() => {
    let step = Infinity;
    for (let last = performance.now(), t0 = last; last - t0 < 20;) {
      const t = performance.now();
      if (t > last) [step, last] = [Math.min(step, t - last), t];
    }
    return Number(step.toFixed(3));
  });
  await tab.screenshot(mine('page-1400.png'));
  await tab.setViewport(800, 1000);
  await tab.screenshot(mine('page-800.png'));
  await tab.setViewport(1400, 1000);
  const p = { browser, tab, events, mine, seenFigures, ...pageHelpers(browser, tab, mine) };
  // The harbour's run in the CLI, the rows the flight's cursor and the edits are held to.
  p.harbourRows = tableOf(runCli(join(root, 'examples/harbour'), ['harbour.scn', '--path', 'harbour-path.csv']));
  p.compareWalk = (...walk) => compareWalk(p, ...walk);
  p.runPath = (files, pathName) => runPath(tab, files, pathName);
  for (const step of [theCheck, listenerWalks, manyPlaces, theSoundSwitch, pathFlights, theFlightsCursor, theOfflineRendering, aRangeChanged, aPlaceDragged, requestsTilesAndLabels]) await step(p);
  await tab.close();
}

// Where the browser's audio cannot start: Play stays Play and the page says why; the sound
// switch, by the bell where its file is heard, plays nothing and says the same.
async function checkNoSound(browser) {
  const { tab } = await openPage(browser);
  await tab.clickText('#examples button', 'harbour');
  await tab.until(() => window.zpPage.scenery === 'harbour.scn' && window.zpPage.step);
  await settle(tab);
  await tab.click('#run');
  await settle(tab);
  await tab.evaluate(() => window.zpPage.moveTo(50, -5.0005, 30));
  const cases = [
    ['Play', () => tab.click('#playback'),
      () => ({ button: document.getElementById('playback').textContent, playing: Boolean(window.zpPage.flight.playing) }), { button: 'Play', playing: false }],
    ['the sound switch', () => tab.check('#play'),
      () => ({ heard: window.zpPage.step.sound, playing: Boolean(window.zpPage.audio.source) }), { heard: 'bell.wav', playing: false }],
  ];
  for (const [what, press, state, want] of cases) {
    await tab.evaluate(() => { document.getElementById('message').textContent = ''; });
    await press();
    const said = await tab.waitFor(() => document.getElementById('message').textContent.startsWith('The sound cannot start: '), undefined, 5000);
    if (!said) fail(`${what} does not say the sound cannot start; the message: ${JSON.stringify(await tab.$eval('#message', (m) => m.textContent))}`);
    const got = await tab.evaluate(state);
    if (JSON.stringify(got) !== JSON.stringify(want)) fail(`after ${what}: ${JSON.stringify(got)}, not ${JSON.stringify(want)}`);
  }
  expectEqual('console errors', tab.events.errors, []);
  await tab.close();
}

// BODY in a browser of its own, NAMED in every failure; what it throws ends it and is one.
function inBrowser(name, options, named, body) {
  return running.run(named, async () => {
    let browser = null;
    try {
      browser = await launch(name, options);
      await body(browser);
    } catch (error) {
      fail(`stopped: ${String(error.message ?? error).split('\n')[0]}`);
    } finally {
      await browser?.close();
    }
  });
}
const NAMES = { chromium: 'Chromium', firefox: 'Firefox' };
// Firefox's audio cannot start with no sound server; Chromium's headless shell always has one.
await Promise.all([...BROWSERS.map(async (name) => {
  const begin = Date.now();
  await inBrowser(name, { sound: true }, NAMES[name], checkPage);
  if (figures[name]) figures[name].seconds = Math.round((Date.now() - begin) / 100) / 10;
}), ...BROWSERS.filter((name) => name === 'firefox').map((name) => inBrowser(name, { sound: false }, 'Firefox without a sound server', checkNoSound))]);

writeFileSync(join(work, 'page-figures.json'), JSON.stringify(figures, null, 2) + '\n');
console.log(`page figures: ${JSON.stringify(figures)}`);
if (failures.length) {
  console.log(`${failures.length} failed`);
  process.exit(1);
}
console.log(`the preview page in ${BROWSERS.join(' and ')}: all passed`);
