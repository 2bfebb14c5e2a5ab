// Tabs and the conversation with the host about page views. The records live in state.js;
// rendering (render.js) reads them and never stores them.
import { element } from "./elements.js";
import { inDesktopHost, invoke } from "./host.js";
import { recordRecentAddress } from "./favorites.js";
import { failureText, queueOperation, setStatusMessage } from "./operations.js";
import { savePageZoom } from "./preferences.js";
import { forgetPreview, notePageChanged, notePresenting, openedQuickTabs } from "./quick-tabs.js";
import { renderChrome, renderToolbarState, tabDisplayTitle } from "./render.js";
import { noteSessionChange, takeLastSession } from "./session.js";
import { closedTabs, isOpen, state, tabs } from "./state.js";
import { readPageZoom } from "./storage.js";

const OUTSIDE_HOST_MESSAGE = "Launch the desktop app to open web pages.";
const CLOSED_TABS_LIMIT = 20;
export const POLL_INTERVAL_MS = 550;
const NAVIGATIONS = new Set(["back", "forward", "reload", "stop"]);

export function createTab() {
  const tab = {
    id: state.nextTabId,
    title: "New Tab",
    url: "",
    ready: false,
    loading: false,
    canGoBack: false,
    canGoForward: false,
    zoom: readPageZoom(),
    error: null,
  };
  state.nextTabId += 1;
  tabs.push(tab);
  return tab;
}

export async function selectTab(tab) {
  if (!isOpen(tab)) {
    return;
  }
  state.currentTab = tab;
  state.addressEditing = false;
  state.quickTabsOpen = false;
  state.statusMessage = "";
  noteSessionChange();
  renderChrome();
  await presentCurrentTab();
}

export async function openNewTab(focusAddress = true) {
  const tab = createTab();
  await selectTab(tab);
  if (focusAddress) {
    element("address").focus();
  }
  return tab;
}

export async function closeTab(tab) {
  if (!isOpen(tab)) {
    return;
  }
  if (tab.ready) {
    await invoke("close_page", { id: tab.id });
  }
  if (tab.url !== "") {
    closedTabs.unshift({ title: tabDisplayTitle(tab), url: tab.url });
    closedTabs.length = Math.min(closedTabs.length, CLOSED_TABS_LIMIT);
  }
  const position = tabs.indexOf(tab);
  tabs.splice(position, 1);
  forgetPreview(tab);
  noteSessionChange();
  if (tab === state.currentTab) {
    const next = tabs[position] ?? tabs.at(-1) ?? createTab();
    await selectTab(next);
    return;
  }
  if (tabs.length < 2) {
    state.quickTabsOpen = false;
  }
  renderChrome();
  await presentCurrentTab();
}

// Yields whether the host took the load, so that a form knows whether to empty its field: a
// refused one shows on the tab's error page, and the typed text stays to be tried again.
export async function loadAddress(tab, address) {
  if (!inDesktopHost) {
    setStatusMessage(OUTSIDE_HOST_MESSAGE);
    return false;
  }
  // A tab closed while this load waited in the queue must not get a page view.
  if (!isOpen(tab)) {
    return false;
  }
  state.quickTabsOpen = false;
  state.statusMessage = "";
  state.addressEditing = false;
  Object.assign(tab, { url: address, title: "", error: null, loading: true });
  notePageChanged(tab);
  noteSessionChange();
  let taken = true;
  try {
    if (tab.ready) {
      await invoke("navigate_page", { id: tab.id, action: "load", url: address });
    } else {
      await invoke("open_page", { id: tab.id, url: address });
      tab.ready = true;
      await invoke("navigate_page", { id: tab.id, action: "zoom", zoom: tab.zoom });
    }
  } catch (failure) {
    // A failed load belongs to its tab and shows on the error page, not in the status bar.
    tab.error = failureText(failure);
    tab.loading = false;
    taken = false;
  }
  const addressField = element("address");
  if (document.activeElement === addressField) {
    addressField.blur();
  }
  renderChrome();
  await presentCurrentTab();
  return taken;
}

