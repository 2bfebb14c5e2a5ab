// The shell's state in plain records. Everything here is read by rendering and changed by the
// operations above it; this module itself does nothing but hold it.
//
// The lists are changed in place, never replaced, so every importer sees the same records.

// Open tab records in tab-strip order.
export const tabs = [];
// Closed-tab entries {title, url}, newest first.
export const closedTabs = [];
// Favorite records {title, url} in the order they were added.
export const favorites = [];
// Recent addresses, newest first, without duplicates.
export const recentAddresses = [];
// The keys of the hidden bars, in the order they were hidden.
export const hiddenBars = new Set();
// Pictures of the tabs' pages for Quick Tabs, by tab id: {image} with a data address.
export const previews = new Map();
// The sites' icons by page address, as data addresses of PNGs, for the favorites.
export const siteIcons = new Map();

// The answers a user gave to sites' permission requests {site, permission, allowed}, oldest first.
export const sitePermissions = [];
// "site permission" pairs whose bar the user closed: asked again, they are refused at once until
// the document ends.
export const sessionBlocks = new Set();
// Hosts whose refused certificate the user chose to accept anyway, until the program ends.
export const certificateExceptions = new Set();

export const state = {
  nextTabId: 1,
  currentTab: null,
  quickTabsOpen: false,
  favoritesPanelOpen: false,
  addressEditing: false,
  statusMessage: "",
  pollInFlight: false,
  presentScheduled: false,
  // {id, url}: the link under the pointer in that tab's page, shown in the status bar meanwhile.
  hoveredLink: null,
  fullScreen: false,
  // Counts the changes of siteIcons that a favorite shows.
  siteIconsChanged: 0,
  sitePermissionsOpen: false,
};

// The bars the user may hide, each with its menu label and the element it names.
export const hiddenBarsTable = Object.freeze([
  Object.freeze({ key: "menu", label: "Menu Bar", selector: ".menu-bar" }),
  Object.freeze({ key: "favorites", label: "Favorites Bar", selector: ".favorites-bar" }),
  Object.freeze({ key: "command", label: "Command Bar", selector: ".command-bar" }),
  Object.freeze({ key: "status", label: "Status Bar", selector: ".status-bar" }),
]);

export function getCurrentTab() {
  return state.currentTab;
}

export function isOpen(tab) {
  return tabs.includes(tab);
}
