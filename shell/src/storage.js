// What outlives the shell document, in its localStorage under nine keys (the site permissions'
// among them), and a copy of the favorites in its IndexedDB. Reads are defensive (malformed
// values are dropped, entry by entry, and never reported); each write says whether it was
// stored, and its caller decides what the user is told.

// The most recent addresses kept; the oldest goes first.
export const RECENT_LIMIT = 200;
const PAGE_ZOOMS = [0.5, 0.75, 1, 1.25, 1.5, 2];
// The downloads kept, newest first.
export const DOWNLOADS_LIMIT = 100;
const DOWNLOAD_STATES = ["done", "failed", "cancelled"];
const MAX_NAME_LENGTH = 255;
const MAX_TEXT_LENGTH = 4096;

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

export function readRecentAddresses() {
  // The list holds no duplicates and at most 200 entries; a hand-edited value may not.
  const unique = new Set(readJsonArray("history").filter(isWebAddressText));
  return [...unique].slice(0, RECENT_LIMIT);
}

function wellFormedFavorites(list) {
  return list
    .filter(
      (entry) =>
        typeof entry === "object" &&
        entry !== null &&
        typeof entry.title === "string" &&
        isWebAddressText(entry.url),
    )
    .map(({ title, url }) => ({ title, url }));
}

export function readFavorites() {
  return wellFormedFavorites(readJsonArray("favorites"));
}

// The key every store this document wrote holds. The engine deletes a local-storage file it
// cannot read and starts an empty one, which lacks it.
const MARKER_KEY = "storeMarker";
const MARKER = "1";

// "present" for a store this document wrote before; "added" when it lacked the marker, which it
// holds from now on (a store new, emptied by the engine, or from before the marker); "unavailable"
// when storage cannot be read or written.
export function markStore() {
  try {
    if (readText(MARKER_KEY) === MARKER) {
      return "present";
    }
  } catch {
    return "unavailable";
  }
  return writeText(MARKER_KEY, MARKER) ? "added" : "unavailable";
}

// The copy of the last favorites stored, in IndexedDB: another file of the engine's, which it
// keeps when it deletes the local-storage one. Its presence also tells that a store was good.
const COPY_DATABASE = "favorites-copy";
const COPY_STORE = "copies";
const COPY_KEY = "favorites";
// A database that neither opens nor fails within this time counts as having no copy.
const COPY_WAIT_MS = 3000;

// Settles with the open database, or null where there is none to be had; never rejects.
function openCopies() {
  return new Promise((resolve) => {
    let request;
    try {
      request = window.indexedDB.open(COPY_DATABASE, 1);
    } catch {
      resolve(null);
      return;
    }
    request.onupgradeneeded = () => request.result.createObjectStore(COPY_STORE);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve(null);
    request.onblocked = () => resolve(null);
    setTimeout(() => resolve(null), COPY_WAIT_MS);
  });
}

// Runs one request on the copies and settles with its result, or with fallback when anything
// fails; never rejects.
async function withCopies(mode, makeRequest, fallback) {
  const database = await openCopies();
  if (!database) {
    return fallback;
  }
  return new Promise((resolve) => {
    try {
      const transaction = database.transaction(COPY_STORE, mode);
      const request = makeRequest(transaction.objectStore(COPY_STORE));
      transaction.oncomplete = () => resolve(request.result);
      transaction.onerror = () => resolve(fallback);
      transaction.onabort = () => resolve(fallback);
    } catch {
      resolve(fallback);
    }
  }).finally(() => database.close());
}

// Settles with whether the copy was stored.
export function storeFavoritesCopy(list) {
  return withCopies("readwrite", (store) => store.put(JSON.stringify(list), COPY_KEY), false).then(
    (key) => key === COPY_KEY,
  );
}

// Settles with the copied favorites, well-formed ones only, or null when there is no copy.
export async function readFavoritesCopy() {
  const text = await withCopies("readonly", (store) => store.get(COPY_KEY), undefined);
  if (typeof text !== "string") {
    return null;
  }
  try {
    const value = JSON.parse(text);
    return wellFormedFavorites(Array.isArray(value) ? value : []);
  } catch {
    return [];
  }
}

// choices: the values the interface size may take; anything else stored reads as "auto".
export function readInterfaceSize(choices) {
  try {
    const stored = readText("interfaceSize");
    return choices.includes(stored) ? stored : "auto";
  } catch {
    return "auto";
  }
}

// Yields the stored keys that are among known, in stored order. Keeping empty or unknown
// pieces would store a leading comma with the next write.
export function readHiddenBars(known) {
  let text = "";
  try {
    text = readText("hiddenBars") ?? "";
  } catch {
    // Every bar is shown.
  }
  return text.split(",").filter((piece) => known.includes(piece));
}

