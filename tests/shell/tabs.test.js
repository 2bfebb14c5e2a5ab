// Tabs and navigation against the fake host: which commands go out, in which order, and what the
// chrome shows afterwards.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { defer } from "./harness.js";
import {
  chrome,
  click,
  closeButtonOf,
  eventually,
  loadInCurrentTab,
  loadedAddresses,
  nthLoad,
  openTabs,
  pageEvent,
  presentedLast,
  selectButtonOf,
  startShell,
  submit,
  withShell,
} from "./steps.js";

const pageCommands = (shell) => shell.calls(["open_page", "navigate_page", "present_page", "close_page"]);
const withoutViewport = (calls) => calls.map(({ command, args }) => ({ command, ...args, viewport: undefined }));

describe("start-up", () => {
  test("subscribes to the four events in order, later ones after them, and presents nothing until a tab is ready", () =>
    withShell({}, async (shell) => {
      await presentedLast(shell, null);
      const listened = (await shell.calls("event.listen")).map((call) => call.args.event);
      // The four first, in order; the later features' events only once they are all in place.
      const four = ["browser:page", "browser:open", "browser:context", "browser:shortcut"];
      assert.deepEqual(listened.slice(0, 4), four);
      assert.ok(listened.slice(4).every((event) => !four.includes(event)), listened.join());
      for (const later of ["browser:content", "browser:find", "browser:link"]) {
        assert.ok(listened.indexOf(later) >= 4, later);
      }
      const state = await chrome(shell);
      assert.deepEqual(state.tabs, ["New Tab"]);
      assert.notEqual(state.focused, "address");
      assert.deepEqual(await shell.calls("page_state"), [], "a tab without a page view is not polled");
    }));

  test("a refused subscription shows its text and stops the ones after it", () =>
    withShell(
      { answers: { "event.listen": (args) => (args.event === "browser:open" ? { reject: "No events today." } : null) } },
      async (shell) => {
        assert.equal((await chrome(shell)).status, "No events today.");
        const listened = (await shell.calls("event.listen")).map((call) => call.args.event);
        assert.deepEqual(listened, ["browser:page", "browser:open"]);
        assert.deepEqual((await chrome(shell)).tabs, ["New Tab"]);
      },
    ));
});

describe("the address the program was started with", () => {
  test("opens in the first tab, once start-up is done", () =>
    withShell({ answers: { take_launch_address: () => "https://example.com/start" } }, async (shell) => {
      assert.equal(await nthLoad(shell, 1), "https://example.com/start");
      const [open] = await shell.calls("open_page");
      assert.equal(open.args.id, 1);
      assert.equal((await chrome(shell)).tabs.length, 1);
      const listened = (await shell.calls("event.listen")).map((call) => call.args.event);
      assert.deepEqual(listened.slice(0, 4), ["browser:page", "browser:open", "browser:context", "browser:shortcut"]);
    }));

  // The default fake host refuses the command as a host without it does.
  for (const [name, answer] of [
    ["refuses the command", null],
    ["answers null", () => null],
    ["answers something other than an address", () => ({ url: "https://example.com/" })],
    ["never answers", defer],
  ]) {
    test(`a host that ${name} leaves the chrome as it was, with no message`, () =>
      withShell({ answers: answer ? { take_launch_address: answer } : {} }, async (shell) => {
        await eventually(async () => (await shell.calls("take_launch_address")).length === 1);
        assert.equal((await chrome(shell)).status, "Done");
        // The chrome still browses: the queue is not held up by the question.
        await loadInCurrentTab(shell, "example.org");
        assert.deepEqual(await loadedAddresses(shell), ["https://example.org/"]);
        assert.equal((await chrome(shell)).tabs.length, 1);
      }));
  }
});

