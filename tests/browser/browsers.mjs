// Headless Chromium (playwright-core) and Firefox (puppeteer-core over WebDriver BiDi) behind
// one small interface, so that a test is written once for both:
//   const browser = await launch('chromium' | 'firefox', { sound });
//   const tab = await browser.open(url, { init, serve, shareWith });
//   tab.events.dialogs / errors / requests        // each dismissed, logged or refused as it comes
//   await tab.evaluate(fn, arg); await tab.waitFor(fn, arg, ms) (true or false); await tab.until(fn, arg, ms) (throws)
//   await tab.giveFiles(files); tab.click / clickText / dblclick / fill / press / key / focus / check / uncheck
//   await tab.download(act) ({ name, bytes }: what act makes the page download); tab.url(); await tab.reload()
//   tab.mouse.move(x, y, steps) / down() / up() / click(x, y); tab.$eval / $$eval; tab.setViewport; tab.screenshot
//   await tab.close(); await browser.close();
// Every request but the page's own file is refused and listed, unless serve(url) answers it
// with { status, contentType, body }. init runs in the page before its own script. A tab
// opened with shareWith: another shares its storage and its events. giveFiles takes paths
// or { name, mimeType, buffer }: both browsers through the page's file input (Firefox's takes
// files from disk only: they are written to a folder of their own); in Firefox a name that
// cannot be a file's is given by a drop on the document instead.
// A download is a real one in both: playwright's download event in Chromium; in Firefox the
// context saves downloads into a folder of its own (WebDriver BiDi's download behaviour) and
// its downloadWillBegin and downloadEnd events give the name and the file, read and removed.
// Firefox's audio needs a sound server: with sound: true it gets one of its own (PulseAudio
// with a null sink, started here and stopped with the browser); without, it has none and its
// AudioContext cannot start. Chromium's headless shell has a fake output either way.
// ZP_BROWSERS (e.g. "firefox") picks the browsers; ZP_CHROMIUM and ZP_FIREFOX their programs.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync, closeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { pathToFileURL } from 'node:url';

const VIEWPORT = { width: 1400, height: 1000 };
const WAIT_MS = 30000;
const asRoot = process.getuid?.() === 0;

function newEvents() {
  return { dialogs: [], errors: [], requests: [] };
}

const asPayload = (f) => (typeof f === 'string' ? { name: basename(f), mimeType: '', buffer: readFileSync(f) } : f);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// A request for the page's own file, its view in the address or not.
const ownFile = (target, url) => target.split('#')[0] === url;

// The element of SELECTOR whose text, trimmed, is TEXT.
const byText = ([selector, text]) => [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text) ?? null;

// The mouse of a page, whose calls playwright and puppeteer spell alike.
const mouseOf = (page) => ({
  move: (x, y, steps = 1) => page.mouse.move(x, y, { steps }),
  down: () => page.mouse.down(),
  up: () => page.mouse.up(),
  click: (x, y) => page.mouse.click(x, y),
});

