// The engine's exported interface in WebAssembly under Node.js: a run's texts and figures
// agree, single positions answer what is heard there, bad input comes back as a status and
// findings (the engine has no exceptions to throw), and runs in one instance do not carry
// the module's state from one to the next; a file's kind and a path's points before a run
// are the engine's readers' own. zone-preview.exe's own outputs are compared in
// compare_engine.py.
//
//   node tests/web/engine_test.mjs ENGINE.wasm EXAMPLES
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { Engine } from '../../tools/zone-preview/web/engine.mjs';

const [wasmPath, examples] = process.argv.slice(2);
const engine = new Engine(new WebAssembly.Module(readFileSync(wasmPath)));
const harbour = readFileSync(`${examples}/harbour/harbour.scn`, 'utf8');
const give = (files) => {
  engine.clearFiles();
  for (const [name, content] of Object.entries(files)) engine.addFile(name, content);
};
const sounds = {
  'h/bell.wav': readFileSync(`${examples}/harbour/bell.wav`),
  'h/horn.wav': readFileSync(`${examples}/harbour/horn.wav`),
};
const tests = [];
const test = (name, body) => tests.push([name, body]);

test('a run along a CSV path: the figures are the table', () => {
  give({ 'h/harbour.scn': harbour, 'h/path.csv': readFileSync(`${examples}/harbour/harbour-path.csv`), ...sounds });
  const out = engine.run({ scenery: 'h/harbour.scn', path: 'h/path.csv' });
  assert.equal(out.status, 0, out.listing);
  const rows = out.table.split('\n').filter((line) => /^ +\d/.test(line));
  const f = engine.figures();
  assert.equal(f.steps, 47);
  assert.equal(f.places, 2);
  assert.equal(rows.length, f.steps);
  rows.forEach((row, k) => {
    const cells = row.trim().split(/ +/);
    assert.equal(Number(cells[0]), f.time[k]);
    assert.equal(Number(cells[1]), Number(f.user[3 * k].toFixed(6)));
    const d1 = f.distance[2 * k];
    assert.equal(cells[4], Number.isNaN(d1) ? '-' : d1.toFixed(1), `step ${k}`);
    if (!Number.isNaN(f.standing[k])) assert.ok(row.includes(f.standing[k].toFixed(6)), `step ${k}: ${row}`);
  });
  const peak = Math.max(...f.standing.filter((v) => !Number.isNaN(v)));
  assert.match(out.summary, new RegExp(`peak volume +${peak.toFixed(6)} at`));
  assert.equal(out.fault, '');
});

test('runs in one instance start from a freshly loaded module', () => {
  const first = engine.run({ scenery: 'h/harbour.scn', path: 'h/path.csv' });
  const second = engine.run({ scenery: 'h/harbour.scn', path: 'h/path.csv' });
  assert.equal(second.table, first.table);
  assert.equal(second.summary, first.summary);
  assert.match(first.table, /load\(bell\.wav\)=1 /);
});

test('single positions: what is heard standing there', () => {
  // On the bell's own place and height the distance is 0 and the volume 1; between the two
  // places, out of both ranges, nothing plays.
  const at = engine.hear(50, -5, 30, { scenery: 'h/harbour.scn' });
  assert.equal(at.status, 0, at.listing);
  assert.equal(at.volume, 1);
  assert.equal(at.place, 0);
  assert.equal(at.distance[0], 0);
  const near = engine.hear(50.001, -5, 30, { scenery: 'h/harbour.scn' });
  assert.ok(near.volume > 0.75 && near.volume < 0.76, String(near.volume));  // 364.9 ft of 1519 ft
  const between = engine.hear(50, -4.99, 30, { scenery: 'h/harbour.scn' });
  assert.ok(Number.isNaN(between.volume));
  assert.equal(between.place, -1);
  engine.setPositions([[0, 50, -5, 30], [1, 50, -4.98, 15], [2, 50, -4.99, 0]]);
  const walk = engine.run({ scenery: 'h/harbour.scn', table: false });
  assert.equal(walk.status, 0);
  assert.deepEqual([...engine.figures().driver], [0, 1, 1]);
});

