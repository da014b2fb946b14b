// zone-preview.html's work with its engine: long work shows progress and is cancelled by
// Escape or by new files, the scenery shown before staying usable; files without a scenery
// leave the engine with the scenery shown.
//   node page_work_test.mjs WORK PAGE.html ROOT
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [work, pagePath, root] = process.argv.slice(2);
if (!root) throw new Error('usage: page_work_test.mjs WORK PAGE.html ROOT');
const failures = [];
const check = (ok, what) => {
  if (!ok) {
    failures.push(what);
    console.log(`FAIL ${what}`);
  }
  return ok;
};

const file = (dir, name, type = 'application/octet-stream') => ({ name, mimeType: type, buffer: readFileSync(join(root, dir, name)) });
const bell = file('examples/harbour', 'bell.wav');
// Long enough to read that its progress shows on any machine: 40,000 places.
let big = '';
for (let i = 0; i < 20000; i++) {
  const lat = 50 + Math.floor(i / 200) * 0.004, lon = -5 + (i % 200) * 0.004;
  big += `object wobj @snd\n  file "o${i + 1}"\n  dist 0.05\n  num_ 2\n  arry "${lat.toFixed(5)},${lon.toFixed(5)},20=bell.wav" "${(lat + 0.001).toFixed(5)},${lon.toFixed(5)},20=bell.wav"\nend\n`;
}
const bigFiles = [{ name: 'big.scn', mimeType: 'text/plain', buffer: Buffer.from(big) }, bell];

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium-headless-shell', args: process.getuid?.() === 0 ? ['--no-sandbox'] : [] });
const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
const errors = [];
page.on('pageerror', (e) => errors.push(e.message));
page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
await page.goto(pathToFileURL(pagePath).href);
await page.waitForSelector('body[data-ready=yes]');
const settle = () => page.evaluate(() => window.zpPage.idle());
const text = (id) => page.$eval(`#${id}`, (e) => e.textContent);
// The harbour still works: a move is one more update, and its path runs its 47 steps.
async function harbourWorks(what) {
  check((await page.evaluate(() => window.zpPage.scenery)) === 'harbour.scn', `${what}: the scenery is ${await page.evaluate(() => window.zpPage.scenery)}`);
  const before = await page.evaluate(() => window.zpPage.step?.step ?? -1);
  const step = await page.evaluate(() => window.zpPage.moveTo(50, -5.001, 30));
  check(step && step.step === before + 1 && step.inRange.includes(0), `${what}: a move by the bell gives ${JSON.stringify(step && { step: step.step, inRange: step.inRange })}`);
  await page.click('#run');
  await settle();
  const steps = await page.evaluate(() => window.zpPage.flight.run?.steps);
  check(steps === 47, `${what}: the harbour's path ran ${steps} steps`);
}

// ---- Escape during a long load: progress shown, then cancelled, the harbour still there
await page.setInputFiles('#chooser', bigFiles);
const shown = await page.waitForSelector('#progress:not([hidden])', { timeout: 10000 }).then(() => true, () => false);
if (check(shown, 'no progress shown while 40,000 places load')) {
  check(/^Opening big\.scn, bell\.wav: \d+\.\d s$/.test(await text('progress-text')), `the progress says: ${await text('progress-text')}`);
  await page.keyboard.press('Escape');
  await settle();
  check((await text('message')).startsWith('Cancelled: Opening big.scn'), `after Escape the message is: ${await text('message')}`);
  check(await page.$eval('#progress', (p) => p.hidden), 'the progress is still shown after the cancel');
  await harbourWorks('after Escape');
}

// ---- New files during a long load: the load is dropped, the new files are loaded
await page.setInputFiles('#chooser', bigFiles);
await page.waitForSelector('#progress:not([hidden])', { timeout: 10000 }).catch(() => {});
const ferry = ['ferry.scn', 'ferry-mill.wav', 'ferry-north.wav', 'ferry-south.wav', 'ferry-path.csv'].map((f) => file('tests/preview/fixtures', f));
await page.setInputFiles('#chooser', ferry);
await page.waitForFunction(() => window.zpPage.scenery === 'ferry.scn', null, { timeout: 20000 }).catch(() => {});
await settle();
check((await page.evaluate(() => window.zpPage.scenery)) === 'ferry.scn', `new files during a load: the scenery is ${await page.evaluate(() => window.zpPage.scenery)}`);
check((await text('files')).startsWith('ferry.scn, path ferry-path.csv;'), `new files during a load: the files line is ${await text('files')}`);

// ---- Files without a scenery: said so, and the scenery shown goes on running
await page.click('#examples button:text-is("harbour")');
await settle();
await page.setInputFiles('#chooser', [bell]);
await settle();
check((await text('message')).startsWith('No scenery among bell.wav'), `a sound alone: the message is ${await text('message')}`);
await harbourWorks('after a sound alone');

check(errors.length === 0, `errors in the page: ${errors.join('; ')}`);
await page.screenshot({ path: join(work, 'page-work.png') });
await browser.close();
if (failures.length) {
  console.log(`${failures.length} failed`);
  process.exit(1);
}
console.log("the page's work with its engine: all passed");
