// Menus, context menus and the command dispatcher. Every menu is a native popup made by the host;
// the shell only describes it as a list of menu items:
//   {label, available?, checked?, run}   label "-" is a separator; available and checked are
//   asked once, when the menu is built; run is the action.
import { toggleInterfaceSizePanel } from "./appearance.js";
import { reloadCurrentTab, toggleSitePermissions } from "./asks.js";
import { element } from "./elements.js";
import { addCurrentPageToFavorites, deleteBrowsingHistory, removeFavorite } from "./favorites.js";
import { toggleDownloadsPanel } from "./downloads.js";
import { findAgain, openFindBar } from "./find.js";
import { setFullScreen, toggleFullScreen } from "./fullscreen.js";
import { createMenu, inDesktopHost } from "./host.js";
import { queueOperation, setStatusMessage } from "./operations.js";
import { isBarShown, toggleBar } from "./preferences.js";
import { renderToolbarState, showConnectionInformation } from "./render.js";
import { hasLastSession } from "./session.js";
import { toggleShortcutsPanel } from "./shortcuts-panel.js";
import { closedTabs, favorites, getCurrentTab, hiddenBarsTable, recentAddresses, state, tabs } from "./state.js";
import {
  closeOtherTabs,
  closeTab,
  duplicateTab,
  loadAddress,
  openNewTab,
  printPage,
  reopenClosedTab,
  restoreLastSession,
  runNavigation,
  selectNeighbourTab,
  selectTab,
  selectTabAt,
  stepZoom,
  toggleFavoritesPanel,
  travel,
  toggleQuickTabs,
} from "./tabs.js";

const HISTORY_MENU_LENGTH = 12;
const SHORTCUTS_TEXT =
  "Ctrl/⌘+L address • Ctrl/⌘+T new tab • Ctrl/⌘+W close tab • Ctrl/⌘+R reload";

// Pass as the position of popupMenu to open the menu where the pointer is.
export const AT_CURSOR = "cursor";

const separator = Object.freeze({ label: "-" });
const isReady = () => getCurrentTab().ready;
const hasClosedTabs = () => closedTabs.length > 0;

// Escape that the page or a field left alone: it leaves full screen, or else stops a load.
export function escapeHasWork() {
  const tab = getCurrentTab();
  return state.fullScreen || (tab.ready && tab.loading);
}

function escape() {
  if (state.fullScreen) {
    setFullScreen(false).catch(setStatusMessage);
  } else if (escapeHasWork()) {
    queueOperation(() => runNavigation("stop"));
  }
}

// Command dispatcher: the actions of the buttons, menus, keys, mouse and host shortcuts.
const actions = new Map([
  ["new-tab", () => queueOperation(() => openNewTab(true))],
  ["close-tab", () => queueOperation(() => closeTab(getCurrentTab()))],
  ["address", focusAddress],
  ["reopen", () => queueOperation(reopenClosedTab)],
  ["bookmark", addCurrentPageToFavorites],
  ["reload", () => queueOperation(reloadCurrentTab)],
  ["downloads", toggleDownloadsPanel],
  ["back", () => queueOperation(() => travel("back"))],
  ["forward", () => queueOperation(() => travel("forward"))],
  ["next-tab", () => queueOperation(() => selectNeighbourTab(1))],
  ["previous-tab", () => queueOperation(() => selectNeighbourTab(-1))],
  ...[1, 2, 3, 4, 5, 6, 7, 8].map((number) => [`tab-${number}`, () => queueOperation(() => selectTabAt(number - 1))]),
  ["last-tab", () => queueOperation(() => selectTabAt("last"))],
  ["print-page", printPage],
  ["zoom-in", () => stepZoom(1)],
  ["zoom-out", () => stepZoom(-1)],
  ["zoom-reset", () => stepZoom(0)],
  ["full-screen", () => toggleFullScreen().catch(setStatusMessage)],
  ["escape", escape],
  ["find", openFindBar],
  ["find-next", () => findAgain(true)],
  ["find-previous", () => findAgain(false)],
]);

export function dispatchAction(name) {
  actions.get(name)?.();
}

function focusAddress() {
  const address = element("address");
  address.focus();
  address.select();
}

// The records of one row of the hidden-bars table each.
export const toolbarItems = Object.freeze(
  hiddenBarsTable.map((row) => ({
    label: row.label,
    checked: () => isBarShown(row.key),
    run: () => toggleBar(row.key),
  })),
);

function searchTheWeb() {
  const search = element("search");
  if (search.value.trim() !== "") {
    element("search-form").requestSubmit(element("search-button"));
  } else {
    search.focus();
  }
}

function searchThisSite() {
  const search = element("search");
  let host = "";
  try {
    host = new URL(getCurrentTab().url).hostname;
  } catch {
    // An address that does not parse gives no prefix; the field still takes the focus.
  }
  const prefix = `site:${host} `;
  if (host && !search.value.startsWith(prefix)) search.value = prefix + search.value;
  search.focus();
}