test('a straight pass steps along the great circle', () => {
  engine.setPass({ from: [50.001, -5.01, 200], to: [50.001, -4.97, 200], speedKt: 60, stepS: 2 });
  const out = engine.run({ scenery: 'h/harbour.scn' });
  assert.equal(out.status, 0, out.listing);
  const f = engine.figures();
  assert.equal(f.time[1], 2);
  assert.ok(f.user[3 * (f.steps - 1) + 1] === -4.97);
});

test('bad input is a status and findings, and nothing runs', () => {
  const cases = [
    [{ 's.scn': harbour.replace('dist 0.25', 'dist 0.25nm'), ...sounds }, {},
      "s.scn:5:8: error: bad number '0.25nm' [bad-number]"],
    [{ 's.scn': harbour }, {}, "s.scn:7:30: error: sound file 'bell.wav' (bell.wav): cannot be opened (No such file or directory); check the name, which is taken relative to the scenery file's folder [bad-sound-file]"],
    [{ 's.scn': harbour, 'bell.wav': 'not a sound, nor a RIFF file', 'horn.wav': sounds['h/horn.wav'] }, {},
      "s.scn:7:30: error: sound file 'bell.wav' (bell.wav): byte 0: not a RIFF file [bad-sound-file]"],
    [{ 'bell.wav': sounds['h/bell.wav'] }, {}, 's.scn: error: cannot be opened (No such file or directory) [unreadable-file]'],
    [{ 's.scn': harbour, 'bell.wav': sounds['h/bell.wav'], 'horn.wav': sounds['h/horn.wav'], 'p.csv': 'time_s,lat,lon,alt_ft\n0,50,-5.0.1,0\n' },
      { path: 'p.csv' }, "p.csv:2:6: error: bad number '-5.0.1' for lon [bad-number]"],
  ];
  for (const [files, options, message] of cases) {
    give(files);
    engine.setPositions([[0, 50, -5, 0]]);
    const out = engine.run({ scenery: 's.scn', ...options });
    assert.equal(out.status, 2, message);
    assert.ok(out.listing.includes(`${message}\n`), `${message}\n in\n${out.listing}`);
    assert.match(out.listing, /; nothing was run\n$/);
    assert.equal(out.table, '');
    assert.equal(engine.figures().steps, 0);
  }
  give({ 's.scn': harbour, 'bell.wav': sounds['h/bell.wav'], 'horn.wav': sounds['h/horn.wav'] });
  engine.setPass({ from: [50, -5], to: [50.1, -5], speedKt: 0 });
  assert.ok(engine.run({ scenery: 's.scn' }).listing.includes('\ncommand line: error: --speed must be above 0 knots [bad-pass]\n'));
  engine.setPositions([[0, 50, -5, 0], [0, 50, -5, 0]]);
  const twice = engine.run({ scenery: 's.scn' });
  assert.equal(twice.status, 2);
  assert.ok(twice.listing.includes('\npositions: error: position 2: its time does not come after the one before [bad-pass]\n'));
});

test('a check lists the findings and a verdict, and runs nothing', () => {
  give({ 's.scn': harbour.replace('dist 0.25', 'dsit 0.25\n  dist 0.25'), 'bell.wav': sounds['h/bell.wav'], 'horn.wav': sounds['h/horn.wav'] });
  engine.setPositions([]);  // no path: a check of the scenery alone
  const out = engine.run({ scenery: 's.scn', check: true });
  assert.equal(out.status, 0);
  assert.match(out.listing, /^s\.scn:5:3: warning: unknown tag 'dsit', which the plug-in does not take; did you mean 'dist'\? \[unknown-tag\]\n/);
  assert.match(out.listing, /\n0 errors, 2 warnings\n$/);
  assert.equal(engine.run({ scenery: 's.scn', check: true, strict: true }).status, 1);
  assert.equal(out.table + out.summary, '');
});

