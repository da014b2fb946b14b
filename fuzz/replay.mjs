// The wasm side of scripts/replay: every input of a list as a host session against the
// module compiled to WebAssembly (build/wasm/replay.wasm), each in a fresh instance, the
// traces written as replay.cpp writes them, each behind a line "input <path> <size>".
//
//   node fuzz/replay.mjs WASM LIST TRACE
// Exit status: 0 when every session kept the strict host's rules, 1 when one did not, 2 when
// the inputs or the module could not be had, 3 after a crash (a trap), which ends the trace.
import { readFileSync, writeFileSync, appendFileSync } from 'node:fs';
import { wasiImports } from '../tools/zone-preview/web/wasi.mjs';

class Abandoned extends Error {}

const [wasmPath, listPath, tracePath] = process.argv.slice(2);
if (!tracePath) {
  console.error('usage: node fuzz/replay.mjs WASM LIST TRACE');
  process.exit(2);
}
const compiled = new WebAssembly.Module(readFileSync(wasmPath));
const paths = readFileSync(listPath, 'latin1').split('\n').map((p) => p.replace(/\r$/, '')).filter((p) => p);
writeFileSync(tracePath, '');

let faults = 0;
for (const path of paths) {
  const data = readFileSync(path);
  let memory = null;
  const instance = new WebAssembly.Instance(compiled, {
    wasi_snapshot_preview1: wasiImports(() => memory, { stdout: (t) => process.stdout.write(t), stderr: (t) => process.stderr.write(t) }),
    replay: { abandon: () => { throw new Abandoned(); } },
  });
  const e = instance.exports;
  memory = e.memory;
  e._initialize();
  const traceText = () => Buffer.from(e.memory.buffer, e.replay_trace(), e.replay_trace_size()).toString('latin1');
  new Uint8Array(e.memory.buffer, e.replay_input(data.length), data.length).set(data);
  let status = 0;
  let crash = null;
  try {
    status = e.replay_play();
  } catch (error) {
    if (error instanceof Abandoned) status = 1;
    else if (error instanceof WebAssembly.RuntimeError) crash = `wasm trap: ${error.message}`;
    else throw error;
  }
  let trace = `input ${path} ${data.length}\n${traceText()}`;
  if (crash) {
    appendFileSync(tracePath, `${trace}  ! crash: ${crash}\n`, 'latin1');
    console.error(`replay: crash: ${crash}`);
    process.exit(3);
  }
  if (status === 2) {
    console.error(`replay: ${traceText().trim()}`);
    process.exit(2);
  }
  if (status === 1) {
    ++faults;
    console.error(`replay: ${path}: ${trace.slice(trace.lastIndexOf('  ! fault'))}`);
  }
  appendFileSync(tracePath, trace, 'latin1');
}
console.log(`replayed ${paths.length} inputs, ${faults} with a fault`);
process.exit(faults ? 1 : 0);
