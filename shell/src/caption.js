// The caption's window buttons and the maximized state they and the window's corners follow.
import { element } from "./elements.js";
import { hostWindow, inDesktopHost } from "./host.js";
import { queueOperation, setStatusMessage } from "./operations.js";
import { endSession, resumeSession } from "./session.js";

const BUTTONS = ["window-minimize", "window-maximize", "window-close"];

// Queries are not serialised: while the window is resized they overtake each other, and only the
// newest one started may apply its answer.
let maximizedQuerySeq = 0;

function applyMaximized(maximized) {
  const value = maximized ? "true" : "false";
  const label = maximized ? "Restore" : "Maximize";
  const button = element("window-maximize");
  button.dataset.maximized = value;
  button.title = label;
  button.setAttribute("aria-label", label);
  document.documentElement.dataset.maximized = value;
}

export async function refreshMaximizedState() {
  const query = ++maximizedQuerySeq;
  const maximized = await hostWindow.isMaximized();
  if (query === maximizedQuerySeq) {
    applyMaximized(maximized === true);
  }
}

function refreshOrReport() {
  refreshMaximizedState().catch(setStatusMessage);
}

export function wireCaptionButtons() {
  if (!inDesktopHost) {
    for (const id of BUTTONS) {
      element(id).disabled = true;
    }
    return;
  }
  element("window-minimize").addEventListener("click", () => queueOperation(() => hostWindow.minimize()));
  element("window-maximize").addEventListener("click", () =>
    queueOperation(async () => {
      await hostWindow.toggleMaximize();
      await refreshMaximizedState();
    }),
  );
  // The tabs are stored as a closed window's before it goes; a close that fails keeps them as open.
  element("window-close").addEventListener("click", () =>
    queueOperation(async () => {
      endSession();
      try {
        await hostWindow.close();
      } catch (failure) {
        resumeSession();
        throw failure;
      }
    }),
  );
  window.addEventListener("resize", refreshOrReport);
  refreshOrReport();
}
