// The panel: the update just made, as the plug-in saw it.
import { $, el, setText } from './dom.js';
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
  setText($('calls'), step ? step.calls || '(none)' : '-');
  setText($('lifecycle'), step ? step.lifecycle.map((e) => `${e.created ? 'created' : 'destroyed'} object ${e.object + 1}: ${e.calls}`).join('\n') : '');
  $('distances').replaceChildren(...(step && s ? distanceRows(step, s) : []));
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
