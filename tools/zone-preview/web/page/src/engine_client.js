// The page's side of the engine's thread: each request a promise, answered in order. Work
// that takes long can be cancelled: the thread is stopped and a new one started, which knows
// nothing until it is given the files again.
/* global WORKER_SOURCE */
export class Cancelled extends Error {
  constructor() {
    super('cancelled');
    this.cancelled = true;
  }
}

export function createEngine(module, { onBusy } = {}) {
  const workerUrl = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));
  let worker = null;
  let nextId = 1;
  const pending = new Map();

  function spawn() {
    worker = new Worker(workerUrl);
    worker.onmessage = ({ data }) => {
      const call = pending.get(data.id);
      if (!call) return;
      pending.delete(data.id);
      if (pending.size === 0 && onBusy) onBusy(false);
      if ('error' in data) call.reject(new Error(`the engine failed: ${data.error}`));
      else call.resolve(data.result);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      const error = new Error(`the engine's thread failed: ${event.message || 'no reason given'}`);
      for (const call of pending.values()) call.reject(error);
      pending.clear();
      if (onBusy) onBusy(false);
    };
    return send('start', { module });
  }

  function send(op, args = {}) {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject, op });
      if (pending.size === 1 && onBusy) onBusy(true);
      worker.postMessage({ id, op, args });
    });
  }

  // Every request not answered yet is refused with Cancelled.
  function cancel() {
    worker.terminate();
    const calls = [...pending.values()];
    pending.clear();
    for (const call of calls) call.reject(new Cancelled());
    if (onBusy) onBusy(false);
    return spawn();
  }

  const ready = spawn();
  return { ready, send, cancel, busy: () => pending.size > 0 };
}