// The harbour's path and the coast's with a load radius, step by step in a live session and
// as one run: every step's figures and calls alike, the set-up's lines those of the table.
test('a live session is the run along the same points, one update per move', () => {
  const coast = {
    'c/coast.scn': readFileSync(`${examples}/coast/coast.scn`),
    'c/bell.wav': readFileSync(`${examples}/coast/bell.wav`),
    'c/gulls.wav': readFileSync(`${examples}/coast/gulls.wav`),
    'c/path.csv': readFileSync(`${examples}/coast/coast-path.csv`),
  };
  for (const [files, scenery, loadRadiusNm] of [
    [{ 'h/harbour.scn': harbour, 'h/path.csv': readFileSync(`${examples}/harbour/harbour-path.csv`), ...sounds }, 'h/harbour.scn', 0],
    [coast, 'c/coast.scn', 1.5],
  ]) {
    give(files);
    const path = scenery.replace(/[^/]*$/, 'path.csv');
    const out = engine.run({ scenery, path, loadRadiusNm, rows: true });
    assert.equal(out.status, 0, out.listing);
    const f = engine.figures();
    const rows = out.table.split('\n').filter((line) => /^ +\d/.test(line));
    const header = out.table.split('\n').find((line) => line.trim().startsWith('time_s')).trim().split(/ +/);
    const live = engine.startLive({ scenery, loadRadiusNm });
    assert.equal(live.status, 0, live.listing);
    assert.equal(live.setup, out.table.split('\n').filter((l) => l.startsWith('# ') && !/ s: object /.test(l)).map((l) => l.slice(2) + '\n').join(''));
    assert.equal(live.scenery.entries.length, f.places);
    let created = 0;
    let last = null;
    // Without a load radius every object lives from the set-up on; with one, as its events say.
    const alive = new Set(loadRadiusNm ? [] : live.scenery.objects.map((_, o) => o));
    for (let k = 0; k < f.steps; k++) {
      const step = engine.move(f.user[3 * k], f.user[3 * k + 1], f.user[3 * k + 2], f.time[k]);
      last = step;
      for (const e of step.lifecycle) alive[e.created ? 'add' : 'delete'](e.object);
      assert.deepEqual(step.alive, [...alive].sort(), `${scenery} step ${k}: the objects alive`);
      assert.equal(step.step, k);
      assert.equal(step.standing ?? NaN, f.standing[k], `${scenery} step ${k}`);
      assert.equal(step.driver, f.driver[k]);
      step.distance.forEach((d, p) => assert.equal(d ?? NaN, f.distance[k * f.places + p]));
      const cells = rows[k].trim().split(/ +/);
      assert.equal(step.volumeText, cells[header.indexOf('volume')]);
      assert.equal(step.calls, cells.slice(header.length - 1).join(' '), `${scenery} step ${k}`);
      created += step.lifecycle.filter((e) => e.created).length;
    }
    if (loadRadiusNm) assert.ok(created >= 2, `${scenery}: ${created} objects created along the path`);
    // The run's table asked for a few lines at a time, after the live session: the text of
    // the whole table, and each step's row where the index says.
    const index = engine.tableIndex();
    const all = engine.tableLines(0, index.count);
    assert.equal([...all.slice(0, index.setup), index.header, ...all.slice(index.setup)].join('\n') + '\n', out.table);
    assert.equal(index.stepLine.length, f.steps);
    index.stepLine.forEach((line, k) => assert.equal(all[line], rows[k], `${scenery} step ${k}`));
    for (const first of [0, index.setup - 1, index.stepLine[f.steps >> 1] - 1, index.count - 3])
      assert.deepEqual(engine.tableLines(first, 7), all.slice(first, first + 7), `${scenery} lines from ${first}`);
    assert.deepEqual(engine.tableLines(index.count, 5), []);
    if (loadRadiusNm) assert.ok(all.some((l) => / s: object \d+ created, /.test(l)), `${scenery}: no object created in the table`);
    // The same steps given at once leave the session where the moves one by one did.
    const positions = Array.from({ length: f.steps }, (_, k) => [f.time[k], f.user[3 * k], f.user[3 * k + 1], f.user[3 * k + 2]]);
    engine.startLive({ scenery, loadRadiusNm });
    assert.deepEqual(engine.moves(positions), last);
    assert.equal(engine.moves([[0, 50, -5, 0]]), null);
    // A batch refused part way: the steps before the refused one were made, and the next move,
    // a second after the last of them, follows them.
    const end = f.time[f.steps - 1];
    assert.equal(engine.moves([[end + 1, 50, -5, 0], [end + 1, 50, -5, 0]]), null);
    const after = engine.move(50, -5, 0);
    assert.deepEqual(after && [after.step, after.time], [f.steps + 1, end + 2], `${scenery}: the move after a batch refused part way`);
    // A move back in time is refused; after the end no session runs.
    assert.equal(engine.move(50, -5, 0, 0), null);
    engine.endLive();
    assert.equal(engine.move(50, -5, 0, 1e6), null);
  }
});

