// Favorites and recent addresses: the lists in memory, kept in storage after every change. A
// refused write keeps the change for the running document.
import { setStatusMessage } from "./operations.js";
import { renderAddressSuggestions, renderChrome, renderToolbarState, tabDisplayTitle } from "./render.js";
import { favorites, getCurrentTab, recentAddresses } from "./state.js";
import { RECENT_LIMIT, readFavorites, readRecentAddresses, storeFavorites, storeRecentAddresses } from "./storage.js";

const FAVORITES_UNSAVED = "Favorites are available for this session only.";

function replaceContents(list, entries) {
  list.splice(0, list.length, ...entries);
}

// Start-up: the two lists, recent addresses first.
export function readStoredLists() {
  replaceContents(recentAddresses, readRecentAddresses());
  replaceContents(favorites, readFavorites());
}

export function saveFavorites() {
  return storeFavorites(favorites);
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
