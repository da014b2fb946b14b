// zone-preview.html given the hostile fixture, in headless Chromium and Firefox: no name, tag or
// comment of it is ever parsed as HTML. Its files are given to the page, the listener put among
// the places and the path run; then the same fixture as zone-preview.exe's --report writes it,
// opened as it is. Each time: no payload ran (each would set a window.zpPwned* flag), no dialog,
// no request but the page's own file, no console or page error, no CSP violation, the body
// shown, no element that a payload would make, and every name shown as the text it is in each
// view that shows it. The page is first given the harbour under plain names and run: its
// markup is the measure, and what it logs is told apart from what the hostile files bring.
// Screenshots and hostile-results.json land in WORK.
//   node hostile_test.mjs WORK PAGE.html ROOT -- COMMAND...   (COMMAND runs zone-preview.exe)
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, posix } from 'node:path';
import { BROWSERS, fileUrl, launch } from './browsers.mjs';

const [work, pagePath, root, dashes, ...cli] = process.argv.slice(2);
if (dashes !== '--' || !cli.length) throw new Error('usage: hostile_test.mjs WORK PAGE.html ROOT -- COMMAND...');
const fixtures = join(root, 'tests/browser/fixtures');
const sceneryText = readFileSync(join(fixtures, 'hostile.scn'), 'utf8');
const pathBytes = readFileSync(join(fixtures, 'hostile-path.csv'));
const bell = readFileSync(join(root, 'examples/harbour/bell.wav'));
const WAIT_MS = 60000;

