// zone-preview.html's "Apply" beside a finding that names its fix, against zone-preview.exe's
// --fix: every fix of the messy fixture applied in the page, one at a time, gives the bytes the
// CLI writes; each is one step of the history, so undoing them all gives back the file.
// In headless Chromium and Firefox, each failure named with its browser.
//   node page_fix_test.mjs WORK PAGE.html ROOT -- COMMAND...   (COMMAND runs zone-preview.exe)
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { BROWSERS, checks, fileUrl } from './browsers.mjs';

const [work, pagePath, root, dashes, ...cli] = process.argv.slice(2);
if (dashes !== '--' || !cli.length) throw new Error('usage: page_fix_test.mjs WORK PAGE.html ROOT -- COMMAND...');
const { check, inEachBrowser, finish, browserName } = checks();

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

const appliedIn = [];  // how many fixes each browser applied
async function checkFixes(browser) {
  const tab = await browser.open(fileUrl(pagePath));
  await tab.until(() => document.body.dataset.ready === 'yes');
  const errors = tab.events.errors;
  const settle = () => tab.evaluate(() => window.zpPage.idle());
  const held = async () => Buffer.from(await tab.evaluate(() => [...window.zpPage.session.files.get(window.zpPage.scenery)]));
  await tab.giveFiles(['messy.scn', ...sounds].map((f) => join(fixtures, f)));
  await settle();
  // The findings' texts are the CLI's lines still: the word "Apply" is drawn, not written.
  const texts = await tab.$$eval('#findings [role=listitem]', (items) => items.map((i) => i.textContent));
  check(texts.every((t) => !t.includes('Apply')), `a finding's text holds the button's word: ${JSON.stringify(texts)}`);
  let applied = 0;
  for (; applied < 20; applied++) {
    if (!(await tab.evaluate(() => document.querySelector('#findings .apply') !== null))) break;
    await tab.click('#findings .apply');
    await settle();
  }
  appliedIn.push(`${applied} in ${browserName()}`);
  check(applied > 0, 'no finding of messy.scn offers a fix');
  check((await held()).equals(fixedByCli), `the ${applied} fixes applied in the page did not give zone-preview.exe --fix's bytes`);
  for (let i = 0; i < applied; i++) {
    await tab.click('#undo');
    await settle();
  }
  check((await held()).equals(original), `undoing the ${applied} fixes did not give back messy.scn`);

  check(errors.length === 0, `errors in the page: ${errors.join('; ')}`);
  await tab.close();
}

await inEachBrowser(checkFixes);
finish(`the page's fixes in ${BROWSERS.join(' and ')}: all passed (${appliedIn.join(', ')} applied, the bytes of --fix)`);
