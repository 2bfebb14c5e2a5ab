// The page side of the shell tests' fake desktop host. fakeHostScript() returns the source of an
// init script that runs before the document's own scripts. It defines window.tavrolinHost with the
// bridge's exact surface and forwards every operation to the test process through one binding, so
// the test decides every answer. With host: false it defines no bridge at all.

export const BINDING = "__tavrolinFakeHostCall";
// Internal handle the test process uses to reach listeners and menus; not part of the bridge.
export const INTERNAL = "tavrolin.fakeHost";

function install(config) {
  // The bridge exists in the top frame only.
  if (window !== window.top) {
    return;
  }
  const send = window[config.binding];
  // The page must not reach the test process except through the bridge below.
  delete window[config.binding];

  // Window is a global object, so its localStorage getter sits on the window itself; keep it
  // before the "throws" mode replaces it.
  const storageGetter = (
    Object.getOwnPropertyDescriptor(window, "localStorage") ??
    Object.getOwnPropertyDescriptor(Window.prototype, "localStorage")
  ).get;
  const documentId = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  const state = { made: 0, settled: new Set(), listeners: new Map(), menus: new Map() };

  const internal = {
    documentId,
    made: () => state.made,
    settled: (id) => state.settled.has(id),
    // Calls each handler of the event; a throwing handler surfaces as an uncaught page error,
    // as it would when the real host evaluates the delivery script.
    deliver(event, payload) {
      const handlers = [...(state.listeners.get(event) ?? [])];
      for (const handler of handlers) {
        try {
          handler(structuredClone(payload));
        } catch (error) {
          setTimeout(() => {
            throw error;
          });
        }
      }
      return handlers.length;
    },
    choose(menuId, index) {
      const entry = state.menus.get(menuId)?.[index];
      if (!entry || typeof entry.onChoose !== "function") {
        return false;
      }
      try {
        entry.onChoose();
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
      return true;
    },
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

  // The real bridge carries plain JSON only; anything else never arrives at the host.
  function plain(value) {
    const seen = [];
    const check = (item) => {
      if (item === null || typeof item === "string" || typeof item === "boolean") return true;
      if (typeof item === "number") return Number.isFinite(item);
      if (typeof item !== "object" || seen.includes(item)) return false;
      seen.push(item);
      const proto = Object.getPrototypeOf(item);
      if (Array.isArray(item)) return item.every(check);
      if (proto !== Object.prototype && proto !== null) return false;
      return Object.values(item).every(check);
    };
    return value === undefined || check(value);
  }

  function call(command, args) {
    const id = ++state.made;
    if (!plain(args)) {
      state.settled.add(id);
      send(documentId, id, command, null, "arguments that are not plain JSON");
      return Promise.reject(`The fake host got arguments for ${command} that are not plain JSON.`);
    }
    return send(documentId, id, command, args ?? null, null).then((answer) => {
      state.settled.add(id);
      if ("reject" in answer) {
        throw answer.reject;
      }
      return answer.value;
    });
  }

  function makeMenu(id) {
    let closed = false;
    return Object.freeze({
      popup: (at) => call("menu.popup", { menu: id, at: at ?? null }),
      close: () => {
        if (!closed) {
          closed = true;
          state.menus.delete(id);
        }
        return call("menu.close", { menu: id });
      },
    });
  }

  const host = Object.freeze({
    invoke: (command, args) => call(command, args),
    listen(event, handler) {
      if (typeof handler !== "function") {
        return Promise.reject("listen needs a handler function.");
      }
      return call("listen", { event }).then(() => {
        let handlers = state.listeners.get(event);
        if (!handlers) {
          handlers = [];
          state.listeners.set(event, handlers);
        }
        handlers.push(handler);
        let active = true;
        return () => {
          if (active) {
            active = false;
            handlers.splice(handlers.indexOf(handler), 1);
          }
          return call("unlisten", { event });
        };
      });
    },
    menu: Object.freeze({
      create(entries) {
        if (!Array.isArray(entries)) {
          return Promise.reject("A menu needs a list of entries.");
        }
        const described = entries.map((entry) => {
          if (entry === null || typeof entry !== "object") return entry;
          const { onChoose, ...rest } = entry;
          return rest;
        });
        return call("menu.create", { entries: described }).then((id) => {
          state.menus.set(id, entries.slice());
          return makeMenu(id);
        });
      },
    }),
    window: Object.freeze({
      minimize: () => call("window.minimize"),
      toggleMaximize: () => call("window.toggleMaximize"),
      isMaximized: () => call("window.isMaximized"),
      close: () => call("window.close"),
      startDragging: () => call("window.startDragging"),
    }),
  });
  Object.defineProperty(window, "tavrolinHost", { value: host, writable: false, configurable: false, enumerable: true });

  // The framework's own script handles the drag-region marker: a primary press on the marked element
  // itself starts a move, a double press there toggles maximize.
  window.addEventListener(
    "mousedown",
    (event) => {
      const target = event.target;
      if (event.button !== 0 || !(target instanceof Element) || !target.hasAttribute("data-tavrolin-drag-region")) {
        return;
      }
      const operation = event.detail === 2 ? host.window.toggleMaximize() : host.window.startDragging();
      operation.catch(() => {});
    },
    true,
  );
}

export function fakeHostScript(config) {
  const settings = { binding: BINDING, internal: INTERNAL, ...config };
  return `(${install.toString()})(${JSON.stringify(settings)});`;
}
