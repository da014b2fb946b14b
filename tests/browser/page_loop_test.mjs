// zone-preview.html as an author's loop: files read again join those open, every edit is a
// step of a history (undo, redo, revert) and the bytes saved are the file's but for the number
// edited; a new scenery clears the route drawn for the old one; a listener below the places is
// told why nothing is heard; a report saved from the page opens as the page was.
// In headless Chromium and Firefox, each failure named with its browser.
//   node page_loop_test.mjs WORK PAGE.html ROOT
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { BROWSERS, checks, fileUrl } from './browsers.mjs';

const [work, pagePath, root] = process.argv.slice(2);
if (!root) throw new Error('usage: page_loop_test.mjs WORK PAGE.html ROOT');
const { check, inEachBrowser, finish, browserName } = checks();
const harbourDir = join(root, 'examples/harbour');
const given = (name, buffer) => ({ name, mimeType: 'application/octet-stream', buffer });
const harbourScn = readFileSync(join(harbourDir, 'harbour.scn'));

const ready = () => document.body.dataset.ready === 'yes';

// Clicks on the map at each [lat, lon], the map first scrolled into view.
async function clickMap(tab, points) {
  await tab.evaluate(() => window.zpPage.map.getContainer().scrollIntoView());
  for (const at of points) {
    const [x, y] = await tab.evaluate(([lat, lon]) => {
      const { map } = window.zpPage;
      const p = map.latLngToContainerPoint([lat, lon]);
      const box = map.getContainer().getBoundingClientRect();
      return [box.left + p.x, box.top + p.y];
    }, at);
    await tab.mouse.click(x, y);
  }
}

// The scenery changed on disk and given again alone: read again, its sounds and path kept
async function readAgain(p) {
  const { tab, settle, text, bytesHeld } = p;
  const wider = Buffer.from(harbourScn.toString('latin1').replace('dist 0.25', 'dist 0.33'), 'latin1');
  await tab.giveFiles([given('harbour.scn', wider)]);
  await settle();
  check((await bytesHeld()).equals(wider), 'the scenery given again is not the one the page holds');
  check((await text('message')).startsWith('Read again: harbour.scn. Kept from before: bell.wav, harbour-path.csv, horn.wav.'), `reading the scenery again says: ${await text('message')}`);
  check((await text('files')) === 'harbour.scn, path harbour-path.csv; sounds: bell.wav, horn.wav', `the files after reading the scenery again: ${await text('files')}`);
  check(await tab.$eval('#chooser', (c) => c.value === ''), 'the chooser keeps its files, so choosing them again would change nothing');
  const range = await tab.evaluate(() => window.zpPage.session.info.scenery.objects[0].rangeFt);
  check(Math.abs(range - 0.33 * 6076) < 0.01, `the range read again is ${range} ft, not 0.33 nm`);
  return wider;
}

