// Where the keyboard focus goes as tabs close, change and load; links opened in new tabs; the
// zoom and Escape keys at their edges; the middle button on a tab; the panel of every shortcut.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { PAGE_A, chooseFrom, showPage, startBusyShell, statusText } from "./menu-steps.js";
import { chrome, eventually, loadedAddresses, pageEvent, presentedLast, selectButtonOf, startShell, submit, withShellOf } from "./steps.js";

// While a page view has the focus the chrome's document has none; the fake host cannot move it,
// so the document is told so.
const focusInPage = (shell, inPage) =>
  shell.page.evaluate((inPage) => {
    document.hasFocus = () => !inPage;
  }, inPage);

const focusCalls = async (shell) => (await shell.calls("focus_page")).map((call) => call.args.id);

describe("the focus", () => {
  // [what the user does, whether the page had the focus, the tab whose page gets it or null]
  const CASES = [
    ["closes the page's tab", true, 3, "close-tab"],
    ["closes the tab from the chrome", false, null, "close-tab"],
    ["moves to the next tab", true, 3, "next-tab"],
    ["moves to the next tab from the chrome", false, null, "next-tab"],
  ];
  for (const [what, inPage, focused, action] of CASES) {
    test(`goes to the new current page only when the page had it: ${what}`, () =>
      withShellOf(startBusyShell, async (shell) => {
        // Tab 3 gets a page too, so that there is a page to give the focus to.
        await shell.page.click(selectButtonOf(3));
        await showPage(shell, 3, "https://c.example/", "Page C");
        await shell.page.click(selectButtonOf(1));
        await presentedLast(shell, 1);
        await focusInPage(shell, inPage);
        const before = (await focusCalls(shell)).length;
        await shell.emit("browser:shortcut", action);
        await eventually(async () => {
          const state = await chrome(shell);
          return state.tabIds[state.current] === 3;
        });
        await presentedLast(shell, 3);
        await eventually(async () => (await focusCalls(shell)).length === before + (focused === null ? 0 : 1));
        if (focused !== null) assert.equal((await focusCalls(shell)).at(-1), focused);
      }));
  }

  test("a closed page's tab that leaves a tab without a page keeps the focus in the chrome", () =>
    withShellOf(startBusyShell, async (shell) => {
      await focusInPage(shell, true);
      await shell.emit("browser:shortcut", "close-tab");
      await eventually(async () => (await chrome(shell)).tabIds.length === 1);
      assert.deepEqual(await focusCalls(shell), []);
    }));

  test("a load from the address field hands the page the focus at its first content, unless moved", () =>
    withShellOf(
      () => startShell(),
      async (shell) => {
        await submit(shell, "address", "a.example");
        await presentedLast(shell, 1);
        await shell.emit("browser:content", 1);
        await eventually(async () => (await focusCalls(shell)).length === 1);
        assert.deepEqual(await focusCalls(shell), [1]);
        // Once only: a later page of the same load gives nothing.
        await shell.emit("browser:content", 1);

        await submit(shell, "address", "b.example");
        await eventually(async () => (await loadedAddresses(shell)).length === 2);
        await shell.page.focus("#search");
        await shell.emit("browser:content", 1);
        // A load from elsewhere than the address field takes nothing either.
        await shell.emit("browser:shortcut", "reload");
        await shell.emit("browser:content", 1);
        await pageEvent(shell, 1, { url: "https://b.example/", loading: false });
        assert.deepEqual(await focusCalls(shell), [1]);
        assert.equal((await chrome(shell)).focused, "search");
      },
    ));

  // [which load, the command whose answer comes after the page's first content]
  for (const [which, command] of [
    ["a first load", "open_page"],
    ["a later load", "navigate_page"],
  ]) {
    test(`a load from the address field hands the page the focus when its content comes before the host's answer: ${which}`, () =>
      withShellOf(
        () => startShell(),
        async (shell) => {
          if (command === "navigate_page") {
            await submit(shell, "address", "a.example");
            await presentedLast(shell, 1);
            await shell.emit("browser:content", 1);
            await eventually(async () => (await focusCalls(shell)).length === 1);
            await shell.page.focus("#address");
          }
          const before = (await focusCalls(shell)).length;
          const pending = shell.nextCall(command);
          await submit(shell, "address", "b.example");
          const load = await pending;
          await shell.emit("browser:content", 1);
          await load.resolve(null);
          await eventually(async () => (await focusCalls(shell)).length === before + 1);
        },
      ));
  }

  test("a host that cannot focus the page leaves the chrome as it is", () =>
    withShellOf(
      () => startShell({ answers: { focus_page: () => ({ reject: "A hidden web view cannot take the focus." }) } }),
      async (shell) => {
        await submit(shell, "address", "a.example");
        await presentedLast(shell, 1);
        await shell.emit("browser:content", 1);
        await eventually(async () => (await focusCalls(shell)).length === 1);
        assert.equal(await statusText(shell), "Loading…");
      },
    ));
});

