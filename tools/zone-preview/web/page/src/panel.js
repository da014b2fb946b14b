// The panel: the update just made, as the plug-in saw it.
import { $, el, setText } from './dom.js';
import { objectLabel } from './object_names.js';
import { on, session } from './session.js';

const NEAREST = 5;

function show() {
  const { step, listener, info } = session;
  const s = info && info.scenery;
  const position = $('position');
  setText(position, listener ? `${listener[0].toFixed(6)}, ${listener[1].toFixed(6)}, ${listener[2]} ft` : '-');
  Object.assign(position.dataset, listener ? { lat: listener[0], lon: listener[1], alt: listener[2] } : { lat: '', lon: '', alt: '' });
  setText($('step'), step ? `${step.step + 1} (time ${step.time} s)` : '-');
  setText($('volume'), step ? step.volumeText : '-');
  const driver = step && step.driver >= 0 ? s.entries[step.driver] : null;
  const heardAs = driver && step.sound && step.sound !== driver.sound ? `, heard as ${step.sound}` : '';
  setText($('set-by'), driver ? `place p${step.driver + 1} (object ${driver.object + 1}, line ${driver.line}, ${driver.sound}${heardAs})` : step ? 'no volume given yet' : '-');
  setText($('sound'), step ? step.sound || 'none' : '-');
  setText($('in-range'), step ? step.inRange.map((p) => `p${p + 1}`).join(', ') || 'none' : '-');
  // The object whose places the update measured: with a load radius, the latest created of
  // those alive.
  setText($('served'), !step ? '-' : step.served >= 0 ? `object ${step.served + 1} (line ${s.objects[step.served].line})` : 'none: no object alive');
  setText($('alive'), !step ? '-' : aliveText(step, s));
  setText($('calls'), step ? step.calls || '(none)' : '-');
  setText($('lifecycle'), step ? step.lifecycle.map((e) => `${e.created ? 'created' : 'destroyed'} object ${e.object + 1}: ${e.calls}`).join('\n') : '');
  $('distances').replaceChildren(...(step && s ? distanceRows(step, s) : []));
  setText($('height-note'), (step && s && listener && heightNote(step, s, listener[2])) || '-');
}

// The objects created and not destroyed, by name; at most a few dozen of them written out.
function aliveText(step, s) {
  const ALIVE_SHOWN = 24;
  if (!step.alive.length) return 'none';
  const named = step.alive.slice(0, ALIVE_SHOWN).map((o) => objectLabel(o, s.objects[o]));
  const more = step.alive.length - named.length;
  return named.join(', ') + (more > 0 ? ` and ${more} more` : '') + (session.loadRadiusNm > 0 ? '' : ' (no load radius: all from the set-up on)');
}

// The places measured out of range only for the height between them and the listener: near
// enough over the ground, too far in all. The engine measures the slant distance; its ground
// part is what the height leaves of it.
function heightNote(step, s, listenerAltFt) {
  const inRange = new Set(step.inRange);
  const notes = [];
  step.distance.forEach((d, p) => {
    const entry = s.entries[p];
    const rangeFt = s.objects[entry.object].rangeFt;
    if (d === null || inRange.has(p) || !entry.place || !(rangeFt > 0) || d < rangeFt) return;
    const height = listenerAltFt - entry.place[2];
    const ground = Math.sqrt(Math.max(0, d * d - height * height));
    if (ground < rangeFt) notes.push({ p, d, ground, height, rangeFt });
  });
  notes.sort((a, b) => a.ground - b.ground);
  return notes.slice(0, 3).map(({ p, d, ground, height, rangeFt }) =>
    `p${p + 1} is ${ground.toFixed(0)} ft away over the ground, within its range of ${rangeFt.toFixed(0)} ft, but the listener is ${Math.abs(height).toFixed(0)} ft ${height > 0 ? 'above' : 'below'} it: ${d.toFixed(0)} ft in all, out of range.`).join(' ');
}

// The nearest few places that the plug-in measured, and every one in range; distances in feet.
function distanceRows(step, s) {
  const inRange = new Set(step.inRange);
  const measured = [];
  step.distance.forEach((d, p) => d !== null && measured.push({ p, d }));
  measured.sort((a, b) => a.d - b.d);
  const shown = measured.filter((x, i) => i < NEAREST || inRange.has(x.p));
  if (!shown.length) return [el('tr', {}, el('td', { colSpan: 5 }, 'no place measured in this update'))];
  return shown.map(({ p, d }) => el('tr', { className: inRange.has(p) ? 'in-range' : '' },
    ...[`p${p + 1}`, `o${s.entries[p].object + 1}`, s.entries[p].sound, d.toFixed(1), inRange.has(p) ? 'yes' : ''].map((text) => el('td', {}, text))));
}

function showStatus() {
  const { info } = session;
  setText($('status'), !info ? '' : info.status === 2 ? 'The scenery has errors: the plug-in is not run. The map shows what can be read.' : info.status === 1 ? info.fault : '');
}

on('loaded', showStatus);
on('restarted', showStatus);
on('stepped', show);
on('loaded', show);
