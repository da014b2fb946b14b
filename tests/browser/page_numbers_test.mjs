// zone-preview.html's own arithmetic, held to numbers it did not make: the distances the
// panel shows against the haversine worked out here from the position asked for, the arrow
// keys' step against the step asked for, the labels against what is in range, the sound's
// gain against 1 - distance / range, and the path speed against the time a leg takes at it.
// In headless Chromium and Firefox, each failure named with its browser.
//   node page_numbers_test.mjs WORK PAGE.html ROOT
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { BROWSERS, checks, fileUrl } from './browsers.mjs';

const [work, pagePath, root] = process.argv.slice(2);
if (!root) throw new Error('usage: page_numbers_test.mjs WORK PAGE.html ROOT');
const { check, inEachBrowser, finish, browserName } = checks();

const FT_PER_M = 1 / 0.3048;
const EARTH_FT = 6371008.8 * FT_PER_M;
const rad = (deg) => (deg * Math.PI) / 180;
// The ground distance on the mean sphere by the haversine formula, and the slant distance
// with the height difference, in feet.
function slantFt([lat1, lon1, alt1], [lat2, lon2, alt2]) {
  const h = Math.sin(rad(lat2 - lat1) / 2) ** 2 + Math.cos(rad(lat1)) * Math.cos(rad(lat2)) * Math.sin(rad(lon2 - lon1) / 2) ** 2;
  const ground = 2 * EARTH_FT * Math.asin(Math.sqrt(h));
  return Math.hypot(ground, alt1 - alt2);
}
// The harbour's places as its file writes them, and its range: 0.25 nm at 6076 ft.
const BELL = [50, -5, 30], HORN = [50, -4.98, 15];
const RANGE_FT = 0.25 * 6076;

// Moves by hand: the position kept to 6 decimals, the distances those from it
async function movesByHand(page) {
  const { panel, moveTo } = page;
  const asked = [
    [50.0012345, -5.0023456, 123],
    [49.9987654, -4.9812345, 0],
    [50.0003, -4.99, 4000],
  ];
  for (const at of asked) {
    await moveTo(...at);
    const p = await panel();
    check(p.at.every((x, i) => Math.abs(x - at[i]) <= 5e-7), `the listener asked at ${at} is at ${p.at}`);
    check(p.position === `${at[0].toFixed(6)}, ${at[1].toFixed(6)}, ${at[2]} ft`, `the position shown for ${at}: ${p.position}`);
    for (const [place, name] of [[BELL, 'p1'], [HORN, 'p2']]) {
      const row = p.rows.find((r) => r[0] === name);
      const want = slantFt(p.at, place);
      check(row && Math.abs(Number(row[3]) - want) <= 0.06, `at ${at} the distance to ${name} is ${row?.[3]} ft, not ${want.toFixed(2)} ft`);
      check(row && (row[4] === 'yes') === (want < RANGE_FT), `at ${at} ${name} is ${row?.[4] ? '' : 'not '}in range at ${want.toFixed(1)} ft`);
    }
  }
}

// The arrow keys: the step asked for, ten times as far with Shift, north, south, east, west
async function theArrowKeys(page) {
  const { tab, settle, panel } = page;
  for (const [key, stepFt, shift] of [['ArrowUp', 100, false], ['ArrowRight', 100, false], ['ArrowDown', 250, false], ['ArrowLeft', 100, true]]) {
    await tab.fill('#key-step', String(stepFt));
    const before = (await panel()).at;
    await tab.focus('.listener-dot');
    await tab.key(shift ? `Shift+${key}` : key);
    await settle();
    const after = (await panel()).at;
    const moved = slantFt(before, after);
    const want = stepFt * (shift ? 10 : 1);
    // To 6 decimals a degree of latitude is 0.36 ft.
    check(Math.abs(moved - want) <= 0.5, `${shift ? 'Shift+' : ''}${key} with a ${stepFt} ft step moved ${moved.toFixed(2)} ft, not ${want} ft`);
    const north = after[0] - before[0], east = after[1] - before[1];
    const direction = Math.abs(north) > Math.abs(east) ? (north > 0 ? 'ArrowUp' : 'ArrowDown') : east > 0 ? 'ArrowRight' : 'ArrowLeft';
    check(direction === key, `${key} moved the listener the way of ${direction}`);
  }
}

