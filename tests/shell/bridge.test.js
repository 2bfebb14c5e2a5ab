// The framework's bridge script as the shell meets it: the shell's host module against the real
// bridge over the fake channel, the bridge's refusals and failures, event and menu-choice
// delivery, and the drag region. The fake host is only WebKit's channel, so what passes here is
// what the document does inside the program.
import assert from "node:assert/strict";
import { readFile, readdir } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { BRIDGE_FILE, HOST_EVENT, MENU_CHOICE_EVENT } from "./fake-host.js";
import { BLANK, BUILTIN_COMMANDS, CONTENT_SECURITY_POLICY, eventually, inPage, openShell } from "./harness.js";

const sourceRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

// Sends what the host would: an event name and its payload as a JSON text.
function hostSends(shell, event, json) {
  return shell.page.evaluate(([name, event, json]) => window[name](event, json), [HOST_EVENT, event, json]);
}

async function sourceFiles(dir) {
  const entries = await readdir(dir, { withFileTypes: true, recursive: true });
  return entries
    .filter((entry) => entry.isFile() && /\.(cpp|h)$/.test(entry.name))
    .map((entry) => path.join(entry.parentPath ?? entry.path, entry.name));
}

test("the bridge sends the framework's own commands, and the fake host answers exactly those", async () => {
  const bridge = await readFile(BRIDGE_FILE, "utf8");
  const sent = new Set([...bridge.matchAll(/\b(?:invoke|settle)\(\s*"([a-z_]+\.[a-z_]+)"/g)].map((match) => match[1]));
  assert.deepEqual([...sent].sort(), [...BUILTIN_COMMANDS].sort());

  // Each name is one the framework's dispatcher knows, whichever of its files spells it.
  const framework = path.join(sourceRoot, "framework");
  const files = [...(await sourceFiles(path.join(framework, "src"))), ...(await sourceFiles(path.join(framework, "include")))];
  const texts = (await Promise.all(files.map((file) => readFile(file, "utf8")))).join("\n");
  for (const command of sent) {
    assert.ok(texts.includes(`"${command}"`), `the framework knows no command "${command}"`);
  }
});

test("the shell's host module reaches every built-in command through the real bridge", async (t) => {
  const shell = await openShell({ html: BLANK, answers: { present_page: (args) => (args.id === 9 ? { reject: "No tab 9." } : null) } });
  t.after(() => shell.close());
  const hostModule = await readFile(path.join(sourceRoot, "shell/src/host.js"), "utf8");
  await shell.page.route(`${shell.origin}/host.js`, (route) =>
    route.fulfill({
      status: 200,
      contentType: "text/javascript; charset=utf-8",
      headers: { "Content-Security-Policy": CONTENT_SECURITY_POLICY },
      body: hostModule,
    }),
  );
  await shell.page.evaluate(async () => {
    window.host = await import("/host.js");
    const region = document.createElement("div");
    region.setAttribute("data-tavrolin-drag-region", "");
    region.style.cssText = "position:fixed;left:0;top:0;width:200px;height:40px";
    document.body.append(region);
  });

  const results = await shell.page.evaluate(async () => {
    const { createMenu, inDesktopHost, invoke, listen } = window.host;
    const got = { inDesktopHost };
    got.state = await invoke("page_state", { id: 1 });
    got.refused = await invoke("present_page", { id: 9 }).catch((text) => text);
    const unlisten = await listen("browser:page", () => {});
    await unlisten();
    const menu = await createMenu([{ text: "Open", enabled: true, onChoose: () => {} }]);
    window.popupSettled = menu.popup({ x: 3, y: 4 }).then(() => "settled");
    return got;
  });
  assert.equal(results.inDesktopHost, true);
  assert.deepEqual(results.state, { canGoBack: false, canGoForward: false, loading: null, url: null });
  assert.equal(results.refused, "No tab 9.");

  await eventually(async () => (await shell.menus())[0]?.open);
  await shell.dismissMenu();
  assert.equal(await shell.page.evaluate(() => window.popupSettled), "settled");
  const windowResults = await shell.page.evaluate(async () => {
    const { hostWindow } = window.host;
    const before = await hostWindow.isMaximized();
    await hostWindow.toggleMaximize();
    const after = await hostWindow.isMaximized();
    await hostWindow.minimize();
    await hostWindow.startDragging();
    await hostWindow.setFullScreen(true);
    const fullScreen = await hostWindow.isFullScreen();
    await hostWindow.setFullScreen(false);
    const left = await hostWindow.isFullScreen();
    await hostWindow.close();
    return [before, after, fullScreen, left];
  });
  assert.deepEqual(windowResults, [false, true, true, false]);
  await shell.page.evaluate(async () => {
    const menu = await window.host.createMenu([{ separator: true }]);
    await menu.close();
  });
  await shell.page.mouse.dblclick(20, 20);

  const used = new Set((await shell.calls()).map((call) => call.command));
  assert.deepEqual(
    [...BUILTIN_COMMANDS].filter((command) => !used.has(command)),
    [],
    "every built-in command was sent",
  );
  assert.deepEqual(await shell.calls(["menu.popup", "resource.close"]), [
    { command: "menu.popup", args: { menu: 1, at: { x: 3, y: 4 } } },
    { command: "resource.close", args: { resource: 2 } },
  ]);
  assert.deepEqual(shell.window, { maximized: false, minimized: true, closed: true, fullScreen: false });
  assert.deepEqual(shell.errors, []);
});

test("the page cannot replace the bridge", async (t) => {
  const shell = await openShell({ html: BLANK });
  t.after(() => shell.close());
  const surface = await shell.page.evaluate(() => {
    const host = window.tavrolinHost;
    const descriptor = Object.getOwnPropertyDescriptor(window, "tavrolinHost");
    window.tavrolinHost = null;
    return {
      kept: window.tavrolinHost === host,
      writable: descriptor.writable,
      configurable: descriptor.configurable,
      frozen: Object.isFrozen(host) && Object.isFrozen(host.menu) && Object.isFrozen(host.window),
    };
  });
  assert.deepEqual(surface, { kept: true, writable: false, configurable: false, frozen: true });
});

test("arguments JSON cannot carry are refused in the page with a text, and nothing reaches the host", async (t) => {
  const shell = await openShell({ html: BLANK });
  t.after(() => shell.close());
  const cycle = await inPage(shell, (host) => {
    const args = { id: 1 };
    args.self = args;
    return host.invoke("open_page", args);
  });
  const big = await inPage(shell, (host) => host.invoke("open_page", { id: 1n }));
  for (const result of [cycle, big]) {
    assert.equal(result.type, "string");
    assert.ok(result.rejected.length > 0);
  }
  assert.match(cycle.rejected, /circular|cyclic/i);
  assert.match(big.rejected, /BigInt/);
  assert.deepEqual(await shell.calls(), []);

  // JSON leaves a function out, so it never arrives rather than hanging the call.
  assert.deepEqual(await inPage(shell, (host) => host.invoke("close_page", { id: 2, done: () => {} })), { value: null });
  assert.deepEqual(await shell.calls(), [{ command: "close_page", args: { id: 2 } }]);
});

test("a refusal reaches the page as the host's text, a plain string", async (t) => {
  const shell = await openShell({
    html: BLANK,
    answers: { close_page: () => ({ reject: "The page view is busy." }), page_state: () => ({ url: "https://a.test/" }) },
  });
  t.after(() => shell.close());
  assert.deepEqual(await inPage(shell, (host) => host.invoke("close_page", { id: 1 })), {
    rejected: "The page view is busy.",
    type: "string",
  });
  assert.deepEqual(await inPage(shell, (host) => host.invoke("page_state", { id: 1 })), { value: { url: "https://a.test/" } });
  // No arguments send an empty object.
  assert.deepEqual(await inPage(shell, (host) => host.invoke("open_page")), { value: null });
  assert.deepEqual((await shell.calls("open_page"))[0].args, {});
});

test("listen needs a function and menu.create a list, and neither asks the host otherwise", async (t) => {
  const shell = await openShell({ html: BLANK });
  t.after(() => shell.close());
  for (const handler of [null, 5, "handler", {}]) {
    assert.deepEqual(
      await inPage(shell, (host, handler) => host.listen("browser:page", handler), handler),
      { rejected: "A listener must be a function.", type: "string" },
      JSON.stringify(handler),
    );
  }
  for (const entries of [null, "Open", { text: "Open" }, 3]) {
    assert.deepEqual(
      await inPage(shell, (host, entries) => host.menu.create(entries), entries),
      { rejected: "Menu entries must be an array.", type: "string" },
      JSON.stringify(entries),
    );
  }
  assert.deepEqual(await shell.calls(), []);
});

test("a malformed event payload is dropped and the next event still arrives", async (t) => {
  const shell = await openShell({ html: BLANK });
  t.after(() => shell.close());
  await shell.page.evaluate(async () => {
    window.received = [];
    await window.tavrolinHost.listen("browser:page", (payload) => window.received.push(payload));
  });
  for (const json of ["{broken", "", "undefined"]) {
    await hostSends(shell, "browser:page", json);
  }
  for (const json of ["null", "{broken", "7", '{"menu":1}', '{"entry":0}']) {
    await hostSends(shell, MENU_CHOICE_EVENT, json);
  }
  await shell.emit("browser:page", { id: 3, url: null, title: "Three", loading: null });
  assert.deepEqual(await shell.page.evaluate(() => window.received), [{ id: 3, url: null, title: "Three", loading: null }]);
  assert.deepEqual(shell.errors, []);
});

test("a listener that throws does not keep the event from the others", async (t) => {
  const shell = await openShell({ html: BLANK });
  t.after(() => shell.close());
  await shell.page.evaluate(async () => {
    window.received = [];
    await window.tavrolinHost.listen("browser:shortcut", () => {
      throw new Error("listener broke");
    });
    await window.tavrolinHost.listen("browser:shortcut", (action) => window.received.push(action));
  });
  await shell.emit("browser:shortcut", "reload");
  assert.deepEqual(await shell.page.evaluate(() => window.received), ["reload"]);
  // The failure is not swallowed: it surfaces as the page's own error.
  await eventually(() => shell.errors.includes("listener broke"));
  // One subscription with the host serves both listeners.
  assert.equal((await shell.calls("event.listen")).length, 1);
});

test("a menu choice runs the chosen entry's onChoose and nothing else", async (t) => {
  const shell = await openShell({ html: BLANK });
  t.after(() => shell.close());
  await shell.page.evaluate(async () => {
    window.chosen = [];
    window.menu = await window.tavrolinHost.menu.create([
      { text: "Open", enabled: true, onChoose: () => window.chosen.push("open") },
      { separator: true, onChoose: () => window.chosen.push("separator") },
      { text: "Status bar", enabled: true, checked: false, onChoose: () => window.chosen.push("status") },
      { text: "No action", enabled: true },
    ]);
    await window.tavrolinHost.menu.create([{ text: "Other", enabled: true, onChoose: () => window.chosen.push("other") }]);
  });
  const [first, second] = (await shell.menus()).map((menu) => menu.id);
  const choose = (menu, entry) => hostSends(shell, MENU_CHOICE_EVENT, JSON.stringify({ menu, entry }));
  for (const entry of [2, 1, 3, 9, -1]) await choose(first, entry);
  await choose(second + 5, 0);
  assert.deepEqual(await shell.page.evaluate(() => window.chosen), ["status"]);

  // Once released, the menu's entries are gone.
  await shell.page.evaluate(() => window.menu.close());
  await choose(first, 0);
  await choose(second, 0);
  assert.deepEqual(await shell.page.evaluate(() => window.chosen), ["status", "other"]);
  assert.deepEqual(shell.errors, []);
});

test("the drag region moves the window once the pointer travels 4 px, and a double press toggles maximize", async (t) => {
  const shell = await openShell({ html: BLANK });
  t.after(() => shell.close());
  await shell.page.evaluate(() => {
    const region = document.createElement("div");
    region.setAttribute("data-tavrolin-drag-region", "");
    region.style.cssText = "position:fixed;left:0;top:0;width:200px;height:40px;z-index:9999";
    const child = document.createElement("span");
    child.style.cssText = "position:absolute;left:150px;top:0;width:50px;height:40px";
    region.append(child);
    document.body.append(region);
  });
  const mouse = shell.page.mouse;
  const commands = async () => (await shell.calls()).map((call) => call.command);
  // Presses at x, moves through the given offsets and lets go.
  async function drag(x, offsets, button = "left") {
    await mouse.move(x, 20);
    await mouse.down({ button });
    for (const offset of offsets) await mouse.move(x + offset, 20);
    await mouse.up({ button });
  }

  // [what the user does, the commands sent so far]
  const steps = [
    ["a click", () => mouse.click(20, 20), []],
    ["a press that travels 3 px", () => drag(20, [1, 3]), []],
    ["a right-button drag", () => drag(20, [10, 30], "right"), []],
    ["a drag from a child of the region", () => drag(160, [10, 30]), []],
    ["a drag that passes 4 px", () => drag(20, [2, 4, 12, 30]), ["window.start_dragging"]],
    ["a double press", () => mouse.dblclick(20, 20), ["window.start_dragging", "window.internal_toggle_maximize"]],
  ];
  for (const [name, act, expected] of steps) {
    await act();
    assert.deepEqual(await commands(), expected, name);
  }
  assert.equal(shell.window.maximized, true);
});
