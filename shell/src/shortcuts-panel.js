// The panel "All keyboard shortcuts": every key and mouse input of the shortcut table, by action,
// and the keys of the find bar.
import { element } from "./elements.js";
import shortcuts from "./shortcuts.json";

const KEY_NAMES = {
  ArrowLeft: "Left",
  ArrowRight: "Right",
  ArrowUp: "Up",
  ArrowDown: "Down",
  PageUp: "PgUp",
  PageDown: "PgDn",
  Escape: "Esc",
  "+": "Plus",
  "-": "Minus",
};

const POINTER_NAMES = {
  "back-button": "Mouse back button",
  "forward-button": "Mouse forward button",
  "wheel-up": "Wheel up",
  "wheel-down": "Wheel down",
};

// Keys of the find bar's field, which the table does not hold.
const FIND_BAR_KEYS = [
  ["Enter, Shift+Enter", "Next or previous match, in the find bar"],
  ["Esc", "Close the find bar, in the find bar"],
];

function withModifiers(modifiers, name) {
  if (modifiers === "any") return name;
  const held = modifiers.map((modifier) => modifier[0].toUpperCase() + modifier.slice(1));
  return [...held, name].join("+");
}

export function keyText(row) {
  const name = KEY_NAMES[row.key] ?? (row.key.length === 1 ? row.key.toUpperCase() : row.key);
  return withModifiers(row.modifiers, name);
}

export function pointerText(row) {
  return withModifiers(row.modifiers, POINTER_NAMES[row.input] ?? row.input);
}

// [keys, text] for each action that a key or a mouse input runs, in the table's order.
export function shortcutRows() {
  const rows = [];
  for (const action of shortcuts.actions) {
    const inputs = [
      ...shortcuts.keys.filter((row) => row.action === action.name).map(keyText),
      ...(shortcuts.pointer ?? []).filter((row) => row.action === action.name).map(pointerText),
    ];
    if (inputs.length > 0) rows.push([inputs.join(", "), action.text]);
  }
  return [...rows, ...FIND_BAR_KEYS];
}

export function toggleShortcutsPanel() {
  const panel = element("shortcuts-panel");
  panel.hidden = !panel.hidden;
  if (!panel.hidden) element("close-shortcuts").focus();
}

// The focus goes back to the Help button it was opened from, when it is shown.
function closeShortcutsPanel() {
  element("shortcuts-panel").hidden = true;
  for (const selector of [".menu-bar [data-menu=help]", "#toolbar-help"]) {
    const help = document.querySelector(selector);
    help?.focus();
    if (help && document.activeElement === help) return;
  }
}

export function wireShortcutsPanel() {
  const list = element("shortcuts-list");
  for (const [keys, text] of shortcutRows()) {
    const row = document.createElement("div");
    row.className = "shortcut-row";
    const term = document.createElement("dt");
    term.textContent = keys;
    const description = document.createElement("dd");
    description.textContent = text;
    row.append(term, description);
    list.append(row);
  }
  element("close-shortcuts").addEventListener("click", closeShortcutsPanel);
  document.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || element("shortcuts-panel").hidden) return;
    event.preventDefault();
    closeShortcutsPanel();
  });
}
