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
