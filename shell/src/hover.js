// The address of the link under the pointer, in the status bar while the pointer is on it; the
// text it covered comes back when the pointer leaves.
import { listenAfterStart } from "./host.js";
import { renderToolbarState } from "./render.js";
import { state, tabs } from "./state.js";

// Host event browser:hover: {id, url}, with an empty url once the pointer has left the link.
export function onHoverEvent(event) {
  if (typeof event?.url !== "string" || !tabs.some((tab) => tab.id === event.id)) {
    return;
  }
  state.hoveredLink = event.url === "" ? null : { id: event.id, url: event.url };
  renderToolbarState();
}

export function wireLinkHover() {
  listenAfterStart("browser:hover", onHoverEvent);
}