describe("loading", () => {
  test("a first load opens the page view and zooms it; later loads only load", () =>
    withShell({ storage: { pageZoom: "1.25" } }, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      await loadInCurrentTab(shell, "example.org");
      assert.deepEqual(withoutViewport((await pageCommands(shell)).filter((call) => call.args.id !== null)), [
        { command: "open_page", id: 1, url: "https://example.com/", viewport: undefined },
        { command: "navigate_page", id: 1, action: "zoom", zoom: 1.25, viewport: undefined },
        { command: "present_page", id: 1, viewport: undefined },
        { command: "navigate_page", id: 1, action: "load", url: "https://example.org/", viewport: undefined },
        { command: "present_page", id: 1, viewport: undefined },
      ]);
      const viewport = await shell.page.evaluate(() =>
        document.getElementById("viewport").getBoundingClientRect().toJSON(),
      );
      const last = (await shell.calls("present_page")).at(-1).args.viewport;
      assert.deepEqual(last, { x: viewport.x, y: viewport.y, width: viewport.width, height: viewport.height });
    }));

  test("a failed first open_page leaves the tab not ready with its error; Try again opens it again", () =>
    withShell({}, async (shell) => {
      shell.answer("open_page", () => ({ reject: "The engine refused." }));
      await submit(shell, "address", "example.com");
      await eventually(async () => (await chrome(shell)).shown.includes("error"));
      let state = await chrome(shell);
      assert.equal(state.errorText, "The engine refused.");
      assert.equal(state.status, "Page unavailable");
      assert.equal(state.scheme, null);
      assert.ok(!state.enabled.includes("reload"), "not ready");
      await presentedLast(shell, null);

      // The retry clears the error before its command is sent: a render while the command is
      // still out (a title report) already shows the tab loading, without the error.
      shell.answer("open_page", defer);
      await shell.page.click("#retry");
      const retried = await shell.nextCall("open_page");
      assert.deepEqual(retried.args, { id: 1, url: "https://example.com/" });
      await pageEvent(shell, 1, { title: "Example" });
      state = await chrome(shell);
      assert.ok(!state.shown.includes("error"));
      assert.equal(state.status, "Loading…");
      await retried.resolve(null);
      await presentedLast(shell, 1);
      assert.deepEqual((await shell.calls("navigate_page")).at(-1).args, { id: 1, action: "zoom", zoom: 1 });
    }));

  test("a failed zoom after open_page leaves the tab ready with the error shown", () =>
    withShell({}, async (shell) => {
      shell.answer("navigate_page", (args) => (args.action === "zoom" ? { reject: "Invalid zoom." } : null));
      await submit(shell, "address", "example.com");
      await eventually(async () => (await chrome(shell)).errorText === "Invalid zoom.");
      const state = await chrome(shell);
      assert.ok(state.enabled.includes("reload"), "ready");
      await presentedLast(shell, null);
      // A later load sends "load", since the page view exists.
      shell.answer("navigate_page", null);
      await loadInCurrentTab(shell, "example.org");
      assert.equal((await loadedAddresses(shell)).length, 2);
      assert.equal((await shell.calls("open_page")).length, 1);
      await presentedLast(shell, 1);
    }));

  test("a navigation's loading flag is set before the command and restored when it fails", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      const cases = [
        // [action, loading before, loading while the command runs]
        ["stop", true, false],
        ["reload", false, true],
      ];
      for (const [action, before, during] of cases) {
        await pageEvent(shell, 1, { url: "https://example.com/", loading: before });
        await eventually(async () => (await chrome(shell)).enabled.includes("stop") === before);
        shell.answer("navigate_page", defer);
        await shell.page.click(`#${action}`);
        const held = await shell.nextCall("navigate_page");
        assert.deepEqual(held.args, { id: 1, action, url: null });
        assert.equal((await chrome(shell)).enabled.includes("stop"), during, `${action} while running`);
        await held.reject(`${action} failed`);
        shell.answer("navigate_page", null);
        const state = await chrome(shell);
        assert.equal(state.status, `${action} failed`);
        assert.equal(state.enabled.includes("stop"), before, `${action} after failing`);
        assert.deepEqual(state.shown, [], "a failed navigation sets no error");
      }
    }));

  test("the toolbar's page buttons send their action for the current tab", () =>
    withShell({}, async (shell) => {
      shell.answer("page_state", () => ({ canGoBack: true, canGoForward: true, loading: null, url: null }));
      await loadInCurrentTab(shell, "example.com");
      await pageEvent(shell, 1, { url: "https://example.com/", loading: true });
      await eventually(async () => (await chrome(shell)).enabled.includes("back"));
      const BUTTONS = [
        ["back", { id: 1, action: "back", url: null }],
        ["forward", { id: 1, action: "forward", url: null }],
        ["reload", { id: 1, action: "reload", url: null }],
        ["stop", { id: 1, action: "stop", url: null }],
        ["print", { id: 1, action: "print" }],
      ];
      const presented = (await shell.calls("present_page")).length;
      for (const [button, args] of BUTTONS) {
        const before = (await shell.calls("navigate_page")).length;
        await pageEvent(shell, 1, { loading: true });
        await shell.page.click(`#${button}`);
        await eventually(async () => (await shell.calls("navigate_page")).length === before + 1);
        assert.deepEqual((await shell.calls("navigate_page")).at(-1).args, args, button);
      }
      assert.deepEqual(shell.errors, []);
      assert.equal((await shell.calls("present_page")).length, presented, "navigations do not present");
    }));

  test("a zoom choice is sent, kept and stored; a refused one puts the old zoom back", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      await shell.page.selectOption("#zoom", "1.5");
      await eventually(async () => (await shell.storage()).pageZoom === "1.5");
      assert.deepEqual((await shell.calls("navigate_page")).at(-1).args, { id: 1, action: "zoom", zoom: 1.5 });

      shell.answer("navigate_page", () => ({ reject: "Invalid zoom." }));
      await shell.page.selectOption("#zoom", "2");
      await eventually(async () => (await chrome(shell)).status === "Invalid zoom.");
      assert.equal((await chrome(shell)).zoom, "1.5");
      assert.equal((await shell.storage()).pageZoom, "1.5");
    }));

  test("a page's new-window request opens its address in a new tab", () =>
    withShell({}, async (shell) => {
      await shell.emit("browser:open", "https://example.net/popup");
      await presentedLast(shell, 2);
      assert.deepEqual((await shell.calls("open_page")).at(-1).args, { id: 2, url: "https://example.net/popup" });
      const state = await chrome(shell);
      assert.equal(state.tabs.length, 2);
      assert.equal(state.current, 1);
      assert.notEqual(state.focused, "address");
    }));

  test("a resized window presents the page view over the new viewport", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      await shell.page.setViewportSize({ width: 900, height: 600 });
      await eventually(async () => {
        const last = (await shell.calls("present_page")).at(-1).args;
        return last.id === 1 && last.viewport.width < 900;
      });
    }));

  test("a burst of resizes while the queue is busy presents once more, not once per resize", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      const nextFrame = () =>
        shell.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      shell.answer("present_page", defer);
      const presented = (await shell.calls("present_page")).length;
      await shell.page.setViewportSize({ width: 1000, height: 700 });
      const busy = await shell.nextCall("present_page");
      // The queue is held by the first presentation: later resizes wait for one more.
      for (const width of [980, 960, 940, 920]) {
        await shell.page.setViewportSize({ width, height: 700 });
        await nextFrame();
      }
      shell.answer("present_page", null);
      await busy.resolve(null);
      await eventually(async () => (await shell.calls("present_page")).length === presented + 2);
      await nextFrame();
      const calls = (await shell.calls("present_page")).slice(presented);
      assert.equal(calls.length, 2);
      const viewport = await shell.page.evaluate(() => document.getElementById("viewport").getBoundingClientRect());
      assert.equal(calls[1].args.viewport.width, viewport.width, "measured when it ran");
    }));
});