// The sound files as the entries name them; on disk each is the plain file its '..' leads to.
const sounds = [...sceneryText.matchAll(/^\s*(?:arry\s+)?"[^"=]*=([^"]*)"\s*$/gm)].map((m) => m[1]);
if (sounds.length !== 8) throw new Error(`hostile.scn names ${sounds.length} sound files, not the 8 expected`);
const onDisk = (name) => posix.normalize(name);
for (const name of sounds) if (/[<>]|\.\./.test(onDisk(name))) throw new Error(`${name} leads to no plain file`);

// The scenery and the path under names of their own: any text when given to the page, one that
// Windows takes for the report (none of < > : " | ? * in a file's name).
const given = { scenery: '<svg onload=top.zpPwnedSceneryName=1>&amp; hostile.scn', path: '<img src=x onerror=top.zpPwnedPathName=1>&lt;.csv' };
const written = { scenery: "&amp; &lt;hostile&gt; it's.scn", path: "&lt;path&gt; 'q' &amp;.csv" };

// The report and the CLI's findings, from a folder with the files under those names.
const folder = join(work, 'hostile-files');
rmSync(folder, { recursive: true, force: true });
mkdirSync(folder, { recursive: true });
writeFileSync(join(folder, written.scenery), sceneryText);
writeFileSync(join(folder, written.path), pathBytes);
for (const name of sounds) writeFileSync(join(folder, onDisk(name)), bell);
const runCli = (args) => execFileSync(cli[0], [...cli.slice(1), ...args], { cwd: folder, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
const reportPath = join(work, 'hostile-report.html');
runCli([written.scenery, '--path', written.path, '--no-table', '--page', pagePath, '--report', reportPath]);
const cliFindings = runCli(['--check', written.scenery, '--path', written.path]).trimEnd().split(/\r?\n/);
// The CLI's lines as the page's scenery name begins them.
const findingsAs = (name) => cliFindings.map((line) => (line.startsWith(`${written.scenery}:`) ? name + line.slice(written.scenery.length) : line));

// Among the places, every one in range.
const AMONG_PLACES = [50.0001, -5.0, 30];

// Before the page's own script: CSP violations are kept, as markup that tried to load is one.
const INIT = () => {
  window.zpViolations = [];
  document.addEventListener('securitypolicyviolation', (e) => window.zpViolations.push(`${e.violatedDirective} ${e.blockedURI}`));
};

// What markup a payload would add: counted after a run of the harbour under plain names,
// compared after the hostile run.
const census = () => {
  const walker = document.createTreeWalker(document.documentElement, NodeFilter.SHOW_COMMENT);
  let comments = 0;
  while (walker.nextNode()) comments++;
  const handlers = [...document.querySelectorAll('*')].filter((e) => [...e.attributes].some((a) => /^on/i.test(a.name)));
  return {
    'style elements': document.querySelectorAll('style').length,
    'script elements': document.querySelectorAll('script').length,
    'comment nodes': comments,
    'elements with an on* attribute': handlers.length,
  };
};
// Made by no page at all.
const FORBIDDEN = ['img[src="x"]', 'img[src*="zp.invalid"]', 'iframe', '[srcdoc]', 'a[href^="javascript" i]', 'svg[onload]'];

const results = [];

async function idle(tab) {
  await tab.evaluate(async () => {
    if (typeof window.zpPage?.idle === 'function') await window.zpPage.idle();
  });
}

// One run's steps and checks; every failure is kept, and a step that throws is one.
async function checked(browser, mode, body) {
  const failures = [];
  const fail = (what) => {
    failures.push(what);
    console.log(`FAIL ${browser.name}, ${mode}: ${what}`);
  };
  const step = async (what, action) => {
    try {
      return await action();
    } catch (error) {
      fail(`${what}: ${String(error.message ?? error).split('\n')[0]}`);
      return undefined;
    }
  };
  await body(fail, step);
  results.push({ browser: browser.name, mode, failures });
}

// No dialog, request, error or CSP violation so far; those seen are failures of WHEN and are
// then forgotten, so that the next check sees only its own.
async function expectQuiet(tab, fail, when) {
  const e = tab.events;
  const violations = await tab.evaluate(() => (window.zpViolations ?? ['the init script did not run']).splice(0));
  if (e.dialogs.length) fail(`${when}: dialogs: ${e.dialogs.join('; ')}`);
  if (e.requests.length) fail(`${when}: requests besides the page: ${e.requests.join(', ')}`);
  if (e.errors.length) fail(`${when}: errors: ${e.errors.join('; ')}`);
  if (violations.length) fail(`${when}: CSP violations: ${violations.join('; ')}`);
  for (const list of [e.dialogs, e.requests, e.errors]) list.length = 0;
}

async function expectNothingHostile(tab, fail, names, findings, baseline) {
  await expectQuiet(tab, fail, 'with the hostile files');
  const seen = await tab.evaluate(
    ([forbidden, views]) => {
      const body = document.body;
      const style = body && getComputedStyle(body);
      const box = body ? body.getBoundingClientRect() : { width: 0, height: 0 };
      // The text shown: what a payload's raw-text element (an iframe's, a style's) swallowed is
      // no name shown, though it is in textContent.
      const RAW = 'iframe, style, script, textarea, title, noscript, noembed, noframes, xmp, plaintext';
      const shownText = (element) => {
        const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
        let text = '';
        while (walker.nextNode()) if (!walker.currentNode.parentElement.closest(RAW)) text += walker.currentNode.data;
        return text;
      };
      const textOf = (selector) => [...document.querySelectorAll(selector)].map(shownText).join('\n');
      return {
        flags: Object.keys(window).filter((k) => k.startsWith('zpPwned')),
        body: { display: style?.display, visibility: style?.visibility, width: box.width, height: box.height },
        forbidden: forbidden.map((s) => [s, document.querySelector(s)?.outerHTML.slice(0, 120)]).filter(([, html]) => html),
        texts: Object.fromEntries(views.map((selector) => [selector, textOf(selector)])),
      };
    },
    [FORBIDDEN, [...new Set(names.map(([, selector]) => selector))]],
  );
  if (seen.flags.length) fail(`payloads ran: ${seen.flags.join(', ')}`);
  const b = seen.body;
  if (b.display === 'none' || b.visibility === 'hidden' || !(b.width > 0 && b.height > 0))
    fail(`the body is not shown: display ${b.display}, visibility ${b.visibility}, ${b.width} x ${b.height}`);
  for (const [selector, html] of seen.forbidden) fail(`an element ${selector}: ${html}`);
  const now = await tab.evaluate(census);
  for (const [what, count] of Object.entries(now)) if (count > baseline[what]) fail(`${count} ${what}, ${baseline[what]} after the harbour's run`);
  for (const [view, selector, texts] of names) {
    const text = seen.texts[selector];
    const missing = texts.filter((t) => !text.includes(t));
    if (missing.length) fail(`${view} (${selector}) does not show ${missing.length} of its ${texts.length} texts as written, the first: ${JSON.stringify(missing[0])}`);
  }
  const unshown = findings.filter((line) => !seen.texts['#findings'].includes(line));
  if (unshown.length) fail(`the findings do not show ${unshown.length} of the CLI's ${findings.length} lines, the first: ${JSON.stringify(unshown[0])}`);
}

// Each view and the texts it must show as written.
function namesShown(scenery, path) {
  const lines = sceneryText.split(/\r?\n/).filter((l) => l.trim());
  return [
    ['the files line', '#files', [scenery, path, ...sounds]],
    ['the findings', '#findings', sounds],
    ["the scenery's text", '#text', lines],
    ['the panel', '#panel', sounds],
    ["the map's place labels", '.place-label, .leaflet-tooltip', sounds],
    ['the summary', '#summary', sounds],
  ];
}

// A page that never says ready is checked all the same, without waiting for it any more.
async function openPage(browser, url, fail) {
  const tab = await browser.open(url, { init: INIT });
  tab.ready = await tab.waitFor(() => document.body?.dataset.ready === 'yes', undefined, WAIT_MS);
  if (!tab.ready) fail('the page never said ready');
  return tab;
}

const moveAmongPlaces = (tab) => tab.evaluate(async (at) => {
  await window.zpPage.moveTo(...at);
}, AMONG_PLACES);

const waitForSummary = (tab) => tab.ready && tab.waitFor(() => document.getElementById('summary')?.textContent.trim(), undefined, WAIT_MS);

// Files given to the page, loaded, the listener moved among the places and the path run.
async function giveAndRun(tab, files, scenery, fail, step) {
  if (!tab.ready) return;
  await step('giving the files', () => tab.giveFiles(files));
  if (!(await tab.waitFor((name) => window.zpPage?.scenery === name, scenery, WAIT_MS))) fail(`${scenery} never loaded`);
  await step('waiting for the load', () => idle(tab));
  await step('moving the listener among the places', () => moveAmongPlaces(tab));
  await step('running the path', async () => {
    await idle(tab);
    await tab.evaluate(() => document.getElementById('run').click());
    await idle(tab);
  });
  if (!(await waitForSummary(tab))) fail(`the run of ${scenery} showed no summary`);
}

const wav = (name, buffer) => ({ name, mimeType: 'audio/wav', buffer });
const harbour = join(root, 'examples/harbour');
// The harbour under names of no harm: what the page itself makes for a scenery and its run.
const benignFiles = [
  { name: 'benign.scn', mimeType: 'text/plain', buffer: readFileSync(join(harbour, 'harbour.scn')) },
  { name: 'benign-path.csv', mimeType: 'text/csv', buffer: readFileSync(join(harbour, 'harbour-path.csv')) },
  wav('bell.wav', readFileSync(join(harbour, 'bell.wav'))),
  wav('horn.wav', readFileSync(join(harbour, 'horn.wav'))),
];
const hostileFiles = [
  { name: given.scenery, mimeType: 'text/plain', buffer: Buffer.from(sceneryText) },
  { name: given.path, mimeType: 'text/csv', buffer: pathBytes },
  ...sounds.map((s) => wav(s, bell)),
];

for (const name of BROWSERS) {
  const browser = await launch(name);
  const slug = browser.name.toLowerCase();
  let baseline = null;

  await checked(browser, 'files given to the page', async (fail, step) => {
    const tab = await openPage(browser, fileUrl(pagePath), fail);
    await giveAndRun(tab, benignFiles, 'benign.scn', fail, step);
    await expectQuiet(tab, fail, 'with the harbour under plain names');
    baseline = await tab.evaluate(census);
    await giveAndRun(tab, hostileFiles, given.scenery, fail, step);
    await tab.screenshot(join(work, `hostile-${slug}-page.png`));
    await expectNothingHostile(tab, fail, namesShown(given.scenery, given.path), findingsAs(given.scenery), baseline);
    await tab.close();
  });

  await checked(browser, 'the report', async (fail, step) => {
    const tab = await openPage(browser, fileUrl(reportPath), fail);
    if (tab.ready) {
      await step('waiting for the flight', () => idle(tab));
      if (!(await waitForSummary(tab))) fail('the report showed no summary');
      await step('moving the listener among the places', async () => {
        await moveAmongPlaces(tab);
        await idle(tab);
      });
    }
    await tab.screenshot(join(work, `hostile-${slug}-report.png`));
    await expectNothingHostile(tab, fail, namesShown(written.scenery, written.path), cliFindings, baseline);
    await tab.close();
  });
  await browser.close();
}

writeFileSync(join(work, 'hostile-results.json'), JSON.stringify(results, null, 2) + '\n');
for (const r of results) console.log(`${r.failures.length ? 'FAILED' : 'passed'}  ${r.browser}, ${r.mode}${r.failures.length ? `: ${r.failures.length} failures` : ''}`);
const failed = results.filter((r) => r.failures.length).length;
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
