// What the page was built or written with: the engine, the examples and, in a report, the
// inputs of the run it shows. The block is JSON in which '<', '>' and '&' are escapes, so
// that no name in it can end the script element or open a comment there.
const block = document.getElementById('zp-data');
export const data = JSON.parse(block.textContent);
// The page as it came, before its script changed anything: a report saved from it is this
// page with another data block.
const pristine = `<!DOCTYPE html>\n${document.documentElement.outerHTML}`;

// VALUE as JSON that no text in it can end the script element or open a comment in.
const scriptJson = (value) => JSON.stringify(value).replace(/[<>&\u2028\u2029]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);

// The page with REPORT in its data block, as zone-preview.exe's --report writes one.
export function pageWithReport(report) {
  const start = pristine.indexOf('<script type="application/json" id="zp-data">');
  const open = pristine.indexOf('>', start) + 1;
  const close = pristine.indexOf('</script>', open);
  return pristine.slice(0, open) + scriptJson({ ...data, report }) + pristine.slice(close);
}

// The bytes in base64, read off the page's thread.
export function base64Of(bytes) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result).slice(String(reader.result).indexOf(',') + 1));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(new Blob([bytes]));
  });
}

export function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

export const filesOf = (encoded) => new Map(Object.entries(encoded).map(([name, b64]) => [name, bytesOf(b64)]));