async function chromium() {
  const { chromium: driver } = await import('playwright-core');
  const browser = await driver.launch({ executablePath: process.env.ZP_CHROMIUM || '/usr/bin/chromium-headless-shell', args: asRoot ? ['--no-sandbox'] : [] });
  return {
    name: 'Chromium',
    async open(url, { init, serve, shareWith } = {}) {
      const shared = shareWith?.shared;
      const context = shared?.context ?? (await browser.newContext({ viewport: VIEWPORT, acceptDownloads: true }));
      const events = shared?.events ?? newEvents();
      if (!shared) {
        await context.route('**/*', (route) => {
          const target = route.request().url();
          if (ownFile(target, url)) return route.continue();
          const answer = serve?.(target);
          if (answer) return route.fulfill(answer);
          events.requests.push(target);
          return route.abort();
        });
      }
      const page = await context.newPage();
      page.on('dialog', (d) => {
        events.dialogs.push(`${d.type()}: ${d.message()}`);
        d.dismiss().catch(() => {});
      });
      page.on('console', (m) => m.type() === 'error' && events.errors.push(`console: ${m.text()}`));
      page.on('pageerror', (e) => events.errors.push(`page error: ${e.message}`));
      if (init) await page.addInitScript(init);
      await page.goto(url);
      const element = async (selector, text) => {
        const handle = (await page.evaluateHandle(byText, [selector, text])).asElement();
        if (!handle) throw new Error(`no ${selector} says "${text}"`);
        return handle;
      };
      return {
        events,
        shared: { context, events },
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        waitFor: (fn, arg, ms = WAIT_MS) => page.waitForFunction(fn, arg, { timeout: ms }).then(() => true, () => false),
        until: (fn, arg, ms = WAIT_MS) => page.waitForFunction(fn, arg, { timeout: ms }).then(() => {}, () => { throw new Error(`not so within ${ms} ms: ${fn}`); }),
        giveFiles: (files) => page.setInputFiles('#chooser', files.every((f) => typeof f === 'string') ? files : files.map(asPayload).map((f) => ({ ...f, mimeType: f.mimeType || 'application/octet-stream' }))),
        download: async (act) => {
          const [download] = await Promise.all([page.waitForEvent('download', { timeout: WAIT_MS }), act()]);
          return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
        },
        url: () => page.url(),
        reload: () => page.reload(),
        click: (selector) => page.click(selector),
        clickText: async (selector, text) => (await element(selector, text)).click(),
        dblclick: (selector) => page.dblclick(selector),
        fill: (selector, value) => page.fill(selector, value),
        press: (selector, key) => page.press(selector, key),
        key: (key) => page.keyboard.press(key),
        focus: (selector) => page.focus(selector),
        check: (selector) => page.check(selector),
        uncheck: (selector) => page.uncheck(selector),
        isChecked: (selector) => page.isChecked(selector),
        $eval: (selector, fn) => page.$eval(selector, fn),
        $$eval: (selector, fn) => page.$$eval(selector, fn),
        mouse: mouseOf(page),
        sleep: (ms) => page.waitForTimeout(ms),
        setViewport: (width, height) => page.setViewportSize({ width, height }),
        screenshot: (path, { fullPage = true } = {}) => page.screenshot({ path, fullPage }),
        close: () => (shared ? page.close() : context.close()),
      };
    },
    close: () => browser.close(),
  };
}

// PulseAudio with a null sink, in a folder of its own, for one browser; stopped with it. An
// idle null sink sleeps in blocks of up to 2 s, and a stream that comes meanwhile waits for
// the block's end (Firefox's AudioContext then took 1 to 2 s to run, where the page waits 1 s):
// silence looped into it at 20 ms keeps it awake, as a sound card is.
async function soundServer() {
  const dir = mkdtempSync(join(tmpdir(), 'zp-sound-'));
  const socket = join(dir, 'native');
  const log = openSync(join(dir, 'log'), 'w');
  const env = { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, PULSE_RUNTIME_PATH: dir, PULSE_STATE_PATH: dir };
  delete env.PULSE_SERVER;
  const args = ['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1', '--load=module-null-sink sink_name=out',
    '--load=module-null-source source_name=silence', '--load=module-loopback source=silence sink=out latency_msec=20',
    `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`];
  // Ended with this process however it ends, killed too.
  if (existsSync('/usr/bin/setpriv')) args.unshift('/usr/bin/setpriv', '--pdeathsig', 'TERM');
  const child = spawn(args[0], args.slice(1), { env, stdio: ['ignore', log, log] });
  closeSync(log);
  let exited = false;
  const gone = new Promise((resolve) => child.on('exit', () => resolve((exited = true))));
  child.on('error', () => {});
  const kill = () => child.kill();
  process.on('exit', kill);
  for (let i = 0; i < 100 && !existsSync(socket) && !exited; i++) await sleep(50);
  const stop = async () => {
    process.off('exit', kill);
    if (!exited) {
      child.kill();
      await gone;
    }
    rmSync(dir, { recursive: true, force: true });
  };
  if (!existsSync(socket)) {
    const said = existsSync(join(dir, 'log')) ? readFileSync(join(dir, 'log'), 'utf8').trim() : '';
    await stop();
    throw new Error(`the sound server did not start: ${said || 'no socket, no message'}`);
  }
  return { address: `unix:${socket}`, stop };
}

async function launchFirefox(sound) {
  process.env.PUPPETEER_SKIP_DOWNLOAD = '1';
  const { default: puppeteer } = await import('puppeteer-core');
  const server = sound ? await soundServer() : null;
  // Without one, a server that is not there: no other sound output is tried.
  const env = { ...process.env, PULSE_SERVER: server ? server.address : 'unix:/dev/null/no-sound-server' };
  try {
    // The downloads panel, which opens with a download, keeps the focus from the page after it
    // (Enter on a button then clicks nothing): it stays shut.
    const browser = await puppeteer.launch({ browser: 'firefox', executablePath: process.env.ZP_FIREFOX || '/usr/bin/firefox-esr', headless: true, env,
      extraPrefsFirefox: { 'media.cubeb.backend': 'pulse', 'browser.download.alwaysOpenPanel': false } });
    return { browser, server };
  } catch (error) {
    await server?.stop();
    throw error;
  }
}

