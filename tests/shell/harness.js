// Shell test harness: the built shell document in Chromium, under the host's content security
// policy, with a fake desktop host that records every call and answers as the test says. The fake
// is WebKit's message channel only: the framework's own bridge script runs on top of it, so the
// document meets the real window.tavrolinHost (see fake-host.js).
//
//   import { openShell, defer, eventually } from "./harness.js";
//
//   const shell = await openShell({
//     host: true,                  // false: no channel and no window.tavrolinHost (a plain browser)
//     userAgent, deviceScaleFactor, viewport: { width, height },   // browser context options
//     storage: { key: "value" },   // seeded into localStorage before the document loads
//                                  // (non-string values are JSON encoded); or "throws": every
//                                  // access to localStorage throws a SecurityError
//     answers: { command: handler },   // same as shell.answer(command, handler) for each
//     html: "<!doctype html>...",  // served at / instead of the built document (a fixture);
//                                  // the built assets stay reachable
//   });
//
// Commands. Every message the bridge sends is recorded as {command, args}, in the order the page
// sent them, under the framework's own names: invoke(command, args) as given; listen ->
// "event.listen" {event} (once per event), its last unlisten -> "event.unlisten" {event};
// menu.create -> "menu.create" {entries}; menu.popup -> "menu.popup" {menu, at} (at null: at the
// cursor); menu.close -> "resource.close" {resource}; the window operations -> "window.minimize",
// "window.toggle_maximize", "window.is_maximized", "window.close", "window.start_dragging",
// "window.enter_full_screen", "window.leave_full_screen", "window.is_full_screen"; and a
// double press on the drag region -> "window.internal_toggle_maximize". Args are what the host
// receives: the bridge's JSON, so a function in them is gone.
// Default answers: open_page, navigate_page, present_page, close_page, focus_page, find_in_page ->
// null; page_state ->
// {canGoBack: false, canGoForward: false, loading: null, url: null}; the built-in commands as the
// framework answers them, the window's from a fake window (not maximized nor full screen at first). Any other
// command is refused as the host's grant refuses it. menu.popup stays open until
// chooseMenuEntry() or dismissMenu(). The page sees every refusal as a plain string.
//
//   await shell.calls(filter?)      [{command, args}]; filter: a command name, a list of names or
//                                   a predicate. Waits until every call the page made has arrived.
//   shell.answer(command, handler)  handler(args) -> value | {reject: "text"} (may be async);
//                                   handler null restores the default; handler `defer` holds calls
//   await shell.nextCall(command)   the next held call of command: {command, args,
//                                   resolve(value), reject(text)}; both wait until the page has
//                                   the answer. A call is held when its command is deferred or
//                                   when a nextCall for it is waiting. Bounded wait.
//   await shell.emit(event, payload)   sends a host event to the document as the host does: only
//                                   when it listens for the event; returns whether it was sent
//   await shell.menus()             [{id, entries: [{text, enabled, checked, separator}], open,
//                                   at, closed}] for every menu created, oldest first
//   await shell.chooseMenuEntry(text)  chooses an enabled entry of the open popup: reports the
//                                   choice to the document, then settles the popup
//   await shell.dismissMenu()       settles the open popup without a choice
//   shell.window                    the fake window: {maximized, minimized, closed, fullScreen}
//   await shell.storage()           localStorage contents as an object (read past "throws")
//   shell.errors                    uncaught errors of the page, as texts
//   shell.page                      the playwright Page; shell.origin its origin
//   await shell.close()
//
// The document comes from TAVROLIN_SHELL_DIR, or is built once per process with tools/build-shell.
// One Chromium per process, launched on first use and closed when the test file ends.

import { after } from "node:test";
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { chromium } from "playwright-core";
import { BINDING, HOST_EVENT, INTERNAL, MENU_CHOICE_EVENT, fakeHostScript } from "./fake-host.js";

export const CONTENT_SECURITY_POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'";

// Marks a command whose calls are held for nextCall().
export const defer = Symbol("defer");

const WAIT_MS = 5000;
const sourceRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
};

const DEFAULT_ANSWERS = {
  open_page: () => null,
  navigate_page: () => null,
  present_page: () => null,
  close_page: () => null,
  focus_page: () => null,
  find_in_page: () => null,
  page_state: () => ({ canGoBack: false, canGoForward: false, loading: null, url: null }),
};

