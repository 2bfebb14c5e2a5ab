// The shell document's keys: the keyboard map of the command actions, and Escape for the
// interface-size panel.
import { element } from "./elements.js";
import { dispatchAction, escapeHasWork } from "./menus.js";
import shortcuts from "./shortcuts.json";

// The browser's keys, one table for the chrome and the host: F5 with any modifiers, the others
// with exactly the modifiers listed among Ctrl, Shift and Alt. The Windows key is not looked at.
// Key names are compared without case, so Shift+T is the key "t".
const MODIFIERS = ["ctrl", "shift", "alt"];

function modifiersMatch(wanted, event) {
  return wanted === "any" || MODIFIERS.every((name) => wanted.includes(name) === event[`${name}Key`]);
}

function shortcutRow(event) {
  if (typeof event.key !== "string") return null;
  const key = event.key.toLowerCase();
  return shortcuts.keys.find((each) => each.key.toLowerCase() === key && modifiersMatch(each.modifiers, event)) ?? null;
}

// A key that pages may use (Escape) is the chrome's only when nothing took it and it has work:
// a panel's or a field's own Escape comes first.
function panelOpen() {
  return !element("appearance-settings").hidden || !element("shortcuts-panel").hidden;
}

function onShortcutKey(event) {
  const row = shortcutRow(event);
  if (!row) return;
  if (row.pageFirst && (event.defaultPrevented || panelOpen() || !escapeHasWork())) return;
  event.preventDefault();
  dispatchAction(row.action);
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