export const menuTables = Object.freeze({
  file: [
    { label: "New tab", run: () => dispatchAction("new-tab") },
    { label: "Open location", run: () => dispatchAction("address") },
    { label: "Close tab", run: () => dispatchAction("close-tab") },
  ],
  edit: [
    { label: "Select address", run: () => dispatchAction("address") },
    { label: "Find…", run: () => dispatchAction("find") },
  ],
  view: [
    {
      label: "Back",
      available: () => getCurrentTab().canGoBack,
      run: () => queueOperation(() => runNavigation("back")),
    },
    {
      label: "Forward",
      available: () => getCurrentTab().canGoForward,
      run: () => queueOperation(() => runNavigation("forward")),
    },
    { label: "Reload", available: isReady, run: () => dispatchAction("reload") },
    ...toolbarItems,
  ],
  page: [
    { label: "Reload", available: isReady, run: () => dispatchAction("reload") },
    { label: "Print…", available: isReady, run: printPage },
  ],
  search: [
    { label: "Google", run: searchTheWeb },
    { label: "Search this site", available: isReady, run: searchThisSite },
  ],
  safety: [
    { label: "Delete browsing history", run: deleteBrowsingHistory },
    { label: "Connection information", available: isReady, run: showConnectionInformation },
  ],
  help: [
    {
      label: "Keyboard shortcuts",
      run: () => {
        setStatusMessage(SHORTCUTS_TEXT);
        renderToolbarState();
      },
    },
    { label: "All keyboard shortcuts", run: toggleShortcutsPanel },
  ],
  favorites: [
    // The same label serves to hide the panel while it is open.
    { label: "Show Favorites", run: () => queueOperation(toggleFavoritesPanel) },
    { label: "Add this page", available: isReady, run: addCurrentPageToFavorites },
  ],
  tools: [
    { label: "Interface size…", run: toggleInterfaceSizePanel },
    { label: "Connection information", available: isReady, run: showConnectionInformation },
    { label: "Quick Tabs", available: () => tabs.length > 1, run: toggleQuickTabs },
    { label: "Reopen closed tab", available: hasClosedTabs, run: () => dispatchAction("reopen") },
    { label: "Restore last session", available: hasLastSession, run: () => queueOperation(restoreLastSession) },
    ...toolbarItems,
    { label: "View downloads", run: toggleDownloadsPanel },
    { label: "Site permissions", run: () => queueOperation(toggleSitePermissions) },
  ],
  toolbars: toolbarItems,
});

// Made from the other menus' records so that it behaves exactly as they do.
export const pageContextMenu = Object.freeze([
  menuTables.view[0],
  menuTables.view[1],
  separator,
  { label: "New tab", run: () => dispatchAction("new-tab") },
  { label: "Add to Favorites", available: isReady, run: addCurrentPageToFavorites },
  separator,
  menuTables.page[0],
  menuTables.page[1],
  menuTables.safety[1],
]);

export const documentContextMenu = Object.freeze([
  { label: "New tab", run: () => dispatchAction("new-tab") },
  { label: "Reopen closed tab", available: hasClosedTabs, run: () => dispatchAction("reopen") },
  { label: "Add this page to Favorites", available: isReady, run: addCurrentPageToFavorites },
]);

function historyItems() {
  if (recentAddresses.length === 0) {
    return [{ label: "No recent addresses", available: () => false, run: () => {} }];
  }
  return recentAddresses.slice(0, HISTORY_MENU_LENGTH).map((address) => ({
    label: address,
    // The tab current when the entry is chosen, even if another becomes current before it loads.
    run: () => {
      const tab = getCurrentTab();
      queueOperation(() => loadAddress(tab, address));
    },
  }));
}

export function menuItemsFor(key) {
  if (key === "history") return historyItems();
  return Object.hasOwn(menuTables, key) ? menuTables[key] : [];
}

// For a tab under the pointer, which need not be the current tab.
export function tabContextMenu(tab) {
  return [
    { label: "New tab", run: () => dispatchAction("new-tab") },
    {
      label: "Duplicate tab",
      available: () => tab.url !== "",
      run: () => queueOperation(() => duplicateTab(tab)),
    },
    {
      label: "Reload",
      available: () => tab.ready,
      run: () =>
        queueOperation(async () => {
          await selectTab(tab);
          // A tab closed while this waited must not make the reload hit another tab.
          if (getCurrentTab() === tab) await reloadCurrentTab();
        }),
    },
    { label: "Close tab", run: () => queueOperation(() => closeTab(tab)) },
    {
      label: "Close other tabs",
      available: () => tabs.length > 1,
      run: () => queueOperation(() => closeOtherTabs(tab)),
    },
    { label: "Reopen closed tab", available: hasClosedTabs, run: () => dispatchAction("reopen") },
  ];
}