// The downloads as Firefox tells of them: the name the page gave, then the file saved.
function firefoxDownloads(browser) {
  const downloads = { named: [], ended: [] };
  browser.connection.on('browsingContext.downloadWillBegin', (e) => downloads.named.push(e.suggestedFilename));
  browser.connection.on('browsingContext.downloadEnd', (e) => downloads.ended.push(e));
  return async (act) => {
    downloads.named.length = downloads.ended.length = 0;
    await act();
    for (let waited = 0; !downloads.ended.length; waited += 20) {
      if (waited >= WAIT_MS) throw new Error(`no download within ${WAIT_MS} ms`);
      await sleep(20);
    }
    const [end] = downloads.ended;
    if (end.status !== 'complete' || !end.filepath) throw new Error(`the download ended ${end.status}`);
    const bytes = readFileSync(end.filepath);
    // Gone, so that one of the same name again is not renamed.
    rmSync(end.filepath, { force: true });
    return { name: downloads.named[0], bytes };
  };
}

// Every request seen: the page's own file passes, as do data and blob addresses (which
// playwright does not route either), what serve answers is served, the rest is refused.
function firefoxEvents(page, url, serve, events) {
  page.on('request', (request) => {
    const target = request.url();
    if (ownFile(target, url) || /^(data|blob):/.test(target)) return request.continue();
    const answer = serve?.(target);
    if (answer) return request.respond(answer);
    events.requests.push(target);
    return request.abort();
  });
  page.on('dialog', (d) => {
    events.dialogs.push(`${d.type()}: ${d.message()}`);
    d.dismiss().catch(() => {});
  });
  page.on('console', (m) => m.type() === 'error' && events.errors.push(`console: ${m.text()}`));
  page.on('pageerror', (e) => events.errors.push(`page error: ${e.message ?? e}`));
}

// The keyboard, the fields and the file chooser of a page, as playwright has them.
function firefoxInput(page, folders) {
  const element = async (selector, text) => {
    const handle = text === undefined ? await page.$(selector) : (await page.evaluateHandle(byText, [selector, text])).asElement();
    if (!handle) throw new Error(text === undefined ? `no ${selector}` : `no ${selector} says "${text}"`);
    return handle;
  };
  // A key with its modifiers, as "Shift+ArrowLeft".
  const key = async (combo) => {
    const keys = combo === '+' ? ['+'] : combo.split('+');
    const main = keys.pop();
    for (const k of keys) await page.keyboard.down(k);
    await page.keyboard.press(main);
    for (const k of keys.reverse()) await page.keyboard.up(k);
  };
  const setChecked = async (selector, want) => {
    const box = await element(selector);
    if ((await box.evaluate((e) => e.checked)) !== want) await box.click();
    if ((await box.evaluate((e) => e.checked)) !== want) throw new Error(`${selector} did not become ${want ? 'checked' : 'unchecked'}`);
  };
  // As playwright's: the field's text selected and typed over, which the field's own undo
  // takes back (puppeteer's sets the value from script, which its undo does not know).
  const fill = async (selector, value) => {
    await (await element(selector)).focus();
    await key('Control+a');
    if (value === '') await page.keyboard.press('Delete');
    else await page.keyboard.type(value);
  };
  return { element, key, setChecked, fill, giveFiles: (files) => giveFirefoxFiles(page, element, folders, files) };
}

function dropFiles(page, list) {
  return page.evaluate((given) => {
    const transfer = new DataTransfer();
    for (const f of given) transfer.items.add(new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name, { type: f.mimeType }));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, list.map((f) => ({ name: f.name, mimeType: f.mimeType, base64: Buffer.from(f.buffer).toString('base64') })));
}

// Files by path to the chooser; files as bytes written to folders first, or dropped when
// their names are no file's.
async function giveFirefoxFiles(page, element, folders, files) {
  if (files.every((f) => typeof f === 'string')) return (await element('#chooser')).uploadFile(...files);
  const list = files.map(asPayload);
  if (list.some((f) => !f.name || f.name.includes('/') || f.name === '.' || f.name === '..')) return dropFiles(page, list);
  const folder = mkdtempSync(join(tmpdir(), 'zp-files-'));
  folders.push(folder);
  const paths = list.map((f, i) => {
    // Each in a folder of its own: two files of one name are two files.
    mkdirSync(join(folder, String(i)));
    writeFileSync(join(folder, String(i), f.name), f.buffer);
    return join(folder, String(i), f.name);
  });
  await (await element('#chooser')).uploadFile(...paths);
}

