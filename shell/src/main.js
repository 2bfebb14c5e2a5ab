// The shell's start-up, in the order its parts depend on each other.
import { wireAddressForms } from "./address.js";
import { wireAppearancePanel } from "./appearance.js";
import { wireCaptionButtons } from "./caption.js";
import { placeIcons } from "./icons.js";
import { wireMenus } from "./menus.js";
import { applyStoredPreferences, readStoredLists } from "./storage.js";
import { observeViewport, startTabs, wireTabControls, wireToolbarButtons } from "./tabs.js";

placeIcons();
readStoredLists();
applyStoredPreferences();
wireAppearancePanel();
wireMenus();
wireAddressForms();
wireToolbarButtons();
wireCaptionButtons();
wireTabControls();
observeViewport();

// Marks the end of start-up; startTabs shows its own failures and never rejects.
startTabs().then(() => {
  document.documentElement.dataset.ready = "true";
});