describe("links opened in new tabs", () => {
  test("open behind the current tab, each after the last, or in front", () =>
    withShellOf(startBusyShell, async (shell) => {
      await shell.emit("browser:link", { url: "https://x.example/", front: false });
      await shell.emit("browser:link", { url: "https://y.example/", front: false });
      await eventually(async () => (await chrome(shell)).tabIds.length === 4);
      await eventually(async () => (await shell.calls("open_page")).length === 4);
      let state = await chrome(shell);
      assert.deepEqual(state.tabIds, [1, 4, 5, 3]);
      assert.equal(state.tabIds[state.current], 1);
      assert.equal(state.address, PAGE_A);
      assert.deepEqual((await shell.calls("open_page")).slice(-2).map((call) => call.args), [
        { id: 4, url: "https://x.example/" },
        { id: 5, url: "https://y.example/" },
      ]);
      await presentedLast(shell, 1);

      await shell.emit("browser:link", { url: "https://z.example/", front: true });
      await eventually(async () => {
        state = await chrome(shell);
        return state.tabIds.length === 5 && state.tabIds[state.current] === 6;
      });
      assert.deepEqual(state.tabIds, [1, 4, 5, 6, 3]);
      await presentedLast(shell, 6);

      for (const payload of [null, "https://w.example/", { url: "" }, { url: 5 }]) {
        await shell.emit("browser:link", payload);
      }
      assert.equal((await chrome(shell)).tabIds.length, 5);
    }));

  test("the middle button on a tab closes that tab", () =>
    withShellOf(startBusyShell, async (shell) => {
      await shell.page.click(selectButtonOf(3), { button: "middle" });
      await eventually(async () => (await chrome(shell)).tabIds.length === 1);
      assert.deepEqual((await chrome(shell)).tabIds, [1]);
      await shell.page.click(selectButtonOf(1), { button: "middle" });
      await eventually(async () => (await shell.calls("close_page")).some((call) => call.args.id === 1));
      assert.deepEqual((await chrome(shell)).tabs, ["New Tab"]);
    }));
});

describe("the zoom and Escape keys", () => {
  test("zoom through the status bar's steps and stop at the ends", () =>
    withShellOf(startBusyShell, async (shell) => {
      const zooms = async () =>
        (await shell.calls("navigate_page")).filter((call) => call.args.action === "zoom").map((call) => call.args.zoom);
      const before = (await zooms()).length;
      for (const key of ["Control+=", "Control+=", "Control+=", "Control+=", "Control+=", "Control+0"]) {
        await shell.page.keyboard.press(key);
      }
      for (let step = 0; step < 6; step += 1) await shell.page.keyboard.press("Control+-");
      await eventually(async () => (await zooms()).length === before + 6);
      assert.deepEqual((await zooms()).slice(before), [1.25, 1.5, 2, 1, 0.75, 0.5]);
      assert.equal((await chrome(shell)).zoom, "0.5");
      assert.equal((await shell.storage()).pageZoom, "0.5");
    }));

  test("Escape leaves full screen first, then stops a load", () =>
    withShellOf(startBusyShell, async (shell) => {
      await pageEvent(shell, 1, { url: PAGE_A, loading: true });
      const fullScreen = () => shell.page.evaluate(() => document.documentElement.hasAttribute("data-full-screen"));
      await shell.page.keyboard.press("F11");
      await eventually(async () => shell.window.fullScreen === true && (await fullScreen()));
      await shell.page.keyboard.press("Escape");
      await eventually(async () => shell.window.fullScreen === false && !(await fullScreen()));
      assert.ok(!(await shell.calls("navigate_page")).some((call) => call.args.action === "stop"));
      await shell.page.keyboard.press("Escape");
      await eventually(async () => (await shell.calls("navigate_page")).some((call) => call.args.action === "stop"));
      assert.equal(shell.window.fullScreen, false);
    }));
});

describe("the panel of every keyboard shortcut", () => {
  test("lists the keys by action, closes with Escape and gives the focus back to Help", () =>
    withShellOf(
      () => startShell(),
      async (shell) => {
        await chooseFrom(shell, ".menu-bar [data-menu=help]", "All keyboard shortcuts");
        await eventually(() => shell.page.isVisible("#shortcuts-panel"));
        const rows = await shell.page.evaluate(() =>
          [...document.querySelectorAll("#shortcuts-list .shortcut-row")].map((row) => [
            row.querySelector("dt").textContent,
            row.querySelector("dd").textContent,
          ]),
        );
        const expected = [
          ["F5, Ctrl+R", "Reload the page"],
          ["Ctrl+Shift+T", "Reopen the last closed tab"],
          ["Alt+Left, Mouse back button", "Back"],
          ["Ctrl+Tab, Ctrl+PgDn", "Next tab"],
          ["Ctrl+9", "Last tab"],
          ["Ctrl+Plus, Ctrl+Shift+Plus, Ctrl+=, Ctrl+Wheel up", "Zoom in"],
          ["Esc", "Stop loading; leave full screen"],
          ["Ctrl+F", "Find on the page"],
          ["Shift+F3", "Previous match"],
          ["Enter, Shift+Enter", "Next or previous match, in the find bar"],
        ];
        for (const row of expected) assert.ok(rows.some((each) => each.join() === row.join()), row.join(" "));
        assert.equal(new Set(rows.map(([, text]) => text)).size, rows.length, "one row per action");

        await shell.page.keyboard.press("Escape");
        await eventually(async () => !(await shell.page.isVisible("#shortcuts-panel")));
        assert.ok(await shell.page.evaluate(() => document.activeElement === document.querySelector(".menu-bar [data-menu=help]")));
        // The first entry keeps its status line.
        await chooseFrom(shell, "#toolbar-help", "Keyboard shortcuts");
        await eventually(async () => (await statusText(shell)).startsWith("Ctrl/⌘+L address"));
      },
    ));
});
