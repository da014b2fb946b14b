// Builds zone-preview.html, one file with nothing to fetch: the page's script bundled with
// Leaflet by esbuild (the engine's thread inside it as text, started from a blob), the styles,
// the engine's wasm and the examples' files inline, each gzip in base64 (the page reads them
// with the browser's DecompressionStream). The page's policy allows its one script and its
// one style sheet by their hashes, and nothing inline besides.
//   node build.mjs NODE_MODULES ENGINE.wasm EXAMPLES_DIR OUT.html
import { createHash } from 'node:crypto';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { constants, gzipSync } from 'node:zlib';

const [modules, enginePath, examplesDir, out] = process.argv.slice(2).map((p) => resolve(p));
const here = dirname(fileURLToPath(import.meta.url));
const esbuild = createRequire(join(modules, 'x.js'))('esbuild');
const TARGET = ['chrome100', 'firefox115', 'safari15'];

// The page builds its elements with the DOM API: no source of its own sets markup from text.
const MARKUP = /\.(innerHTML|outerHTML)\s*=|insertAdjacentHTML|document\.write|createContextualFragment/;
for (const file of readdirSync(join(here, 'src'))) {
  const found = readFileSync(join(here, 'src', file), 'utf8').split('\n').findIndex((line) => MARKUP.test(line));
  if (found >= 0) throw new Error(`src/${file}:${found + 1}: markup set from text; build the elements with dom.js`);
}

const bundle = async (entry, define = {}) => (await esbuild.build({
  entryPoints: [join(here, 'src', entry)],
  bundle: true,
  minify: true,
  format: 'iife',
  target: TARGET,
  nodePaths: [modules],
  write: false,
  legalComments: 'inline',
  define,
})).outputFiles[0].text;

const worker = await bundle('engine_worker.js');
const script = (await bundle('main.js', { WORKER_SOURCE: JSON.stringify(worker) })).replaceAll('</script', '<\\/script');
// Leaflet's images are for controls and icons that the page does not use; no url() is left
// for the page to fetch.
const leafletCss = readFileSync(join(modules, 'leaflet/dist/leaflet.css'), 'utf8').replace(/url\([^)]*\)/g, 'none');
const styles = (await esbuild.transform(leafletCss + readFileSync(join(here, 'page.css'), 'utf8'), { loader: 'css', minify: true })).code.replaceAll('</', '<\\/');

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
writeFileSync(out, page);
