// The kept session against the fake host: what the shell stores of its open tabs and when, what it
// makes of stored values (good, bad and missing) at start-up, "Restore last session", and a
// storage that refuses.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { defer } from "./harness.js";
import { chooseFrom, lastMenu, openMenu, dismissMenu, statusBecomes, statusText } from "./menu-steps.js";
import {
  chrome,
  click,
  closeButtonOf,
  eventually,
  loadInCurrentTab,
  openTabs,
  pageEvent,
  presentedLast,
  selectButtonOf,
  withShell,
} from "./steps.js";

const A = "https://a.example/";
const B = "https://b.example/b";
const C = "http://c.example/";
const STORE_FAILED = "Open tabs are kept for this session only.";

const entry = (url, title = "", zoom = 1) => ({ url, title, zoom });
const session = (value) => ({ session: typeof value === "string" ? value : JSON.stringify(value) });

async function stored(shell) {
  const text = (await shell.storage()).session;
  return text === undefined ? undefined : JSON.parse(text);
}

// Waits until the stored session satisfies want, and yields it.
function storedWhen(shell, want) {
  return eventually(async () => {
    const value = await stored(shell);
    return value !== undefined && want(value) ? value : null;
  });
}

// The page views opened, in order, as [id, address].
async function opened(shell) {
  return (await shell.calls("open_page")).map((call) => [call.args.id, call.args.url]);
}

async function restoreEnabled(shell) {
  return shell.page.evaluate(() => !document.getElementById("restore-session").disabled);
}

// Three tabs with addresses, the middle one current, and an empty fourth tab after them.
async function browseThree(shell) {
  await loadInCurrentTab(shell, A);
  await pageEvent(shell, 1, { url: A, title: "A", loading: false });
  await openTabs(shell, 1);
  await loadInCurrentTab(shell, B);
  await openTabs(shell, 1);
  await loadInCurrentTab(shell, C);
  await openTabs(shell, 1);
  await click(shell, selectButtonOf(2));
  await eventually(async () => (await chrome(shell)).current === 1);
}

describe("storing the open tabs", () => {
  test("keeps the tabs with an address in order, with title, zoom and the current one", () =>
    withShell({}, async (shell) => {
      await browseThree(shell);
      const value = await storedWhen(shell, (value) => value.tabs.length === 3 && value.current === 1);
      assert.deepEqual(value, { open: true, tabs: [entry(A, "A"), entry(B), entry(C)], current: 1, last: null });

      // The empty tab, current, gives way to the stored tab in its place: here the one before it.
      await click(shell, selectButtonOf(4));
      assert.equal((await storedWhen(shell, (value) => value.current === 2)).tabs.length, 3);
      // A closed tab goes, and a title the host reports comes.
      await click(shell, closeButtonOf(1));
      await pageEvent(shell, 2, { title: "Bee" });
      assert.deepEqual(
        (await storedWhen(shell, (value) => value.tabs.length === 2 && value.tabs[0].title === "Bee")).tabs,
        [entry(B, "Bee"), entry(C)],
      );
    }));

  test("a burst of changes is written a few times a second at most, ending with the last", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, A);
      await storedWhen(shell, (value) => value.tabs.length === 1);
      await shell.page.evaluate(() => {
        window.__sessionWrites = 0;
        const set = Storage.prototype.setItem;
        Storage.prototype.setItem = function (key, value) {
          if (key === "session") window.__sessionWrites += 1;
          return set.call(this, key, value);
        };
      });
      const started = Date.now();
      for (let count = 1; count <= 40; count += 1) {
        await pageEvent(shell, 1, { title: `Title ${count}` });
      }
      await storedWhen(shell, (value) => value.tabs[0].title === "Title 40");
      const seconds = Math.max((Date.now() - started) / 1000, 1);
      const writes = await shell.page.evaluate(() => window.__sessionWrites);
      assert.ok(writes >= 1 && writes <= 4 * Math.ceil(seconds), `${writes} writes in ${seconds} s`);
    }));

  for (const [how, close] of [
    ["the caption's close button", (shell) => shell.page.click("#window-close")],
    ["the window manager", (shell) => shell.emit("framework:window-closing", null)],
  ]) {
    test(`a close through ${how} stores the tabs as a closed window's at once`, () =>
      withShell({}, async (shell) => {
        await browseThree(shell);
        await storedWhen(shell, (value) => value.current === 1);
        await close(shell);
        assert.deepEqual(await storedWhen(shell, (value) => value.open === false), {
          open: false,
          tabs: [entry(A, "A"), entry(B), entry(C)],
          current: 1,
          last: null,
        });
        // Nothing the closing window still does marks it open again.
        await pageEvent(shell, 1, { title: "Later" });
        await new Promise((resolve) => setTimeout(resolve, 600));
        assert.equal((await stored(shell)).open, false);
      }));
  }

  test("a caption close the host refuses keeps the tabs as open", () =>
    withShell({ answers: { "window.close": () => ({ reject: "Not now." }) } }, async (shell) => {
      await loadInCurrentTab(shell, A);
      await shell.page.click("#window-close");
      await statusBecomes(shell, "Not now.");
      assert.equal((await storedWhen(shell, (value) => value.open === true)).tabs.length, 1);
    }));
});