describe("opening tabs", () => {
  const CASES = [
    // [how, address field focused afterwards]
    ["the New Tab button", (shell) => shell.page.click("#new-tab"), true],
    ["Ctrl+T", (shell) => shell.page.keyboard.press("Control+T"), true],
    ["the home button", (shell) => shell.page.click("#home"), false],
  ];
  for (const [name, open, focused] of CASES) {
    test(`${name} appends a new current tab showing the start page`, () =>
      withShell({}, async (shell) => {
        await loadInCurrentTab(shell, "example.com");
        await open(shell);
        await presentedLast(shell, null);
        const state = await chrome(shell);
        assert.deepEqual(state.tabIds, [1, 2]);
        assert.equal(state.current, 1);
        assert.deepEqual(state.shown, ["start"]);
        assert.equal(state.address, "");
        assert.equal(state.focused === "address", focused);
      }),
    );
  }
});

describe("closing tabs", () => {
  const CASES = [
    // [tabs open, current index, expected current index after closing it]
    { open: 3, current: 1, after: 1, name: "the middle tab gives way to its right neighbour" },
    { open: 3, current: 2, after: 1, name: "the rightmost tab gives way to the new rightmost" },
    { open: 2, current: 0, after: 0, name: "the leftmost tab gives way to its right neighbour" },
  ];
  for (const { open, current, after, name } of CASES) {
    test(name, () =>
      withShell({}, async (shell) => {
        await openTabs(shell, open - 1);
        const { tabIds } = await chrome(shell);
        await shell.page.click(selectButtonOf(tabIds[current]));
        await eventually(async () => (await chrome(shell)).current === current);
        await click(shell, closeButtonOf(tabIds[current]));
        const survivors = tabIds.filter((id) => id !== tabIds[current]);
        await eventually(async () => (await chrome(shell)).tabIds.length === open - 1);
        const state = await chrome(shell);
        assert.deepEqual(state.tabIds, survivors);
        assert.equal(state.current, after);
      }),
    );
  }

  test("closing the only tab leaves one new empty tab and remembers the closed address", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      await click(shell, closeButtonOf(1));
      await eventually(async () => (await chrome(shell)).tabIds[0] === 2);
      const state = await chrome(shell);
      assert.deepEqual(state.tabs, ["New Tab"]);
      assert.deepEqual(state.shown, ["start"]);
      assert.notEqual(state.focused, "address");
      assert.deepEqual((await shell.calls("close_page")).map((call) => call.args), [{ id: 1 }]);
      assert.ok(state.enabled.includes("reopen"));
      await shell.page.click("#reopen");
      await presentedLast(shell, 3);
      assert.deepEqual((await shell.calls("open_page")).at(-1).args, { id: 3, url: "https://example.com/" });
    }));

  test("the closed-tab list keeps the newest 20 and skips tabs that never loaded", () =>
    withShell({}, async (shell) => {
      // The first tab never loads: closing it remembers nothing.
      await openTabs(shell, 1);
      await click(shell, closeButtonOf(1));
      await eventually(async () => (await chrome(shell)).tabIds.length === 1);
      assert.ok(!(await chrome(shell)).enabled.includes("reopen"));

      for (let index = 1; index <= 21; index += 1) {
        await loadInCurrentTab(shell, `example.com/${index}`);
        if (index < 21) {
          await openTabs(shell, 1);
        }
      }
      for (let left = 21; left > 0; left -= 1) {
        const { tabIds, current } = await chrome(shell);
        await click(shell, closeButtonOf(tabIds[current]));
        await eventually(async () => !(await chrome(shell)).tabIds.includes(tabIds[current]));
      }
      const reopened = [];
      for (let count = 0; count < 20; count += 1) {
        const before = (await shell.calls("open_page")).length;
        // The start page's button is gone once a reopened tab shows its page: use the shortcut.
        await shell.page.keyboard.press("Control+Shift+T");
        await eventually(async () => (await shell.calls("open_page")).length === before + 1);
        reopened.push((await shell.calls("open_page")).at(-1).args.url);
      }
      // Closed from the right, so /21 went first and is the one dropped; /1 is the newest.
      const expected = Array.from({ length: 20 }, (_, index) => `https://example.com/${index + 1}`);
      assert.deepEqual(reopened, expected);
      await eventually(async () => !(await chrome(shell)).enabled.includes("reopen"));
    }));

  test("two queued closes of one tab close it once", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      await openTabs(shell, 1);
      shell.answer("close_page", defer);
      await click(shell, closeButtonOf(1));
      await click(shell, closeButtonOf(1));
      const held = await shell.nextCall("close_page");
      await held.resolve(null);
      await eventually(async () => (await chrome(shell)).tabIds.length === 1);
      assert.equal((await shell.calls("close_page")).length, 1);
      assert.deepEqual((await chrome(shell)).tabIds, [2]);
    }));

  test("a refused close_page keeps the tab and shows the host's text", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      shell.answer("close_page", () => ({ reject: "That tab is closed." }));
      await click(shell, closeButtonOf(1));
      await eventually(async () => (await chrome(shell)).status === "That tab is closed.");
      assert.deepEqual((await chrome(shell)).tabIds, [1]);
      assert.ok(!(await chrome(shell)).enabled.includes("reopen"));
    }));
});

