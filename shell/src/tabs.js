// Tabs and the conversation with the host about page views. The records live in state.js;
// rendering (render.js) reads them and never stores them.
import { element } from "./elements.js";
import { inDesktopHost, invoke } from "./host.js";
import { recordRecentAddress } from "./favorites.js";
import { failureText, queueOperation, setStatusMessage } from "./operations.js";
import { savePageZoom } from "./preferences.js";
import { forgetPreview, notePageChanged, notePresenting, openedQuickTabs, pictureCoveredTab } from "./quick-tabs.js";
import { renderChrome, renderToolbarState, tabDisplayTitle } from "./render.js";
import { noteSessionChange, takeLastSession } from "./session.js";
import { closedTabs, isOpen, state, tabs } from "./state.js";
import { readPageZoom } from "./storage.js";

const OUTSIDE_HOST_MESSAGE = "Launch the desktop app to open web pages.";
const CLOSED_TABS_LIMIT = 20;
export const POLL_INTERVAL_MS = 550;
const NAVIGATIONS = new Set(["back", "forward", "reload", "stop"]);

// position: where in the strip; at the end when not given.
export function createTab(position = tabs.length) {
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
    // The page's own icon as a data address of a PNG, or null for the globe.
    icon: null,
    // The tab whose link opened this one behind it, while it stays behind.
    openerId: null,
    // A load from the address field hands the page the focus once its content comes.
    focusOnContent: false,
    find: { open: false, text: "", matchCase: false, matches: null, more: false, index: 0, pending: [] },
    // Why the last load failed in the engine {url, reason, message, certificate}, or null.
    loadFailure: null,
    // What the shown document's connection was {state, problems}, or null until one commits.
    security: null,
    // The shown document answered a form's POST.
    formData: false,
    // The permission requests and pop-up notices waiting on the bar, first shown first.
    notices: [],
    // The page's dialogs waiting for an answer, first shown first, and how many this document
    // has shown.
    dialogs: [],
    dialogsShown: 0,
  };
  state.nextTabId += 1;
  tabs.splice(position, 0, tab);
  return tab;
}

// While a page view has the keyboard focus, the chrome's document has none.
export function pageHasFocus() {
  return inDesktopHost && state.currentTab?.ready === true && !document.hasFocus();
}

function pageShown(tab) {
  return tab === state.currentTab && tab.ready && tab.error === null && !state.quickTabsOpen;
}

// A host without the command, or a page that cannot take the focus now, leaves it where it is.
export async function focusPage(tab) {
  if (!inDesktopHost || !pageShown(tab)) {
    return false;
  }
  try {
    await invoke("focus_page", { id: tab.id });
    return true;
  } catch {
    return false;
  }
}

// The focus goes to the new current tab's page when the page before it had the focus; otherwise
// it stays in the chrome, where the host puts it when a focused page view is hidden or closed.
export async function selectTab(tab, pageHadFocus = pageHasFocus()) {
  if (!isOpen(tab)) {
    return;
  }
  state.currentTab = tab;
  tab.openerId = null;
  state.addressEditing = false;
  state.quickTabsOpen = false;
  state.statusMessage = "";
  noteSessionChange();
  renderChrome();
  await presentCurrentTab();
  if (pageHadFocus) {
    await focusPage(tab);
  }
}

// step: +1 for the next tab, -1 for the previous one, wrapping at the ends.
export async function selectNeighbourTab(step) {
  const count = tabs.length;
  const position = tabs.indexOf(state.currentTab);
  await selectTab(tabs[(position + step + count) % count]);
}

// position: from 0; a tab that does not exist selects nothing. "last" is the last tab.
export async function selectTabAt(position) {
  const tab = position === "last" ? tabs.at(-1) : tabs[position];
  if (tab && tab !== state.currentTab) {
    await selectTab(tab);
  }
}

