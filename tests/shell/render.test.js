// What the chrome shows for the browser's state: the tab strip, the toolbar, the caption, the
// status bar and the favorites lists, and that unchanged state costs no rebuild.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { defer } from "./harness.js";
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
  submit,
  withShell,
} from "./steps.js";

const READY_CONTROLS = ["reload", "print", "zoom", "bookmark"];

describe("the chrome for one tab", () => {
  const CASES = [
    {
      name: "a new tab",
      act: async () => {},
      shows: {
        tabs: ["New Tab"],
        address: "",
        caption: "Windows Ormivex",
        status: "Done",
        scheme: null,
        shown: ["start"],
        enabled: [],
        quickTabsHidden: true,
      },
    },
    {
      name: "a running load with no title yet",
      act: (shell) => loadInCurrentTab(shell, "WWW.Example.COM/path"),
      shows: {
        tabs: ["www.example.com"],
        address: "https://www.example.com/path",
        caption: "www.example.com - Windows Ormivex",
        status: "Loading…",
        scheme: "HTTPS",
        shown: [],
        enabled: ["reload", "stop", "print", "zoom", "bookmark"],
      },
    },
    {
      name: "a finished load of a loopback page with a title",
      act: async (shell) => {
        await loadInCurrentTab(shell, "127.0.0.1:8080/a");
        await pageEvent(shell, 1, { url: "http://127.0.0.1:8080/a", loading: false });
        await pageEvent(shell, 1, { title: "A page" });
      },
      shows: {
        tabs: ["A page"],
        caption: "A page - Windows Ormivex",
        status: "Done",
        scheme: "HTTP",
        enabled: READY_CONTROLS,
      },
    },
    {
      name: "an IPv6 loopback page whose title was emptied",
      act: async (shell) => {
        await loadInCurrentTab(shell, "[::1]:81");
        await pageEvent(shell, 1, { title: "Before" });
        await pageEvent(shell, 1, { title: "", loading: false });
      },
      shows: { tabs: ["[::1]"], caption: "[::1] - Windows Ormivex", scheme: "HTTP" },
    },
    {
      name: "a tab whose load failed",
      act: async (shell) => {
        shell.answer("open_page", () => ({ reject: "The page could not be opened." }));
        await submit(shell, "address", "example.com");
        await eventually(async () => (await chrome(shell)).shown.includes("error"));
        await presentedLast(shell, null);
      },
      shows: {
        tabs: ["example.com"],
        caption: "example.com - Windows Ormivex",
        status: "Page unavailable",
        scheme: null,
        shown: ["error"],
        errorText: "The page could not be opened.",
        enabled: [],
      },
    },
  ];
  for (const { name, act, shows } of CASES) {
    test(name, () =>
      withShell({}, async (shell) => {
        await act(shell);
        const state = await chrome(shell);
        const seen = Object.fromEntries(Object.keys(shows).map((key) => [key, state[key]]));
        assert.deepEqual(seen, shows);
      }),
    );
  }
});

describe("the status bar", () => {
  // A refused address is the quickest message a user can cause.
  const REFUSED = "ftp://example.com/";
  const MESSAGE = "Only HTTP and HTTPS addresses can be opened.";
  const CASES = [
    // [tab state, message set, expected text]
    ["new", false, "Done"],
    ["new", true, MESSAGE],
    ["loading", false, "Loading…"],
    ["loading", true, MESSAGE],
    ["error", false, "Page unavailable"],
    ["error", true, MESSAGE],
    ["loaded", false, "Done"],
    ["loaded", true, MESSAGE],
  ];
  const SETUP = {
    new: async () => {},
    loading: (shell) => loadInCurrentTab(shell, "example.com"),
    error: async (shell) => {
      shell.answer("open_page", () => ({ reject: "Refused." }));
      await loadInCurrentTab(shell, "example.com");
      shell.answer("open_page", null);
    },
    loaded: async (shell, id) => {
      await loadInCurrentTab(shell, "example.com");
      await pageEvent(shell, id, { url: "https://example.com/", loading: false });
    },
  };
  test("a message wins over Loading…, Page unavailable and Done", () =>
    withShell({}, async (shell) => {
      for (const [tabState, message, expected] of CASES) {
        const label = `${tabState}${message ? " with a message" : ""}`;
        // Each row in a tab of its own: selecting the new tab clears the last row's message.
        await openTabs(shell, 1);
        const id = (await chrome(shell)).tabIds.at(-1);
        await SETUP[tabState](shell, id);
        if (message) {
          await submit(shell, "address", REFUSED);
        }
        await eventually(async () => {
          assert.equal((await chrome(shell)).status, expected, label);
          return true;
        });
      }
    }));
});