export function readPageZoom() {
  try {
    const zoom = Number(readText("pageZoom") ?? 0);
    return PAGE_ZOOMS.includes(zoom) ? zoom : 1;
  } catch {
    return 1;
  }
}

function isShortText(value, limit) {
  return typeof value === "string" && value.length <= limit;
}

// Entries {name, url, size, state, reason, date}; a hand-edited or older value may hold anything.
export function readDownloads() {
  return readJsonArray("downloads")
    .filter(
      (entry) =>
        typeof entry === "object" &&
        entry !== null &&
        isShortText(entry.name, MAX_NAME_LENGTH) &&
        entry.name !== "" &&
        isShortText(entry.url, MAX_TEXT_LENGTH) &&
        Number.isSafeInteger(entry.size) &&
        entry.size >= 0 &&
        DOWNLOAD_STATES.includes(entry.state) &&
        (entry.reason === undefined || isShortText(entry.reason, MAX_TEXT_LENGTH)) &&
        Number.isFinite(entry.date),
    )
    .slice(0, DOWNLOADS_LIMIT)
    .map(({ name, url, size, state, reason, date }) => ({ name, url, size, state, reason: reason ?? "", date }));
}

export function storeDownloads(list) {
  return writeText("downloads", JSON.stringify(list));
}

// One kept tab list: the entries with a web address, each with its title (empty when it has none)
// and zoom (the page-zoom default when it is not one of the choices), and the index among those
// of the one that was current (the first when that one is dropped).
function readTabList(value) {
  const list = typeof value === "object" && value !== null && Array.isArray(value.tabs) ? value.tabs : [];
  const storedCurrent = Number.isInteger(value?.current) ? value.current : 0;
  const kept = [];
  let current = 0;
  list.forEach((entry, index) => {
    if (typeof entry !== "object" || entry === null || !isWebAddressText(entry.url)) {
      return;
    }
    if (index === storedCurrent) {
      current = kept.length;
    }
    kept.push({
      url: entry.url,
      title: typeof entry.title === "string" ? entry.title : "",
      zoom: PAGE_ZOOMS.includes(entry.zoom) ? entry.zoom : readPageZoom(),
    });
  });
  return { tabs: kept, current };
}

// The kept session under "session": the open tabs and the current one, whether the window that
// had them is still open (or ended without being closed), and the tabs of a window closed before
// that are still to be restored (null when there are none).
export function readSession() {
  let value = null;
  try {
    const text = readText("session");
    value = text === null ? null : JSON.parse(text);
  } catch {
    value = null;
  }
  const { tabs, current } = readTabList(value);
  const last = readTabList(value?.last);
  return { open: value?.open === true, tabs, current, last: last.tabs.length > 0 ? last : null };
}

export function storeSession(text) {
  return writeText("session", text);
}

// The permissions a site may be given an answer for; anything else stored is dropped.
export const PERMISSIONS = Object.freeze([
  "geolocation",
  "notifications",
  "camera",
  "microphone",
  "camera-and-microphone",
  "screen",
  "clipboard",
  "pointer-lock",
  "media-devices",
  "protected-media",
  "storage-access",
  "other",
  "popups",
]);

// A site is an origin: scheme, host and port, nothing after them.
export function isSiteText(value) {
  if (typeof value !== "string" || !/^https?:\/\/[^/?#@\s]+$/i.test(value)) {
    return false;
  }
  try {
    return new URL(value).origin === value;
  } catch {
    return false;
  }
}

// Entries {site, permission, allowed}; the first answer stored for a pair wins.
export function readSitePermissions() {
  const seen = new Set();
  const kept = [];
  for (const entry of readJsonArray("sitePermissions")) {
    if (
      typeof entry !== "object" ||
      entry === null ||
      !isSiteText(entry.site) ||
      !PERMISSIONS.includes(entry.permission) ||
      typeof entry.allowed !== "boolean"
    ) {
      continue;
    }
    const key = `${entry.site} ${entry.permission}`;
    if (!seen.has(key)) {
      seen.add(key);
      kept.push({ site: entry.site, permission: entry.permission, allowed: entry.allowed });
    }
  }
  return kept;
}

export function storeSitePermissions(list) {
  return writeText("sitePermissions", JSON.stringify(list));
}

export function storeFavorites(list) {
  return writeText("favorites", JSON.stringify(list));
}

export function storeRecentAddresses(list) {
  return writeText("history", JSON.stringify(list));
}

export function storeInterfaceSize(value) {
  return writeText("interfaceSize", value);
}

export function storePageZoom(zoom) {
  return writeText("pageZoom", String(zoom));
}

export function storeHiddenBars(keys) {
  return writeText("hiddenBars", keys.join(","));
}