const fixturesDir = new URL('../preview/fixtures/', import.meta.url);
const fixture = (name) => readFileSync(new URL(name, fixturesDir));
// The fixtures of a path format: those whose extension is a format's word.
const pathFixtures = () => readdirSync(fixturesDir).filter((name) => engine.pathFormats().includes(name.split('.').pop()));

test("a check leaves the scenery's findings with their fixes, at the file's bytes", () => {
  const bytes = fixture('messy.scn');  // a byte-order mark, CRLF, tabs
  give({ 'messy.scn': bytes, 'bell.wav': fixture('bell.wav'), 'horn.wav': fixture('horn.wav') });
  engine.setPositions([]);
  const out = engine.run({ scenery: 'messy.scn', check: true });
  assert.equal(out.status, 2);
  const found = engine.fixes();
  // One for each finding of the listing but the verdict, in its order.
  assert.deepEqual(found.map((f) => `messy.scn:${f.line}:${f.column}: `),
    out.listing.split('\n').slice(0, -2).map((l) => l.match(/^messy\.scn:\d+:\d+: /)[0]));
  assert.ok(found.every((f) => out.listing.includes(f.message)));
  const starts = [0];
  bytes.forEach((b, i) => { if (b === 0x0a) starts.push(i + 1); });
  const fixes = found.flatMap((f) => f.fixes).map((x) => {
    const at = starts[x.line - 1] + x.column - 1;
    return [x.line, x.column, bytes.subarray(at, at + x.length).toString('latin1'), x.replacement, x.what];
  });
  assert.deepEqual(fixes, [
    [5, 2, 'dsit', 'dist', "write 'dist'"],
    [6, 7, '0,25', '0.25', 'write 0.25'],
    [7, 2, '', 'num_ 1\r\n\t', "put 'num_ 1' before it"],
    [8, 7, '6', '5', "write 'num_ 5'"],
    [12, 8, 'N47 36.9 W122 20.7', '47.615000,-122.345000', 'write 47.615000,-122.345000'],
  ]);
  assert.deepEqual(Object.keys(found[0]), ['line', 'column', 'message', 'fixes']);
  // A scenery that was not given leaves none.
  engine.run({ scenery: 'gone.scn', check: true });
  assert.deepEqual(engine.fixes(), []);
});
const METRES_PER_FOOT = 0.3048;
// The data rows of a CSV: not blank, not a '#' comment, after the header.
const csvDataRows = (text) => text.split(/\r?\n/).filter((line) => line.trim() && !line.trim().startsWith('#')).slice(1);

// Where each object's range is written, for a page that edits that number in place: the
// bytes at the line and column given are the number's text, as found here by hand.
test("the scenery's objects name where their last dist's number stands", () => {
  const text = '\uFEFFobject wobj @snd\r\n  dist 0.25\r\n  dist  1,5\r\nend\nobject wobj @snd\n  num_ 0\nend\nobject wobj @snd\n  dist "far"\nend\n';
  give({ 'd.scn': text });
  const { scenery } = engine.startLive({ scenery: 'd.scn' });
  const lines = text.replace(/^\uFEFF/, '').split('\n');
  const at = (line, needle) => ({ line, column: Buffer.byteLength(lines[line - 1].slice(0, lines[line - 1].indexOf(needle))) + 1, text: needle });
  assert.deepEqual(scenery.objects.map((o) => o.dist), [at(3, '1,5'), null, null]);
  // No file tag in any of them: no name.
  assert.deepEqual(scenery.objects.map((o) => o.name), ['', '', '']);
  engine.endLive();
});