// The framework's own commands, which every document of the application may send.
export const BUILTIN_COMMANDS = Object.freeze([
  "event.listen",
  "event.unlisten",
  "menu.create",
  "menu.popup",
  "resource.close",
  "window.minimize",
  "window.toggle_maximize",
  "window.internal_toggle_maximize",
  "window.is_maximized",
  "window.close",
  "window.start_dragging",
  "window.enter_full_screen",
  "window.leave_full_screen",
  "window.is_full_screen",
]);

let shellDir = null;
let builtDir = null;
let server = null;
let browser = null;
const openShells = new Set();

// A document that makes no calls of its own, so the recorded calls are a test's alone.
export const BLANK = '<!doctype html><html lang="en"><head><title>Blank</title></head><body></body></html>';

// Runs fn(tavrolinHost, ...args) in the page and reports {value} or {rejected, type}: a rejection
// with an Error reports its message and the type "object".
export function inPage(shell, fn, ...args) {
  return shell.page.evaluate(
    async ({ source, args }) => {
      const run = new Function(`return (${source});`)();
      try {
        return { value: await run(window.tavrolinHost, ...args) };
      } catch (error) {
        return { rejected: error instanceof Error ? error.message : error, type: typeof error };
      }
    },
    { source: fn.toString(), args },
  );
}

// Polls until check() stops throwing (or returns a truthy value), then returns its value.
export async function eventually(check, { timeout = WAIT_MS, interval = 20 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    try {
      const value = await check();
      if (value !== false && value !== undefined && value !== null) {
        return value;
      }
      if (Date.now() >= deadline) {
        throw new Error(`The condition did not hold within ${timeout} ms.`);
      }
    } catch (error) {
      if (Date.now() >= deadline) {
        throw error;
      }
    }
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

// Built at most once per process; a failed build fails every shell of the process alike.
function documentDir() {
  shellDir ??= (async () => {
    if (process.env.TAVROLIN_SHELL_DIR) {
      return path.resolve(process.env.TAVROLIN_SHELL_DIR);
    }
    builtDir = await mkdtemp(path.join(tmpdir(), "tavrolin-shell-"));
    await promisify(execFile)(path.join(sourceRoot, "tools/build-shell"), ["shell", builtDir], { cwd: sourceRoot });
    return builtDir;
  })();
  return shellDir;
}

async function serve(root) {
  const instance = createServer(async (request, response) => {
    const headers = { "Content-Security-Policy": CONTENT_SECURITY_POLICY, "Cache-Control": "no-store" };
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    } catch {
      response.writeHead(400, headers).end();
      return;
    }
    if (name.endsWith("/")) {
      name += "index.html";
    }
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep) || request.method !== "GET") {
      response.writeHead(404, headers).end();
      return;
    }
    try {
      const body = await readFile(file);
      headers["Content-Type"] = TYPES[path.extname(file)] ?? "application/octet-stream";
      response.writeHead(200, headers).end(body);
    } catch {
      response.writeHead(404, headers).end();
    }
  });
  await new Promise((resolve, reject) => {
    instance.once("error", reject);
    instance.listen(0, "127.0.0.1", resolve);
  });
  return instance;
}

