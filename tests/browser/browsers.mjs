// Headless Chromium (playwright-core) and Firefox (puppeteer-core over WebDriver BiDi) behind
// one small interface, so that a test is written once for both:
//   const browser = await launch('chromium' | 'firefox');
//   const tab = await browser.open(url, init);   // init runs in the page before its own script
//   tab.events.dialogs / errors / requests        // each dismissed, logged or refused as it comes
//   await tab.evaluate(fn, arg); await tab.waitFor(fn, arg, ms); await tab.giveFiles(files);
//   await tab.screenshot(path); await tab.close(); await browser.close();
// Every request but the page's own file is refused and listed. giveFiles takes
// [{ name, mimeType, buffer }]: Chromium through the page's file input; Firefox by a drop on the
// document, since its input takes files from disk only and a name may not be a valid file name.
import { pathToFileURL } from 'node:url';

const VIEWPORT = { width: 1400, height: 1000 };
const asRoot = process.getuid?.() === 0;

function newEvents() {
  return { dialogs: [], errors: [], requests: [] };
}

async function chromium() {
  const { chromium: driver } = await import('playwright-core');
  const browser = await driver.launch({ executablePath: '/usr/bin/chromium-headless-shell', args: asRoot ? ['--no-sandbox'] : [] });
  return {
    name: 'Chromium',
    async open(url, init) {
      const context = await browser.newContext({ viewport: VIEWPORT });
      const page = await context.newPage();
      const events = newEvents();
      await context.route('**/*', (route) => {
        if (route.request().url() === url) return route.continue();
        events.requests.push(route.request().url());
        return route.abort();
      });
      page.on('dialog', (d) => {
        events.dialogs.push(`${d.type()}: ${d.message()}`);
        d.dismiss().catch(() => {});
      });
      page.on('console', (m) => m.type() === 'error' && events.errors.push(`console: ${m.text()}`));
      page.on('pageerror', (e) => events.errors.push(`page error: ${e.message}`));
      if (init) await page.addInitScript(init);
      await page.goto(url);
      return {
        events,
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        waitFor: (fn, arg, ms) => page.waitForFunction(fn, arg, { timeout: ms }).then(() => true, () => false),
        giveFiles: (files) => page.setInputFiles('#chooser', files),
        screenshot: (path) => page.screenshot({ path, fullPage: true }),
        close: () => context.close(),
      };
    },
    close: () => browser.close(),
  };
}

async function firefox() {
  process.env.PUPPETEER_SKIP_DOWNLOAD = '1';
  const { default: puppeteer } = await import('puppeteer-core');
  const browser = await puppeteer.launch({ browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true });
  return {
    name: 'Firefox',
    async open(url, init) {
      const page = await browser.newPage();
      await page.setViewport(VIEWPORT);
      const events = newEvents();
      await page.setRequestInterception(true);
      page.on('request', (request) => {
        if (request.url() === url) return request.continue();
        events.requests.push(request.url());
        return request.abort();
      });
      page.on('dialog', (d) => {
        events.dialogs.push(`${d.type()}: ${d.message()}`);
        d.dismiss().catch(() => {});
      });
      page.on('console', (m) => m.type() === 'error' && events.errors.push(`console: ${m.text()}`));
      page.on('pageerror', (e) => events.errors.push(`page error: ${e.message ?? e}`));
      if (init) await page.evaluateOnNewDocument(init);
      await page.goto(url);
      return {
        events,
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        waitFor: (fn, arg, ms) => page.waitForFunction(fn, { timeout: ms }, arg).then(() => true, () => false),
        giveFiles: (files) =>
          page.evaluate((list) => {
            const transfer = new DataTransfer();
            for (const f of list) transfer.items.add(new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name, { type: f.mimeType }));
            document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
          }, files.map((f) => ({ name: f.name, mimeType: f.mimeType, base64: Buffer.from(f.buffer).toString('base64') }))),
        screenshot: (path) => page.screenshot({ path, fullPage: true }),
        close: () => page.close(),
      };
    },
    close: () => browser.close(),
  };
}

export const BROWSERS = ['chromium', 'firefox'];

export function launch(name) {
  if (name === 'chromium') return chromium();
  if (name === 'firefox') return firefox();
  throw new Error(`unknown browser '${name}'`);
}

export const fileUrl = (path) => pathToFileURL(path).href;
