// What the page was built or written with: the engine and, in a report, the inputs of the run
// it shows (zp-data); the examples (zp-examples), which a report leaves out. Each file is gzip
// in base64. The blocks are JSON in which '<', '>' and '&' are escapes, so that no name in
// them can end the script element or open a comment there.
const blockOf = (id) => document.getElementById(id);
const examplesBlock = blockOf('zp-examples');
export const data = { ...JSON.parse(blockOf('zp-data').textContent), examples: examplesBlock ? JSON.parse(examplesBlock.textContent) : {} };
// The page as it came, before its script changed anything: a report saved from it is this
// page with another data block and no examples.
const pristine = `<!DOCTYPE html>\n${document.documentElement.outerHTML}`;

// VALUE as JSON that no text in it can end the script element or open a comment in.
const scriptJson = (value) => JSON.stringify(value).replace(/[<>&\u2028\u2029]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);

// The element of a block, from its start tag to the end of its end tag.
function blockIn(page, id) {
  const start = page.indexOf(`<script type="application/json" id="${id}">`);
  if (start < 0) return null;
  const open = page.indexOf('>', start) + 1;
  const close = page.indexOf('</script>', open);
  return { start, open, close, end: close + '</script>'.length };
}

// The page with REPORT in its data block, as zone-preview.exe's --report writes one.
export function pageWithReport(report) {
  let page = pristine;
  const examples = blockIn(page, 'zp-examples');
  if (examples) page = page.slice(0, examples.start) + page.slice(examples.end);
  const block = blockIn(page, 'zp-data');
  return page.slice(0, block.open) + scriptJson({ report, engine: data.engine }) + page.slice(block.close);
}

const streamed = async (bytes, transform) => new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(transform)).arrayBuffer());

// The bytes as gzip in base64, read off the page's thread.
export async function packed(bytes) {
  const gzip = await streamed(bytes, new CompressionStream('gzip'));
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result).slice(String(reader.result).indexOf(',') + 1));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(new Blob([gzip]));
  });
}

// A file of a data block: its bytes, from gzip in base64.
export async function unpacked(base64) {
  const text = atob(base64);
  const gzip = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) gzip[i] = text.charCodeAt(i);
  return streamed(gzip, new DecompressionStream('gzip'));
}

// The files of an example or a report, by name.
export const filesOf = async (encoded) => new Map(await Promise.all(Object.entries(encoded).map(async ([name, b64]) => [name, await unpacked(b64)])));