// A scenery with a byte-order mark and CRLF: an edit changes only its number's bytes
async function editsKeepTheFilesBytes(p) {
  const { tab, settle, text, bytesHeld } = p;
  const crlf = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(harbourScn.toString('latin1').replace(/\n/g, '\r\n'), 'latin1')]);
  await tab.giveFiles([given('crlf.scn', crlf), given('bell.wav', readFileSync(join(harbourDir, 'bell.wav'))), given('horn.wav', readFileSync(join(harbourDir, 'horn.wav')))]);
  await settle();
  await tab.fill('#ranges input[data-object="0"]', '0.4');
  await tab.press('#ranges input[data-object="0"]', 'Tab');
  await settle();
  const wantEdited = Buffer.from(crlf.toString('latin1').replace('dist 0.25', 'dist 0.4'), 'latin1');
  check((await bytesHeld()).equals(wantEdited), 'the range edit changed more than its number (byte-order mark, line ends, spacing)');
  const download = await tab.download(() => tab.click('#save-scenery'));
  check(download.bytes.equals(wantEdited), `"Save the scenery" wrote other bytes than the edited file's`);
  check(download.name === 'crlf.scn', `saved as ${download.name}`);

  // ---- Undo, redo, revert: each gives back bytes for bytes
  const press = async (keys) => {
    await tab.click('h1');  // out of any field, which keeps these keys for its own text
    await tab.key(keys);
    await settle();
  };
  // A place moved as a second step.
  await tab.evaluate(() => window.zpPage.movePlace(1, 50.001, -4.981));
  await settle();
  const moved = await bytesHeld();
  check(moved.toString('latin1').includes('"50.001000,-4.981000,15=horn.wav"') && moved.toString('latin1').includes('dist 0.4'), 'the second edit did not keep the first');
  await press('Control+z');
  check((await bytesHeld()).equals(wantEdited), 'Ctrl+Z after the move did not give back the bytes before it');
  check((await text('message')) === 'Undone: place 2 moved', `undo says: ${await text('message')}`);
  await press('Control+z');
  check((await bytesHeld()).equals(crlf), 'Ctrl+Z twice did not give back the file as opened');
  check(await tab.$eval('#undo', (b) => b.disabled), 'Undo is offered with nothing to undo');
  await press('Control+Shift+z');
  check((await bytesHeld()).equals(wantEdited), 'Ctrl+Shift+Z did not redo the range');
  await press('Control+y');
  check((await bytesHeld()).equals(moved), 'Ctrl+Y did not redo the move');
  await tab.click('#revert');
  await settle();
  check((await bytesHeld()).equals(crlf), '"Revert to the file" did not give back the file as opened');
  await tab.click('#undo');
  await settle();
  check((await bytesHeld()).equals(moved), 'the revert could not be undone');
  // In a field, Ctrl+Z is the field's.
  await tab.fill('#ranges input[data-object="0"]', '0.5');
  await tab.key('Control+z');
  await settle();
  check((await bytesHeld()).equals(moved), 'Ctrl+Z in a field undid an edit of the scenery');
}

// The places by the keyboard: the list picks a place (its line shown), the arrows move it
async function placesByTheKeyboard(p) {
  const { tab, settle, text, bytesHeld } = p;
  await tab.clickText('#examples button', 'harbour');
  await settle();
  // The object by its file tag's name and the title of the comment above it, the whole
  // comment in its tooltip.
  const items = await tab.$$eval('#places .place-item', (b) => b.map((x) => x.textContent));
  check(JSON.stringify(items) === JSON.stringify(['o1 "harbour" wobj/@snd, line 3: range 0.25 nm, 2 places - Kestrel Cove harbour',
    'p1 o1 "harbour" bell.wav, line 7 (50.000000, -5.000000, 30 ft)', 'p2 o1 "harbour" horn.wav, line 8 (50.000000, -4.980000, 15 ft)']),
  `the objects and places listed: ${JSON.stringify(items)}`);
  const tooltip = await tab.$eval('#places [data-object="0"]', (b) => b.title);
  check(tooltip === 'Kestrel Cove harbour: a bell on the breakwater light and a fog horn on the pier head,\nabout 4700 ft apart, each heard within a quarter of a nautical mile.\nfile "harbour"', `the object's tooltip: ${JSON.stringify(tooltip)}`);
  await tab.focus('#places [data-object="0"]');
  await tab.key('Enter');
  await settle();
  check((await tab.$eval('#text .current', (row) => row.dataset.line)) === '3', 'Enter on the object does not show its line');
  // An object with no file tag is named by its comment's title alone.
  await tab.clickText('#examples button', 'airfield');
  await settle();
  const lit = await tab.$eval('#places [data-object="1"]', (b) => b.textContent);
  check(lit === 'o2 "Another kind of object" wobj/@lit, line 13: no range, 0 places', `the airfield's second object listed: ${JSON.stringify(lit)}`);
  await tab.clickText('#examples button', 'harbour');
  await settle();
  await tab.focus('#places [data-place="1"]');
  await tab.key('Enter');
  await settle();
  check((await tab.$eval('#text .current', (row) => row.dataset.line)) === '8', 'Enter on p2 does not show its line');
  await tab.fill('#key-step', '100');
  await tab.focus('#places [data-place="1"]');
  await tab.key('ArrowUp');
  await settle();
  // 100 ft north on the engine's sphere: 30.48 m of its 111,195 m a degree.
  const north = (50 + 30.48 / ((6371008.8 * Math.PI) / 180)).toFixed(6);
  check((await bytesHeld()).toString('latin1').includes(`"${north},-4.980000,15=horn.wav"`), `ArrowUp on p2 did not write ${north} into its entry`);
  check(await tab.evaluate(() => document.activeElement?.dataset.place === '1'), 'the moved place lost the focus');
}

