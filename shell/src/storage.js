// Favorites, recent addresses and the stored preferences. Everything that outlives the shell
// document lives in its localStorage under five keys; reads are defensive (malformed values are
// dropped, entry by entry) and a refused write keeps the change for the running document.
import { element } from "./elements.js";
import { applyInterfaceSize } from "./appearance.js";
import { renderChrome, renderToolbarState, tabDisplayTitle } from "./render.js";
import { getCurrentTab, setStatusMessage } from "./tabs.js";

const RECENT_LIMIT = 200;
const PAGE_ZOOMS = [0.5, 0.75, 1, 1.25, 1.5, 2];

export const FAVORITES_UNSAVED = "Favorites are available for this session only.";
export const INTERFACE_SIZE_UNSAVED = "Interface size is available for this session only.";
export const PAGE_ZOOM_UNSAVED = "The zoom choice is available for this session only.";
export const BARS_UNSAVED = "Toolbar choices are available for this session only.";

export const hiddenBarsTable = Object.freeze([
  Object.freeze({ key: "menu", label: "Menu Bar", selector: ".menu-bar" }),
  Object.freeze({ key: "favorites", label: "Favorites Bar", selector: ".favorites-bar" }),
  Object.freeze({ key: "command", label: "Command Bar", selector: ".command-bar" }),
  Object.freeze({ key: "status", label: "Status Bar", selector: ".status-bar" }),
]);

// The lists are changed in place, never replaced, so every module that imported them sees the
// same records.
export const favorites = [];
export const recentAddresses = [];
export const hiddenBars = new Set();

// Reading the localStorage property itself throws where storage is denied, so every access,
// not just getItem and setItem, goes through these two.
function readText(key) {
  return window.localStorage.getItem(key);
}

function writeText(key, value) {
  try {
    window.localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

function isWebAddressText(value) {
  return typeof value === "string" && /^https?:\/\//i.test(value);
}

function readJsonArray(key) {
  try {
    const text = readText(key);
    const value = text === null ? [] : JSON.parse(text);
    return Array.isArray(value) ? value : [];
  } catch {
    return [];
  }
}

function replaceContents(list, entries) {
  list.splice(0, list.length, ...entries);
}

export function readRecentAddresses() {
  // The list holds no duplicates and at most 200 entries; a hand-edited value may not.
  const unique = new Set(readJsonArray("history").filter(isWebAddressText));
  replaceContents(recentAddresses, [...unique].slice(0, RECENT_LIMIT));
  return recentAddresses;
}

export function readFavorites() {
  const valid = readJsonArray("favorites")
    .filter(
      (entry) =>
        typeof entry === "object" &&
        entry !== null &&
        typeof entry.title === "string" &&
        isWebAddressText(entry.url),
    )
    .map(({ title, url }) => ({ title, url }));
  replaceContents(favorites, valid);
  return favorites;
}

export function readInterfaceSize() {
  const sizes = [...element("interface-size").options].map((option) => option.value);
  try {
    const stored = readText("interfaceSize");
    return sizes.includes(stored) ? stored : "auto";
  } catch {
    return "auto";
  }
}

export function readHiddenBars() {
  let text = "";
  try {
    text = readText("hiddenBars") ?? "";
  } catch {
    // The set stays empty: every bar is shown.
  }
  hiddenBars.clear();
  // Only the table's keys are kept: other pieces have no effect, and keeping empty ones would
  // store a leading comma with the next toggle.
  const known = new Set(hiddenBarsTable.map((row) => row.key));
  for (const piece of text.split(",")) {
    if (known.has(piece)) hiddenBars.add(piece);
  }
  return hiddenBars;
}

export function readPageZoom() {
  try {
    const zoom = Number(readText("pageZoom") ?? 0);
    return PAGE_ZOOMS.includes(zoom) ? zoom : 1;
  } catch {
    return 1;
  }
}

// Start-up, step 3 of the shell's wiring: the two lists.
export function readStoredLists() {
  readRecentAddresses();
  readFavorites();
}

// Start-up, step 4: the interface size and its select, the suggestions, the bars.
export function applyStoredPreferences() {
  applyInterfaceSize(readInterfaceSize());
  const select = element("interface-size");
  select.addEventListener("change", () => changeInterfaceSize(select.value));
  renderAddressSuggestions();
  readHiddenBars();
  applyHiddenBars();
}

export function changeInterfaceSize(value) {
  applyInterfaceSize(value);
  if (!writeText("interfaceSize", element("interface-size").value)) {
    setStatusMessage(INTERFACE_SIZE_UNSAVED);
  }
}

// Called once a zoom command has succeeded; the zoom of later tabs follows it.
export function savePageZoom(zoom) {
  if (!writeText("pageZoom", String(zoom))) {
    setStatusMessage(PAGE_ZOOM_UNSAVED);
  }
}

export function saveFavorites() {
  return writeText("favorites", JSON.stringify(favorites));
}

export function saveRecentAddresses() {
  renderAddressSuggestions();
  // Recent addresses are not worth a message when storage refuses them.
  return writeText("history", JSON.stringify(recentAddresses));
}

export function renderAddressSuggestions() {
  const options = recentAddresses.map((address) => {
    const option = document.createElement("option");
    option.value = address;
    return option;
  });
  element("address-suggestions").replaceChildren(...options);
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

export function isBarShown(key) {
  return !hiddenBars.has(key);
}

export function applyHiddenBars() {
  for (const row of hiddenBarsTable) {
    const bar = document.querySelector(row.selector);
    if (bar) bar.hidden = hiddenBars.has(row.key);
  }
}

export function toggleBar(key) {
  if (!hiddenBarsTable.some((row) => row.key === key)) return;
  if (hiddenBars.has(key)) hiddenBars.delete(key);
  else hiddenBars.add(key);
  applyHiddenBars();
  if (!writeText("hiddenBars", [...hiddenBars].join(","))) {
    setStatusMessage(BARS_UNSAVED);
  }
}