describe("Quick Tabs", () => {
  const overviewClose = (index) => `#overview-list .overview-item:nth-child(${index + 1}) .tab-close`;

  test("closing other tabs keeps the overview until one tab is left; closing the current leaves it", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      await openTabs(shell, 2);
      await shell.page.click("#quick-tabs");
      await eventually(async () => (await chrome(shell)).shown.includes("overview"));
      await presentedLast(shell, null);
      // Tabs 1, 2, 3 with the third current: close the first two from the overview.
      await click(shell, overviewClose(0));
      await eventually(async () => (await chrome(shell)).tabIds.length === 2);
      assert.ok((await chrome(shell)).shown.includes("overview"), "two tabs remain");
      await click(shell, overviewClose(0));
      await eventually(async () => (await chrome(shell)).tabIds.length === 1);
      const state = await chrome(shell);
      assert.ok(!state.shown.includes("overview"), "one tab remains");
      assert.ok(state.quickTabsHidden);

      await openTabs(shell, 2);
      await shell.page.click("#quick-tabs");
      await eventually(async () => (await chrome(shell)).shown.includes("overview"));
      await click(shell, overviewClose(2));
      await eventually(async () => (await chrome(shell)).tabIds.length === 2);
      assert.ok(!(await chrome(shell)).shown.includes("overview"), "the current tab was closed");
    }));

  test("choosing a tab in the overview selects it and presents its page view", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      await openTabs(shell, 1);
      await shell.page.click("#quick-tabs");
      await eventually(async () => (await chrome(shell)).shown.includes("overview"));
      await shell.page.click("#overview-list .overview-item:first-child .overview-select");
      await presentedLast(shell, 1);
      const state = await chrome(shell);
      assert.equal(state.current, 0);
      assert.ok(!state.shown.includes("overview"));
    }));
});

