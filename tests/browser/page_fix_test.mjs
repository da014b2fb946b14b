// zone-preview.html's "Apply" beside a finding that names its fix, against zone-preview.exe's
// --fix: every fix of the messy fixture applied in the page, one at a time, gives the bytes the
// CLI writes; each is one step of the history, so undoing them all gives back the file.
//   node page_fix_test.mjs WORK PAGE.html ROOT -- COMMAND...   (COMMAND runs zone-preview.exe)
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [work, pagePath, root, dashes, ...cli] = process.argv.slice(2);
if (dashes !== '--' || !cli.length) throw new Error('usage: page_fix_test.mjs WORK PAGE.html ROOT -- COMMAND...');
const failures = [];
const check = (ok, what) => {
  if (!ok) {
    failures.push(what);
    console.log(`FAIL ${what}`);
  }
  return ok;
};

// The CLI fixes a copy of the fixture, beside its sounds.
const fixtures = join(root, 'tests/preview/fixtures');
const dir = join(work, 'fix-cli');
rmSync(dir, { recursive: true, force: true });
mkdirSync(dir, { recursive: true });
const sounds = readdirSync(fixtures).filter((f) => f.endsWith('.wav'));
for (const f of ['messy.scn', ...sounds]) copyFileSync(join(fixtures, f), join(dir, f));
try {
  execFileSync(cli[0], [...cli.slice(1), 'messy.scn', '--fix'], { cwd: dir, stdio: ['ignore', 'ignore', 'ignore'] });
} catch {
  // The fixed file still has an error (a sound that is not there): exit status 2.
}
const original = readFileSync(join(fixtures, 'messy.scn'));
const fixedByCli = readFileSync(join(dir, 'messy.scn'));
check(!fixedByCli.equals(original), 'zone-preview.exe --fix changed nothing in messy.scn');

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium-headless-shell', args: process.getuid?.() === 0 ? ['--no-sandbox'] : [] });
const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
const errors = [];
page.on('pageerror', (e) => errors.push(e.message));
page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
await page.goto(pathToFileURL(pagePath).href);
await page.waitForSelector('body[data-ready=yes]');
const settle = () => page.evaluate(() => window.zpPage.idle());
const held = async () => Buffer.from(await page.evaluate(() => [...window.zpPage.session.files.get(window.zpPage.scenery)]));
await page.setInputFiles('#chooser', ['messy.scn', ...sounds].map((f) => join(fixtures, f)));
await settle();
// The findings' texts are the CLI's lines still: the word "Apply" is drawn, not written.
const texts = await page.$$eval('#findings [role=listitem]', (items) => items.map((i) => i.textContent));
check(texts.every((t) => !t.includes('Apply')), `a finding's text holds the button's word: ${JSON.stringify(texts)}`);
let applied = 0;
for (; applied < 20; applied++) {
  const apply = await page.$('#findings .apply');
  if (!apply) break;
  await apply.click();
  await settle();
}
check(applied > 0, 'no finding of messy.scn offers a fix');
check((await held()).equals(fixedByCli), `the ${applied} fixes applied in the page did not give zone-preview.exe --fix's bytes`);
for (let i = 0; i < applied; i++) {
  await page.click('#undo');
  await settle();
}
check((await held()).equals(original), `undoing the ${applied} fixes did not give back messy.scn`);

check(errors.length === 0, `errors in the page: ${errors.join('; ')}`);
await browser.close();
if (failures.length) {
  console.log(`${failures.length} failed`);
  process.exit(1);
}
console.log(`the page's fixes: all passed (${applied} applied, the bytes of --fix)`);
