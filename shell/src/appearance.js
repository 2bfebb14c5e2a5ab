// The interface scale of the chrome and the panel that chooses it.
import { element } from "./elements.js";

// Scale factor times the device pixel ratio within this of a whole number counts as whole, so that
// ratios such as 1.1 or 1.2 read through floating point still give sharp icons when they should.
const WHOLE_TOLERANCE = 1e-6;

function scaleFactor(value) {
  if (value === "auto") {
    return navigator.userAgent.includes("Mac") ? 1.25 : 1;
  }
  return Number(value) / 100;
}

export function applyInterfaceSize(value) {
  const select = element("interface-size");
  const known = [...select.options].some((option) => option.value === value);
  const chosen = known ? value : "auto";
  select.value = chosen;

  const factor = scaleFactor(chosen);
  const root = document.documentElement;
  root.style.setProperty("--ui-scale", String(factor));
  const effective = factor * window.devicePixelRatio;
  root.toggleAttribute("data-crisp", Math.abs(effective - Math.round(effective)) < WHOLE_TOLERANCE);
}

export function toggleInterfaceSizePanel() {
  const panel = element("appearance-settings");
  panel.hidden = !panel.hidden;
  if (!panel.hidden) {
    element("interface-size").focus();
  }
}

// The close button hands the focus back to where the panel is opened from: the menu bar's Tools
// button, or the command bar's when the menu bar is hidden.
function closeInterfaceSizePanel() {
  element("appearance-settings").hidden = true;
  for (const selector of [".menu-bar [data-menu=tools]", ".command-bar [data-menu=tools]"]) {
    const tools = document.querySelector(selector);
    tools?.focus();
    if (tools && document.activeElement === tools) return;
  }
}

export function wireAppearancePanel() {
  element("close-appearance").addEventListener("click", closeInterfaceSizePanel);
}