test('a file is told by its content, and by its name only where the content does not tell', () => {
  // RIFF, its size, the form, then a chunk: no more is looked at.
  const riff = (form) => new Uint8Array([...'RIFF'].map((c) => c.charCodeAt(0)).concat([36, 0, 0, 0], [...`${form}fmt `].map((c) => c.charCodeAt(0))));
  const path = (format) => ({ kind: 'path', format });
  const other = (kind) => ({ kind, format: null });
  const gpx = fixture('offset-track.gpx');
  const cases = [
    ['bell.wav', fixture('bell.wav'), other('sound')],
    ['h/horn', riff('WAVE'), other('sound')],
    ['clip.wav', riff('AVI '), other('unknown')],
    ['clip.csv', riff('AVI '), other('unknown')],
    ['ferry.scn', fixture('ferry.scn'), other('scenery')],
    ['messy.scn', fixture('messy.scn'), other('scenery')],  // a byte-order mark, CRLF, tabs
    ['broken.scn', fixture('broken.scn'), other('scenery')],  // its first word is 'objekt'
    ['s.txt', '\tobject"wobj" @snd\nend\n', other('scenery')],
    ['s.txt', 'objects are many\n# object wobj @snd\n', other('unknown')],
    ['ferry-path.csv', fixture('ferry-path.csv'), path('csv')],
    ['messy-path.csv', fixture('messy-path.csv'), path('csv')],
    ['broken-path.csv', fixture('broken-path.csv'), path('csv')],
    ['p.txt', fixture('semicolon-path.csv'), path('csv')],  // refused by the reader, still a path
    ['p.txt', '"time_s","lat","lon","alt_ft"\n0,50,-5,0\n', path('csv')],
    ['p.txt', 'Lat\tLon\tAlt_ft\n50\t-5\t0\n', path('csv')],
    ['p.txt', '# no times\n\nlat,lon,alt_ft\n50,-5,100\n', path('csv')],
    ['p.txt', 'time_s,lat,lon,alt_m\n0,50,-5,30\n', path('csv')],
    ['p.txt', 'time_s,lat,alt_ft\n0,50,0\n', other('unknown')],
    ['p.txt', '50.0,-5.0,100\n51.0,-5.0,100\n', other('unknown')],
    ['p.csv', '50.0,-5.0,100\n51.0,-5.0,100\n', path('csv')],
    ['p.CSV', '', path('csv')],
    ['p.csv', 'a\0b\n', other('unknown')],
    ['notes.txt', 'Dear reader,\nthe ferry leaves at ten.\n', other('unknown')],
    ['offset-track.gpx', gpx, path('gpx')],
    ['track.csv', gpx, path('gpx')],  // the content tells, whatever the name says
    ['t.gpx', '<!DOCTYPE gpx [<!ENTITY a "<b>">]>\n<gpx version="1.1"><trk/></gpx>', path('gpx')],
    // XML of another root named .gpx: the GPX reader says what it is, as --path would.
    ['t.gpx', '<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg"/>', path('gpx')],
    ['t.csv', '<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg"/>', other('unknown')],
    ['t.gpx', 'lat,lon,alt_ft,time_s\n50,-5,0,0\n', path('csv')],
    ['t.gpx', 'not a track', other('unknown')],
    ['glider.igc', fixture('glider.igc'), path('igc')],
    ['glider.csv', fixture('glider.igc'), path('igc')],
    ['flight.igc', 'AXXX000,FLIGHT:2\r\nHFDTEDATE:010624,02\r\nB1000005002100N00500030WA0003000031\r\n', path('igc')],
    ['t.igc', 'not a flight', other('unknown')],
    ['log.txt', '$GNRMC,235955.00,A,5002.10000,N,00500.03000,W,32.4,180.0,311224,,,A*64\r\n', path('nmea')],
    ['t.nmea', 'no sentence', other('unknown')],
    ['ferry-track.kml', fixture('ferry-track.kml'), path('kml')],
    ['t.xml', '\uFEFF<!-- a comment --><kml:kml xmlns:kml="http://www.opengis.net/kml/2.2"/>', path('kml')],
    ['t.kml', '<svg/>', other('unknown')],
  ];
  engine.clearFiles();
  for (const [name, content, expected] of cases) {
    engine.addFile(name, content);
    assert.deepEqual(engine.fileKind(name), expected, `${name}: ${String(content).slice(0, 40)}`);
  }
  assert.equal(engine.fileKind('not-given.csv'), null);
  // Each path fixture is told as the format its extension names, and each format has one.
  engine.clearFiles();
  for (const name of pathFixtures()) {
    engine.addFile(name, fixture(name));
    assert.deepEqual(engine.fileKind(name), path(name.split('.').pop()), name);
  }
  assert.deepEqual(engine.pathFormats().filter((f) => !pathFixtures().some((name) => name.endsWith(`.${f}`))), []);
});

