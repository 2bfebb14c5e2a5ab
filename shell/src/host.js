// The one seam between the shell and the native host. Every call to the host goes through here,
// so the tests' fake host replaces exactly this surface (window.tavrolinHost).

const bridge = typeof window === "object" ? window.tavrolinHost : undefined;

// The host's bridge is present only when the document runs inside the desktop program.
export const inDesktopHost = typeof bridge === "object" && bridge !== null;

function requireBridge() {
  if (!inDesktopHost) {
    return Promise.reject("Launch the desktop app to open web pages.");
  }
  return null;
}

// Resolves with the command's JSON result; rejects with the host's failure text (a string).
export function invoke(command, args = {}) {
  return requireBridge() ?? bridge.invoke(command, args);
}

// Resolves with a function that stops listening.
export function listen(event, handler) {
  return requireBridge() ?? bridge.listen(event, handler);
}

// Events beyond the first four wait until start-up has subscribed those and started the poll,
// and are subscribed quietly: a host that does not know one (refuses it or never answers) leaves
// the chrome as it is, with nothing in the status bar.
const lateListeners = [];
let lateListening = false;

function listenQuietly(event, handler) {
  bridge.listen(event, handler).catch(() => {});
}

export function listenAfterStart(event, handler) {
  if (!inDesktopHost) {
    return;
  }
  if (lateListening) {
    listenQuietly(event, handler);
  } else {
    lateListeners.push([event, handler]);
  }
}

// Called once, at the end of a start-up that succeeded.
export function startLateListeners() {
  lateListening = true;
  for (const [event, handler] of lateListeners.splice(0)) {
    listenQuietly(event, handler);
  }
}

// entries: [{separator: true} | {text, enabled, checked?, onChoose}]
export function createMenu(entries) {
  return requireBridge() ?? bridge.menu.create(entries);
}

export const hostWindow = {
  minimize: () => requireBridge() ?? bridge.window.minimize(),
  toggleMaximize: () => requireBridge() ?? bridge.window.toggleMaximize(),
  isMaximized: () => requireBridge() ?? bridge.window.isMaximized(),
  close: () => requireBridge() ?? bridge.window.close(),
  startDragging: () => requireBridge() ?? bridge.window.startDragging(),
  setFullScreen: (on) => requireBridge() ?? bridge.window.setFullScreen(on),
  isFullScreen: () => requireBridge() ?? bridge.window.isFullScreen(),
};