// The page as the tests drive it, the same for both browsers.
function firefoxTab(page, { events, shared, context, download, input }) {
  const { element, key, setChecked, fill, giveFiles } = input;
  return {
    events,
    shared: { context, events },
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    waitFor: (fn, arg, ms = WAIT_MS) => page.waitForFunction(fn, { timeout: ms }, arg).then(() => true, () => false),
    until: (fn, arg, ms = WAIT_MS) => page.waitForFunction(fn, { timeout: ms }, arg).then(() => {}, () => { throw new Error(`not so within ${ms} ms: ${fn}`); }),
    giveFiles,
    download,
    url: () => page.url(),
    reload: () => page.reload(),
    click: async (selector) => (await element(selector)).click(),
    clickText: async (selector, text) => (await element(selector, text)).click(),
    dblclick: async (selector) => (await element(selector)).click({ count: 2 }),
    fill,
    press: async (selector, combo) => {
      await page.focus(selector);
      await key(combo);
    },
    key,
    focus: (selector) => page.focus(selector),
    check: (selector) => setChecked(selector, true),
    uncheck: (selector) => setChecked(selector, false),
    isChecked: (selector) => page.$eval(selector, (e) => e.checked),
    $eval: (selector, fn) => page.$eval(selector, fn),
    $$eval: (selector, fn) => page.$$eval(selector, fn),
    mouse: mouseOf(page),
    sleep,
    setViewport: (width, height) => page.setViewport({ width, height }),
    screenshot: (path, { fullPage = true } = {}) => page.screenshot({ path, fullPage }),
    close: () => (shared ? page.close() : context.close()),
  };
}

// A page in a context of its own (with its own downloads folder), or in SHAREWITH's.
async function openFirefoxPage(browser, folders, download, url, { init, serve, shareWith } = {}) {
  const shared = shareWith?.shared;
  let context = shared?.context;
  if (!context) {
    const saved = mkdtempSync(join(tmpdir(), 'zp-downloads-'));
    folders.push(saved);
    context = await browser.createBrowserContext({ downloadBehavior: { policy: 'allow', downloadPath: saved } });
  }
  const events = shared?.events ?? newEvents();
  const page = await context.newPage();
  await page.setViewport(VIEWPORT);
  await page.setRequestInterception(true);
  firefoxEvents(page, url, serve, events);
  if (init) await page.evaluateOnNewDocument(init);
  await page.goto(url);
  return firefoxTab(page, { events, shared, context, download, input: firefoxInput(page, folders) });
}

async function firefox({ sound = false } = {}) {
  const { browser, server } = await launchFirefox(sound);
  const folders = [];
  const download = firefoxDownloads(browser);
  return {
    name: 'Firefox',
    open: (url, options) => openFirefoxPage(browser, folders, download, url, options),
    async close() {
      try {
        await browser.close();
      } finally {
        await server?.stop();
        for (const folder of folders) rmSync(folder, { recursive: true, force: true });
      }
    },
  };
}

export const BROWSERS = (process.env.ZP_BROWSERS || 'chromium,firefox').split(',').filter(Boolean);

export function launch(name, options) {
  if (name === 'chromium') return chromium(options);
  if (name === 'firefox') return firefox(options);
  throw new Error(`unknown browser '${name}'`);
}

export const fileUrl = (path) => pathToFileURL(path).href;

// A test's checks: each failure said at once and named with the browser it ran in (none
// outside one); inEachBrowser runs BODY(browser) in each browser in turn, a throw being one
// failure; finish exits 1 after any failure, else says PASSED.
export function checks() {
  const failures = [];
  let current = '';
  const check = (ok, what) => {
    if (!ok) {
      const who = current ? `${current}: ` : '';
      failures.push(`${who}${what}`);
      console.log(`FAIL ${who}${what}`);
    }
    return ok;
  };
  async function inEachBrowser(body, options) {
    for (const name of BROWSERS) {
      current = { chromium: 'Chromium', firefox: 'Firefox' }[name];
      let browser = null;
      try {
        browser = await launch(name, options);
        await body(browser);
      } catch (error) {
        check(false, `stopped: ${String(error.message ?? error).split('\n')[0]}`);
      } finally {
        await browser?.close();
      }
    }
    current = '';
  }
  function finish(passed) {
    if (failures.length) {
      console.log(`${failures.length} failed`);
      process.exit(1);
    }
    console.log(passed);
  }
  return { check, inEachBrowser, finish, browserName: () => current };
}