export function favoriteContextMenu(favorite) {
  return [
    {
      label: "Open",
      run: () => queueOperation(() => loadAddress(getCurrentTab(), favorite.url)),
    },
    {
      label: "Open in new tab",
      run: () =>
        queueOperation(async () => {
          const tab = await openNewTab(false);
          await loadAddress(tab, favorite.url);
        }),
    },
    { label: "Remove from Favorites", run: () => removeFavorite(favorite) },
  ];
}

// The ancestors of start (itself included) that match selector, nearest first.
function* ancestorsMatching(start, selector) {
  for (let node = start.closest(selector); node; node = node.parentElement?.closest(selector)) {
    yield node;
  }
}

export function chooseContextMenu(target) {
  for (const node of ancestorsMatching(target, ".tab[data-id]")) {
    const tab = tabs.find((candidate) => String(candidate.id) === node.dataset.id);
    if (tab) return tabContextMenu(tab);
  }
  for (const node of ancestorsMatching(target, "[data-url]")) {
    const favorite = favorites.find((candidate) => candidate.url === node.dataset.url);
    if (favorite) return favoriteContextMenu(favorite);
  }
  if (target.closest(".chrome, .status-bar")) return toolbarItems;
  return documentContextMenu;
}

// True while a popup is being built or shown: at most one native menu at a time.
let menuOpen = false;

function menuEntry(item) {
  if (item.label === "-") return { separator: true };
  const entry = {
    text: item.label,
    enabled: item.available ? item.available() !== false : true,
    // The action runs as a task of its own, after the host's notification and the menu are gone.
    onChoose: () => setTimeout(() => runItem(item), 0),
  };
  if (item.checked) entry.checked = Boolean(item.checked());
  return entry;
}

async function runItem(item) {
  try {
    await item.run();
  } catch (error) {
    setStatusMessage(error);
  }
}

// Engines differ in how they report a box under CSS zoom: zoomed, as the standard now says, or in
// the element's own unzoomed pixels (WebKit). The interface size zooms the chrome, so a menu
// button's corner must be scaled back in the second case. Measured once.
let boxesIncludeZoom = null;

function documentScaleOf(element) {
  if (boxesIncludeZoom === null) {
    const probe = document.createElement("div");
    probe.style.cssText = "position: absolute; visibility: hidden; width: 10px; height: 10px; zoom: 2";
    document.body.append(probe);
    boxesIncludeZoom = probe.getBoundingClientRect().width > 15;
    probe.remove();
  }
  if (boxesIncludeZoom) return 1;
  let scale = 1;
  for (let node = element; node; node = node.parentElement) {
    const zoom = Number.parseFloat(getComputedStyle(node).zoom);
    if (zoom > 0) scale *= zoom;
  }
  return scale;
}

function popupPoint(anchor, position) {
  if (position === AT_CURSOR) return undefined;
  if (position) return { x: position.x, y: position.y };
  const rect = anchor.getBoundingClientRect();
  const scale = documentScaleOf(anchor);
  return { x: rect.left * scale, y: rect.bottom * scale };
}

// Shows a native menu and settles once it has closed. Requests while another menu is open are
// dropped, not postponed. position: {x, y} in the document's CSS pixels, AT_CURSOR, or nothing
// for the anchor's bottom-left corner.
export async function popupMenu(anchor, items = menuItemsFor(anchor.dataset.menu), position) {
  if (!inDesktopHost || menuOpen || items.length === 0) return;
  menuOpen = true;
  anchor.setAttribute("aria-expanded", "true");
  let menu = null;
  try {
    menu = await createMenu(items.map(menuEntry));
    const at = popupPoint(anchor, position);
    await (at ? menu.popup(at) : menu.popup());
  } finally {
    menuOpen = false;
    anchor.setAttribute("aria-expanded", "false");
    if (menu) await menu.close();
  }
}

export function popupPageContextMenu() {
  popupMenu(document.body, pageContextMenu, AT_CURSOR).catch(setStatusMessage);
}

function onContextMenu(event) {
  const target = event.target;
  // The text fields keep the engine's own menu (cut, copy, paste).
  if (!(target instanceof Element) || target.closest("input")) return;
  event.preventDefault();
  const point = { x: event.clientX, y: event.clientY };
  popupMenu(document.body, chooseContextMenu(target), point).catch(setStatusMessage);
}

// Start-up: the menu buttons and the document's context menu.
export function wireMenus() {
  for (const button of document.querySelectorAll("[data-menu]")) {
    button.addEventListener("click", () => popupMenu(button).catch(setStatusMessage));
  }
  // Focusing the recent-addresses button would put the focus in the address form, which shows Go
  // and moves the button from under the pointer before the press ends: the click would be lost.
  element("address-history").addEventListener("mousedown", (event) => event.preventDefault());
  document.addEventListener("contextmenu", onContextMenu);
}
