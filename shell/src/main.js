// The shell's start-up and the wiring between its parts, in the order they depend on each other.
// Every other module imports only modules below it; the ones that meet here, meet only here.
import { wireAddressForms } from "./address.js";
import { wireAppearancePanel } from "./appearance.js";
import {
  onCommittedEvent,
  onDialogEvent,
  onLoadFailedEvent,
  onPermissionEvent,
  onPopupBlockedEvent,
  readStoredPermissions,
  removeSitePermission,
  sendAllowedPopupSites,
  wirePageAsks,
} from "./asks.js";
import { setSitePermissionAction } from "./asks-render.js";
import { wireCaptionButtons } from "./caption.js";
import { wireDownloads } from "./downloads.js";
import { readStoredLists, recoverLostStore, removeFavorite } from "./favorites.js";
import { onFindEvent, onFindPageEvent, wireFindBar } from "./find.js";
import { wireFullScreen } from "./fullscreen.js";
import { inDesktopHost, invoke, listen, listenAfterStart, startLateListeners } from "./host.js";
import { placeIcons } from "./icons.js";
import { wireKeys } from "./keys.js";
import { startPageIcons, wirePageIcons } from "./page-icons.js";
import { wireTabRow } from "./tabrow.js";
import { wireLinkHover } from "./hover.js";
import { dispatchAction, popupPageContextMenu, wireMenus } from "./menus.js";
import { queueOperation, setStatusMessage } from "./operations.js";
import { applyStoredPreferences } from "./preferences.js";
import { wireQuickTabsKeys } from "./quick-tabs.js";
import { renderToolbarState, setChromeActions } from "./render.js";
import { SESSION_ONLY_MESSAGE, endSession, startKeepingSession } from "./session.js";
import { wireShortcutsPanel } from "./shortcuts-panel.js";
import { getCurrentTab } from "./state.js";
import { readSession } from "./storage.js";
import {
  POLL_INTERVAL_MS,
  closeTab,
  loadAddress,
  observeViewport,
  onContentEvent,
  onLinkEvent,
  onOpenEvent,
  onPageEvent,
  openLaunchAddress,
  restoreOpenTabs,
  pollPageState,
  selectTab,
  showFirstTab,
  wireTabControls,
  wireToolbarButtons,
} from "./tabs.js";

// What the tab strip, the Quick Tabs list and the favorites lists do when clicked.
setChromeActions({
  selectTab: (tab) => queueOperation(() => selectTab(tab)),
  closeTab: (tab) => queueOperation(() => closeTab(tab)),
  // The tab current when the load runs, not when it was clicked.
  openFavorite: (favorite) => queueOperation(() => loadAddress(getCurrentTab(), favorite.url)),
  removeFavorite,
});
setSitePermissionAction(removeSitePermission);

function onContextEvent(id) {
  if (id === getCurrentTab().id) {
    popupPageContextMenu();
  }
}

// What a tab's page does reaches its tab record first, then the tab's search.
function onPageReport(event) {
  onPageEvent(event);
  onFindPageEvent(event);
}

function onShortcutEvent(action) {
  dispatchAction(action);
}

// Only the first window of the program over its profile keeps its tabs. A host without the
// command is taken to have that window alone, and so is one that does not answer in a moment.
const FIRST_WINDOW_WAIT_MS = 2000;

function isFirstWindow() {
  const asked = invoke("first_window").then(
    (answer) => answer !== false,
    () => true,
  );
  const waited = new Promise((resolve) => setTimeout(() => resolve(true), FIRST_WINDOW_WAIT_MS));
  return Promise.race([asked, waited]);
}

// The first tab, then the host's events in this order and the page-state timer, then the tabs of
// a window that ended without being closed, the later features' events and the address the
// program was started with. The open tabs are kept from then on, so that a start that went wrong
// stores nothing over the ones it could not restore. A failure shows in the status bar and leaves
// the rest unsubscribed; it never rejects.
async function start() {
  try {
    showFirstTab();
    if (!inDesktopHost) {
      return;
    }
    await listen("browser:page", onPageReport);
    await listen("browser:open", onOpenEvent);
    await listen("browser:context", onContextEvent);
    await listen("browser:shortcut", onShortcutEvent);
    setInterval(pollPageState, POLL_INTERVAL_MS);
    if (await isFirstWindow()) {
      restoreOpenTabs(storedSession);
      startKeepingSession(storedSession, () => setStatusMessage(SESSION_ONLY_MESSAGE));
      // "Restore last session" is offered from now on.
      renderToolbarState();
    }
    // The window manager's close: the tabs are stored as a closed window's before it goes.
    listenAfterStart("framework:window-closing", endSession);
    startLateListeners();
    startPageIcons();
    sendAllowedPopupSites();
    openLaunchAddress();
  } catch (failure) {
    setStatusMessage(failure);
  }
}

// First, so that the chrome shows even when a later step throws.
document.documentElement.dataset.scripted = "";
placeIcons();
const storedSession = readSession();
readStoredLists();
recoverLostStore();
readStoredPermissions();
applyStoredPreferences();
wireAppearancePanel();
wireMenus();
wireKeys();
wireAddressForms();
wireDownloads();
wireToolbarButtons(dispatchAction);
wireCaptionButtons();
wireTabControls();
wireTabRow();
wireLinkHover();
wirePageIcons();
wireQuickTabsKeys((tab) => queueOperation(() => closeTab(tab)));
wireFindBar();
wireFullScreen();
wireShortcutsPanel();
wirePageAsks();
observeViewport();
listenAfterStart("browser:content", onContentEvent);
listenAfterStart("browser:find", onFindEvent);
listenAfterStart("browser:link", onLinkEvent);
listenAfterStart("browser:load-failed", onLoadFailedEvent);
listenAfterStart("browser:committed", onCommittedEvent);
listenAfterStart("browser:permission", onPermissionEvent);
listenAfterStart("browser:dialog", onDialogEvent);
listenAfterStart("browser:popup-blocked", onPopupBlockedEvent);

// Marks the end of start-up.
start().then(() => {
  document.documentElement.dataset.ready = "true";
});
