// Sound: the file heard looped at the standing volume while the listener moves, and a
// flight's sounds mixed as the CLI's WAV mixes them.
import { $ } from './dom.js';
import { on, session } from './session.js';
import { say } from './work.js';

// A sound device asleep may take a second or two to wake.
const START_WAIT_MS = 3000;
const decoder = new TextDecoder();
export const live = { context: null, source: null, gain: null, name: '' };

// The page's audio context, running; null (the page says why) when the browser cannot start it.
export async function runningContext() {
  if (!live.context) {
    live.context = new AudioContext();
    live.gain = live.context.createGain();
    live.gain.connect(live.context.destination);
  }
  const context = live.context;
  if (context.state !== 'running') {
    await Promise.race([context.resume().catch(() => {}), new Promise((resolve) => setTimeout(resolve, START_WAIT_MS))]);
  }
  if (context.state !== 'running') {
    say(`The sound cannot start: the browser's audio stays ${context.state} (no sound output on this machine, or the browser waits for a click on the page).`);
    return null;
  }
  return context;
}

// The heard file looped at the standing volume, while the switch is on.
export async function playHeard() {
  const step = session.step;
  const name = step && step.sound && session.files.has(step.sound) ? step.sound : '';
  if (!$('play').checked) {
    stopLive();
    return;
  }
  const context = await runningContext();
  if (!context) return;
  live.gain.gain.value = step && step.standing !== null ? step.standing : 0;
  if (name === live.name) return;
  stopLive();
  live.name = name;
  if (!name) return;
  const buffer = soundBuffer(context, session.files.get(name));
  if (!buffer) say(`${name} is heard but cannot be played here: the page plays 8- and 16-bit PCM WAV files.`);
  if (!buffer || live.name !== name) return;
  live.source = context.createBufferSource();
  live.source.buffer = buffer;
  live.source.loop = true;
  live.source.connect(live.gain);
  live.source.start();
}

function stopLive() {
  if (live.source) live.source.stop();
  live.source = null;
  live.name = '';
}

// A sound file's samples for playing, made the first time it is played and kept while its
// bytes are the ones the page holds (an AudioBuffer serves any context).
const buffers = new WeakMap();
export function soundBuffer(context, bytes) {
  if (!buffers.has(bytes)) buffers.set(bytes, monoBuffer(context, bytes));
  return buffers.get(bytes);
}

// An 8- or 16-bit PCM WAV's samples as one channel, the channels averaged, as the CLI mixes
// them; null for any other file.
function monoBuffer(context, bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 12, format = null, data = null;
  while (at + 8 <= view.byteLength) {
    const id = decoder.decode(bytes.subarray(at, at + 4));
    const size = view.getUint32(at + 4, true);
    if (id === 'fmt ' && at + 24 <= view.byteLength) format = { channels: view.getUint16(at + 10, true), rate: view.getUint32(at + 12, true), bits: view.getUint16(at + 22, true) };
    if (id === 'data') data = { at: at + 8, size: Math.min(size, view.byteLength - at - 8) };
    at += 8 + size + (size & 1);
  }
  if (!format || !data || (format.bits !== 16 && format.bits !== 8) || format.channels < 1 || !(format.rate >= 3000 && format.rate <= 768000)) return null;
  // 16 bits signed, 8 bits unsigned about 128, as the engine reads them.
  const size = format.bits / 8;
  const sample = size === 2 ? (at) => view.getInt16(at, true) / 32768 : (at) => (view.getUint8(at) - 128) / 128;
  const frames = Math.floor(data.size / (size * format.channels));
  if (frames < 1) return null;
  const buffer = context.createBuffer(1, frames, format.rate);
  const mono = buffer.getChannelData(0);
  for (let f = 0; f < frames; f++) {
    let sum = 0;
    for (let c = 0; c < format.channels; c++) sum += sample(data.at + size * (f * format.channels + c));
    mono[f] = sum / format.channels;
  }
  return buffer;
}

on('stepped', () => playHeard().catch((error) => say(`The sound failed: ${error.message}`)));
$('play').addEventListener('change', () => playHeard().catch((error) => say(`The sound failed: ${error.message}`)));
