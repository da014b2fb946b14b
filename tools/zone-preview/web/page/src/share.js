// "Save as report": the page as zone-preview.exe's --report writes it, with what the author
// has open now: the scenery as edited, the sounds it names, the path or the route drawn, the
// options, and the view (the map's centre and zoom, the flight's cursor).
import { $, el } from './dom.js';
import { packed, pageWithReport } from './data.js';
import { flight } from './flight.js';
import { map } from './map_view.js';
import { session } from './session.js';
import { say, work } from './work.js';

async function report() {
  const sounds = session.info?.scenery ? session.info.scenery.sounds : [];
  const names = [session.scenery, ...sounds, session.path].filter((name) => name && session.files.has(name));
  const files = {};
  for (const name of new Set(names)) files[name] = await packed(session.files.get(name));
  const centre = map.getCenter();
  const out = {
    scenery: session.scenery, path: session.path, files, loadRadiusNm: session.loadRadiusNm,
    speedKt: Number($('path-speed').value) || 0, track: session.pathOptions.track || 0, stepS: flight.pass?.stepS ?? flight.hover?.stepS ?? 1,
    view: { centre: [centre.lat, centre.lng], zoom: map.getZoom(), cursorS: flight.run ? flight.cursorTime : null },
  };
  if (flight.pass) out.pass = { from: flight.pass.from, to: flight.pass.to };
  if (flight.hover) out.hover = { at: flight.hover.at, durationS: flight.hover.durationS };
  if (flight.waypoints.length >= 2) {
    out.route = { waypoints: flight.waypoints, speedKt: Number($('route-speed').value), stepS: Number($('route-step').value), altFt: Number($('route-altitude').value) || 0 };
  }
  return out;
}

export function saveReport() {
  return work('Writing the report', async () => {
    const page = pageWithReport(await report());
    const name = `${session.scenery.split('/').pop().replace(/\.[^.]*$/, '')}-report.html`;
    const link = el('a', { href: URL.createObjectURL(new Blob([page], { type: 'text/html' })), download: name });
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    say(`${name} holds ${session.scenery}${session.edited ? ' as edited' : ''}, its sounds, ${flight.waypoints.length >= 2 ? 'the route drawn' : session.path || 'no path'} and this view; opened, it runs the flight.`);
  });
}

$('save-report').addEventListener('click', saveReport);
