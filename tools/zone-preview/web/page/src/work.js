// The page's work with the engine: every request goes through here. Work that takes longer
// than PROGRESS_MS shows what it is doing and can be cancelled (Escape, the button, or a new
// file); every failure is shown as a message, never left as an unhandled rejection.
import { $, setText } from './dom.js';
import { Cancelled, createEngine } from './engine_client.js';

const PROGRESS_MS = 200;
let engine = null;
let tasks = 0;
const shown = { label: '', since: 0, timer: 0 };

export async function startEngine(module) {
  engine = createEngine(module);
  await engine.ready;
}

export const request = (op, args) => engine.send(op, args);

// Runs BODY (an async function) as one piece of work named LABEL: progress after a moment,
// its failure said in the page. Resolves to BODY's result, or undefined when it failed or was
// cancelled.
export async function work(label, body) {
  tasks++;
  const since = performance.now();
  const timer = setTimeout(() => showProgress(label, since), PROGRESS_MS);
  try {
    return await body();
  } catch (error) {
    if (error instanceof Cancelled || error?.cancelled) say(`Cancelled: ${label}.`);
    else {
      say(`${label} failed: ${error?.message ?? error}`);
      console.warn(error?.stack);
    }
    return undefined;
  } finally {
    clearTimeout(timer);
    tasks--;
    if (tasks === 0) hideProgress();
  }
}

function showProgress(label, since) {
  Object.assign(shown, { label, since });
  $('progress').hidden = false;
  const tick = () => {
    if ($('progress').hidden) return;
    setText($('progress-text'), `${shown.label}: ${((performance.now() - shown.since) / 1000).toFixed(1)} s`);
    shown.timer = setTimeout(tick, 100);
  };
  tick();
}

function hideProgress() {
  clearTimeout(shown.timer);
  $('progress').hidden = true;
}

// Stops what the engine is doing, and gives the new thread the session's files again unless
// RESTORE is false (new files are coming) or something newer was asked for meanwhile; true
// when something was stopped.
export async function cancel({ restore = true } = {}) {
  if (!engine.busy()) return false;
  const asked = cancelHooks.before();
  try {
    await engine.cancel();
  } catch (error) {
    // Cancelled again while the new thread started: that cancel restores.
    if (!error?.cancelled) say(`The engine could not start again: ${error?.message ?? error}`);
    return true;
  }
  if (restore) await cancelHooks.after(asked);
  return true;
}
// BEFORE() says what was asked last when a cancel begins; AFTER(that) gives the new thread
// what it needs, unless something newer was asked for since.
const cancelHooks = { before: () => null, after: async () => {} };
export const whenCancelled = (before, after) => Object.assign(cancelHooks, { before, after });
export const restore = () => cancelHooks.after(cancelHooks.before());
export const busy = () => engine.busy();

// Resolves once nothing is being done and a frame has been drawn since.
export function idle() {
  return new Promise((resolve) => {
    const check = () => {
      if (tasks === 0 && !engine.busy()) requestAnimationFrame(() => (tasks === 0 && !engine.busy() ? resolve() : setTimeout(check, 5)));
      else setTimeout(check, 5);
    };
    check();
  });
}

export function say(text) {
  setText($('message'), text);
}

// A handler run at once, whose failure or rejected promise is said, never left unhandled.
export const handled = (handler) => (...args) => {
  const failed = (error) => say(`Something failed: ${error?.message ?? error}`);
  try {
    Promise.resolve(handler(...args)).catch(failed);
  } catch (error) {
    failed(error);
  }
};

// Only work long enough to show its progress is cancelled: a move or a row is not.
const cancelShown = handled(() => (!$('progress').hidden ? cancel() : undefined));
$('cancel').addEventListener('click', cancelShown);
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape') cancelShown();
});
