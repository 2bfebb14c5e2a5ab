// The shell document's keys: the keyboard map of the command actions, and Escape for the
// interface-size panel.
import { element } from "./elements.js";
import { dispatchAction } from "./menus.js";

// One table of accelerators. F5 reloads whatever modifiers are held; the rest need Ctrl
// without Alt, and the Windows key is not looked at.
const keyMap = Object.freeze([
  { key: "t", shift: false, action: "new-tab" },
  { key: "l", shift: false, action: "address" },
  { key: "w", shift: false, action: "close-tab" },
  { key: "d", shift: false, action: "bookmark" },
  { key: "r", shift: false, action: "reload" },
  { key: "t", shift: true, action: "reopen" },
]);

function shortcutAction(event) {
  if (typeof event.key !== "string") return null;
  const key = event.key.toLowerCase();
  if (key === "f5") return "reload";
  if (!event.ctrlKey || event.altKey) return null;
  return keyMap.find((row) => row.key === key && row.shift === event.shiftKey)?.action ?? null;
}

function onShortcutKey(event) {
  const action = shortcutAction(event);
  if (!action) return;
  event.preventDefault();
  dispatchAction(action);
}

function onEscape(event) {
  if (event.key !== "Escape" || element("appearance-settings").hidden) return;
  event.preventDefault();
  element("close-appearance").click();
}

// Start-up: the keyboard map, except on a Mac, and Escape everywhere.
export function wireKeys() {
  if (!navigator.userAgent.includes("Mac")) {
    document.addEventListener("keydown", onShortcutKey);
  }
  document.addEventListener("keydown", onEscape);
}
