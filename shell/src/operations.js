// The operation queue and the status message: every tab and page view operation runs through the
// one queue, and any failure ends up as the status message.
import { renderToolbarState } from "./render.js";
import { state } from "./state.js";

// The tail of the one promise chain that runs tab and page view operations one after another.
let queueTail = Promise.resolve();

// A failure ends its operation and shows in the status bar; the operations after it still run.
export function queueOperation(operation) {
  queueTail = queueTail
    .then(() => operation())
    .catch((failure) => {
      try {
        setStatusMessage(failure);
      } catch {
        // Nothing better can be shown; the queue must carry on.
      }
    });
}

// Host failures arrive as plain text; anything else shows its message.
export function failureText(failure) {
  if (failure instanceof Error) {
    return failure.message;
  }
  if (typeof failure === "object" && failure !== null && typeof failure.message === "string") {
    return failure.message;
  }
  return String(failure);
}

export function setStatusMessage(value) {
  state.statusMessage = failureText(value);
  renderToolbarState();
}
