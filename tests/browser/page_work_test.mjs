// zone-preview.html's work with its engine: long work shows progress and is cancelled by
// Escape or by new files, the scenery shown before staying usable; a sound given alone joins
// the scenery shown. In headless Chromium and Firefox, each failure named with its browser.
//   node page_work_test.mjs WORK PAGE.html ROOT
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { BROWSERS, checks, fileUrl } from './browsers.mjs';

const [work, pagePath, root] = process.argv.slice(2);
if (!root) throw new Error('usage: page_work_test.mjs WORK PAGE.html ROOT');
const { check, inEachBrowser, finish, browserName } = checks();

const file = (dir, name, type = 'application/octet-stream') => ({ name, mimeType: type, buffer: readFileSync(join(root, dir, name)) });
const bell = file('examples/harbour', 'bell.wav');
// Long enough to read that its progress shows on any machine: 40,000 places.
let big = '';
for (let i = 0; i < 20000; i++) {
  const lat = 50 + Math.floor(i / 200) * 0.004, lon = -5 + (i % 200) * 0.004;
  big += `object wobj @snd\n  file "o${i + 1}"\n  dist 0.05\n  num_ 2\n  arry "${lat.toFixed(5)},${lon.toFixed(5)},20=bell.wav" "${(lat + 0.001).toFixed(5)},${lon.toFixed(5)},20=bell.wav"\nend\n`;
}
const bigFiles = [{ name: 'big.scn', mimeType: 'text/plain', buffer: Buffer.from(big) }, bell];

// The harbour still works: a move is one more update, and its path runs its 47 steps.
async function harbourWorks(tab, what) {
  const settle = () => tab.evaluate(() => window.zpPage.idle());
  check((await tab.evaluate(() => window.zpPage.scenery)) === 'harbour.scn', `${what}: the scenery is ${await tab.evaluate(() => window.zpPage.scenery)}`);
  const before = await tab.evaluate(() => window.zpPage.step?.step ?? -1);
  const step = await tab.evaluate(() => window.zpPage.moveTo(50, -5.001, 30));
  check(step && step.step === before + 1 && step.inRange.includes(0), `${what}: a move by the bell gives ${JSON.stringify(step && { step: step.step, inRange: step.inRange })}`);
  await tab.click('#run');
  await settle();
  const steps = await tab.evaluate(() => window.zpPage.flight.run?.steps);
  check(steps === 47, `${what}: the harbour's path ran ${steps} steps`);
}

// Escape during a long load: progress shown, then cancelled, the harbour still there
async function escapeDuringALoad(p) {
  const { tab, settle, text, shown, harbourWorks } = p;
  await tab.giveFiles(bigFiles);
  if (check(await shown(), 'no progress shown while 40,000 places load')) {
    check(/^Opening big\.scn, bell\.wav: \d+\.\d s$/.test(await text('progress-text')), `the progress says: ${await text('progress-text')}`);
    await tab.key('Escape');
    await settle();
    check((await text('message')).startsWith('Cancelled: Opening big.scn'), `after Escape the message is: ${await text('message')}`);
    check(await tab.$eval('#progress', (p) => p.hidden), 'the progress is still shown after the cancel');
    await harbourWorks('after Escape');
  }
}

// New files during a long load: the load is dropped, the new files are loaded
async function newFilesDuringALoad(p) {
  const { tab, settle, text, shown } = p;
  await tab.giveFiles(bigFiles);
  await shown();
  const ferry = ['ferry.scn', 'ferry-mill.wav', 'ferry-north.wav', 'ferry-south.wav', 'ferry-path.csv'].map((f) => file('tests/preview/fixtures', f));
  await tab.giveFiles(ferry);
  await tab.waitFor(() => window.zpPage.scenery === 'ferry.scn', undefined, 20000);
  await settle();
  check((await tab.evaluate(() => window.zpPage.scenery)) === 'ferry.scn', `new files during a load: the scenery is ${await tab.evaluate(() => window.zpPage.scenery)}`);
  check((await text('files')).startsWith('ferry.scn, path ferry-path.csv;'), `new files during a load: the files line is ${await text('files')}`);
}