// A new scenery clears the route drawn for the old one
async function aNewSceneryClearsTheRoute(p) {
  const { tab, settle, text } = p;
  await tab.clickText('#examples button', 'harbour');
  await settle();
  // The switch is below the map: checking it scrolls the page to it; clickMap brings the map
  // back into view for the clicks.
  await tab.check('#draw');
  await clickMap(tab, [[50.001, -5.012], [50.0, -4.968]]);
  await tab.uncheck('#draw');
  check((await tab.evaluate(() => window.zpPage.flight.waypoints.length)) === 2, 'two clicks drew no route');
  await tab.clickText('#examples button', 'coast');
  await settle();
  check((await tab.evaluate(() => window.zpPage.flight.waypoints.length)) === 0, 'the route drawn for the harbour outlived it');
  await tab.click('#run');
  await settle();
  check((await text('flight-status')).includes('along coast-path.csv'), `the coast's run: ${await text('flight-status')}`);
}

// Places high up and no path: the listener starts at their height; below them the panel
// says that the height is why nothing is heard, with the numbers
async function theHeightExplained(p) {
  const { tab, settle, text } = p;
  const valley = 'object wobj @snd\n  file "valley"\n  dist 0.2\n  num_ 1\n  arry "46.50000,8.00000,3500=bell.wav"\nend\n';
  await tab.giveFiles([given('valley.scn', Buffer.from(valley)), given('bell.wav', readFileSync(join(harbourDir, 'bell.wav')))]);
  await settle();
  const start = await tab.$eval('#position', (p) => Number(p.dataset.alt));
  check(start === 3500, `the listener starts at ${start} ft, not at the place's 3500 ft`);
  // ... and where the place is heard.
  check((await tab.$eval('#in-range', (e) => e.textContent)) === 'p1', `at the start the places in range are: ${await tab.$eval('#in-range', (e) => e.textContent)}`);
  // 600 ft south of the place, on the valley floor.
  const southLat = 46.5 - 600 * 0.3048 / ((6371008.8 * Math.PI) / 180);
  await tab.evaluate((lat) => window.zpPage.moveTo(lat, 8, 0), southLat);
  await settle();
  const note = await text('height-note');
  const rangeFt = 0.2 * 6076;
  const slant = Math.hypot(600, 3500);
  const want = `p1 is 600 ft away over the ground, within its range of ${rangeFt.toFixed(0)} ft, but the listener is 3500 ft below it: ${slant.toFixed(0)} ft in all, out of range.`;
  check(note === want, `below the place the panel says:\n  ${note}\nnot\n  ${want}`);
  await tab.evaluate((lat) => window.zpPage.moveTo(lat, 8, 3500), southLat);
  await settle();
  check((await text('height-note')) === '-' && (await text('in-range')) === 'p1', `at the place's height: in range ${await text('in-range')}, height note ${await text('height-note')}`);
}

