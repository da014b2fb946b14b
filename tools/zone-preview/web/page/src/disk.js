// Files the browser lets the page keep a handle on (where it offers showOpenFilePicker):
// "Reload from disk" reads them again without a dialog, and "Save the scenery" writes the
// scenery back in place once allowed. Elsewhere the page reads what is chosen or dropped and
// saves by a download.
import { $, setText } from './dom.js';
import { openFiles } from './files.js';
import { session } from './session.js';
import { handled, say, work } from './work.js';

const handles = new Map();  // name -> file handle
const offered = typeof window.showOpenFilePicker === 'function';

$('open-disk').hidden = !offered;
$('reload-disk').hidden = !offered;

function showHandles() {
  $('reload-disk').disabled = handles.size === 0;
  $('reload-disk').title = handles.size ? `reads ${[...handles.keys()].join(', ')} again` : 'open files with "Open from disk" first';
}

async function openFromDisk() {
  let picked;
  try {
    picked = await window.showOpenFilePicker({ multiple: true });
  } catch (error) {
    if (error?.name === 'AbortError') return;
    throw error;
  }
  const files = await Promise.all(picked.map((handle) => handle.getFile()));
  picked.forEach((handle, i) => handles.set(files[i].name, handle));
  showHandles();
  await openFiles(files);
}

async function reloadFromDisk() {
  const files = await Promise.all([...handles.values()].map((handle) => handle.getFile()));
  await openFiles(files);
}

// Files given by the chooser or a drop are not the ones on disk any more.
export function forgetHandles(names) {
  for (const name of names) handles.delete(name);
  showHandles();
}

// The scenery written back where it was opened from; false when there is no handle on it or
// the browser was not allowed to write it.
export async function saveInPlace() {
  const handle = handles.get(session.scenery);
  if (!handle) return false;
  const mode = { mode: 'readwrite' };
  if ((await handle.queryPermission?.(mode)) !== 'granted' && (await handle.requestPermission?.(mode)) !== 'granted') {
    say(`${session.scenery} may not be written in place: it is saved as a download instead.`);
    return false;
  }
  const writable = await handle.createWritable();
  await writable.write(session.files.get(session.scenery));
  await writable.close();
  setText($('message'), `${session.scenery} saved in place.`);
  return true;
}

$('open-disk').addEventListener('click', handled(() => work('Opening from disk', openFromDisk)));
$('reload-disk').addEventListener('click', handled(() => work('Reading the files again from disk', reloadFromDisk)));
showHandles();
