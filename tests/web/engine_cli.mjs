// zone-preview.exe's command line, as far as the comparison needs it, on the engine in
// WebAssembly: the scenery and every file of its folder, the path, and the outputs printed
// where zone-preview.exe prints them (the table and the summary on standard output, the
// findings on standard error, a check's on standard output), with its exit status.
//
//   node tests/web/engine_cli.mjs ENGINE.wasm SCENERY [--path CSV | --from LAT,LON[,ALT]
//        --to LAT,LON[,ALT] --speed KNOTS [--step SECONDS]] [--load-radius NM] [--check]
//        [--strict] [--no-table] [--timings]
//   node tests/web/engine_cli.mjs ENGINE.wasm --path-formats    (the formats' words, one a line)
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { Engine } from '../../tools/zone-preview/web/engine.mjs';

const [wasmPath, ...args] = process.argv.slice(2);
if (args[0] === '--path-formats') {
  console.log(new Engine(new WebAssembly.Module(readFileSync(wasmPath))).pathFormats().join('\n'));
  process.exit(0);
}
const options = { scenery: '', path: '', check: false, strict: false, table: true, loadRadiusNm: 0 };
let from, to, speedKt, stepS = 1, timings = false;
const point = (text) => text.split(',').map(Number);
for (let i = 0; i < args.length; i++) {
  const a = args[i];
  if (a === '--path') options.path = args[++i];
  else if (a === '--from') from = point(args[++i]);
  else if (a === '--to') to = point(args[++i]);
  else if (a === '--speed') speedKt = Number(args[++i]);
  else if (a === '--step') stepS = Number(args[++i]);
  else if (a === '--load-radius') options.loadRadiusNm = Number(args[++i]);
  else if (a === '--check') options.check = true;
  else if (a === '--strict') options.strict = true;
  else if (a === '--no-table') options.table = false;
  else if (a === '--timings') timings = true;
  else if (!a.startsWith('-') && !options.scenery) options.scenery = a;
  else {
    console.error(`engine_cli: cannot take '${a}'`);
    process.exit(64);
  }
}

let start = performance.now();
const lap = (what) => {
  const now = performance.now();
  if (timings) console.error(`timing: ${what.padEnd(8)} ${((now - start) / 1000).toFixed(3).padStart(8)} s`);
  start = now;
};
const engine = new Engine(new WebAssembly.Module(readFileSync(wasmPath)));
lap('compile');
const slash = options.scenery.lastIndexOf('/');
const dir = slash < 0 ? '' : options.scenery.slice(0, slash + 1);
for (const name of readdirSync(dir || '.')) {
  if (statSync(dir + name).isFile()) engine.addFile(dir + name, readFileSync(dir + name));
}
if (options.path) engine.addFile(options.path, readFileSync(options.path));
if (from) engine.setPass({ from, to, speedKt, stepS });
lap('files');
const out = engine.run(options);
lap('run');
if (options.check) {
  process.stdout.write(out.listing);
} else {
  process.stderr.write(out.listing);
  if (out.fault) process.stderr.write(`${out.fault}\n`);
  process.stdout.write(out.table + out.summary);
}
process.exitCode = out.status;