describe("the toolbar", () => {
  test("Quick Tabs is hidden and disabled with one tab, shown and enabled with two", () =>
    withShell({}, async (shell) => {
      const STEPS = [
        [async () => {}, true],
        [() => openTabs(shell, 1), false],
        [() => click(shell, closeButtonOf(2)), true],
      ];
      for (const [act, hidden] of STEPS) {
        await act();
        await eventually(async () => {
          const state = await chrome(shell);
          return state.quickTabsHidden === hidden && state.enabled.includes("quick-tabs") === !hidden;
        });
      }
    }));

  test("stop is enabled only while the tab is ready and loading", () =>
    withShell({}, async (shell) => {
      const stopEnabled = async () => (await chrome(shell)).enabled.includes("stop");
      // Loading but without a page view yet: open_page is still out, a title report renders.
      shell.answer("open_page", defer);
      await submit(shell, "address", "example.com");
      const opening = await shell.nextCall("open_page");
      await pageEvent(shell, 1, { title: "Opening" });
      assert.equal((await chrome(shell)).status, "Loading…");
      assert.equal(await stopEnabled(), false, "loading, not ready");
      await opening.resolve(null);
      await presentedLast(shell, 1);
      const STEPS = [
        [{ loading: true }, true],
        [{ url: "https://example.com/", loading: false }, false],
        [{ url: "https://example.com/next", loading: true }, true],
      ];
      for (const [fields, enabled] of STEPS) {
        await pageEvent(shell, 1, fields);
        assert.equal(await stopEnabled(), enabled, JSON.stringify(fields));
      }
    }));

  test("the zoom select shows the current tab's own zoom", () =>
    withShell({ storage: { pageZoom: "0.75" } }, async (shell) => {
      assert.equal((await chrome(shell)).zoom, "0.75");
      await openTabs(shell, 1);
      await shell.page.click(selectButtonOf(1));
      await loadInCurrentTab(shell, "example.com");
      await shell.page.selectOption("#zoom", "2");
      await eventually(async () => (await shell.storage()).pageZoom === "2");
      const STEPS = [
        // [tab to select, or null for a new tab; zoom shown]
        [2, "0.75"],
        [1, "2"],
        [null, "2"],
      ];
      for (const [id, zoom] of STEPS) {
        if (id === null) {
          await openTabs(shell, 1);
        } else {
          await shell.page.click(selectButtonOf(id));
          await eventually(async () => {
            const state = await chrome(shell);
            return state.tabIds[state.current] === id;
          });
        }
        assert.equal((await chrome(shell)).zoom, zoom, `tab ${id ?? "new"}`);
      }
    }));
});

describe("the favorites lists", () => {
  // Each list as its children: a paragraph's text, or the buttons of an entry.
  const lists = (shell) =>
    shell.page.evaluate(() => {
      const button = (node) => [node.className, node.title, node.dataset.url ?? null];
      const listOf = (id) =>
        [...document.getElementById(id).children].map((node) => {
          if (node.matches("p")) return node.textContent;
          return node.matches("button") ? [button(node)] : [...node.querySelectorAll("button")].map(button);
        });
      return {
        strip: listOf("favorites-strip"),
        start: listOf("start-favorites-list"),
        panel: listOf("favorites-list"),
      };
    });

  test("empty lists say how to fill them; saved pages show in all three", () =>
    withShell({}, async (shell) => {
      const EMPTY = {
        strip: [],
        start: ["Saved pages appear here."],
        panel: ["Select + next to Favorites to save the current page."],
      };
      assert.deepEqual(await lists(shell), EMPTY);

      await loadInCurrentTab(shell, "example.com");
      await pageEvent(shell, 1, { url: "https://example.com/", title: "Example", loading: false });
      await shell.page.click("#bookmark");
      await eventually(async () => (await chrome(shell)).status === "Added to Favorites");
      const link = (className) => [className, "Example", "https://example.com/"];
      assert.deepEqual(await lists(shell), {
        strip: [[link("text-button")]],
        start: [[link("text-button")]],
        panel: [[link("favorite-link"), ["tool tab-close", "Remove Example", null]]],
      });

      // The panel's remove button empties all three again.
      await shell.page.click("#favorites");
      await shell.page.click('#favorites-list .favorite-item button[title="Remove Example"]');
      await eventually(async () => (await lists(shell)).strip.length === 0);
      assert.deepEqual(await lists(shell), EMPTY);
    }));

  test("a favorite in the strip loads its address in the current tab", () =>
    withShell({ storage: { favorites: [{ title: "Saved", url: "https://saved.example/page" }] } }, async (shell) => {
      await shell.page.click('#favorites-strip button[data-url="https://saved.example/page"]');
      await presentedLast(shell, 1);
      assert.deepEqual((await shell.calls("open_page")).at(-1).args, { id: 1, url: "https://saved.example/page" });
    }));
});