describe("page state polling", () => {
  test("polls the current page view every 550 ms, one request at a time, and skips when it must", async () => {
    const shell = await startShell();
    try {
      // The page's own clock, running while the document starts and stopped from then on, so
      // that the polling timer moves only when the test says: an installed clock that is not
      // paused follows real time, and a slow machine would poll between the ticks.
      const start = Date.parse("2026-01-01T00:00:00Z");
      await shell.page.clock.install({ time: start });
      await shell.page.reload();
      await eventually(() => shell.page.evaluate(() => document.documentElement.dataset.ready === "true"));
      // Far enough ahead of the start that it is never in the clock's past.
      await shell.page.clock.pauseAt(start + 60 * 60 * 1000);
      const polls = async () => (await shell.calls("page_state")).length;
      const tick = (count = 1) => shell.page.clock.runFor(550 * count);

      await tick(3);
      assert.equal(await polls(), 0, "the first tab has no page view");
      await loadInCurrentTab(shell, "example.com");
      shell.answer("page_state", defer);
      await tick();
      const held = await shell.nextCall("page_state");
      await tick(3);
      assert.equal(await polls(), 1, "one request at a time");
      await held.resolve({ canGoBack: true, canGoForward: false, loading: null, url: null });
      assert.ok((await chrome(shell)).enabled.includes("back"));
      shell.answer("page_state", null);
      await tick();
      assert.equal(await polls(), 2);

      const SKIPPED = [
        ["while Quick Tabs is shown", async () => {
          await openTabs(shell, 1);
          await shell.page.click(selectButtonOf(1));
          await presentedLast(shell, 1);
          await shell.page.click("#quick-tabs");
          await presentedLast(shell, null);
        }],
        ["while the document is hidden", async () => {
          await shell.page.click("#overview-list .overview-item:first-child .overview-select");
          await presentedLast(shell, 1);
          // As when the window is minimized.
          await shell.page.evaluate(() =>
            Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true }),
          );
        }],
      ];
      for (const [name, act] of SKIPPED) {
        await act();
        const before = await polls();
        await tick(3);
        assert.equal(await polls(), before, name);
      }
      await shell.page.evaluate(() => delete document.visibilityState);
      const before = await polls();
      await tick();
      assert.equal(await polls(), before + 1, "visible again");
      assert.deepEqual(shell.errors, []);
    } finally {
      await shell.close();
    }
  });

  const STALE = [
    {
      name: "the user switched tabs",
      change: (shell) => openTabs(shell, 1),
      restore: async (shell) => {
        await shell.page.click(selectButtonOf(1));
        await presentedLast(shell, 1);
      },
    },
    {
      name: "the tab's address changed",
      change: (shell) => pageEvent(shell, 1, { url: "https://example.com/next", loading: true }),
    },
  ];
  for (const { name, change, restore } of STALE) {
    test(`an answer is dropped when ${name} meanwhile`, () =>
      withShell({}, async (shell) => {
        shell.answer("page_state", defer);
        await loadInCurrentTab(shell, "example.com");
        const stale = await shell.nextCall("page_state");
        assert.deepEqual(stale.args, { id: 1 });
        await change(shell);
        await stale.resolve({ canGoBack: true, canGoForward: true, loading: null, url: "https://stale.example/" });
        await restore?.(shell);
        let state = await chrome(shell);
        assert.deepEqual(
          state.enabled.filter((id) => id === "back" || id === "forward"),
          [],
        );
        assert.notEqual(state.address, "https://stale.example/");

        // A fresh answer for the tab that is still current is taken.
        const fresh = await shell.nextCall("page_state");
        await fresh.resolve({ canGoBack: true, canGoForward: false, loading: null, url: "https://example.com/final" });
        state = await chrome(shell);
        assert.ok(state.enabled.includes("back"));
        assert.ok(!state.enabled.includes("forward"));
        assert.equal(state.address, "https://example.com/final");
      }));
  }
});

