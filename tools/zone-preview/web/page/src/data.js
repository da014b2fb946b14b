// What the page was built or written with: the engine, the examples and, in a report, the
// inputs of the run it shows. The block is JSON in which '<', '>' and '&' are escapes, so
// that no name in it can end the script element or open a comment there.
const block = document.getElementById('zp-data');
export const data = JSON.parse(block.textContent);

export function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

export const filesOf = (encoded) => new Map(Object.entries(encoded).map(([name, b64]) => [name, bytesOf(b64)]));
