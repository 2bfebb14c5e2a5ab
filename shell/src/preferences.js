// The stored preferences: the interface size, the page-zoom default and the hidden bars. Each
// change is applied at once and then stored; a refused write keeps it for the running document.
import { applyInterfaceSize } from "./appearance.js";
import { element } from "./elements.js";
import { setStatusMessage } from "./operations.js";
import { applyHiddenBars, renderAddressSuggestions } from "./render.js";
import { hiddenBars, hiddenBarsTable } from "./state.js";
import { readHiddenBars, readInterfaceSize, storeHiddenBars, storeInterfaceSize, storePageZoom } from "./storage.js";

const INTERFACE_SIZE_UNSAVED = "Interface size is available for this session only.";
const PAGE_ZOOM_UNSAVED = "The zoom choice is available for this session only.";
const BARS_UNSAVED = "Toolbar choices are available for this session only.";

// Start-up: the interface size and its select, the suggestions, the bars.
export function applyStoredPreferences() {
  const select = element("interface-size");
  applyInterfaceSize(readInterfaceSize([...select.options].map((option) => option.value)));
  select.addEventListener("change", () => changeInterfaceSize(select.value));
  renderAddressSuggestions();
  hiddenBars.clear();
  for (const key of readHiddenBars(hiddenBarsTable.map((row) => row.key))) hiddenBars.add(key);
  applyHiddenBars();
}

export function changeInterfaceSize(value) {
  applyInterfaceSize(value);
  if (!storeInterfaceSize(element("interface-size").value)) {
    setStatusMessage(INTERFACE_SIZE_UNSAVED);
  }
}

// Called once a zoom command has succeeded; the zoom of later tabs follows it.
export function savePageZoom(zoom) {
  if (!storePageZoom(zoom)) {
    setStatusMessage(PAGE_ZOOM_UNSAVED);
  }
}

export function isBarShown(key) {
  return !hiddenBars.has(key);
}

export function toggleBar(key) {
  if (!hiddenBarsTable.some((row) => row.key === key)) return;
  if (hiddenBars.has(key)) hiddenBars.delete(key);
  else hiddenBars.add(key);
  applyHiddenBars();
  if (!storeHiddenBars([...hiddenBars])) {
    setStatusMessage(BARS_UNSAVED);
  }
}
