// Injected into the application's own web view at document start, top frame only. It defines the
// one global through which the document reaches the host. Everything crosses as JSON text, so a
// value that JSON cannot carry (a function, a cycle) fails here instead of hanging the call.
(() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.tavrolin;
  if (!channel || "tavrolinHost" in window) {
    return;
  }
  const post = channel.postMessage.bind(channel);
  const textOf = (failure) =>
    failure && typeof failure === "object" && "message" in failure ? String(failure.message) : String(failure);

  function invoke(command, args) {
    let json;
    try {
      json = JSON.stringify(args === undefined ? {} : args);
    } catch (failure) {
      return Promise.reject(textOf(failure));
    }
    return post({ command: String(command), args: json }).then(
      (reply) => (typeof reply === "string" && reply !== "" ? JSON.parse(reply) : null),
      (failure) => Promise.reject(textOf(failure)),
    );
  }

  const listeners = new Map();
  const menuChoices = new Map();

  function deliver(event, json) {
    let payload;
    try {
      payload = JSON.parse(json);
    } catch {
      return;
    }
    if (event === "framework:menu-choice") {
      const choose = menuChoices.get(payload?.menu)?.[payload?.entry];
      if (typeof choose === "function") {
        choose();
      }
      return;
    }
    for (const handler of [...(listeners.get(event) ?? [])]) {
      try {
        handler(payload);
      } catch (failure) {
        setTimeout(() => {
          throw failure;
        });
      }
    }
  }
  Object.defineProperty(window, "__tavrolinHostEvent", { value: deliver });

  async function listen(event, handler) {
    if (typeof handler !== "function") {
      throw "A listener must be a function.";
    }
    const name = String(event);
    let set = listeners.get(name);
    if (!set) {
      await invoke("event.listen", { event: name });
      set = listeners.get(name) ?? new Set();
      listeners.set(name, set);
    }
    set.add(handler);
    return async () => {
      set.delete(handler);
      if (set.size === 0 && listeners.get(name) === set) {
        listeners.delete(name);
        await invoke("event.unlisten", { event: name });
      }
    };
  }

  async function createMenu(entries) {
    if (!Array.isArray(entries)) {
      throw "Menu entries must be an array.";
    }
    const choices = [];
    const plain = entries.map((entry, index) => {
      if (entry && entry.separator) {
        return { separator: true };
      }
      choices[index] = entry?.onChoose;
      const item = { text: String(entry?.text ?? ""), enabled: entry?.enabled !== false };
      if (typeof entry?.checked === "boolean") {
        item.checked = entry.checked;
      }
      return item;
    });
    const id = await invoke("menu.create", { entries: plain });
    menuChoices.set(id, choices);
    return Object.freeze({
      popup: (at) =>
        invoke("menu.popup", { menu: id, at: at ? { x: Number(at.x), y: Number(at.y) } : null }).then(() => undefined),
      close: () => {
        menuChoices.delete(id);
        return invoke("resource.close", { resource: id }).then(() => undefined);
      },
    });
  }

  const settle = (command) => () => invoke(command, {}).then(() => undefined);
  const host = Object.freeze({
    invoke,
    listen,
    menu: Object.freeze({ create: createMenu }),
    window: Object.freeze({
      minimize: settle("window.minimize"),
      toggleMaximize: settle("window.toggle_maximize"),
      isMaximized: () => invoke("window.is_maximized", {}).then((value) => value === true),
      close: settle("window.close"),
      startDragging: settle("window.start_dragging"),
      setFullScreen: (on) => (on ? settle("window.enter_full_screen") : settle("window.leave_full_screen"))(),
      isFullScreen: () => invoke("window.is_full_screen", {}).then((value) => value === true),
    }),
  });
  Object.defineProperty(window, "tavrolinHost", { value: host, enumerable: true });

  // A primary press on the drag region itself moves the window once the pointer travels a few
  // pixels; a double press toggles maximize. Starting the move at the press itself would hand the
  // pointer to the window manager and the second press of a double click would never arrive.
  const dragThreshold = 4;
  let pressed = null;
  const isDragRegion = (target) =>
    target instanceof Element && target.hasAttribute("data-tavrolin-drag-region");
  window.addEventListener(
    "mousedown",
    (event) => {
      pressed = null;
      if (event.button !== 0 || !isDragRegion(event.target)) {
        return;
      }
      if (event.detail === 2) {
        invoke("window.internal_toggle_maximize", {}).catch(() => {});
      } else if (event.detail === 1) {
        pressed = { x: event.screenX, y: event.screenY };
      }
    },
    true,
  );
  window.addEventListener(
    "mousemove",
    (event) => {
      if (!pressed) {
        return;
      }
      if ((event.buttons & 1) === 0) {
        pressed = null;
        return;
      }
      if (Math.hypot(event.screenX - pressed.x, event.screenY - pressed.y) >= dragThreshold) {
        pressed = null;
        invoke("window.start_dragging", {}).catch(() => {});
      }
    },
    true,
  );
  const release = () => {
    pressed = null;
  };
  window.addEventListener("mouseup", release, true);
  window.addEventListener("blur", release);
})();
