// The sites' own icons: each tab's page icon as the host reports it (browser:icon), and the icons
// the profile keeps for the favorites' addresses (page_icon). Rendering shows them in the tabs, the
// address bar and the favorites, with the globe where there is none.
import { invoke, listenAfterStart } from "./host.js";
import { renderFavoriteLists, renderTabIcon, renderToolbarState } from "./render.js";
import { favorites, siteIcons, state, tabs } from "./state.js";

// Only a PNG, as the host makes it, and a small one: nothing else a page might send can reach the
// chrome's images this way.
const ICON_PREFIX = "data:image/png;base64,";
const ICON_MAX_LENGTH = 65536;
const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

export function isPageIcon(value) {
  return (
    typeof value === "string" &&
    value.length <= ICON_MAX_LENGTH &&
    value.startsWith(ICON_PREFIX) &&
    value.length > ICON_PREFIX.length &&
    BASE64.test(value.slice(ICON_PREFIX.length))
  );
}

// The icon kept for an address, for the favorites of it.
function keepSiteIcon(url, icon) {
  if (typeof url !== "string" || url === "" || siteIcons.get(url) === icon) {
    return;
  }
  if (icon === null) {
    siteIcons.delete(url);
  } else {
    siteIcons.set(url, icon);
  }
  if (favorites.some((favorite) => favorite.url === url)) {
    state.siteIconsChanged += 1;
    renderFavoriteLists();
  }
}

// Host event browser:icon {id, url, icon}: the icon of tab id's page at url, or null when it has
// none. Anything else in its place changes nothing.
export function onIconEvent(event) {
  const tab = tabs.find((each) => each.id === event?.id);
  if (!tab || (event.icon !== null && !isPageIcon(event.icon))) {
    return;
  }
  tab.icon = event.icon;
  renderTabIcon(tab);
  if (tab === state.currentTab) {
    renderToolbarState();
  }
  keepSiteIcon(event.url, event.icon);
}

// The favorites' icons from the profile, one address at a time, for those not known yet. A host
// without the command, or with no icon for an address, leaves the globe.
async function askFavoriteIcons() {
  for (const { url } of [...favorites]) {
    if (siteIcons.has(url)) {
      continue;
    }
    try {
      const icon = await invoke("page_icon", { url });
      if (isPageIcon(icon) && !siteIcons.has(url)) {
        keepSiteIcon(url, icon);
      }
    } catch {
      return;
    }
  }
}

export function wirePageIcons() {
  listenAfterStart("browser:icon", onIconEvent);
}

// Once start-up is done, beside the later events.
export function startPageIcons() {
  askFavoriteIcons();
}