export async function runNavigation(action) {
  if (!NAVIGATIONS.has(action)) {
    throw new Error(`Unknown navigation "${action}".`);
  }
  const tab = state.currentTab;
  if (!tab.ready) {
    return;
  }
  state.statusMessage = "";
  const wasLoading = tab.loading;
  tab.loading = action !== "stop";
  renderToolbarState();
  try {
    await invoke("navigate_page", { id: tab.id, action, url: null });
  } catch (failure) {
    tab.loading = wasLoading;
    throw failure;
  }
}

// The zoom select's change: the number is read now, the command runs in queue order.
export function changeZoom(value) {
  const zoom = Number(value);
  queueOperation(async () => {
    const tab = state.currentTab;
    if (!tab.ready) {
      renderToolbarState();
      return;
    }
    // On failure the status message's render puts the tab's unchanged zoom back into the select.
    await invoke("navigate_page", { id: tab.id, action: "zoom", zoom });
    tab.zoom = zoom;
    noteSessionChange();
    renderToolbarState();
    savePageZoom(zoom);
  });
}

export function printPage() {
  if (!state.currentTab.ready) {
    return;
  }
  queueOperation(async () => {
    const tab = state.currentTab;
    if (tab.ready) {
      await invoke("navigate_page", { id: tab.id, action: "print" });
    }
  });
}

export async function toggleFavoritesPanel() {
  state.favoritesPanelOpen = !state.favoritesPanelOpen;
  renderChrome();
  await presentCurrentTab();
}

export function toggleQuickTabs() {
  if (tabs.length < 2) {
    return;
  }
  queueOperation(async () => {
    // Tabs may have closed while this waited; the overview needs two.
    if (!state.quickTabsOpen && tabs.length < 2) {
      return;
    }
    state.quickTabsOpen = !state.quickTabsOpen;
    renderChrome();
    await presentCurrentTab();
    if (state.quickTabsOpen) {
      openedQuickTabs();
    }
  });
}

export async function reopenClosedTab() {
  const entry = closedTabs.shift();
  if (!entry) {
    return;
  }
  const tab = await openNewTab(false);
  await loadAddress(tab, entry.url);
}

// Makes the tabs of a kept session at once, after the open ones (the first in the current tab when
// that is an empty last tab), and yields the operation that selects the one that was current and
// loads each in turn.
function makeSessionTabs({ tabs: entries, current }) {
  const empty = state.currentTab;
  const reuse = empty === tabs.at(-1) && empty.url === "" && !empty.ready;
  const made = entries.map((entry, index) => {
    const tab = index === 0 && reuse ? empty : createTab();
    Object.assign(tab, { url: entry.url, title: entry.title, zoom: entry.zoom });
    return tab;
  });
  noteSessionChange();
  renderChrome();
  return async () => {
    await selectTab(made[current] ?? made[0]);
    for (const tab of made) {
      await loadAddress(tab, tab.url);
    }
  };
}

// Start-up: the tabs of a window that ended without being closed come back by themselves.
export function restoreOpenTabs(stored) {
  if (stored.open && stored.tabs.length > 0) {
    queueOperation(makeSessionTabs(stored));
  }
}

// "Restore last session": the tabs the window had when it was last closed.
export async function restoreLastSession() {
  const last = takeLastSession();
  if (last) {
    await makeSessionTabs(last)();
  }
}

export async function duplicateTab(tab) {
  if (tab.url === "") {
    return;
  }
  const copy = await openNewTab(false);
  await loadAddress(copy, tab.url);
}

export async function closeOtherTabs(tab) {
  await selectTab(tab);
  if (!isOpen(tab)) {
    return;
  }
  for (const other of tabs.filter((each) => each !== tab)) {
    await closeTab(other);
  }
}

export async function presentCurrentTab() {
  if (!inDesktopHost) {
    return;
  }
  const { x, y, width, height } = element("viewport").getBoundingClientRect();
  const tab = state.currentTab;
  const shown = tab.ready && tab.error === null && !state.quickTabsOpen;
  notePresenting(shown ? tab.id : null);
  await invoke("present_page", { id: shown ? tab.id : null, viewport: { x, y, width, height } });
}

