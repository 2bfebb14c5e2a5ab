// The keyboard map, the host's forwarded shortcuts and Escape, pressed as a user would.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { defer } from "./harness.js";
import { PAGE_A, PAGE_B, addressSelected, chooseFrom, startBusyShell, statusBecomes, statusText, withShellOf } from "./menu-steps.js";
import { chrome, eventually, loadedAddresses, presentedLast, startShell } from "./steps.js";

const MAC_USER_AGENT =
  "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15";

// Records, for each key other than a modifier that reaches the window, whether the shell took it
// from the engine.
function recordKeys(shell) {
  return shell.page.evaluate(() => {
    window.keys = [];
    window.addEventListener("keydown", (event) => {
      if (!["Control", "Shift", "Alt", "Meta"].includes(event.key)) {
        window.keys.push([event.key, event.defaultPrevented]);
      }
    });
  });
}

const keysSeen = (shell) => shell.page.evaluate(() => window.keys);

// What each action does to the busy shell (tab 1 on PAGE_A current, tab 3 on the start page,
// PAGE_B closed), as the user sees it.
const EFFECTS = {
  "new-tab": async (shell) => {
    await eventually(async () => (await chrome(shell)).tabs.length === 3);
    assert.equal((await chrome(shell)).focused, "address");
  },
  address: (shell) => addressSelected(shell, PAGE_A),
  "close-tab": async (shell) => {
    await eventually(async () => (await chrome(shell)).tabIds.length === 1);
    assert.deepEqual((await chrome(shell)).tabIds, [3]);
    assert.deepEqual((await shell.calls("close_page")).at(-1).args, { id: 1 });
  },
  reopen: async (shell) => {
    await eventually(async () => (await loadedAddresses(shell)).at(-1) === PAGE_B);
    assert.deepEqual((await shell.calls("open_page")).at(-1).args, { id: 4, url: PAGE_B });
  },
  bookmark: (shell) => statusBecomes(shell, "Added to Favorites"),
  downloads: async (shell) => {
    await eventually(() => shell.page.isVisible("#downloads-panel"));
    assert.equal((await chrome(shell)).focused, "close-downloads");
  },
  reload: async (shell) => {
    await eventually(async () => (await shell.calls("navigate_page")).some((call) => call.args.action === "reload"));
    assert.deepEqual((await shell.calls("navigate_page")).at(-1).args, { id: 1, action: "reload", url: null });
  },
  back: (shell) => navigatedLast(shell, { id: 1, action: "back", url: null }),
  // Two tabs: either way round reaches the other one, tab 3.
  "next-tab": (shell) => currentBecomes(shell, 3),
  "previous-tab": (shell) => currentBecomes(shell, 3),
  "tab-2": (shell) => currentBecomes(shell, 3),
  "last-tab": (shell) => currentBecomes(shell, 3),
  "print-page": (shell) => navigatedLast(shell, { id: 1, action: "print" }),
  "zoom-in": async (shell) => {
    await navigatedLast(shell, { id: 1, action: "zoom", zoom: 1.25 });
    await eventually(async () => (await chrome(shell)).zoom === "1.25" && (await shell.storage()).pageZoom === "1.25");
  },
  "zoom-out": (shell) => navigatedLast(shell, { id: 1, action: "zoom", zoom: 0.75 }),
  "full-screen": async (shell) => {
    await eventually(() => shell.window.fullScreen === true);
    assert.ok(await shell.page.evaluate(() => document.documentElement.hasAttribute("data-full-screen")));
  },
  find: async (shell) => {
    await eventually(() => shell.page.isVisible("#find-bar"));
    assert.equal((await chrome(shell)).focused, "find-text");
  },
};

async function navigatedLast(shell, args) {
  await eventually(async () => {
    assert.deepEqual((await shell.calls("navigate_page")).at(-1)?.args, args);
    return true;
  });
}

async function currentBecomes(shell, id) {
  await eventually(async () => {
    const state = await chrome(shell);
    return state.tabIds[state.current] === id;
  });
}

// Nothing happened: no tab, page view or status change.
async function nothingHappened(shell, before) {
  const now = await chrome(shell);
  assert.deepEqual(now.tabIds, before.tabIds);
  assert.equal(now.status, before.status);
  const commands = await shell.calls(["open_page", "navigate_page", "close_page"]);
  assert.equal(commands.length, before.commands);
}

async function snapshot(shell) {
  return { ...(await chrome(shell)), commands: (await shell.calls(["open_page", "navigate_page", "close_page"])).length };
}

