// An object's names as its scenery gives them: the comment right above it, whose first line
// up to its first ': ' or '. ' is taken as a title, and its file tag.
const NAME_MAX = 60;
const cut = (text) => (text.length > NAME_MAX ? `${text.slice(0, NAME_MAX - 1)}…` : text);

export function objectTitle(object) {
  const first = (object.comment || '').split('\n')[0];
  const end = first.search(/[:.](\s|$)/);
  return cut(end > 0 ? first.slice(0, end) : first);
}

// The one name a short line has room for: the file tag's, else the comment's title; '' for
// none. A comment above the first object often speaks of the whole file, so the file tag,
// when there is one, names the object better.
export function objectName(object) {
  return cut(object.name || '') || objectTitle(object);
}

// "o2" with its name in quotes, when it has one.
export function objectLabel(o, object) {
  const name = objectName(object);
  return name ? `o${o + 1} "${name}"` : `o${o + 1}`;
}