async function start() {
  if (!server) {
    server = await serve(await documentDir());
  }
  if (!browser) {
    browser = await chromium.launch({
      executablePath: "/usr/bin/chromium",
      args: [
        "--disable-gpu",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    });
  }
  return `http://127.0.0.1:${server.address().port}`;
}

after(async () => {
  await Promise.all([...openShells].map((shell) => shell.close()));
  await browser?.close();
  browser = null;
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  server = null;
  if (builtDir) {
    await rm(builtDir, { recursive: true, force: true });
  }
});

function matches(filter) {
  if (filter === undefined) return () => true;
  if (typeof filter === "function") return filter;
  const names = Array.isArray(filter) ? filter : [filter];
  return (call) => names.includes(call.command);
}

export async function openShell({
  host = true,
  userAgent,
  deviceScaleFactor,
  viewport = { width: 1280, height: 800 },
  storage,
  answers = {},
  html,
} = {}) {
  const origin = await start();
  const options = { viewport };
  if (userAgent !== undefined) options.userAgent = userAgent;
  if (deviceScaleFactor !== undefined) options.deviceScaleFactor = deviceScaleFactor;
  if (storage && storage !== "throws") {
    const items = Object.entries(storage).map(([name, value]) => ({
      name,
      value: typeof value === "string" ? value : JSON.stringify(value),
    }));
    options.storageState = { cookies: [], origins: [{ origin, localStorage: items }] };
  }
  const context = await browser.newContext(options);

  const recorded = [];
  const arrived = new Map(); // document id -> calls arrived from it
  const handlers = new Map(Object.entries(answers));
  const held = new Map(); // command -> calls waiting for nextCall
  const waiting = new Map(); // command -> nextCall resolvers
  const menus = [];
  let nextMenuId = 1;
  let popup = null; // {menu, settle}
  const windowState = { maximized: false, minimized: false, closed: false, fullScreen: false };
  const errors = [];
  let page = null;

  const internal = (method, ...args) =>
    page.evaluate(
      ({ key, method, args }) => {
        const fake = window[Symbol.for(key)];
        if (!fake) return null;
        return typeof fake[method] === "function" ? fake[method](...args) : fake[method];
      },
      { key: INTERNAL, method, args },
    );

  const listening = new Map(); // document id -> the events it listens for

  function findMenu(id) {
    return menus.find((item) => item.id === id && !item.closed);
  }

  function defaultAnswer(command, args) {
    switch (command) {
      case "event.listen":
      case "event.unlisten":
      case "window.start_dragging":
        return null;
      case "window.minimize":
        windowState.minimized = true;
        return null;
      case "window.toggle_maximize":
      case "window.internal_toggle_maximize":
        windowState.maximized = !windowState.maximized;
        return null;
      case "window.is_maximized":
        return windowState.maximized;
      case "window.enter_full_screen":
      case "window.leave_full_screen":
        windowState.fullScreen = command === "window.enter_full_screen";
        return null;
      case "window.is_full_screen":
        return windowState.fullScreen;
      case "window.close":
        windowState.closed = true;
        return null;
      case "menu.create": {
        const id = nextMenuId++;
        menus.push({ id, entries: args?.entries ?? [], open: false, at: null, closed: false });
        return id;
      }
      case "menu.popup": {
        const menu = findMenu(args?.menu);
        if (!menu) return { reject: "That menu does not exist." };
        if (popup) return { reject: "The fake host shows one menu at a time." };
        menu.open = true;
        menu.at = args.at;
        return new Promise((settle) => {
          popup = { menu, settle };
        });
      }
      case "resource.close": {
        const menu = findMenu(args?.resource);
        if (!menu) return { reject: "That menu does not exist." };
        menu.closed = true;
        if (popup?.menu === menu) settlePopup();
        return null;
      }
      default:
        if (command in DEFAULT_ANSWERS) return DEFAULT_ANSWERS[command](args);
        if (BUILTIN_COMMANDS.includes(command)) throw new Error(`The fake host has no answer for ${command}.`);
        return { reject: `The command "${command}" is not allowed for the web view "shell".` };
    }
  }

  function settlePopup() {
    const { menu, settle } = popup;
    popup = null;
    menu.open = false;
    settle(null);
  }

  // What the host's own records keep of a call it answered, whoever wrote the answer.
  function keepRecords(documentId, command, args, answer) {
    if ("reject" in answer) return answer;
    if (command === "event.listen" || command === "event.unlisten") {
      const events = listening.get(documentId) ?? new Set();
      listening.set(documentId, events);
      if (command === "event.listen") events.add(args?.event);
      else events.delete(args?.event);
    }
    // menu.create always makes a record, even when a handler answered it.
    if (command === "menu.create" && typeof handlers.get(command) === "function") {
      return { value: JSON.stringify(defaultAnswer(command, args)) };
    }
    return answer;
  }

  // Turns a handler's value into the channel's answer: {value: JSON text} or {reject: text}.
  async function answerOf(command, args) {
    const handler = handlers.get(command);
    let result;
    try {
      result = typeof handler === "function" ? await handler(args) : await defaultAnswer(command, args);
    } catch (error) {
      return { reject: String(error?.message ?? error) };
    }
    if (result !== null && typeof result === "object" && "reject" in result) {
      return { reject: String(result.reject) };
    }
    return { value: JSON.stringify(result ?? null) };
  }

  await context.exposeBinding(BINDING, async (source, documentId, id, command, argsText) => {
    arrived.set(documentId, (arrived.get(documentId) ?? 0) + 1);
    let args;
    try {
      args = JSON.parse(argsText);
    } catch {
      // The bridge always sends JSON; anything else is the host's refusal.
      recorded.push({ command, args: argsText });
      return { reject: "Invalid arguments: expected a JSON text." };
    }
    recorded.push({ command, args });
    if (handlers.get(command) === defer || waiting.get(command)?.length) {
      const answer = await new Promise((settle) => {
        const settledInPage = () =>
          eventually(async () => (await internal("documentId")) !== documentId || (await internal("settled", id)));
        const heldCall = {
          command,
          args,
          async resolve(value) {
            settle({ value: JSON.stringify(value ?? null) });
            await settledInPage();
          },
          async reject(text) {
            settle({ reject: String(text) });
            await settledInPage();
          },
        };
        const waiter = waiting.get(command)?.shift();
        if (waiter) {
          waiter(heldCall);
        } else {
          held.set(command, [...(held.get(command) ?? []), heldCall]);
        }
      });
      return keepRecords(documentId, command, args, answer);
    }
    return keepRecords(documentId, command, args, await answerOf(command, args));
  });
  await context.addInitScript({ content: fakeHostScript({ host, storage: storage === "throws" ? "throws" : null }) });

  if (html !== undefined) {
    await context.route(`${origin}/`, (route) =>
      route.fulfill({
        status: 200,
        contentType: TYPES[".html"],
        headers: { "Content-Security-Policy": CONTENT_SECURITY_POLICY },
        body: html,
      }),
    );
  }
  page = await context.newPage();
  page.on("pageerror", (error) => errors.push(error.message));

  // As the host delivers: the payload travels as JSON text to the bridge's entry point.
  function deliver(event, payload) {
    return page.evaluate(([name, event, json]) => window[name]?.(event, json), [HOST_EVENT, event, JSON.stringify(payload)]);
  }

  // Every call the page has made has reached the test process.
  async function flush() {
    await eventually(async () => {
      const info = await page.evaluate((key) => {
        const fake = window[Symbol.for(key)];
        return fake ? { id: fake.documentId, made: fake.made() } : null;
      }, INTERNAL);
      return !info || (arrived.get(info.id) ?? 0) >= info.made;
    });
  }

  const shell = {
    page,
    origin,
    errors,
    window: windowState,
    async calls(filter) {
      await flush();
      return recorded.filter(matches(filter)).map((call) => structuredClone(call));
    },
    answer(command, handler) {
      if (handler === null || handler === undefined) {
        handlers.delete(command);
      } else {
        handlers.set(command, handler);
      }
    },
    async nextCall(command, { timeout = WAIT_MS } = {}) {
      const queue = held.get(command);
      if (queue?.length) {
        return queue.shift();
      }
      let waiter;
      const found = new Promise((resolve) => {
        waiter = resolve;
        waiting.set(command, [...(waiting.get(command) ?? []), resolve]);
      });
      let timer;
      const expired = new Promise((resolve, reject) => {
        timer = setTimeout(() => {
          const list = waiting.get(command) ?? [];
          list.splice(list.indexOf(waiter), 1);
          reject(new Error(`The shell made no call of ${command} within ${timeout} ms.`));
        }, timeout);
      });
      try {
        return await Promise.race([found, expired]);
      } finally {
        clearTimeout(timer);
      }
    },
    async emit(event, payload) {
      await flush();
      const documentId = await internal("documentId");
      if (!listening.get(documentId)?.has(event)) {
        return false;
      }
      await deliver(event, payload ?? null);
      return true;
    },
    async menus() {
      await flush();
      return structuredClone(menus);
    },
    async chooseMenuEntry(text) {
      await flush();
      if (!popup) {
        throw new Error(`No menu is open to choose "${text}" from.`);
      }
      const index = popup.menu.entries.findIndex((entry) => !entry.separator && entry.text === text);
      if (index < 0) {
        throw new Error(`The open menu has no entry "${text}".`);
      }
      if (!popup.menu.entries[index].enabled) {
        throw new Error(`The menu entry "${text}" is disabled.`);
      }
      await deliver(MENU_CHOICE_EVENT, { menu: popup.menu.id, entry: index });
      settlePopup();
    },
    async dismissMenu() {
      await flush();
      if (!popup) {
        throw new Error("No menu is open.");
      }
      settlePopup();
    },
    storage: () =>
      page.evaluate((key) => {
        const fake = window[Symbol.for(key)];
        const store = fake ? fake.realStorage() : window.localStorage;
        return Object.fromEntries(Object.keys(store).map((name) => [name, store.getItem(name)]));
      }, INTERNAL),
    async close() {
      openShells.delete(shell);
      await context.close();
    },
  };
  openShells.add(shell);

  await page.goto(`${origin}/`, { waitUntil: "load" });
  return shell;
}
