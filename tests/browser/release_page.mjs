// The release's zone-preview.html as a user opens it: from a file, in headless Chromium, with
// every request but the page's own refused. Runs the harbour example's path in it and prints
// what the page computed, the table and then the summary, as zone-preview.exe prints them.
//   node release_page.mjs PAGE.html
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const pageUrl = pathToFileURL(process.argv[2]).href;
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium-headless-shell', args: ['--no-sandbox'] });
const page = await browser.newPage();
const problems = [];
await page.route('**/*', (route) => {
  if (route.request().url() === pageUrl) return route.continue();
  problems.push(`a request for ${route.request().url()}`);
  return route.abort();
});
page.on('console', (m) => m.type() === 'error' && problems.push(`console error: ${m.text()}`));
page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
await page.goto(pageUrl);
await page.waitForSelector('body[data-ready=yes]');
await page.click('#examples button:text-is("harbour")');
await page.waitForFunction(() => window.zpPage.scenery === 'harbour.scn');
await page.evaluate(() => window.zpPage.idle());
await page.click('#run');
await page.evaluate(() => window.zpPage.idle());
const run = await page.evaluate(async () => window.zpPage.flight.run && { table: await window.zpPage.flight.tableText(), summary: window.zpPage.flight.run.summary });
await browser.close();
if (!run) problems.push('the harbour example ran no flight');
if (problems.length) {
  console.error(problems.join('\n'));
  process.exit(1);
}
process.stdout.write(run.table + run.summary);