test("a path file's points as a run reads them, before any run", () => {
  const igcRows = fixture('glider.igc').toString().split('\n').filter((line) => line.startsWith('B'));
  const gpxFirstTrack = fixture('offset-track.gpx').toString().split('</gpx:trk>')[0];
  const listingOf = (expected, file) => {
    const lines = expected.split('\n').filter((line) => line.startsWith(`${file}:`));
    const errors = lines.filter((line) => line.includes(': error: ')).length;
    const warnings = lines.filter((line) => line.includes(': warning: ')).length;
    return [...lines, `${errors} error${errors === 1 ? '' : 's'}, ${warnings} warning${warnings === 1 ? '' : 's'}`].join('\n') + '\n';
  };
  const cases = [
    // name, content, path options, what to find: first [timeS, lat, lon, altFt] as the file
    // writes it, count, times, pointName, startUtc, a line of the listing or the whole listing
    { name: 'ferry-path.csv', first: [0, 50.035, -5.0005, 100], count: csvDataRows(fixture('ferry-path.csv').toString()).length,
      pointName: 'row', listing: '0 errors, 0 warnings\n' },
    { name: 'm.csv', content: 'time,lat,lon,alt_m\n2024-06-01T10:15:30+02:00,50.1,-5.2,123.4\n2024-06-01T08:15:40Z,50.11,-5.2,130\n',
      first: [0, 50.1, -5.2, 123.4 / METRES_PER_FOOT], times: [0, 10], startUtc: '2024-06-01T08:15:30Z' },
    // One minute of latitude is about a nautical mile: a minute at 60 kt.
    { name: 'slow.csv', content: 'lat,lon,alt_ft\n50,-5,300\n50.0166667,-5,300\n', options: { speedKt: 60 }, first: [0, 50, -5, 300], count: 2,
      near: [1, 60, 0.5] },
    { name: 'slow.csv', content: 'lat,lon,alt_ft\n50,-5,300\n50.0166667,-5,300\n', status: 2,
      has: "slow.csv:1:1: error: the header has no column 'time_s' (it needs lat, lon, alt_ft or alt_m, and time_s or time unless --speed times the rows); without times, give --speed KNOTS to time the rows by their ground distance [bad-header]\n" },
    { name: 'back.csv', content: 'time_s,lat,lon,alt_ft\n0,50,-5,0\n10,50,-5.001,0\n5,50,-5.002,0\n20,50,-5.003,0\n', times: [0, 10, 20],
      has: 'back.csv:4:1: warning: time 5 does not come after the row at line 3 (10); the row is left out [point-left-out]\n' },
    { name: 'offset-track.gpx', first: [0, 50.001, -5.01, 60.96 / METRES_PER_FOOT], count: gpxFirstTrack.split('<gpx:trkpt ').length - 1,
      times: [0, 2, 4.5], pointName: 'point', startUtc: '2024-06-01T10:00:00Z' },  // 12:00:00+02:00
    { name: 'offset-track.gpx', options: { track: 2 }, first: [0, 50.002, -5, 0], times: [0, 10], startUtc: '2024-06-01T18:00:00Z' },
    // B2359584930000N00500000WA0012000150000: 23:59:58, 49 deg 30.000 min N, 5 deg 00.000 min W,
    // 150 m by GPS; the fix at 00:00:01 after 00:00:02 is left out.
    { name: 'glider.igc', first: [0, 49 + 30 / 60, -5, 150 / METRES_PER_FOOT], count: igcRows.length - 1, times: [0, 1, 2, 4, 5],
      pointName: 'fix', startUtc: '2024-12-31T23:59:58Z' },
    { name: 'suspicious-path.csv', first: [0, 50, -5.01, 100], listing: listingOf(fixture('suspicious.expected').toString(), 'suspicious-path.csv') },
    { name: 'broken-path.csv', status: 2, listing: listingOf(fixture('broken.expected').toString(), 'broken-path.csv') },
    { name: 'semicolon-path.csv', status: 2, has: 'its fields are separated by \';\'' },
    // ferry-path.csv as a KML track, its altitudes 30.48 m.
    { name: 'ferry-track.kml', first: [0, 50.035, -5.0005, 30.48 / METRES_PER_FOOT], count: 41, times: Array.from({ length: 41 }, (_, k) => 5 * k),
      pointName: 'point', startUtc: '2024-06-01T10:00:00Z', listing: '0 errors, 0 warnings\n' },
    // $GNGGA,235955.00,5002.10000,N,00500.03000,W,1,07,1.12,30.5,M,...: 50 deg 2.1 min N,
    // 5 deg 0.03 min W, 30.5 m; one fix a second over midnight.
    { name: 'ferry-log.nmea', first: [0, 50.035, -5.0005, 30.5 / METRES_PER_FOOT], count: 10, times: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9],
      pointName: 'fix', startUtc: '2024-12-31T23:59:55Z', has: "ferry-log.nmea:39:68: warning: the GNRMC sentence's checksum *6E" },
    // AXXX000,FLIGHT:2 and B1000005002100N00500030WA0003000031: 10:00:00, 50 deg 2.1 min N, 31 m.
    { name: 'comma-a-record.igc', first: [0, 50.035, -5.0005, 31 / METRES_PER_FOOT], count: 6, pointName: 'fix',
      startUtc: '2024-06-01T10:00:00Z', listing: '0 errors, 0 warnings\n' },
    { name: 'gone.csv', absent: true, status: 2, listing: 'gone.csv: error: cannot be opened (No such file or directory) [unreadable-file]\n1 error, 0 warnings\n' },
  ];
  for (const c of cases) {
    engine.clearFiles();
    if (!c.absent) engine.addFile(c.name, c.content ?? fixture(c.name));
    engine.setPathOptions(c.options);
    const what = `${c.name} ${JSON.stringify(c.options ?? {})}`;
    const out = engine.pathPoints(c.name);
    assert.equal(out.status, c.status ?? 0, `${what}:\n${out.listing}`);
    assert.equal(out.points.length, 4 * out.count, what);
    if (c.status) assert.equal(out.count, 0, `${what}: a refused path has no points`);
    if (c.first) assert.deepEqual([...out.points.subarray(0, 4)], c.first, what);
    if (c.count !== undefined) assert.equal(out.count, c.count, what);
    if (c.times) assert.deepEqual(Array.from({ length: out.count }, (_, k) => out.points[4 * k]), c.times, what);
    if (c.near) {
      const [k, value, within] = c.near;
      assert.ok(Math.abs(out.points[4 * k] - value) < within, `${what}: time ${out.points[4 * k]}`);
    }
    if (c.pointName) assert.equal(out.pointName, c.pointName, what);
    assert.equal(out.startUtc, c.startUtc ?? '', what);
    if (c.listing) assert.equal(out.listing, c.listing, what);
    if (c.has) assert.ok(out.listing.includes(c.has), `${what}: ${c.has}\n in\n${out.listing}`);
    assert.match(out.listing, /\d+ errors?, \d+ warnings?\n$/, what);
  }
  engine.setPathOptions();
});

