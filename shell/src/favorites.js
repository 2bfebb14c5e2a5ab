// Favorites and recent addresses: the lists in memory, kept in storage after every change. A
// refused write keeps the change for the running document. The favorites are also copied aside,
// so that they come back when the engine has thrown away a store it could not read.
import { setStatusMessage } from "./operations.js";
import { renderAddressSuggestions, renderChrome, renderToolbarState, tabDisplayTitle } from "./render.js";
import { favorites, getCurrentTab, recentAddresses } from "./state.js";
import {
  RECENT_LIMIT,
  markStore,
  readFavorites,
  readFavoritesCopy,
  readRecentAddresses,
  storeFavorites,
  storeFavoritesCopy,
  storeRecentAddresses,
} from "./storage.js";

const FAVORITES_UNSAVED = "Favorites are available for this session only.";
export const STORE_RESET_MESSAGE = "Your favorites and settings could not be read and were reset.";

function replaceContents(list, entries) {
  list.splice(0, list.length, ...entries);
}

// Start-up: the two lists, recent addresses first.
export function readStoredLists() {
  replaceContents(recentAddresses, readRecentAddresses());
  replaceContents(favorites, readFavorites());
}

// Only what the store took is copied: the copy is of the last good favorites.
export function saveFavorites() {
  const stored = storeFavorites(favorites);
  if (stored) {
    storeFavoritesCopy(favorites);
  }
  return stored;
}

// Start-up, once the lists are read. A store that lacks its marker while a copy of its favorites
// exists was lost since a good run: the favorites come back from the copy, the rest stays at
// its defaults, and the user is told. A new store (or one from before the marker) is only marked.
// Never rejects.
export async function recoverLostStore() {
  const marker = markStore();
  if (marker === "present") {
    storeFavoritesCopy(favorites);
    return;
  }
  if (marker === "unavailable") {
    return;
  }
  const copy = await readFavoritesCopy();
  if (copy === null) {
    return;
  }
  replaceContents(favorites, copy);
  storeFavorites(favorites);
  setStatusMessage(STORE_RESET_MESSAGE);
  renderChrome();
}

// Recent addresses are not worth a message when storage refuses them.
export function saveRecentAddresses() {
  renderAddressSuggestions();
  return storeRecentAddresses(recentAddresses);
}

export function addCurrentPageToFavorites() {
  const tab = getCurrentTab();
  if (!tab.ready || !tab.url) return;
  if (favorites.some((favorite) => favorite.url === tab.url)) {
    setStatusMessage("Already in Favorites");
  } else {
    favorites.push({ title: tabDisplayTitle(tab), url: tab.url });
    setStatusMessage(saveFavorites() ? "Added to Favorites" : FAVORITES_UNSAVED);
  }
  renderChrome();
}

export function removeFavorite(favorite) {
  const index = favorites.indexOf(favorite);
  if (index < 0) return;
  favorites.splice(index, 1);
  if (!saveFavorites()) setStatusMessage(FAVORITES_UNSAVED);
  renderChrome();
}

export function recordRecentAddress(address) {
  const index = recentAddresses.indexOf(address);
  if (index >= 0) recentAddresses.splice(index, 1);
  recentAddresses.unshift(address);
  if (recentAddresses.length > RECENT_LIMIT) recentAddresses.length = RECENT_LIMIT;
  saveRecentAddresses();
}

export function deleteBrowsingHistory() {
  recentAddresses.length = 0;
  saveRecentAddresses();
  setStatusMessage("Browsing history deleted.");
  renderToolbarState();
}
