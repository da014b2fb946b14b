// Elements built with the DOM API, their text always text: nothing the page shows from a file
// (a name, an entry, a message quoting one) is ever parsed as markup. Every view builds its
// elements here.
export const $ = (id) => document.getElementById(id);

// An element TAG with PROPS (className, title, type, dataset, ... as properties) and
// CHILDREN: nodes, or strings that become text nodes.
export function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'dataset') Object.assign(node.dataset, value);
    else if (key === 'style') Object.assign(node.style, value);
    else node[key] = value;
  }
  node.append(...children.map((child) => (typeof child === 'string' ? document.createTextNode(child) : child)));
  return node;
}

// Sets an element's text, as text.
export function setText(node, text) {
  node.textContent = text;
}
