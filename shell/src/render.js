// Shows the browser's state in the chrome. These routines only read state; the only actions they
// attach are the click handlers of the elements they build. Titles and addresses go in as text.
import {
  connectionInformation,
  renderCertificateState,
  renderLoadFailure,
  renderNoticeBar,
  renderPageDialog,
  renderSitePermissions,
} from "./asks-render.js";
import { element, setAttribute, setProperty, setText } from "./elements.js";
import { createIconImage, iconSource } from "./icons.js";
import { hasLastSession } from "./session.js";
import {
  closedTabs,
  favorites,
  hiddenBars,
  hiddenBarsTable,
  previews,
  recentAddresses,
  siteIcons,
  state,
  tabs,
} from "./state.js";

const CAPTION = "Windows Ormivex";

// What the elements built here do when clicked. The operations live above rendering, so start-up
// hands them down once (setChromeActions) before anything is rendered.
let actions = Object.freeze({
  selectTab() {},
  closeTab() {},
  openFavorite() {},
  removeFavorite() {},
});

// chosen: {selectTab(tab), closeTab(tab), openFavorite(favorite), removeFavorite(favorite)}
export function setChromeActions(chosen) {
  actions = Object.freeze({ ...actions, ...chosen });
}

// The inputs of the last rebuild; the empty text makes the first render build everything.
let tabStripSignature = "";
let favoritesSignature = "";
let quickTabsSignature = "";

export function tabDisplayTitle(tab) {
  if (tab.title !== "") {
    return tab.title;
  }
  if (tab.url !== "") {
    try {
      return new URL(tab.url).hostname;
    } catch {
      return tab.url;
    }
  }
  return "New Tab";
}


function makeButton(className, text, onClick) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = className;
  button.textContent = text;
  button.title = text;
  button.addEventListener("click", onClick);
  return button;
}

function makeIconButton(className, label, iconName, onClick) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = className;
  button.title = label;
  button.setAttribute("aria-label", label);
  button.append(createIconImage(iconName));
  button.addEventListener("click", onClick);
  return button;
}

function makeCloseTabButton(tab) {
  const label = `Close ${tabDisplayTitle(tab)}`;
  return makeIconButton("tool tab-close", label, "close", () => actions.closeTab(tab));
}

// The strip's element of each open tab, kept from render to render: a selection or a new title
// changes a few attributes and texts, never the other tabs' elements.
const tabElements = new Map();

function makeTab(tab) {
  const item = document.createElement("div");
  item.setAttribute("role", "presentation");
  item.dataset.id = String(tab.id);

  const select = document.createElement("button");
  select.type = "button";
  select.className = "tab-select";
  select.dataset.tab = String(tab.id);
  select.setAttribute("role", "tab");
  select.setAttribute("aria-controls", "viewport");
  const text = document.createElement("span");
  const icon = createIconImage("globe");
  select.append(icon, text);
  select.addEventListener("click", () => actions.selectTab(tab));

  const close = makeIconButton("tool tab-close", "", "close", () => actions.closeTab(tab));
  item.append(select, close);
  // The middle button closes the tab; its press must not start the engine's scrolling either.
  item.addEventListener("mousedown", (event) => {
    if (event.button === 1) event.preventDefault();
  });
  // On its release: the engine does not always follow a middle press with an auxclick.
  item.addEventListener("mouseup", (event) => {
    if (event.button !== 1) return;
    event.preventDefault();
    actions.closeTab(tab);
  });
  return { item, select, icon, text, close };
}

// A page's icon, or the globe.
function pageIconSource(icon) {
  return icon ?? iconSource("globe");
}

function updateTab({ item, select, icon, text, close }, tab) {
  setAttribute(icon, "src", pageIconSource(tab.icon));
  const current = tab === state.currentTab;
  const title = tabDisplayTitle(tab);
  setProperty(item, "className", current ? "tab active" : "tab");
  setProperty(select, "title", title);
  setAttribute(select, "aria-selected", String(current));
  // One tab stop for the whole strip; the arrow keys move between tabs.
  setProperty(select, "tabIndex", current ? 0 : -1);
  setText(text, title);
  const label = `Close ${title}`;
  setProperty(close, "title", label);
  setAttribute(close, "aria-label", label);
}

export function renderTabStrip() {
  const current = state.currentTab;
  const signature = JSON.stringify([current?.id, tabs.map((tab) => [tab.id, tab.title, tab.url])]);
  if (signature === tabStripSignature) {
    return;
  }
  tabStripSignature = signature;

  const strip = element("tabs");
  const hadFocus = strip.contains(document.activeElement);
  const open = new Set(tabs);
  for (const [tab, parts] of tabElements) {
    if (!open.has(tab)) {
      parts.item.remove();
      tabElements.delete(tab);
    }
  }
  let next = strip.firstElementChild;
  for (const tab of tabs) {
    let parts = tabElements.get(tab);
    if (!parts) {
      parts = makeTab(tab);
      tabElements.set(tab, parts);
    }
    updateTab(parts, tab);
    if (parts.item === next) {
      next = next.nextElementSibling;
    } else {
      strip.insertBefore(parts.item, next);
    }
  }

  const selected = strip.querySelector('[aria-selected="true"]');
  // The focused tab was closed: the focus moves to the selected one.
  if (hadFocus && !strip.contains(document.activeElement)) {
    selected?.focus({ preventScroll: true });
  }
  selected?.scrollIntoView({ block: "nearest", inline: "nearest" });
}