// "Save as report": the page it writes opens with the edits, the route, the run and the view
async function saveAsReport(p) {
  const { browser, tab, settle, ready } = p;
  await tab.clickText('#examples button', 'harbour');
  await settle();
  await tab.fill('#ranges input[data-object="0"]', '0.4');
  await tab.press('#ranges input[data-object="0"]', 'Tab');
  await settle();
  await tab.check('#draw');
  await clickMap(tab, [[50.001, -5.012], [50.0, -4.968], [50.002, -4.975]]);
  await tab.uncheck('#draw');
  await tab.click('#run');
  await settle();
  await tab.evaluate(() => window.zpPage.seekTime(30));
  await settle();
  const shownHere = async (tab) => tab.evaluate(async () => {
    const z = window.zpPage;
    return { scenery: [...z.session.files.get(z.scenery)], waypoints: z.flight.waypoints, table: await z.flight.tableText(), summary: z.flight.run?.summary,
      cursor: z.flight.cursorTime, zoom: z.map.getZoom(), centre: [z.map.getCenter().lat, z.map.getCenter().lng] };
  });
  // The centre within a pixel: the map puts a view on whole pixels.
  const before = await shownHere(tab);
  const saved = await tab.download(() => tab.click('#save-report'));
  await settle();
  check(saved.name === 'harbour-report.html', `the report is saved as ${saved.name}`);
  const savedAt = join(work, `${browser.name.toLowerCase()}-harbour-report.html`);
  writeFileSync(savedAt, saved.bytes);
  // In a context of its own, its events its own.
  const reportPage = await browser.open(fileUrl(savedAt));
  const reportErrors = reportPage.events.errors;
  await reportPage.until(ready, undefined, 20000);
  await reportPage.evaluate(() => window.zpPage.idle());
  const after = await shownHere(reportPage);
  check(JSON.stringify(after.scenery) === JSON.stringify(before.scenery), "the report's scenery is not the edited one");
  check(JSON.stringify(after.waypoints) === JSON.stringify(before.waypoints), `the report's route: ${JSON.stringify(after.waypoints)}`);
  check(before.table && after.table === before.table && after.summary === before.summary, "the report's run is not the one saved");
  const offPx = await reportPage.evaluate((centre) => {
    const { map } = window.zpPage;
    return map.latLngToContainerPoint(centre).distanceTo(map.latLngToContainerPoint(map.getCenter()));
  }, before.centre);
  check(Math.abs(after.cursor - 30) < 1e-9 && after.zoom === before.zoom && offPx <= 1,
    `the report's view: cursor ${after.cursor} s, zoom ${after.zoom}, centre ${after.centre} (${offPx} px off); saved at ${before.cursor} s, ${before.zoom}, ${before.centre}`);
  check(reportErrors.length === 0, `errors in the saved report: ${reportErrors.join('; ')}`);
  await reportPage.close();
}

// What the page shows around a run: the counts in view, the flight's parts only once run,
// labels at the flight's cursor, the object served and the load radius
async function aroundARun(p) {
  const { tab, settle, text } = p;
  await tab.clickText('#examples button', 'coast');
  await settle();
  const top = await tab.evaluate(() => ({ verdict: document.getElementById('verdict').textContent, y: document.getElementById('verdict').getBoundingClientRect().bottom,
    shown: !document.getElementById('flight-shown').hidden }));
  check(top.verdict === '0 errors, 1 warning' && top.y > 0 && top.y < 1000, `the check's counts: '${top.verdict}' at ${top.y} px`);
  check(!top.shown, "the flight's plot and table take room before any run");
  // Beside Porthkell (object 1, line 4), then between the harbours, far from both.
  await tab.evaluate(() => window.zpPage.moveTo(50.1, -5.0005, 20));
  await settle();
  check((await text('served')) === 'object 1 (line 4)', `by Porthkell the object served is: ${await text('served')}`);
  check((await text('alive')) === 'o1 "porthkell"', `by Porthkell the objects alive are: ${await text('alive')}`);
  const circle = await tab.evaluate(() => {
    let radius = null;
    window.zpPage.map.eachLayer((layer) => { if (layer.getRadius && layer.options.dashArray === '3 5') radius = layer.getRadius(); });
    return radius;
  });
  check(circle === 1.5 * 1852, `the load radius drawn is ${circle} m, not 1.5 nm`);
  await tab.evaluate(() => window.zpPage.moveTo(50.058, -5.0, 20));
  await settle();
  check((await text('served')) === 'none: no object alive', `between the harbours the object served is: ${await text('served')}`);
  check((await text('alive')) === 'none', `between the harbours the objects alive are: ${await text('alive')}`);
  await tab.click('#run');
  await settle();
  check(await tab.evaluate(() => !document.getElementById('flight-shown').hidden), "the run's plot and table are not shown");
  const key = await tab.$$eval('#path-key span', (spans) => spans.map((x) => x.textContent));
  check(key.includes('path where a place in range: the plug-in sets the volume') && key.includes('path where nothing heard yet'), `the path's key: ${JSON.stringify(key)}`);
  // At 225 s the flight is by Trevanna, heard with the bell Porthkell loaded.
  await tab.evaluate(() => window.zpPage.seekTime(225));
  await settle();
  const labels = await tab.$$eval('.place-label:not(.hover)', (l) => l.map((x) => x.textContent).sort());
  check(JSON.stringify(labels) === JSON.stringify(['p1 o1 bell.wav', 'p2 o2 gulls.wav, heard as bell.wav']), `the labels at the cursor by Trevanna: ${JSON.stringify(labels)}`);
}