describe("the address field", () => {
  // Ways the user comes to be typing in the field, and what the field shows afterwards.
  const CASES = [
    {
      name: "focused and typed into",
      enter: async (shell) => {
        await shell.page.focus("#address");
        await shell.page.keyboard.press("Control+A");
      },
      current: 1,
      after: "https://example.com/b",
    },
    {
      name: "typed into after Ctrl+T from the field, which keeps the focus",
      enter: async (shell) => {
        await shell.page.focus("#address");
        await shell.page.keyboard.press("Control+T");
        await eventually(async () => (await chrome(shell)).tabIds.length === 2);
      },
      current: 2,
      after: "",
    },
  ];
  for (const { name, enter, current, after } of CASES) {
    test(`is left alone while ${name}`, () =>
      withShell({}, async (shell) => {
        await loadInCurrentTab(shell, "example.com/a");
        await enter(shell);
        await shell.page.keyboard.type("half typed");
        // Reports for both tabs, and the poll that a finished load of the current tab starts,
        // render the toolbar meanwhile.
        await pageEvent(shell, 1, { url: "https://example.com/b", title: "B", loading: false });
        await pageEvent(shell, 2, { title: "Other" });
        if (current === 1) {
          await eventually(async () => (await shell.calls("page_state")).length > 0);
        }
        assert.equal((await chrome(shell)).address, "half typed");

        // Once the field loses the focus the next render shows the tab's address.
        await shell.page.click("#status");
        await pageEvent(shell, current, { loading: false });
        assert.equal((await chrome(shell)).address, after);
      }));
  }
});

describe("the tab strip", () => {
  // A strip wider than the window, scrolled away from the selected tab, with the focus on a tab.
  async function crowdedStrip(shell) {
    await openTabs(shell, 11);
    await shell.page.click(selectButtonOf(1));
    await presentedLast(shell, null);
    await loadInCurrentTab(shell, "example.com");
    await pageEvent(shell, 1, { url: "https://example.com/", title: "First", loading: false });
    await shell.page.focus(selectButtonOf(1));
    const scrolled = await shell.page.evaluate(() => {
      const strip = document.getElementById("tabs");
      strip.scrollLeft = strip.scrollWidth;
      return strip.scrollLeft;
    });
    assert.ok(scrolled > 0, "the strip overflows");
  }

  const stripState = (shell) =>
    shell.page.evaluate(() => ({
      scroll: document.getElementById("tabs").scrollLeft,
      focused: document.activeElement?.dataset?.tab ?? null,
    }));

  test("a report that changes no id, title or address leaves the strip untouched", () =>
    withShell({ viewport: { width: 800, height: 600 } }, async (shell) => {
      await crowdedStrip(shell);
      const before = await stripState(shell);
      await shell.page.evaluate(() => {
        window.stripMutations = [];
        new MutationObserver((records) => window.stripMutations.push(...records.map((record) => record.type))).observe(
          document.getElementById("tabs"),
          { subtree: true, childList: true, attributes: true, characterData: true },
        );
      });
      const REPORTS = [
        [1, { loading: true }],
        [1, { url: "https://example.com/", loading: false }],
        [1, { title: "First" }],
        [5, { loading: null }],
        [99, { url: "https://gone.example/", title: "Gone", loading: false }],
      ];
      for (const [id, fields] of REPORTS) {
        await pageEvent(shell, id, fields);
      }
      // A poll answered in between renders too.
      const polls = (await shell.calls("page_state")).length;
      await eventually(async () => (await shell.calls("page_state")).length > polls);
      assert.deepEqual(await shell.page.evaluate(() => window.stripMutations), []);
      assert.deepEqual(await stripState(shell), before);
    }));

  test("a rebuild keeps the focus on the same tab's button and shows the selected tab", () =>
    withShell({ viewport: { width: 800, height: 600 } }, async (shell) => {
      await crowdedStrip(shell);
      // Another tab's title changes: the strip is rebuilt around the focused button.
      await pageEvent(shell, 12, { url: "https://example.org/", title: "Twelfth", loading: true });
      let state = await stripState(shell);
      assert.equal(state.focused, "1");
      assert.ok((await chrome(shell)).tabs.includes("Twelfth"));

      // Selecting the last tab by the keyboard brings it into view with the focus on it.
      await shell.page.keyboard.press("ArrowLeft");
      await eventually(async () => (await stripState(shell)).focused === "12");
      const visible = await shell.page.evaluate(() => {
        const strip = document.getElementById("tabs").getBoundingClientRect();
        const tab = document.querySelector('#tabs [aria-selected="true"]').getBoundingClientRect();
        return tab.left >= strip.left - 0.5 && tab.right <= strip.right + 0.5;
      });
      assert.ok(visible, "the selected tab is scrolled into view");

      // A click on a tab's button keeps the focus there through the rebuild.
      await shell.page.click(selectButtonOf(11));
      await eventually(async () => (await chrome(shell)).tabIds[(await chrome(shell)).current] === 11);
      state = await stripState(shell);
      assert.equal(state.focused, "11");
      const roving = await shell.page.evaluate(() =>
        [...document.querySelectorAll("#tabs .tab-select")]
          .filter((button) => button.tabIndex === 0)
          .map((button) => button.dataset.tab),
      );
      assert.deepEqual(roving, ["11"], "one tab stop for the strip");
    }));
});