// A link the user opened in a new tab: behind the current tab (after the ones it opened so far)
// or, in front, as the current tab.
export async function openLinkTab(address, inFront) {
  const opener = state.currentTab;
  let position = tabs.indexOf(opener) + 1;
  while (position < tabs.length && tabs[position].openerId === opener.id) {
    position += 1;
  }
  const tab = createTab(position);
  if (inFront) {
    await selectTab(tab);
  } else {
    tab.openerId = opener.id;
    renderChrome();
  }
  await loadAddress(tab, address);
  return tab;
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
  // Read before the page view goes: closing it moves the focus to the chrome.
  const pageHadFocus = tab === state.currentTab && pageHasFocus();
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
    await selectTab(next, pageHadFocus);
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
  Object.assign(tab, { url: address, title: "", error: null, loadFailure: null, security: null, loading: true });
  notePageChanged(tab);
  noteSessionChange();
  const addressField = element("address");
  // Asked before the load is: its first content may come before the host's answer does.
  tab.focusOnContent = document.activeElement === addressField;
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
  if (!taken) {
    tab.focusOnContent = false;
  }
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

// The zoom steps the status bar offers, in order.
function zoomSteps() {
  return [...element("zoom").options].map((option) => Number(option.value));
}

// direction: +1 the next step up, -1 the next step down, 0 back to 100%. Beyond the ends it does
// nothing; the choice is stored like the status bar's. Each step starts from where the one before
// it ended, however fast they come.
export function stepZoom(direction) {
  queueOperation(async () => {
    const tab = state.currentTab;
    if (!tab.ready) {
      return;
    }
    const steps = zoomSteps();
    let next = 1;
    if (direction > 0) {
      next = steps.find((step) => step > tab.zoom + 1e-9);
    } else if (direction < 0) {
      next = steps.findLast((step) => step < tab.zoom - 1e-9);
    }
    if (next === undefined || next === tab.zoom) {
      return;
    }
    await invoke("navigate_page", { id: tab.id, action: "zoom", zoom: next });
    tab.zoom = next;
    renderToolbarState();
    savePageZoom(next);
  });
}

// A move in the history. The polled state may not know yet that the move is possible: the page
// is asked first then, so that a tab never waits for a load that does not come.
export async function travel(direction) {
  const tab = state.currentTab;
  if (!tab.ready) {
    return;
  }
  let possible = direction === "back" ? tab.canGoBack : tab.canGoForward;
  if (!possible) {
    try {
      const answer = await invoke("page_state", { id: tab.id });
      possible = answer?.[direction === "back" ? "canGoBack" : "canGoForward"] === true;
    } catch {
      return;
    }
  }
  if (possible && tab === state.currentTab) {
    await runNavigation(direction);
  }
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
    if (!state.quickTabsOpen) {
      await pictureCoveredTab();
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
  const shown =
    tab.ready &&
    tab.error === null &&
    tab.loadFailure === null &&
    tab.dialogs.length === 0 &&
    !state.quickTabsOpen &&
    !state.sitePermissionsOpen;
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
    const url = answer.url;
    if (typeof url === "string" && url !== "" && url !== tab.url && tab.error === null && tab.loadFailure === null) {
      tab.url = url;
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
    if (loading === true && url !== tab.url) {
      // Not known until the new document commits.
      tab.security = null;
    }
    tab.url = url;
    if (tab.loadFailure !== null) {
      tab.loadFailure = null;
      if (tab === state.currentTab) {
        queueOperation(presentCurrentTab);
      }
    }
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

// Host event browser:content: the first content of a page is on its way. A load started from the
// address field gives the page the focus then, unless the user has put it somewhere since.
export function onContentEvent(id) {
  const tab = tabs.find((each) => each.id === id);
  if (!tab?.focusOnContent) {
    return;
  }
  tab.focusOnContent = false;
  // After the load's own operation, which shows the page view.
  queueOperation(async () => {
    const untouched = document.hasFocus() && (document.activeElement === document.body || document.activeElement === null);
    if (untouched) {
      await focusPage(tab);
    }
  });
}

// Host event browser:link: the user opened a link in a new tab.
export function onLinkEvent(event) {
  if (typeof event?.url !== "string" || event.url === "") {
    return;
  }
  const inFront = event.front === true;
  queueOperation(() => openLinkTab(event.url, inFront));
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
  for (const action of ["back", "forward", "stop"]) {
    queueOnClick(action, () => runNavigation(action));
  }
  // A reload may first ask whether to send a form again.
  element("reload").addEventListener("click", () => dispatch("reload"));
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
    // With Alt or Ctrl the arrows are the browser's keys (Alt+Left goes back), not the strip's.
    if ((event.key !== "ArrowLeft" && event.key !== "ArrowRight") || event.altKey || event.ctrlKey) {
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