// [keys, where the focus is (a selector, or the page), action or null]
const KEYS = [
  ["Control+t", null, "new-tab"],
  ["Control+l", null, "address"],
  ["Control+l", "#address", "address"],
  ["Control+w", null, "close-tab"],
  ["Control+w", "#address", "close-tab"],
  ["Control+d", null, "bookmark"],
  ["Control+r", null, "reload"],
  ["F5", null, "reload"],
  ["Control+F5", null, "reload"],
  ["Shift+F5", null, "reload"],
  ["Control+Alt+F5", "#search", "reload"],
  ["Control+Shift+T", null, "reopen"],
  ["Control+Shift+T", "#search", "reopen"],
  ["Control+j", null, "downloads"],
  ["Control+j", "#address", "downloads"],
  ["Control+Alt+T", null, null],
  ["Control+Shift+R", null, null],
  ["Control+Alt+L", "#address", null],
  ["Control+Shift+W", null, null],
  ["Alt+t", null, null],
  ["Control+k", null, null],
  ["Alt+ArrowLeft", null, "back"],
  ["Alt+ArrowLeft", "#address", "back"],
  ["Control+Tab", null, "next-tab"],
  ["Control+PageDown", "#search", "next-tab"],
  ["Control+Shift+Tab", null, "previous-tab"],
  ["Control+PageUp", null, "previous-tab"],
  ["Control+2", null, "tab-2"],
  ["Control+9", "#address", "last-tab"],
  ["Control+p", null, "print-page"],
  ["Control+=", null, "zoom-in"],
  ["Control+Shift+Equal", null, "zoom-in"],
  ["Control+-", "#address", "zoom-out"],
  ["F11", null, "full-screen"],
  ["Control+f", "#address", "find"],
  ["Control+Alt+ArrowLeft", null, null],
  ["Escape", null, null],
];

describe("the keyboard map", () => {
  for (const [keys, focus, action] of KEYS) {
    test(`${keys}${focus ? ` in ${focus}` : ""} ${action ? `runs "${action}"` : "does nothing"}`, () =>
      withShellOf(startBusyShell, async (shell) => {
        if (focus) await shell.page.focus(focus);
        await recordKeys(shell);
        const before = await snapshot(shell);
        await shell.page.keyboard.press(keys);
        const [[, prevented]] = await keysSeen(shell);
        assert.equal(prevented, action !== null, "the engine's own handling is prevented exactly for the map");
        if (action) {
          await EFFECTS[action](shell);
        } else {
          await nothingHappened(shell, before);
        }
      }));
  }

  test("Ctrl+D does nothing on the start page or while the page view is being made", () =>
    withShellOf(
      () => startShell({ answers: { open_page: defer } }),
      async (shell) => {
        await shell.page.keyboard.press("Control+d");
        await shell.page.fill("#address", "a.example");
        await shell.page.press("#address", "Enter");
        const opening = await shell.nextCall("open_page");
        await shell.page.keyboard.press("Control+d");
        await opening.resolve(null);
        await presentedLast(shell, 1);
        assert.equal(await statusText(shell), "Loading…");
        assert.equal((await shell.storage()).favorites, undefined);
      },
    ));

  test('on a user agent containing "Mac" no key of the map does anything; Escape still works', () =>
    withShellOf(
      () => startBusyShell({ userAgent: MAC_USER_AGENT }),
      async (shell) => {
        await recordKeys(shell);
        const before = await snapshot(shell);
        const pressed = ["Control+t", "Control+l", "Control+w", "Control+d", "Control+r", "F5", "Control+Shift+T"];
        for (const keys of pressed) await shell.page.keyboard.press(keys);
        assert.deepEqual(
          (await keysSeen(shell)).map(([, prevented]) => prevented),
          pressed.map(() => false),
        );
        await nothingHappened(shell, before);

        await chooseFrom(shell, ".menu-bar [data-menu=tools]", "Interface size…");
        await shell.page.keyboard.press("Escape");
        await eventually(async () => !(await shell.page.isVisible("#appearance-settings")));
      },
    ));
});

describe("shortcuts forwarded by the host", () => {
  for (const action of Object.keys(EFFECTS)) {
    test(`browser:shortcut "${action}"`, () =>
      withShellOf(startBusyShell, async (shell) => {
        await shell.emit("browser:shortcut", action);
        await EFFECTS[action](shell);
      }));
  }

  test("a browser:shortcut that names no action does nothing", () =>
    withShellOf(startBusyShell, async (shell) => {
      const before = await snapshot(shell);
      for (const payload of ["print", "NEW-TAB", "", 5, null, { action: "reload" }]) {
        await shell.emit("browser:shortcut", payload);
      }
      await nothingHappened(shell, before);
    }));
});

describe("Escape", () => {
  const focusedTools = (shell) =>
    shell.page.evaluate(() => document.activeElement === document.querySelector(".menu-bar [data-menu=tools]"));

  test("closes the interface-size panel and gives the focus to the Tools button", () =>
    withShellOf(
      () => startShell(),
      async (shell) => {
        await chooseFrom(shell, ".command-bar [data-menu=tools]", "Interface size…");
        await eventually(() => shell.page.isVisible("#appearance-settings"));
        await recordKeys(shell);
        await shell.page.keyboard.press("Escape");
        await eventually(async () => !(await shell.page.isVisible("#appearance-settings")));
        assert.ok(await focusedTools(shell));
        // Once it is closed, Escape is left alone.
        await shell.page.keyboard.press("Escape");
        assert.deepEqual(await keysSeen(shell), [
          ["Escape", true],
          ["Escape", false],
        ]);
      },
    ));

  test("in the address field with the panel open, restores the address and closes the panel", () =>
    withShellOf(startBusyShell, async (shell) => {
      await chooseFrom(shell, ".menu-bar [data-menu=tools]", "Interface size…");
      await eventually(() => shell.page.isVisible("#appearance-settings"));
      await shell.page.fill("#address", "half typed");
      await shell.page.keyboard.press("Escape");
      await eventually(async () => !(await shell.page.isVisible("#appearance-settings")));
      assert.equal(await shell.page.inputValue("#address"), PAGE_A);
      assert.ok(await focusedTools(shell));
    }));
});
