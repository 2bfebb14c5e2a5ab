// The kept session: the open tabs, stored as they change so that they come back when the chrome's
// process or the whole program ended without the window being closed, and the tabs of the last
// closed window, which "Restore last session" opens again.
import { state, tabs } from "./state.js";
import { storeSession } from "./storage.js";

// Writes are put off this long after a change, so that a burst of changes (a page loading, a
// restore) costs one write, and no more than a few happen in a second.
export const SESSION_WRITE_DELAY_MS = 300;
export const SESSION_ONLY_MESSAGE = "Open tabs are kept for this session only.";

let started = false;
let keeping = false;
let writeTimer = null;
let lastWritten = null;
let failureShown = false;
let onStoreFailure = () => {};
// {tabs, current} of the window closed last, until it is restored; or null.
let lastSession = null;

// The open tabs with an address, in tab-strip order, and which of them is current. An empty
// current tab gives way to the stored tab that stands where it stands, as a close would.
function snapshot() {
  const kept = [];
  let current = 0;
  for (const tab of tabs) {
    if (tab === state.currentTab) {
      current = kept.length;
    }
    if (tab.url !== "") {
      kept.push({ url: tab.url, title: tab.title, zoom: tab.zoom });
    }
  }
  return { tabs: kept, current: Math.min(current, Math.max(kept.length - 1, 0)) };
}

function write(open) {
  const { tabs: kept, current } = snapshot();
  // A close with no tab worth keeping leaves the earlier session to be restored.
  const last = open || kept.length === 0 ? lastSession : null;
  const text = JSON.stringify({ open, tabs: kept, current, last });
  if (text === lastWritten) {
    return;
  }
  if (storeSession(text)) {
    lastWritten = text;
  } else if (!failureShown && state.statusMessage === "") {
    // Once, and over no other message: the next failed write says it if this one cannot.
    failureShown = true;
    onStoreFailure();
  }
}

// stored: what readSession gave at start-up. onFailure runs once, the first time a write fails.
export function startKeepingSession(stored, onFailure) {
  onStoreFailure = onFailure;
  if (!stored.open && stored.tabs.length > 0) {
    lastSession = { tabs: stored.tabs, current: stored.current };
  } else {
    lastSession = stored.last;
  }
  started = true;
  keeping = true;
}

// Called after every change of the tabs' order, addresses, titles, zooms or the current tab.
export function noteSessionChange() {
  if (!keeping || writeTimer !== null) {
    return;
  }
  writeTimer = setTimeout(() => {
    writeTimer = null;
    if (keeping) {
      write(true);
    }
  }, SESSION_WRITE_DELAY_MS);
}

// The window is closing as the user asked: the tabs are stored at once as a closed session, and
// nothing after this is.
export function endSession() {
  if (!keeping) {
    return;
  }
  keeping = false;
  clearTimeout(writeTimer);
  writeTimer = null;
  write(false);
}

// The close did not happen after all.
export function resumeSession() {
  if (!started || keeping) {
    return;
  }
  keeping = true;
  noteSessionChange();
}

export function hasLastSession() {
  return lastSession !== null;
}

// Yields {tabs, current} of the last closed window once; null when there is none.
export function takeLastSession() {
  const taken = lastSession;
  lastSession = null;
  noteSessionChange();
  return taken;
}
