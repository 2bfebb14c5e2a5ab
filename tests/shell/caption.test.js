// The caption's window buttons against the fake host: what they ask of the window, and how the
// maximize button and the window's corners follow the answers.
import assert from "node:assert/strict";
import { test } from "node:test";
import { defer } from "./harness.js";
import { chrome, eventually, submit, withShell } from "./steps.js";

// The maximized state as the document carries it; null where an attribute is absent.
function maximizedState(shell) {
  return shell.page.evaluate(() => {
    const button = document.getElementById("window-maximize");
    const body = getComputedStyle(document.body);
    return {
      button: button.getAttribute("data-maximized"),
      root: document.documentElement.getAttribute("data-maximized"),
      title: button.getAttribute("title"),
      label: button.getAttribute("aria-label"),
      radius: body.borderTopLeftRadius,
      clip: body.clipPath,
    };
  });
}

const RESTORED = { button: "false", root: "false", title: "Maximize", label: "Maximize", radius: "7px" };
const MAXIMIZED = { button: "true", root: "true", title: "Restore", label: "Restore", radius: "0px", clip: "none" };

function pick(state, expected) {
  return Object.fromEntries(Object.keys(expected).map((key) => [key, state[key]]));
}

test("the maximize button toggles the window and follows its state", async () => {
  await withShell({}, async (shell) => {
    await eventually(async () => (await maximizedState(shell)).root === "false");
    assert.deepEqual(pick(await maximizedState(shell), RESTORED), RESTORED);
    assert.notEqual((await maximizedState(shell)).clip, "none");

    await shell.page.click("#window-maximize");
    await eventually(async () => (await maximizedState(shell)).root === "true");
    assert.deepEqual(pick(await maximizedState(shell), MAXIMIZED), MAXIMIZED);
    assert.equal(shell.window.maximized, true);

    await shell.page.click("#window-maximize");
    await eventually(async () => (await maximizedState(shell)).root === "false");
    assert.deepEqual(pick(await maximizedState(shell), RESTORED), RESTORED);

    // Start-up query, then each toggle is followed by its own query.
    assert.deepEqual(
      (await shell.calls((call) => call.command.startsWith("window."))).map((call) => call.command),
      ["window.is_maximized", "window.toggle_maximize", "window.is_maximized", "window.toggle_maximize", "window.is_maximized"],
    );
  });
});

test("of two queries answered in reverse order only the later one applies", async () => {
  await withShell({ answers: { "window.is_maximized": defer } }, async (shell) => {
    const first = await shell.nextCall("window.is_maximized");
    // Before any answer the button has no tooltip and shows the maximize glyph.
    const before = await maximizedState(shell);
    assert.deepEqual([before.button, before.root, before.title, before.label], [null, null, null, "Maximize"]);

    await shell.page.setViewportSize({ width: 1100, height: 760 });
    const second = await shell.nextCall("window.is_maximized");
    await second.resolve(true);
    assert.deepEqual(pick(await maximizedState(shell), MAXIMIZED), MAXIMIZED);
    await first.resolve(false);
    assert.deepEqual(pick(await maximizedState(shell), MAXIMIZED), MAXIMIZED);
  });
});

test("failures of the window operations become the status message", async () => {
  const cases = [
    { name: "start-up query", answers: { "window.is_maximized": () => ({ reject: "The window has no state." }) } },
    { name: "minimize", answers: { "window.minimize": () => ({ reject: "Minimizing was refused." }) }, press: "#window-minimize" },
    { name: "toggle", answers: { "window.toggle_maximize": () => ({ reject: "Maximizing was refused." }) }, press: "#window-maximize" },
    { name: "close", answers: { "window.close": () => ({ reject: "The window stays." }) }, press: "#window-close" },
  ];
  for (const { name, answers, press } of cases) {
    await withShell({ answers }, async (shell) => {
      if (press) {
        await shell.page.click(press);
      }
      const expected = Object.values(answers)[0]().reject;
      await eventually(async () => (await chrome(shell)).status === expected);
      if (name === "start-up query") {
        const state = await maximizedState(shell);
        assert.deepEqual([state.button, state.root, state.title], [null, null, null], name);
      }
    });
  }
});

test("a failed query after a resize keeps the last applied state", async () => {
  await withShell({}, async (shell) => {
    await eventually(async () => (await maximizedState(shell)).root === "false");
    shell.answer("window.is_maximized", () => ({ reject: "The window manager is gone." }));
    await shell.page.setViewportSize({ width: 1000, height: 700 });
    await eventually(async () => (await chrome(shell)).status === "The window manager is gone.");
    assert.deepEqual(pick(await maximizedState(shell), RESTORED), RESTORED);
  });
});

test("close waits for the page load queued before it", async () => {
  await withShell({ answers: { open_page: defer } }, async (shell) => {
    await submit(shell, "address", "example.com");
    const load = await shell.nextCall("open_page");
    await shell.page.click("#window-close");
    assert.deepEqual(await shell.calls("window.close"), []);
    await load.resolve(null);
    await eventually(() => shell.window.closed);
    const order = (await shell.calls(["open_page", "window.close"])).map((call) => call.command);
    assert.deepEqual(order, ["open_page", "window.close"]);
  });
});

test("minimize asks the window to minimize", async () => {
  await withShell({}, async (shell) => {
    await shell.page.click("#window-minimize");
    await eventually(() => shell.window.minimized);
  });
});

// Presses at (x, y), moves by dx and lets go, as a user dragging.
async function drag(shell, x, y, dx) {
  await shell.page.mouse.move(x, y);
  await shell.page.mouse.down();
  await shell.page.mouse.move(x + dx, y, { steps: 2 });
  await shell.page.mouse.up();
}

test("dragging the caption title or icon moves the window; clicks and the buttons do not", async () => {
  await withShell({}, async (shell) => {
    const commands = async () =>
      (await shell.calls(["window.start_dragging", "window.internal_toggle_maximize"])).map((call) => call.command);
    const title = await shell.page.locator("#caption-title").boundingBox();
    const icon = await shell.page.locator("#caption-icon").boundingBox();
    const minimize = await shell.page.locator("#window-minimize").boundingBox();
    const titleY = title.y + title.height / 2;

    await shell.page.mouse.click(title.x + 5, titleY);
    await drag(shell, minimize.x + 4, minimize.y + 4, 20);
    assert.deepEqual(await commands(), []);

    await drag(shell, title.x + 5, titleY, 20);
    await drag(shell, icon.x + 4, icon.y + 4, 20);
    assert.deepEqual(await commands(), ["window.start_dragging", "window.start_dragging"]);

    await shell.page.mouse.dblclick(title.x + 5, titleY);
    assert.deepEqual((await commands()).at(-1), "window.internal_toggle_maximize");
    assert.equal(shell.window.maximized, true);
  });
});

test("outside the desktop host the caption buttons are disabled and nothing is queried", async () => {
  await withShell({ host: false }, async (shell) => {
    await shell.page.setViewportSize({ width: 1000, height: 700 });
    const state = await shell.page.evaluate(() =>
      ["window-minimize", "window-maximize", "window-close"].map((id) => document.getElementById(id).disabled),
    );
    assert.deepEqual(state, [true, true, true]);
    const after = await maximizedState(shell);
    assert.deepEqual([after.button, after.root, after.title], [null, null, null]);
    assert.equal((await chrome(shell)).status, "Done");
  });
});
