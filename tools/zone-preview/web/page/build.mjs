// Builds zone-preview.html, one file with nothing to fetch: the page's script bundled with
// Leaflet by esbuild's command line (the engine's thread inside it as text, started from a
// blob), the styles,
// the engine's wasm and the examples' files inline, each gzip in base64 (the page reads them
// with the browser's DecompressionStream). The page's policy allows its one script and its
// one style sheet by their hashes, and nothing inline besides.
//   node build.mjs ESBUILD MODULES ENGINE.wasm EXAMPLES_DIR OUT.html
// MODULES: the folders (':' between them) where the packages the page imports are, Leaflet's
// among them (Debian's node-leaflet: /usr/share/nodejs).
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { constants, gzipSync } from 'node:zlib';

const [esbuild, modulesList, enginePath, examplesDir, out] = process.argv.slice(2);
const modules = modulesList.split(':').filter(Boolean).map((dir) => resolve(dir));
const here = dirname(fileURLToPath(import.meta.url));
const TARGET = ['chrome100', 'firefox115', 'safari15'];

// The page builds its elements with the DOM API: no source of its own sets markup from text.
const MARKUP = /\.(innerHTML|outerHTML)\s*=|insertAdjacentHTML|document\.write|createContextualFragment/;
for (const file of readdirSync(join(here, 'src'))) {
  const found = readFileSync(join(here, 'src', file), 'utf8').split('\n').findIndex((line) => MARKUP.test(line));
  if (found >= 0) throw new Error(`src/${file}:${found + 1}: markup set from text; build the elements with dom.js`);
}

// esbuild with ARGS, INPUT on its standard input: its output. The packages the page imports
// are found in MODULES; Leaflet by its package's "main" (Debian's names a "module" file that
// it does not ship).
const esbuilt = (args, input) => execFileSync(esbuild, [...args, '--log-level=warning'], {
  input, encoding: 'utf8', maxBuffer: 256 << 20, env: { ...process.env, NODE_PATH: modules.join(':') },
});
const bundle = (entry, defines = []) => esbuilt([join(here, 'src', entry), '--bundle', '--minify', '--format=iife',
  `--target=${TARGET.join(',')}`, '--main-fields=main', '--legal-comments=inline', ...defines]);

// The engine's thread goes in as a string where the page's script names WORKER_SOURCE: a name
// in the bundle first, then the text (too long for a command line).
const WORKER_NAME = 'zpWorkerSourceText';
const worker = bundle('engine_worker.js');
const bundled = bundle('main.js', [`--define:WORKER_SOURCE=${WORKER_NAME}`]);
const named = bundled.split(WORKER_NAME).length - 1;
if (named !== 1) throw new Error(`the page's bundle names ${WORKER_NAME} ${named} times, not once`);
const script = bundled.replace(WORKER_NAME, () => JSON.stringify(worker)).replaceAll('</script', '<\\/script');
// Leaflet's images are for controls and icons that the page does not use; no url() is left
// for the page to fetch.
const leafletDir = modules.map((dir) => join(dir, 'leaflet')).find((dir) => existsSync(join(dir, 'dist/leaflet.css')));
if (!leafletDir) throw new Error(`no leaflet/dist/leaflet.css in ${modules.join(', ')}`);
const leafletCss = readFileSync(join(leafletDir, 'dist/leaflet.css'), 'utf8').replace(/url\([^)]*\)/g, 'none');
const styles = esbuilt(['--loader=css', '--minify'], leafletCss + readFileSync(join(here, 'page.css'), 'utf8')).replaceAll('</', '<\\/');

// A file's bytes as gzip in base64: no name and no time in it, so the same bytes give the same text.
const packed = (bytes) => gzipSync(bytes, { level: constants.Z_BEST_COMPRESSION }).toString('base64');
// The examples: the scenery, its sounds and its path; the coast with its load radius. They
// have a block of their own, which a report leaves out.
const examples = {};
for (const [name, loadRadiusNm] of [['harbour', 0], ['airfield', 0], ['coast', 1.5]]) {
  const dir = join(examplesDir, name);
  const files = {};
  for (const file of readdirSync(dir).sort()) files[file] = packed(readFileSync(join(dir, file)));
  examples[name] = { scenery: `${name}.scn`, path: `${name}-path.csv`, loadRadiusNm, files };
}
// No text in a data block can end the script element or open a comment in it.
const scriptJson = (value) => JSON.stringify(value).replace(/[<>&\u2028\u2029]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
const data = scriptJson({ engine: packed(readFileSync(enginePath)) });

const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const policy = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  'worker-src blob:',
  `style-src ${hash(styles)}`,
  'img-src data: blob: https:',
  'media-src data: blob:',
  "connect-src 'none'",
  "object-src 'none'",
  "frame-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const page = readFileSync(join(here, 'page.html'), 'utf8')
  .replace('/*POLICY*/', () => policy)
  .replace('/*STYLES*/', () => styles)
  .replace('/*DATA*/', () => data)
  .replace('/*EXAMPLES*/', () => scriptJson(examples))
  .replace('/*SCRIPT*/', () => script);
writeFileSync(resolve(out), page);
