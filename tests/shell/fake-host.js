// The page side of the shell tests' fake desktop host. It plays WebKit's part only: the script
// message channel window.webkit.messageHandlers.tavrolin, whose messages ({command, args as JSON
// text}) it forwards to the test process through one binding. The framework's own bridge script
// runs on top of it, read from framework/src/bridge.js, so the document talks to the real
// window.tavrolinHost and cannot drift from it; the test process delivers events and menu choices
// through the bridge's own entry point, window.__tavrolinHostEvent. With host: false there is no
// channel, and so no bridge.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const BINDING = "__tavrolinFakeHostCall";
// Internal handle the test process uses to count and settle calls; not part of the bridge.
export const INTERNAL = "tavrolin.fakeHost";
// The bridge's entry point for everything the host sends the document.
export const HOST_EVENT = "__tavrolinHostEvent";
// The event through which the host reports a chosen menu entry.
export const MENU_CHOICE_EVENT = "framework:menu-choice";

export const BRIDGE_FILE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../framework/src/bridge.js");

function install(config) {
  // The channel exists in the top frame only, as the bridge does.
  if (window !== window.top) {
    return;
  }
  const send = window[config.binding];
  // The page must not reach the test process except through the channel below.
  delete window[config.binding];

  // Window is a global object, so its localStorage getter sits on the window itself; keep it
  // before the "throws" mode replaces it.
  const storageGetter = (
    Object.getOwnPropertyDescriptor(window, "localStorage") ??
    Object.getOwnPropertyDescriptor(Window.prototype, "localStorage")
  ).get;
  const documentId = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  const state = { made: 0, settled: new Set() };

  const internal = {
    documentId,
    made: () => state.made,
    settled: (id) => state.settled.has(id),
    realStorage: () => storageGetter.call(window),
  };
  Object.defineProperty(window, Symbol.for(config.internal), { value: Object.freeze(internal) });

  if (config.storage === "throws") {
    const refuse = () => {
      throw new DOMException("The storage is not available.", "SecurityError");
    };
    const broken = new Proxy(
      {},
      {
        get: refuse,
        set: refuse,
        has: refuse,
        deleteProperty: refuse,
        ownKeys: refuse,
        getOwnPropertyDescriptor: refuse,
        defineProperty: refuse,
      },
    );
    Object.defineProperty(window, "localStorage", { get: () => broken, configurable: false });
  }

  if (!config.host) {
    return;
  }

  // A script message handler with a reply, as WebKit gives one: the promise resolves with the
  // host's reply (a JSON text) or rejects with an Error whose message is the host's text.
  const channel = Object.freeze({
    postMessage(message) {
      const id = ++state.made;
      const command = String(message?.command);
      const args = typeof message?.args === "string" ? message.args : null;
      return send(documentId, id, command, args).then((answer) => {
        state.settled.add(id);
        if ("reject" in answer) {
          throw new Error(answer.reject);
        }
        return answer.value;
      });
    },
  });
  Object.defineProperty(window, "webkit", {
    value: Object.freeze({ messageHandlers: Object.freeze({ tavrolin: channel }) }),
  });
}

// The source of an init script that runs before the document's own scripts.
export function fakeHostScript(config) {
  const settings = { binding: BINDING, internal: INTERNAL, ...config };
  const bridge = settings.host ? readFileSync(BRIDGE_FILE, "utf8") : "";
  return `(${install.toString()})(${JSON.stringify(settings)});\n${bridge}`;
}