// After a run, a place never heard says why, in the summary's words
async function unheardSaysWhy(p) {
  const { tab, settle, text } = p;
  await tab.fill('#load-radius', '0');
  await tab.press('#load-radius', 'Tab');
  await settle();
  await tab.click('#run');
  await settle();
  const unheardLabel = await tab.$$eval('.place-label:not(.hover)', (l) => l.map((x) => x.textContent).find((t) => t.startsWith('p1 ')));
  const summary = await text('summary');
  const why = /never heard: (.*)$/.exec(unheardLabel ?? '')?.[1];
  check(why && summary.includes(`never heard: ${why}`), `Porthkell shadowed, its label: ${unheardLabel}; the summary: ${summary.slice(0, 300)}`);
  check(await tab.evaluate(() => [...window.zpPage.placesLayer.unheard].join(',')) === '0', 'the place never heard is not drawn as a ring');
}

// A path under a scenery's name, given alone: read as the path, and said so
async function aPathUnderASceneryName(p) {
  const { tab, settle, text } = p;
  await tab.giveFiles([given('track.scn', readFileSync(join(root, 'examples/coast/coast-path.csv')))]);
  await settle();
  check((await text('message')).includes('track.scn is read as the path (CSV).') && (await tab.evaluate(() => window.zpPage.path)) === 'track.scn',
    `a CSV named track.scn given alone: ${await text('message')}`);
}

// An empty file is said to be empty, the scenery shown going on
async function anEmptyFile(p) {
  const { tab, settle, text } = p;
  await tab.giveFiles([given('empty.scn', Buffer.alloc(0))]);
  await settle();
  check((await text('message')).endsWith('Not recognised, left aside: empty.scn (it is empty).'), `an empty file: ${await text('message')}`);
}