// Labels: "heard as" only on a place in range whose file is not the one playing
async function labelsHeardAs(page) {
  const { panel, moveTo } = page;
  await moveTo(50, -4.9995, 100);  // beside the bell: its file loads
  await moveTo(50, -4.9805, 100);  // beside the horn: the bell's file goes on playing
  let p = await panel();
  check(JSON.stringify(p.labels) === JSON.stringify(['p1 o1 bell.wav', 'p2 o1 horn.wav, heard as bell.wav']),
    `the labels by the horn with the bell's sound playing: ${JSON.stringify(p.labels)}`);
  await moveTo(50, -4.99, 100);  // out of both ranges: the volume stands, nothing is heard "as"
  p = await panel();
  check(JSON.stringify(p.labels) === JSON.stringify(['p1 o1 bell.wav', 'p2 o1 horn.wav']), `the labels out of every range: ${JSON.stringify(p.labels)}`);
}

// The sound played follows the volume, 1 - distance / range, move after move
async function theSoundFollowsTheVolume(page) {
  const { tab, settle, moveTo } = page;
  await tab.check('#play');
  // The sound starts when the browser's audio runs: at once in Chromium, a moment later in Firefox.
  check(await tab.waitFor(() => window.zpPage.audio.context?.state === 'running', undefined, 5000),
    `the sound switch did not start the audio: ${await tab.$eval('#message', (m) => m.textContent)}`);
  for (const at of [[50, -5.001, 30], [50.002, -5.0015, 30], [50, -4.9802, 200]]) {
    await moveTo(...at);
    await settle();
    const gain = await tab.evaluate(() => window.zpPage.audio.gain.gain.value);
    const nearest = Math.min(slantFt(at, BELL), slantFt(at, HORN));
    check(Math.abs(gain - (1 - nearest / RANGE_FT)) < 1e-5, `at ${at} the sound plays at gain ${gain}, not ${(1 - nearest / RANGE_FT).toFixed(6)}`);
  }
  await tab.uncheck('#play');
}

// The path speed times a path without times: a leg of 0.01 degrees north at 60 kt
async function thePathSpeed(page) {
  const { tab, settle, panel } = page;
  const untimed = 'lat,lon,alt_ft\n50.000,-5.000,100\n50.010,-5.000,100\n';
  await tab.fill('#path-speed', '60');
  await tab.giveFiles([
    { name: 'harbour.scn', mimeType: 'text/plain', buffer: readFileSync(join(root, 'examples/harbour/harbour.scn')) },
    { name: 'bell.wav', mimeType: 'audio/wav', buffer: readFileSync(join(root, 'examples/harbour/bell.wav')) },
    { name: 'horn.wav', mimeType: 'audio/wav', buffer: readFileSync(join(root, 'examples/harbour/horn.wav')) },
    { name: 'north.csv', mimeType: 'text/csv', buffer: Buffer.from(untimed) },
  ]);
  await tab.until(() => window.zpPage.path === 'north.csv');
  await settle();
  const p = await panel();
  check(JSON.stringify(p.at) === JSON.stringify([50, -5, 100]), `the listener starts at ${p.at}, not at the path's first point`);
  await tab.click('#run');
  await settle();
  const times = await tab.evaluate(() => window.zpPage.flight.run && [...window.zpPage.flight.run.time]);
  const legS = slantFt([50, -5, 100], [50.01, -5, 100]) / FT_PER_M / ((60 * 1852) / 3600);
  check(times && Math.abs(times[times.length - 1] - legS) < 1e-6, `the leg at 60 kt ends at ${times?.at(-1)} s, not ${legS.toFixed(6)} s`);
  await tab.fill('#path-speed', '0');
}

async function checkNumbers(browser) {
  const tab = await browser.open(fileUrl(pagePath));
  await tab.until(() => document.body.dataset.ready === 'yes');
  const errors = tab.events.errors;
  const page = {
    tab,
    settle: () => tab.evaluate(() => window.zpPage.idle()),
    panel: () => tab.evaluate(() => {
      const d = document.getElementById('position').dataset;
      const rows = [...document.querySelectorAll('#distances tr')].map((tr) => [...tr.cells].map((c) => c.textContent));
      return { at: [Number(d.lat), Number(d.lon), Number(d.alt)], position: document.getElementById('position').textContent, rows,
        labels: [...document.querySelectorAll('.place-label:not(.hover)')].map((l) => l.textContent).sort() };
    }),
    moveTo: (lat, lon, alt) => tab.evaluate(([lat, lon, alt]) => window.zpPage.moveTo(lat, lon, alt), [lat, lon, alt]),
  };
  for (const step of [movesByHand, theArrowKeys, labelsHeardAs, theSoundFollowsTheVolume, thePathSpeed]) await step(page);
  check(errors.length === 0, `errors in the page: ${errors.join('; ')}`);
  await tab.screenshot(join(work, `${browser.name.toLowerCase()}-page-numbers.png`), { fullPage: false });
  await tab.close();
}

await inEachBrowser(checkNumbers, { sound: true });
finish(`the page's numbers in ${BROWSERS.join(' and ')}: all passed`);