// The points are where the page starts the listener and what it draws: the run's own steps.
// Zoomed in, a place's closest approach is the window's: the label says so. The horn is 413 ft
// away at its closest, past 40 s; within 10-40 s it is no nearer than 3012 ft.
test("a plot's window labels the closest approach in view as such", () => {
  give({ 'h/harbour.scn': harbour, 'h/path.csv': readFileSync(`${examples}/harbour/harbour-path.csv`), ...sounds });
  engine.run({ scenery: 'h/harbour.scn', path: 'h/path.csv', table: false });
  const closest = (svg) => [...svg.matchAll(/closest[^<]*/g)].map((m) => m[0]);
  assert.deepEqual(closest(engine.plot()), ['closest 411 ft', 'closest 413 ft']);
  assert.deepEqual(closest(engine.plot(10, 40)), ['closest in view 411 ft', 'closest in view 3012 ft']);
});

// Two objects 0.1 nm apart under a 1 nm load radius: both alive beside them, the one created
// last serving; each with the comment above it, the first with none.
test('a live step names every object alive and the one served', () => {
  const text = 'object wobj @snd\n  file "north"\n  dist 0.5\n  num_ 1\n  arry "50.1000,-5.0=bell.wav"\nend\n' +
    '# Pier: a horn\n# on the pier head\nobject wobj @snd\n  dist 0.5\n  num_ 1\n  arry "50.0983,-5.0=bell.wav"\nend\n';
  give({ 'two.scn': text, 'bell.wav': sounds['h/bell.wav'] });
  const live = engine.startLive({ scenery: 'two.scn', loadRadiusNm: 1 });
  assert.equal(live.status, 0, live.listing);
  assert.deepEqual(live.scenery.objects.map((o) => [o.name, o.comment]), [['north', ''], ['', 'Pier: a horn\non the pier head']]);
  const far = engine.move(49.9, -5.0, 0);
  assert.deepEqual([far.alive, far.served], [[], -1]);
  // 0.6 nm south of the first: within 1 nm of both, the first created first.
  const near = engine.move(50.09, -5.0, 0);
  assert.deepEqual(near.lifecycle.map((e) => [e.object, e.created]), [[0, true], [1, true]]);
  assert.deepEqual([near.alive, near.served], [[0, 1], 1]);
});