// The tab's icon changed: its element alone shows it.
export function renderTabIcon(tab) {
  const parts = tabElements.get(tab);
  if (parts) {
    setAttribute(parts.icon, "src", pageIconSource(tab.icon));
  }
}

function makeFavoriteButton(favorite, className) {
  const button = makeButton(className, favorite.title, () => actions.openFavorite(favorite));
  button.dataset.url = favorite.url;
  const icon = createIconImage("globe");
  icon.className = "favorite-icon";
  icon.src = pageIconSource(siteIcons.get(favorite.url));
  button.prepend(icon);
  return button;
}

function makeEmptyText(text) {
  const paragraph = document.createElement("p");
  paragraph.textContent = text;
  return paragraph;
}

function makeFavoriteItem(favorite) {
  const item = document.createElement("div");
  item.className = "favorite-item";
  const remove = makeIconButton("tool tab-close", `Remove ${favorite.title}`, "close", () =>
    actions.removeFavorite(favorite),
  );
  item.append(makeFavoriteButton(favorite, "favorite-link"), remove);
  return item;
}

export function renderFavoriteLists() {
  const signature = `${state.siteIconsChanged} ${JSON.stringify(favorites)}`;
  if (signature === favoritesSignature) {
    return;
  }
  favoritesSignature = signature;

  element("favorites-strip").replaceChildren(
    ...favorites.map((favorite) => makeFavoriteButton(favorite, "text-button")),
  );
  element("start-favorites-list").replaceChildren(
    ...(favorites.length === 0
      ? [makeEmptyText("Saved pages appear here.")]
      : favorites.map((favorite) => makeFavoriteButton(favorite, "text-button"))),
  );
  element("favorites-list").replaceChildren(
    ...(favorites.length === 0
      ? [makeEmptyText("Select + next to Favorites to save the current page.")]
      : favorites.map(makeFavoriteItem)),
  );
}

// The picture of a Quick Tabs card: the page as last pictured, or the globe.
function fillOverviewPicture(picture, tab) {
  const preview = previews.get(tab.id);
  if (!preview) {
    picture.replaceChildren(createIconImage("globe-large"));
    return;
  }
  const image = document.createElement("img");
  image.className = "overview-preview";
  image.alt = "";
  image.draggable = false;
  image.src = preview.image;
  picture.replaceChildren(image);
}

function makeOverviewItem(tab) {
  const item = document.createElement("div");
  item.className = tab === state.currentTab ? "overview-item current" : "overview-item";
  item.dataset.id = String(tab.id);
  // The select button below carries the card's name and keys; the picture is only a larger target.
  const picture = document.createElement("div");
  picture.className = "overview-picture";
  picture.setAttribute("aria-hidden", "true");
  picture.addEventListener("click", () => actions.selectTab(tab));
  fillOverviewPicture(picture, tab);
  const select = makeButton("overview-select", tabDisplayTitle(tab), () => actions.selectTab(tab));
  item.append(picture, createIconImage("globe"), select, makeCloseTabButton(tab));
  return item;
}

// Which card and which of its buttons has the focus, so that a rebuild can give it back.
function focusedOverviewItem(list) {
  const active = document.activeElement;
  const item = list.contains(active) ? active.closest(".overview-item") : null;
  if (!item) {
    return null;
  }
  const part = active.classList.contains("tab-close") ? ".tab-close" : ".overview-select";
  return { id: item.dataset.id, part, index: [...list.children].indexOf(item) };
}

// The focused card again, or, when its tab is gone, the card that took its place.
function refocusOverviewItem(list, focused) {
  const same = list.querySelector(`.overview-item[data-id="${CSS.escape(focused.id)}"]`);
  const item = same ?? list.children[Math.min(focused.index, list.children.length - 1)];
  const target = item?.querySelector(same ? focused.part : ".overview-select");
  target?.focus({ preventScroll: true });
}

// Rebuilt only when what the cards show changed, so that a render leaves the focus where it is;
// a new picture replaces its card's picture alone (renderPreview).
export function renderQuickTabs() {
  if (!state.quickTabsOpen) {
    quickTabsSignature = "";
    return;
  }
  const signature = JSON.stringify([state.currentTab?.id, tabs.map((tab) => [tab.id, tab.title, tab.url])]);
  if (signature === quickTabsSignature) {
    return;
  }
  quickTabsSignature = signature;
  const list = element("overview-list");
  const focused = focusedOverviewItem(list);
  list.replaceChildren(...tabs.map(makeOverviewItem));
  if (focused) {
    refocusOverviewItem(list, focused);
  }
}

