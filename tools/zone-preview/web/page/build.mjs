// Builds zone-preview.html, one file with nothing to fetch: the page's script bundled with
// Leaflet by esbuild, the styles, the engine's wasm and the examples' files inline.
//   node build.mjs NODE_MODULES ENGINE.wasm EXAMPLES_DIR OUT.html
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const [modules, enginePath, examplesDir, out] = process.argv.slice(2).map((p) => resolve(p));
const here = dirname(fileURLToPath(import.meta.url));
const esbuild = createRequire(join(modules, 'x.js'))('esbuild');

const script = await esbuild.build({
  entryPoints: [join(here, 'main.js')],
  bundle: true,
  minify: true,
  format: 'iife',
  target: 'chrome100',
  nodePaths: [modules],
  write: false,
  legalComments: 'inline',
});
// Leaflet's images are for controls and icons that the page does not use; no url() is left
// for the page to fetch.
const leafletCss = readFileSync(join(modules, 'leaflet/dist/leaflet.css'), 'utf8').replace(/url\([^)]*\)/g, 'none');
const styles = await esbuild.transform(leafletCss + readFileSync(join(here, 'page.css'), 'utf8'), { loader: 'css', minify: true });

// The examples: the scenery, its sounds and its path; the coast with its load radius.
const examples = {};
for (const [name, loadRadiusNm] of [['harbour', 0], ['airfield', 0], ['coast', 1.5]]) {
  const dir = join(examplesDir, name);
  const files = {};
  for (const file of readdirSync(dir)) files[file] = readFileSync(join(dir, file)).toString('base64');
  examples[name] = { scenery: `${name}.scn`, path: `${name}-path.csv`, loadRadiusNm, files };
}
const data = JSON.stringify({ engine: readFileSync(enginePath).toString('base64'), examples });

const page = readFileSync(join(here, 'page.html'), 'utf8')
  .replace('/*STYLES*/', () => styles.code.replaceAll('</', '<\\/'))
  .replace('/*DATA*/', () => data)
  .replace('/*SCRIPT*/', () => script.outputFiles[0].text.replaceAll('</script', '<\\/script'));
writeFileSync(out, page);