// The places a run never heard, each with the words the summary gives it.
test('a run says why each place went unheard, as its summary does', () => {
  const coast = (name) => readFileSync(`${examples}/coast/${name}`);
  give({ 'coast.scn': coast('coast.scn'), 'bell.wav': coast('bell.wav'), 'gulls.wav': coast('gulls.wav'), 'p.csv': coast('coast-path.csv') });
  for (const [loadRadiusNm, heard] of [[0, [false, true]], [1.5, [true, true]]]) {
    const out = engine.run({ scenery: 'coast.scn', path: 'p.csv', table: false, loadRadiusNm });
    const unheard = engine.unheard();
    assert.deepEqual(unheard.map((why) => why === ''), heard, `load radius ${loadRadiusNm}: ${JSON.stringify(unheard)}`);
    for (const why of unheard.filter(Boolean)) assert.ok(out.summary.includes(`never heard: ${why}`), out.summary);
  }
});

test('a run along a path file steps on the points it gave before the run', () => {
  const read = new Set();
  for (const [name, options] of [...pathFixtures().map((f) => [f]), ['offset-track.gpx', { track: 2 }], ['messy-path.csv', { speedKt: 90 }]]) {
    give({ 'h/harbour.scn': harbour, ...sounds, [name]: fixture(name) });
    engine.setPathOptions(options);
    const { status, points, count } = engine.pathPoints(name);
    if (status !== 0) continue;  // refused, as the listing says: no run
    read.add(name.split('.').pop());
    const out = engine.run({ scenery: 'h/harbour.scn', path: name, table: false });
    assert.equal(out.status, 0, out.listing);
    const f = engine.figures();
    assert.equal(f.steps, count, name);
    assert.deepEqual([...f.time], Array.from({ length: count }, (_, k) => points[4 * k]), name);
    assert.deepEqual([...f.user], Array.from({ length: count }, (_, k) => [...points.subarray(4 * k + 1, 4 * k + 4)]).flat(), name);
  }
  assert.deepEqual([...read].sort(), [...engine.pathFormats()].sort(), 'the formats run');
  engine.setPathOptions();
});

let failed = 0;
for (const [name, body] of tests) {
  try {
    body();
    console.log(`ok: ${name}`);
  } catch (error) {
    failed++;
    console.log(`FAIL: ${name}\n${error.stack}`);
  }
}
console.log(`engine_test: ${tests.length - failed} of ${tests.length} passed`);
process.exitCode = failed ? 1 : 0;