export async function pollPageState() {
  const tab = state.currentTab;
  if (state.pollInFlight || !tab?.ready || document.visibilityState === "hidden" || state.quickTabsOpen) {
    return;
  }
  state.pollInFlight = true;
  const address = tab.url;
  try {
    let answer;
    try {
      answer = await invoke("page_state", { id: tab.id });
    } catch {
      return; // the next tick asks again
    }
    // The user switched tabs or a new address arrived while the host answered.
    if (state.currentTab !== tab || tab.url !== address || typeof answer !== "object" || answer === null) {
      return;
    }
    tab.canGoBack = answer.canGoBack === true;
    tab.canGoForward = answer.canGoForward === true;
    if (typeof answer.url === "string" && answer.url !== "" && tab.error === null) {
      tab.url = answer.url;
      noteSessionChange();
    }
    renderToolbarState();
  } finally {
    state.pollInFlight = false;
  }
}

// Host event browser:page: what the host saw of a tab's page.
export function onPageEvent(event) {
  const tab = tabs.find((each) => each.id === event?.id);
  if (!tab) {
    return;
  }
  const { url, title, loading } = event;
  notePageChanged(tab);
  if (typeof url === "string" && url !== "") {
    tab.url = url;
    if (tab.error !== null) {
      tab.error = null;
      if (tab === state.currentTab) {
        queueOperation(presentCurrentTab);
      }
    }
    if (loading === false) {
      recordRecentAddress(url);
    }
  }
  if (typeof title === "string") {
    tab.title = title;
  }
  if (typeof loading === "boolean") {
    tab.loading = loading;
  }
  noteSessionChange();
  renderChrome();
  if (tab === state.currentTab && loading === false) {
    pollPageState();
  }
}

// Host event browser:open: a page asked for a new window.
export function onOpenEvent(address) {
  if (typeof address !== "string") {
    return;
  }
  queueOperation(async () => {
    const tab = await openNewTab(false);
    await loadAddress(tab, address);
  });
}

// The address the program was started with, in the first tab while that is still empty. A host
// without the command refuses it or never answers: neither holds up the queue or says anything.
export function openLaunchAddress() {
  invoke("take_launch_address").then(
    (address) => {
      if (typeof address !== "string" || address === "") {
        return;
      }
      queueOperation(async () => {
        const first = state.currentTab;
        const tab = first.url === "" && !first.ready ? first : await openNewTab(false);
        await loadAddress(tab, address);
      });
    },
    () => {},
  );
}

function queueOnClick(id, operation) {
  element(id).addEventListener("click", () => queueOperation(operation));
}

// dispatch runs a command action; the buttons new-tab, bookmark and reopen run the one of their id.
export function wireToolbarButtons(dispatch) {
  for (const id of ["new-tab", "bookmark", "reopen"]) {
    element(id).addEventListener("click", () => dispatch(id));
  }
  for (const id of ["favorites", "start-favorites", "close-favorites"]) {
    queueOnClick(id, toggleFavoritesPanel);
  }
  queueOnClick("restore-session", restoreLastSession);
  for (const action of NAVIGATIONS) {
    queueOnClick(action, () => runNavigation(action));
  }
  element("print").addEventListener("click", printPage);
  const zoom = element("zoom");
  zoom.addEventListener("change", () => changeZoom(zoom.value));
}

export function wireTabControls() {
  queueOnClick("home", () => openNewTab(false));
  queueOnClick("retry", () => {
    const tab = state.currentTab;
    return tab.url === "" ? undefined : loadAddress(tab, tab.url);
  });
  element("quick-tabs").addEventListener("click", toggleQuickTabs);
  element("tabs").addEventListener("keydown", (event) => {
    if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") {
      return;
    }
    event.preventDefault();
    const count = tabs.length;
    const step = event.key === "ArrowRight" ? 1 : -1;
    const target = tabs[(tabs.indexOf(state.currentTab) + step + count) % count];
    queueOperation(async () => {
      await selectTab(target);
      element("tabs").querySelector('[aria-selected="true"]')?.focus();
    });
  });
}

// A burst of resizes presents once, on the next animation frame, in queue order.
export function observeViewport() {
  const observer = new ResizeObserver(() => {
    if (state.presentScheduled) {
      return;
    }
    state.presentScheduled = true;
    requestAnimationFrame(() =>
      queueOperation(() => {
        state.presentScheduled = false;
        return presentCurrentTab();
      }),
    );
  });
  observer.observe(element("viewport"));
}

// Start-up: the first tab becomes current directly, with nothing to present or focus yet.
export function showFirstTab() {
  state.currentTab = createTab();
  renderChrome();
}