describe("the stored session at start-up", () => {
  test("a window that ended without a close comes back: each tab loads, the current one current", () =>
    withShell(
      { storage: session({ open: true, tabs: [entry(A, "A", 1.5), entry(B, "B"), entry(C, "C", 2)], current: 1 }) },
      async (shell) => {
        await eventually(async () => (await opened(shell)).length === 3);
        assert.deepEqual(await opened(shell), [
          [1, A],
          [2, B],
          [3, C],
        ]);
        const zooms = (await shell.calls("navigate_page")).filter((call) => call.args.action === "zoom");
        assert.deepEqual(
          zooms.map((call) => [call.args.id, call.args.zoom]),
          [
            [1, 1.5],
            [2, 1],
            [3, 2],
          ],
        );
        await presentedLast(shell, 2);
        assert.equal((await chrome(shell)).current, 1);
        // It is still open, not on offer.
        assert.equal(await restoreEnabled(shell), false);
        assert.equal((await storedWhen(shell, (value) => value.tabs.length === 3)).open, true);
      },
    ));

  const BAD = [
    ["absent", undefined],
    ["not JSON", "{open: true"],
    ["a JSON text", JSON.stringify("https://a.example/")],
    ["an array", JSON.stringify([entry(A)])],
    ["tabs that are not a list", JSON.stringify({ open: true, tabs: { url: A }, current: 0 })],
  ];
  for (const [name, value] of BAD) {
    test(`a session that is ${name} restores nothing and offers nothing`, () =>
      withShell({ storage: value === undefined ? {} : session(value) }, async (shell) => {
        assert.deepEqual((await chrome(shell)).tabs, ["New Tab"]);
        assert.equal(await restoreEnabled(shell), false);
        assert.equal(await statusText(shell), "Done");
        // A restore would have loaded its tabs before this.
        await loadInCurrentTab(shell, C);
        assert.deepEqual(await opened(shell), [[1, C]]);
        assert.equal((await storedWhen(shell, (value) => value.tabs.length === 1)).open, true);
      }));
  }

  test("entries that are not web addresses are dropped one by one; bad titles, zooms and current give way", () =>
    withShell(
      {
        storage: session({
          open: true,
          tabs: [
            "https://x.example/",
            null,
            { url: "ftp://f.example/" },
            { url: "javascript:alert(1)", title: "js" },
            { url: "file:///etc/passwd" },
            { title: "no address" },
            { url: A, title: 7, zoom: 3 },
            { url: B, title: "B", zoom: "2" },
          ],
          // The javascript: entry: dropped, so the first kept one is current.
          current: 3,
        }),
      },
      async (shell) => {
        await eventually(async () => (await opened(shell)).length === 2);
        assert.deepEqual(await opened(shell), [
          [1, A],
          [2, B],
        ]);
        const zooms = (await shell.calls("navigate_page")).filter((call) => call.args.action === "zoom");
        assert.deepEqual(
          zooms.map((call) => call.args.zoom),
          [1, 1],
        );
        assert.equal((await chrome(shell)).current, 0);
        assert.deepEqual((await storedWhen(shell, (value) => value.tabs.length === 2)).tabs, [entry(A), entry(B)]);
      },
    ));

  for (const current of [-1, 5, 1.5, "1", null]) {
    test(`a current of ${JSON.stringify(current)} makes the first tab current`, () =>
      withShell({ storage: session({ open: true, tabs: [entry(A), entry(B)], current }) }, async (shell) => {
        await eventually(async () => (await opened(shell)).length === 2);
        await presentedLast(shell, 1);
        assert.equal((await chrome(shell)).current, 0);
      }));
  }

  test("the address the program was started with opens in a new tab after the restored ones", () =>
    withShell(
      {
        storage: session({ open: true, tabs: [entry(A), entry(B)], current: 0 }),
        answers: { take_launch_address: () => C },
      },
      async (shell) => {
        await eventually(async () => (await opened(shell)).length === 3);
        assert.deepEqual(await opened(shell), [
          [1, A],
          [2, B],
          [3, C],
        ]);
        await presentedLast(shell, 3);
      },
    ));
});