// A sound alone joins the scenery shown, which goes on running with it
async function aSoundAloneJoins(p) {
  const { tab, settle, text, harbourWorks } = p;
  await tab.clickText('#examples button', 'harbour');
  await settle();
  await tab.giveFiles([bell]);
  await settle();
  check((await text('message')).startsWith('Read again: bell.wav. Kept from before: '), `a sound alone: the message is ${await text('message')}`);
  await harbourWorks('after a sound alone');
}

// Asked while a load is pending: each is asked of the scenery that load shows
async function askedWhileALoadIsPending(p) {
  const { tab, settle, shown } = p;
  const whileLoading = async (what, act) => {
    await tab.clickText('#examples button', 'harbour');
    await settle();
    await tab.giveFiles(bigFiles);
    await shown();
    await act();
    await tab.waitFor(() => window.zpPage.scenery === 'big.scn', undefined, 20000);
    await settle();
    return tab.evaluate(() => ({ scenery: window.zpPage.scenery, info: window.zpPage.session.info.status, edited: window.zpPage.edited,
      listing: window.zpPage.session.info.listing, flight: document.getElementById('flight-status').textContent, run: window.zpPage.flight.run?.steps ?? null }));
  };
  let after = await whileLoading('a load radius', () => tab.evaluate(() => {
    const field = document.getElementById('load-radius');
    field.value = '0.5';
    field.dispatchEvent(new Event('change'));
  }));
  check(after.scenery === 'big.scn' && after.info === 0, `a load radius changed during a load: ${after.scenery}, status ${after.info}: ${after.listing.slice(0, 120)}`);
  after = await whileLoading('a run', () => tab.click('#run'));
  check(after.scenery === 'big.scn' && after.info === 0 && !/cannot be opened/.test(after.flight), `"Run the path" during a load: ${after.scenery}, status ${after.info}, flight: ${after.flight}`);
  // A place pressed before the load and released after it moves nothing of the new scenery.
  after = await whileLoading('a drag', async () => {
    const [x, y] = await tab.evaluate(() => {
      const { map, placesLayer } = window.zpPage;
      const p = map.layerPointToContainerPoint(placesLayer.pointOf(1));
      const box = map.getContainer().getBoundingClientRect();
      return [box.left + p.x, box.top + p.y];
    });
    await tab.mouse.move(x, y);
    await tab.mouse.down();
    await tab.mouse.move(x + 40, y + 20, 4);
    await tab.waitFor(() => window.zpPage.scenery === 'big.scn', undefined, 20000);
    await tab.mouse.move(x + 50, y + 25, 2);
    await tab.mouse.up();
  });
  check(after.scenery === 'big.scn' && !after.edited, `a drag spanning a load edited ${after.edited ? after.scenery : 'nothing'}`);
}

// Escape, then an example at once: the example is what is shown
async function escapeThenAnExample(p) {
  const { tab, settle, shown } = p;
  await tab.clickText('#examples button', 'harbour');
  await settle();
  await tab.giveFiles(bigFiles);
  await shown();
  // In one go, before the engine's new thread has started.
  await tab.evaluate(() => {
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    [...document.querySelectorAll('#examples button')].find((b) => b.textContent === 'coast').click();
  });
  await settle();
  const coast = await tab.evaluate(() => [window.zpPage.scenery, window.zpPage.session.loadRadiusNm, document.getElementById('load-radius').value]);
  check(JSON.stringify(coast) === JSON.stringify(['coast.scn', 1.5, '1.5']), `Escape then the coast: ${JSON.stringify(coast)}`);
}