// Files kept by handle (the browser's file picker, faked here with files the test holds):
// "Reload from disk" reads them again with no dialog, "Save the scenery" writes in place.
// Firefox has no such picker: there the page offers neither "Open from disk" nor "Reload from
// disk", and saves by a download (held above); the faked picker is Chromium's alone.
async function filesByHandle(p, wider) {
  const { browser, tab, ready } = p;
  const picker = await tab.evaluate(() => typeof window.showOpenFilePicker === 'function');
  check(picker === (browser.name === 'Chromium'), `the browser ${picker ? 'offers' : 'does not offer'} a file picker with handles`);
  const diskButtons = await tab.evaluate(() => ['open-disk', 'reload-disk'].map((id) => document.getElementById(id).hidden));
  check(diskButtons.every((hidden) => hidden === !picker), `"Open from disk" and "Reload from disk" hidden: ${diskButtons}, with${picker ? '' : 'out'} a picker`);
  if (picker) {
    const disk = await browser.open(fileUrl(pagePath), { shareWith: tab, init: () => {
      // name -> bytes, as the test puts them on its "disk"; what the page writes lands there.
      window.zpDisk = { files: {}, written: {}, allow: true };
      const handle = (name) => ({
        kind: 'file', name,
        getFile: async () => new File([new Uint8Array(window.zpDisk.files[name])], name),
        queryPermission: async () => 'prompt',
        requestPermission: async () => (window.zpDisk.allow ? 'granted' : 'denied'),
        createWritable: async () => {
          const parts = [];
          return { write: async (bytes) => parts.push(...bytes), close: async () => { window.zpDisk.written[name] = parts; } };
        },
      });
      window.showOpenFilePicker = async () => Object.keys(window.zpDisk.files).map(handle);
    } });
    await disk.until(ready);
    const put = (name, bytes) => disk.evaluate(([n, b]) => { window.zpDisk.files[n] = b; }, [name, [...bytes]]);
    for (const f of ['harbour.scn', 'bell.wav', 'horn.wav']) await put(f, readFileSync(join(harbourDir, f)));
    await disk.click('#open-disk');
    await disk.evaluate(() => window.zpPage.idle());
    await put('harbour.scn', wider);
    await disk.click('#reload-disk');
    await disk.evaluate(() => window.zpPage.idle());
    const reread = await disk.evaluate(() => window.zpPage.session.info.scenery.objects[0].rangeFt);
    check(Math.abs(reread - 0.33 * 6076) < 0.01, `"Reload from disk" read a range of ${reread} ft, not the 0.33 nm now on disk`);
    await disk.fill('#ranges input[data-object="0"]', '0.4');
    await disk.press('#ranges input[data-object="0"]', 'Tab');
    await disk.evaluate(() => window.zpPage.idle());
    await disk.click('#save-scenery');
    await disk.evaluate(() => window.zpPage.idle());
    const written = Buffer.from(await disk.evaluate(() => window.zpDisk.written['harbour.scn'] ?? []));
    check(written.equals(Buffer.from(wider.toString('latin1').replace('dist 0.33', 'dist 0.4'), 'latin1')), `"Save the scenery" wrote ${written.length} bytes in place, not the edited scenery`);
    check((await disk.$eval('#message', (m) => m.textContent)) === 'harbour.scn saved in place.', 'the save in place is not said');
    // Not allowed to write: a download instead.
    await disk.evaluate(() => { window.zpDisk.allow = false; });
    const fallback = await disk.download(() => disk.click('#save-scenery'));
    check(fallback.name === 'harbour.scn', `refused in place, the scenery was saved as ${fallback.name}`);
    await disk.close();
  }
}

// The view in the address: a reload shows the map where it was
async function theViewInTheAddress(p) {
  const { tab, settle, ready } = p;
  await tab.evaluate(() => window.zpPage.map.setView([50.0012, -4.9912], 15.5, { animate: false }));
  await settle();
  const url = await tab.url();
  const address = url.slice(url.indexOf('#'));
  // No run shown (the files given since cleared it): no cursor.
  check(address === '#view=50.001200,-4.991200,15.5', `the address holds ${address}`);
  await tab.reload();
  await tab.until(ready);
  const viewAgain = await tab.evaluate(() => {
    const { map } = window.zpPage;
    return [map.getZoom(), map.latLngToContainerPoint([50.0012, -4.9912]).distanceTo(map.latLngToContainerPoint(map.getCenter()))];
  });
  check(viewAgain[0] === 15.5 && viewAgain[1] <= 1, `after a reload the view is at zoom ${viewAgain[0]}, ${viewAgain[1]} px from where it was`);
}

async function checkLoop(browser) {
  const tab = await browser.open(fileUrl(pagePath));
  await tab.until(ready);
  const errors = tab.events.errors;
  const p = {
    browser, tab, ready,
    settle: () => tab.evaluate(() => window.zpPage.idle()),
    text: (id) => tab.$eval(`#${id}`, (e) => e.textContent),
    // The scenery's bytes as the page holds them (what "Save the scenery" writes).
    bytesHeld: async () => Buffer.from(await tab.evaluate(() => [...window.zpPage.session.files.get(window.zpPage.scenery)])),
  };
  const wider = await readAgain(p);
  for (const step of [editsKeepTheFilesBytes, placesByTheKeyboard, aNewSceneryClearsTheRoute, theHeightExplained, saveAsReport, aroundARun,
    unheardSaysWhy, aPathUnderASceneryName, anEmptyFile]) await step(p);
  await filesByHandle(p, wider);
  await theViewInTheAddress(p);
  check(errors.length === 0, `errors in the page: ${errors.join('; ')}`);
  await tab.screenshot(join(work, `${browser.name.toLowerCase()}-page-loop.png`), { fullPage: true });
  await tab.close();
}

await inEachBrowser(checkLoop);
finish(`the author's loop in the page in ${BROWSERS.join(' and ')}: all passed`);
