// The shell document's keys: the keyboard map of the command actions, and Escape for the
// interface-size panel.
import { element } from "./elements.js";
import { dispatchAction } from "./menus.js";
import shortcuts from "./shortcuts.json";

// The browser's keys, one table for the chrome and the host: F5 with any modifiers, the others
// with exactly the modifiers listed among Ctrl, Shift and Alt. The Windows key is not looked at.
// Key names are compared without case, so Shift+T is the key "t".
const MODIFIERS = ["ctrl", "shift", "alt"];

function modifiersMatch(wanted, event) {
  return wanted === "any" || MODIFIERS.every((name) => wanted.includes(name) === event[`${name}Key`]);
}

function shortcutAction(event) {
  if (typeof event.key !== "string") return null;
  const key = event.key.toLowerCase();
  const row = shortcuts.keys.find((each) => each.key.toLowerCase() === key && modifiersMatch(each.modifiers, event));
  return row?.action ?? null;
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
