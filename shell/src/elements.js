// Elements are reached by their ids in this one place; ids never change and are unique.
const cache = new Map();

export function element(id) {
  let found = cache.get(id);
  if (!found || !found.isConnected) {
    found = document.getElementById(id);
    if (!found) {
      throw new Error(`The shell document has no element "${id}".`);
    }
    cache.set(id, found);
  }
  return found;
}

// The chrome is rendered on every poll and report; a write of an unchanged value still costs
// the engine style, layout and paint, so each of these writes only a change.
export function setText(node, text) {
  if (node.textContent !== text) {
    node.textContent = text;
  }
}

// For properties: hidden, disabled, value.
export function setProperty(node, name, value) {
  if (node[name] !== value) {
    node[name] = value;
  }
}

export function setAttribute(node, name, value) {
  if (node.getAttribute(name) !== value) {
    node.setAttribute(name, value);
  }
}