describe("host events", () => {
  test("browser:page merges its fields and records finished addresses only", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      const STEPS = [
        // [event fields, tab title shown, address shown, recent addresses stored]
        [{ url: "https://example.com/a", loading: true }, "example.com", "https://example.com/a", undefined],
        [{ title: "First" }, "First", "https://example.com/a", undefined],
        [{ url: "https://example.com/a", loading: false }, "First", "https://example.com/a", ["https://example.com/a"]],
        [{ title: null, loading: null }, "First", "https://example.com/a", ["https://example.com/a"]],
        [{ loading: false }, "First", "https://example.com/a", ["https://example.com/a"]],
        [{ title: "" }, "example.com", "https://example.com/a", ["https://example.com/a"]],
        [
          { url: "https://www.example.org/b", title: "Second", loading: false },
          "Second",
          "https://www.example.org/b",
          ["https://www.example.org/b", "https://example.com/a"],
        ],
      ];
      for (const [fields, title, address, recent] of STEPS) {
        await pageEvent(shell, 1, fields);
        const state = await chrome(shell);
        assert.deepEqual([state.tabs[0], state.address], [title, address], JSON.stringify(fields));
        const stored = (await shell.storage()).history;
        assert.deepEqual(stored === undefined ? undefined : JSON.parse(stored), recent, JSON.stringify(fields));
      }
      // A closed or unknown tab's event changes nothing.
      await pageEvent(shell, 7, { url: "https://elsewhere.example/", title: "Elsewhere", loading: false });
      assert.deepEqual((await chrome(shell)).tabs, ["Second"]);
      assert.equal(JSON.parse((await shell.storage()).history).length, 2);
    }));

  test("browser:page with an address clears the tab's error and presents it again", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      shell.answer("navigate_page", () => ({ reject: "Load failed." }));
      await submit(shell, "address", "example.org");
      await eventually(async () => (await chrome(shell)).shown.includes("error"));
      await presentedLast(shell, null);
      await pageEvent(shell, 1, { url: "https://example.com/", loading: false });
      await presentedLast(shell, 1);
      assert.deepEqual((await chrome(shell)).shown, []);
    }));

  test("browser:context shows the page menu for the current tab only", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      await openTabs(shell, 1);
      await shell.emit("browser:context", 1);
      await shell.page.click(selectButtonOf(1));
      await presentedLast(shell, 1);
      assert.deepEqual(await shell.menus(), []);
      await shell.emit("browser:context", 1);
      await eventually(async () => (await shell.menus()).some((menu) => menu.open));
      const [menu] = await shell.menus();
      assert.equal(menu.at, null, "at the cursor");
      assert.ok(menu.entries.some((entry) => entry.text === "Reload" && entry.enabled));
      await shell.dismissMenu();
    }));

  test("browser:shortcut runs the named action", () =>
    withShell({}, async (shell) => {
      await shell.emit("browser:shortcut", "new-tab");
      await eventually(async () => (await chrome(shell)).tabIds.length === 2);
      await shell.emit("browser:shortcut", "no-such-action");
      await shell.emit("browser:shortcut", "close-tab");
      await eventually(async () => (await chrome(shell)).tabIds.length === 1);
    }));
});