// Two edits at once: a range typed, then a place dragged before it has loaded, keep both
async function twoEditsAtOnce(p) {
  const { tab, settle } = p;
  await tab.clickText('#examples button', 'harbour');
  await settle();
  await tab.evaluate(() => {
    window.zpPage.setRange(0, '0.4');
    window.zpPage.movePlace(1, 50.001, -4.98);
  });
  await settle();
  const edited = await tab.evaluate(() => window.zpPage.shownText());
  check(/dist 0\.4\n/.test(edited) && /"50\.001000,-4\.980000,15=horn\.wav"/.test(edited), `two edits at once left: ${JSON.stringify(edited)}`);

  // ---- Escape while only a move is pending cancels nothing: the flight run stays
  await tab.click('#run');
  await settle();
  await tab.focus('.listener-dot');
  await tab.key('ArrowUp');
  await tab.key('Escape');
  await settle();
  const kept = await tab.evaluate(() => [window.zpPage.flight.run?.steps, document.getElementById('message').textContent]);
  check(kept[0] === 47 && !kept[1].startsWith('Cancelled'), `Escape after an arrow key: the run has ${kept[0]} steps, the message is '${kept[1]}'`);
}

// An 8-bit sound, which the engine reads, plays in the page as well
async function anEightBitSound(p) {
  const { tab, settle } = p;
  const wav8 = Buffer.alloc(44 + 22050);
  wav8.write('RIFF', 0); wav8.writeUInt32LE(36 + 22050, 4); wav8.write('WAVEfmt ', 8); wav8.writeUInt32LE(16, 16);
  wav8.writeUInt16LE(1, 20); wav8.writeUInt16LE(1, 22); wav8.writeUInt32LE(22050, 24); wav8.writeUInt32LE(22050, 28);
  wav8.writeUInt16LE(1, 32); wav8.writeUInt16LE(8, 34); wav8.write('data', 36); wav8.writeUInt32LE(22050, 40);
  for (let i = 0; i < 22050; i++) wav8[44 + i] = 128 + Math.round(100 * Math.sin(i / 10));
  await tab.giveFiles([file('examples/harbour', 'harbour.scn'), { name: 'bell.wav', mimeType: 'audio/wav', buffer: wav8 }, file('examples/harbour', 'horn.wav')]);
  await settle();
  await tab.check('#play');
  await tab.evaluate(() => window.zpPage.moveTo(50, -5.001, 30));
  await settle();
  // The sound starts once the browser's audio runs, which may take Firefox a moment.
  await tab.waitFor(() => Boolean(window.zpPage.audio.source), undefined, 5000);
  const played = await tab.evaluate(() => {
    const { source } = window.zpPage.audio;
    const samples = source?.buffer.getChannelData(0);
    return source ? [source.buffer.length, source.buffer.sampleRate, samples[16]] : null;
  });
  // Sample 16: 128 + round(100 sin 1.6) = 228, as (228 - 128) / 128.
  check(JSON.stringify(played) === JSON.stringify([22050, 22050, Math.fround(100 / 128)]), `the 8-bit bell plays as ${JSON.stringify(played)}`);
  await tab.uncheck('#play');
}

async function checkWork(browser) {
  const tab = await browser.open(fileUrl(pagePath));
  await tab.until(() => document.body.dataset.ready === 'yes');
  const errors = tab.events.errors;
  const p = {
    tab,
    shown: () => tab.waitFor(() => document.querySelector('#progress:not([hidden])') !== null, undefined, 10000),
    settle: () => tab.evaluate(() => window.zpPage.idle()),
    text: (id) => tab.$eval(`#${id}`, (e) => e.textContent),
    harbourWorks: (what) => harbourWorks(tab, what),
  };
  for (const step of [escapeDuringALoad, newFilesDuringALoad, aSoundAloneJoins, askedWhileALoadIsPending, escapeThenAnExample, twoEditsAtOnce, anEightBitSound]) await step(p);
  check(errors.length === 0, `errors in the page: ${errors.join('; ')}`);
  await tab.screenshot(join(work, `${browser.name.toLowerCase()}-page-work.png`), { fullPage: false });
  await tab.close();
}

// The 8-bit sound plays: Firefox's audio needs its sound server.
await inEachBrowser(checkWork, { sound: true });
finish(`the page's work with its engine in ${BROWSERS.join(' and ')}: all passed`);