describe("the tab strip's elements", () => {
  // Marks each tab's elements; yields, per mark still in the strip, whether it is the same node
  // in the same place, and what the strip shows.
  const mark = (shell) =>
    shell.page.evaluate(() => {
      window.marked = [...document.querySelectorAll("#tabs .tab")].map((item) => ({
        id: item.dataset.id,
        item,
        select: item.querySelector(".tab-select"),
        close: item.querySelector(".tab-close"),
      }));
    });
  const kept = (shell) =>
    shell.page.evaluate(() => {
      const items = [...document.querySelectorAll("#tabs .tab")];
      return window.marked
        .filter((old) => items.some((item) => item.dataset.id === old.id))
        .map((old) => {
          const item = items.find((each) => each.dataset.id === old.id);
          const same =
            item === old.item &&
            item.querySelector(".tab-select") === old.select &&
            item.querySelector(".tab-close") === old.close;
          return { id: old.id, same };
        });
    });
  const CASES = [
    {
      name: "selecting a tab",
      act: (shell) => shell.page.click(selectButtonOf(2)),
      tabs: ["New Tab", "New Tab", "Third", "New Tab", "New Tab"],
      current: 1,
    },
    {
      name: "a new title for a tab that is not shown",
      act: (shell) => pageEvent(shell, 4, { title: "Fourth" }),
      tabs: ["New Tab", "New Tab", "Third", "Fourth", "New Tab"],
      current: 2,
    },
    {
      name: "closing a tab",
      act: (shell) => click(shell, closeButtonOf(4)),
      tabs: ["New Tab", "New Tab", "Third", "New Tab"],
      current: 2,
    },
    {
      name: "a new tab",
      act: (shell) => shell.page.click("#new-tab"),
      tabs: ["New Tab", "New Tab", "Third", "New Tab", "New Tab", "New Tab"],
      current: 5,
    },
  ];
  for (const { name, act, tabs, current } of CASES) {
    test(`keep their identity through ${name}`, () =>
      withShell({}, async (shell) => {
        await openTabs(shell, 4);
        await shell.page.click(selectButtonOf(3));
        await pageEvent(shell, 3, { title: "Third" });
        await eventually(async () => (await chrome(shell)).tabs[2] === "Third");
        await mark(shell);
        await act(shell);
        await eventually(async () => {
          const state = await chrome(shell);
          return state.tabs.length === tabs.length && state.current === current;
        });
        const state = await chrome(shell);
        assert.deepEqual([state.tabs, state.current], [tabs, current]);
        const after = await kept(shell);
        assert.equal(after.length, Math.min(tabs.length, 5));
        assert.deepEqual(after.filter((tab) => !tab.same), [], "every tab kept its elements");
        const labels = await shell.page.evaluate(() =>
          [...document.querySelectorAll("#tabs .tab")].map((item) => [
            item.className,
            item.querySelector(".tab-select").title,
            item.querySelector(".tab-select").tabIndex,
            item.querySelector(".tab-close").getAttribute("aria-label"),
          ]),
        );
        assert.deepEqual(
          labels,
          tabs.map((title, index) => {
            const shown = index === current;
            return [shown ? "tab active" : "tab", title, shown ? 0 : -1, `Close ${title}`];
          }),
        );
      }));
  }
});