describe("Restore last session", () => {
  const CLOSED = session({ open: false, tabs: [entry(A, "A"), entry(B, "B"), entry(C, "C")], current: 2 });

  test("after a close the start page is as ever and offers it, the Tools menu too", () =>
    withShell({ storage: CLOSED }, async (shell) => {
      const state = await chrome(shell);
      assert.deepEqual(state.tabs, ["New Tab"]);
      assert.deepEqual(state.shown, ["start"]);
      assert.deepEqual(await opened(shell), []);
      await eventually(() => restoreEnabled(shell));
      await openMenu(shell, ".menu-bar [data-menu=tools]");
      const entries = await lastMenu(shell);
      const reopen = entries.findIndex((item) => item[0] === "Reopen closed tab");
      assert.deepEqual(entries[reopen + 1], ["Restore last session", true]);
      await dismissMenu(shell);
      // Kept while this window runs, so that a crash of it does not lose the offer.
      await loadInCurrentTab(shell, "https://d.example/");
      assert.deepEqual(
        (await storedWhen(shell, (value) => value.open === true)).last,
        { tabs: [entry(A, "A"), entry(B, "B"), entry(C, "C")], current: 2 },
      );
    }));

  for (const [from, choose] of [
    ["the start page", (shell) => click(shell, "#restore-session")],
    ["the Tools menu", (shell) => chooseFrom(shell, ".menu-bar [data-menu=tools]", "Restore last session")],
  ]) {
    test(`chosen from ${from}, it opens those tabs in the empty tab and after it, once`, () =>
      withShell({ storage: CLOSED }, async (shell) => {
        await eventually(() => restoreEnabled(shell));
        await choose(shell);
        await eventually(async () => (await opened(shell)).length === 3);
        assert.deepEqual(await opened(shell), [
          [1, A],
          [2, B],
          [3, C],
        ]);
        await presentedLast(shell, 3);
        assert.equal((await chrome(shell)).current, 2);
        await eventually(async () => !(await restoreEnabled(shell)));
        const value = await storedWhen(shell, (value) => value.open && value.tabs.length === 3);
        assert.equal(value.last, null);
      }));
  }

  test("with tabs open, the restored ones come after them", () =>
    withShell({ storage: CLOSED }, async (shell) => {
      await loadInCurrentTab(shell, "https://d.example/");
      await click(shell, "#new-tab");
      await loadInCurrentTab(shell, "https://e.example/");
      await chooseFrom(shell, ".menu-bar [data-menu=tools]", "Restore last session");
      await eventually(async () => (await opened(shell)).length === 5);
      assert.deepEqual((await opened(shell)).slice(2), [
        [3, A],
        [4, B],
        [5, C],
      ]);
      assert.equal((await chrome(shell)).current, 4);
    }));

  test("a close with no tab worth keeping leaves the earlier session on offer", () =>
    withShell({ storage: CLOSED }, async (shell) => {
      await eventually(() => restoreEnabled(shell));
      await shell.emit("framework:window-closing", null);
      assert.deepEqual(await storedWhen(shell, (value) => value.open === false), {
        open: false,
        tabs: [],
        current: 0,
        last: { tabs: [entry(A, "A"), entry(B, "B"), entry(C, "C")], current: 2 },
      });
    }));

  test("a session not marked open with exactly true is a closed window's: offered, not restored", () =>
    withShell({ storage: session({ open: "yes", tabs: [entry(A)], current: 0 }) }, async (shell) => {
      await eventually(() => restoreEnabled(shell));
      assert.deepEqual(await opened(shell), []);
    }));

  test("a last session whose entries are all bad is not offered", () =>
    withShell({ storage: session({ open: false, tabs: [{ url: "ftp://f.example/" }], current: 0 }) }, async (shell) => {
      assert.equal(await restoreEnabled(shell), false);
    }));
});

describe("a second window of the program", () => {
  const OPEN = session({ open: true, tabs: [entry(A), entry(B)], current: 1 });

  test("neither brings back the first window's tabs nor stores its own over them", () =>
    withShell({ storage: OPEN, answers: { first_window: () => false } }, async (shell) => {
      await eventually(async () => (await shell.calls("first_window")).length === 1);
      await loadInCurrentTab(shell, C);
      await shell.emit("framework:window-closing", null);
      await new Promise((resolve) => setTimeout(resolve, 700));
      assert.deepEqual(await opened(shell), [[1, C]]);
      // Stored as it was, beside the store's marker.
      assert.deepEqual(await shell.storage(), { ...OPEN, storeMarker: "1" });
      assert.equal(await restoreEnabled(shell), false);
    }));

  test("a host that never says is taken to have one window, after a moment", () =>
    withShell({ storage: OPEN, answers: { first_window: defer } }, async (shell) => {
      await eventually(async () => (await opened(shell)).length === 2);
      assert.deepEqual(await opened(shell), [
        [1, A],
        [2, B],
      ]);
    }));
});

describe("a storage that refuses", () => {
  test("keeps the tabs in memory and says so once", () =>
    withShell({ storage: "throws" }, async (shell) => {
      await loadInCurrentTab(shell, A);
      await statusBecomes(shell, STORE_FAILED);
      assert.deepEqual((await chrome(shell)).tabs.length, 1);
      // Another message stands, and later failed writes do not replace it.
      await chooseFrom(shell, ".menu-bar [data-menu=help]", "Keyboard shortcuts");
      const shortcuts = await statusText(shell);
      await pageEvent(shell, 1, { title: "Changed" });
      await pageEvent(shell, 1, { title: "Changed again" });
      await new Promise((resolve) => setTimeout(resolve, 700));
      assert.equal(await statusText(shell), shortcuts);
      assert.equal(await restoreEnabled(shell), false);
      assert.deepEqual(shell.errors, []);
    }));
});