describe("the tab strip's arrow keys", () => {
  test("move the selection and the focus, wrapping at both ends", () =>
    withShell({}, async (shell) => {
      await openTabs(shell, 2);
      await shell.page.focus(selectButtonOf(3));
      const STEPS = [
        ["ArrowRight", 1],
        ["ArrowLeft", 3],
        ["ArrowLeft", 2],
        ["ArrowRight", 3],
      ];
      for (const [key, id] of STEPS) {
        await shell.page.keyboard.press(key);
        await eventually(async () => {
          const state = await chrome(shell);
          return state.tabIds[state.current] === id && state.focused === String(id);
        });
      }
    }));
});

describe("outside the desktop host", () => {
  test("tabs open, switch and close; an address asks for the desktop app", () =>
    withShell({ host: false }, async (shell) => {
      await openTabs(shell, 2);
      await shell.page.click(selectButtonOf(1));
      await eventually(async () => (await chrome(shell)).current === 0);
      await click(shell, closeButtonOf(1));
      await eventually(async () => (await chrome(shell)).tabIds.join() === "2,3");
      await submit(shell, "address", "example.com");
      await eventually(async () => (await chrome(shell)).status === "Launch the desktop app to open web pages.");
      assert.deepEqual((await chrome(shell)).tabs, ["New Tab", "New Tab"]);
    }));
});