export function renderPreview(tab) {
  const picture = element("overview-list").querySelector(
    `.overview-item[data-id="${CSS.escape(String(tab.id))}"] .overview-picture`,
  );
  if (picture) {
    fillOverviewPicture(picture, tab);
  }
}

function statusText(tab) {
  if (state.hoveredLink !== null && state.hoveredLink.id === tab.id) {
    return state.hoveredLink.url;
  }
  if (state.statusMessage !== "") {
    return state.statusMessage;
  }
  if (tab.loading) {
    return "Loading…";
  }
  return tab.error !== null || tab.loadFailure !== null ? "Page unavailable" : "Done";
}

export function renderToolbarState() {
  const tab = state.currentTab;
  // Before the first tab exists the document's initial state stands; a message waits in state.
  if (!tab) {
    return;
  }
  const address = element("address");
  if (!state.addressEditing) {
    setProperty(address, "value", tab.url);
  }
  const pageIcon = element("address-icon").querySelector("img");
  if (pageIcon) {
    setAttribute(pageIcon, "src", pageIconSource(tab.icon));
  }

  const enablement = {
    back: tab.canGoBack,
    forward: tab.canGoForward,
    reload: tab.ready,
    stop: tab.ready && tab.loading,
    print: tab.ready,
    zoom: tab.ready,
    bookmark: tab.ready && tab.url !== "",
    "quick-tabs": tabs.length >= 2,
    reopen: closedTabs.length > 0,
    "restore-session": hasLastSession(),
  };
  for (const [id, enabled] of Object.entries(enablement)) {
    setProperty(element(id), "disabled", !enabled);
  }
  setProperty(element("quick-tabs"), "hidden", tabs.length < 2);
  setProperty(element("zoom"), "value", String(tab.zoom));
  setAttribute(element("quick-tabs"), "aria-pressed", String(state.quickTabsOpen));
  setAttribute(element("favorites"), "aria-expanded", String(state.favoritesPanelOpen));

  setText(element("caption-title"), tab.url !== "" ? `${tabDisplayTitle(tab)} - ${CAPTION}` : CAPTION);
  setText(element("status"), statusText(tab));

  const scheme = element("scheme");
  // A certificate in doubt shows whatever else holds: the chrome never calls such a page secure.
  if (!renderCertificateState(tab)) {
    setProperty(scheme, "hidden", tab.url === "" || !tab.ready || tab.error !== null || tab.loadFailure !== null);
    setText(scheme, tab.url.startsWith("https:") ? "HTTPS" : "HTTP");
  }
}

export function renderChrome() {
  renderTabStrip();
  renderFavoriteLists();
  renderQuickTabs();
  renderToolbarState();
  const tab = state.currentTab;
  if (!tab) {
    return;
  }
  setProperty(element("favorites-panel"), "hidden", !state.favoritesPanelOpen);
  setProperty(element("overview"), "hidden", !state.quickTabsOpen);
  setProperty(element("start"), "hidden", state.quickTabsOpen || state.sitePermissionsOpen || tab.url !== "");
  setProperty(element("error"), "hidden", state.quickTabsOpen || state.sitePermissionsOpen || tab.error === null);
  setText(element("error-detail"), tab.error ?? "");
  renderFindBar();
  renderLoadFailure(tab);
  renderNoticeBar(tab);
  renderPageDialog(tab);
  renderSitePermissions();
}

// The current tab's search: "3 of 12", or "No matches" on a pale red field.
export function renderFindBar() {
  const tab = state.currentTab;
  if (!tab?.find) {
    return;
  }
  const find = tab.find;
  const bar = element("find-bar");
  bar.hidden = !find.open;
  const field = element("find-text");
  if (field.value !== find.text) {
    field.value = find.text;
  }
  element("find-case").checked = find.matchCase;
  let count = "";
  if (find.text !== "" && find.matches === 0) {
    count = "No matches";
  } else if (find.text !== "" && find.matches > 0) {
    count = `${find.index} of ${find.matches}${find.more ? "+" : ""}`;
  }
  setText(element("find-count"), count);
  field.classList.toggle("no-matches", count === "No matches");
  const movable = find.matches > 0;
  element("find-previous").disabled = !movable;
  element("find-next").disabled = !movable;
}

// The suggestions of the address field: every recent address, newest first.
export function renderAddressSuggestions() {
  const options = recentAddresses.map((address) => {
    const option = document.createElement("option");
    option.value = address;
    return option;
  });
  element("address-suggestions").replaceChildren(...options);
}

export function applyHiddenBars() {
  for (const row of hiddenBarsTable) {
    const bar = document.querySelector(row.selector);
    if (bar) bar.hidden = hiddenBars.has(row.key);
  }
}

export function showConnectionInformation() {
  const secure = state.currentTab.url.startsWith("https:");
  state.statusMessage =
    connectionInformation(state.currentTab) ?? (secure ? "This page uses HTTPS." : "This page uses HTTP.");
  renderToolbarState();
}
