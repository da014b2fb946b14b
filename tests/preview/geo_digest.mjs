// Runs geo_digest.wasm's export under Node.js: node geo_digest.mjs GEO_DIGEST.wasm
import { readFileSync } from 'node:fs';
import { wasiImports } from '../../tools/zone-preview/web/wasi.mjs';

let memory = null;
const { exports } = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(process.argv[2])), {
  wasi_snapshot_preview1: wasiImports(() => memory, { stdout: (t) => process.stdout.write(t), stderr: (t) => process.stderr.write(t) }),
});
memory = exports.memory;
exports._initialize();
process.exitCode = exports.geo_digest();
