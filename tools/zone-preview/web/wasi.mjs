// The few WASI calls our wasm32-wasi programs make, for Node.js and for a page alike: text
// written to standard output and error goes to the given sinks, the clock is the
// performance clock, there are no files and no environment. Any other call answers ENOSYS.
const ESUCCESS = 0;
const EBADF = 8;
const ENOSYS = 52;

export class WasiExit extends Error {
  constructor(code) {
    super(`the program exited with status ${code}`);
    this.code = code;
  }
}

// sinks: { stdout(text), stderr(text) }; getMemory() gives the instance's memory once it exists.
export function wasiImports(getMemory, sinks = {}) {
  const decoder = new TextDecoder();
  const view = () => new DataView(getMemory().buffer);
  const known = {
    fd_write(fd, iovs, count, written) {
      const sink = fd === 1 ? sinks.stdout : fd === 2 ? sinks.stderr : null;
      if (fd !== 1 && fd !== 2) return EBADF;
      const memory = new Uint8Array(getMemory().buffer);
      let total = 0;
      let text = '';
      for (let i = 0; i < count; i++) {
        const base = view().getUint32(iovs + 8 * i, true);
        const length = view().getUint32(iovs + 8 * i + 4, true);
        text += decoder.decode(memory.subarray(base, base + length), { stream: true });
        total += length;
      }
      if (sink) sink(text);
      view().setUint32(written, total, true);
      return ESUCCESS;
    },
    fd_close: () => ESUCCESS,
    fd_prestat_get: () => EBADF,  // no directory is open to the program
    fd_seek: () => ESUCCESS,
    fd_fdstat_get(fd, stat) {
      if (fd > 2) return EBADF;
      const v = view();
      v.setUint8(stat, 2);  // a character device
      for (let at = 1; at < 24; at++) v.setUint8(stat + at, 0);
      return ESUCCESS;
    },
    environ_sizes_get(count, size) {
      view().setUint32(count, 0, true);
      view().setUint32(size, 0, true);
      return ESUCCESS;
    },
    environ_get: () => ESUCCESS,
    clock_time_get(id, precision, time) {
      view().setBigUint64(time, BigInt(Math.round(performance.now() * 1e6)), true);
      return ESUCCESS;
    },
    proc_exit(code) {
      throw new WasiExit(code);
    },
  };
  return new Proxy(known, { get: (calls, name) => calls[name] ?? (() => ENOSYS) });
}