describe("an unchanged poll", () => {
  // Records every change to the document and every write of a form control's value, which
  // mutation records do not show.
  const watchWrites = (shell) =>
    shell.page.evaluate(() => {
      window.chromeWrites = [];
      const describe = (record) => `${record.type} ${record.target.id || record.target.nodeName} ${record.attributeName ?? ""}`;
      new MutationObserver((records) => window.chromeWrites.push(...records.map(describe))).observe(
        document.documentElement,
        { subtree: true, childList: true, attributes: true, characterData: true },
      );
      for (const prototype of [HTMLInputElement.prototype, HTMLSelectElement.prototype]) {
        const { get, set } = Object.getOwnPropertyDescriptor(prototype, "value");
        Object.defineProperty(prototype, "value", {
          get,
          set(value) {
            window.chromeWrites.push(`value ${this.id}`);
            set.call(this, value);
          },
        });
      }
    });
  // Waits until count more polls have been answered and rendered: a poll starts only once the
  // one before it is done.
  async function pollsPass(shell, count) {
    const before = (await shell.calls("page_state")).length;
    await eventually(async () => (await shell.calls("page_state")).length > before + count);
  }

  const CASES = [
    {
      name: "a loaded page with history both ways",
      answer: { canGoBack: true, canGoForward: true, loading: false, url: "https://example.com/a" },
      arrange: async () => {},
    },
    {
      name: "a page still loading, with a second tab and the favorites panel open",
      answer: { canGoBack: false, canGoForward: false, loading: true, url: "https://example.com/a" },
      arrange: async (shell) => {
        await shell.page.click("#favorites");
        await pageEvent(shell, 1, { loading: true });
      },
      tabs: 2,
    },
    {
      name: "a page that redirected, while the address is being edited",
      answer: { canGoBack: true, canGoForward: false, loading: false, url: "https://example.com/moved" },
      arrange: async (shell) => {
        await shell.page.focus("#address");
        await shell.page.keyboard.type("half");
      },
    },
  ];
  for (const { name, answer, arrange, tabs = 1 } of CASES) {
    test(`writes nothing to the chrome for ${name}`, () =>
      withShell({ answers: { page_state: () => answer } }, async (shell) => {
        await openTabs(shell, tabs - 1);
        if (tabs > 1) {
          await shell.page.click(selectButtonOf(1));
          await presentedLast(shell, null);
        }
        await loadInCurrentTab(shell, "example.com/a");
        await pageEvent(shell, 1, { url: "https://example.com/a", title: "A", loading: false });
        await arrange(shell);
        // The first polls bring the answer into the chrome.
        await pollsPass(shell, 2);
        const before = await chrome(shell);
        await watchWrites(shell);
        await pollsPass(shell, 2);
        assert.deepEqual(await shell.page.evaluate(() => window.chromeWrites), []);
        assert.deepEqual(await chrome(shell), before);
      }));
  }
});

describe("page titles", () => {
  const MARKUP = '<img src=x onerror="alert(1)"><b id="injected">Bold</b>';
  const injected = (shell) => shell.page.evaluate(() => document.querySelectorAll('img[src="x"], #injected').length);

  test("a title holding markup shows as text everywhere it appears", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      await pageEvent(shell, 1, { url: "https://example.com/", title: MARKUP, loading: false });
      await shell.page.click("#bookmark");
      await openTabs(shell, 1);
      await shell.page.click("#quick-tabs");
      await eventually(async () => (await chrome(shell)).shown.includes("overview"));

      const seen = await shell.page.evaluate(() => {
        const text = (selector) => document.querySelector(selector)?.textContent ?? null;
        const title = (selector) => document.querySelector(selector)?.getAttribute("title") ?? null;
        return {
          tab: text('#tabs .tab-select[data-tab="1"]'),
          tabTooltip: title('#tabs .tab-select[data-tab="1"]'),
          closeLabel: document.querySelector('#tabs .tab[data-id="1"] .tab-close').getAttribute("aria-label"),
          overview: text("#overview-list .overview-item:first-child .overview-select"),
          favorite: text("#favorites-strip button"),
          removeLabel: title("#favorites-list .favorite-item .tab-close"),
        };
      });
      assert.deepEqual(seen, {
        tab: MARKUP,
        tabTooltip: MARKUP,
        closeLabel: `Close ${MARKUP}`,
        overview: MARKUP,
        favorite: MARKUP,
        removeLabel: `Remove ${MARKUP}`,
      });
      assert.equal(await injected(shell), 0);

      // The caption shows the current tab's title: back on the first tab.
      await shell.page.click("#overview-list .overview-item:first-child .overview-select");
      await eventually(async () => (await chrome(shell)).caption === `${MARKUP} - Windows Ormivex`);
      assert.equal(await injected(shell), 0);
    }));
});
