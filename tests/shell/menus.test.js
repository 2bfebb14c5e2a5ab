// Menus and context menus against the fake host: which native menus the shell asks for, with
// which entries, where, and what choosing an entry does.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { HOST_EVENT, MENU_CHOICE_EVENT } from "./fake-host.js";
import { defer } from "./harness.js";
import {
  PAGE_A,
  PAGE_B,
  addressSelected,
  choose,
  chooseFrom,
  dismissMenu,
  lastMenu,
  openMenu,
  showPage,
  startBusyShell,
  statusBecomes,
  statusText,
  summarize,
  withShellOf,
} from "./menu-steps.js";
import { chrome, click, eventually, loadedAddresses, presentedLast, selectButtonOf, startShell } from "./steps.js";

const fresh = (options) => () => startShell(options);

const bars = (menu, favorites, command, status) => [
  ["Menu Bar", true, menu],
  ["Favorites Bar", true, favorites],
  ["Command Bar", true, command],
  ["Status Bar", true, status],
];

// [menu button, entries on a fresh start page, entries in the busy shell (tab 1 loaded and able
// to go back, a second tab, a closed tab, the favorites bar hidden)]
const MENU_BUTTONS = [
  [
    ".menu-bar [data-menu=file]",
    [
      ["New tab", true],
      ["Open location", true],
      ["Close tab", true],
    ],
    [
      ["New tab", true],
      ["Open location", true],
      ["Close tab", true],
    ],
  ],
  [
    ".menu-bar [data-menu=edit]",
    [
      ["Select address", true],
      ["Find…", true],
    ],
    [
      ["Select address", true],
      ["Find…", true],
    ],
  ],
  [
    ".menu-bar [data-menu=view]",
    [["Back", false], ["Forward", false], ["Reload", false], ...bars(true, true, true, true)],
    [["Back", true], ["Forward", false], ["Reload", true], ...bars(true, false, true, true)],
  ],
  [
    "#travel",
    [["Back", false], ["Forward", false], ["Reload", false], ...bars(true, true, true, true)],
    [["Back", true], ["Forward", false], ["Reload", true], ...bars(true, false, true, true)],
  ],
  [
    ".menu-bar [data-menu=favorites]",
    [
      ["Show Favorites", true],
      ["Add this page", false],
    ],
    [
      ["Show Favorites", true],
      ["Add this page", true],
    ],
  ],
  [
    ".menu-bar [data-menu=tools]",
    [
      ["Interface size…", true],
      ["Connection information", false],
      ["Quick Tabs", false],
      ["Reopen closed tab", false],
      ["Restore last session", false],
      ...bars(true, true, true, true),
      ["View downloads", true],
      ["Site permissions", true],
    ],
    [
      ["Interface size…", true],
      ["Connection information", true],
      ["Quick Tabs", true],
      ["Reopen closed tab", true],
      ["Restore last session", false],
      ...bars(true, false, true, true),
      ["View downloads", true],
      ["Site permissions", true],
    ],
  ],
  [
    ".menu-bar [data-menu=help]",
    [
      ["Keyboard shortcuts", true],
      ["All keyboard shortcuts", true],
    ],
    [
      ["Keyboard shortcuts", true],
      ["All keyboard shortcuts", true],
    ],
  ],
  [
    ".command-bar [data-menu=page]",
    [
      ["Reload", false],
      ["Print…", false],
    ],
    [
      ["Reload", true],
      ["Print…", true],
    ],
  ],
  [
    ".command-bar [data-menu=safety]",
    [
      ["Delete browsing history", true],
      ["Connection information", false],
    ],
    [
      ["Delete browsing history", true],
      ["Connection information", true],
    ],
  ],
  [
    ".command-bar [data-menu=tools]",
    [
      ["Interface size…", true],
      ["Connection information", false],
      ["Quick Tabs", false],
      ["Reopen closed tab", false],
      ["Restore last session", false],
      ...bars(true, true, true, true),
      ["View downloads", true],
      ["Site permissions", true],
    ],
    [
      ["Interface size…", true],
      ["Connection information", true],
      ["Quick Tabs", true],
      ["Reopen closed tab", true],
      ["Restore last session", false],
      ...bars(true, false, true, true),
      ["View downloads", true],
      ["Site permissions", true],
    ],
  ],
  [
    "#toolbar-help",
    [
      ["Keyboard shortcuts", true],
      ["All keyboard shortcuts", true],
    ],
    [
      ["Keyboard shortcuts", true],
      ["All keyboard shortcuts", true],
    ],
  ],
  [
    "#search-options",
    [
      ["Google", true],
      ["Search this site", false],
    ],
    [
      ["Google", true],
      ["Search this site", true],
    ],
  ],
  [
    "#address-history",
    [["No recent addresses", false]],
    [
      [PAGE_B, true],
      [PAGE_A, true],
    ],
  ],
];

function bottomLeft(shell, selector) {
  return shell.page.$eval(selector, (button) => {
    const rect = button.getBoundingClientRect();
    return { x: rect.left, y: rect.bottom };
  });
}

const expanded = (shell, selector) => shell.page.$eval(selector, (button) => button.getAttribute("aria-expanded"));

async function checkMenuButtons(shell, column) {
  for (const row of MENU_BUTTONS) {
    const [selector] = row;
    const expected = row[column];
    const menu = await openMenu(shell, selector);
    assert.deepEqual(summarize(menu.entries), expected, selector);
    assert.deepEqual(menu.at, await bottomLeft(shell, selector), `${selector} opens at its bottom-left corner`);
    assert.equal(await expanded(shell, selector), "true", `${selector} while open`);
    await dismissMenu(shell);
    await eventually(async () => (await expanded(shell, selector)) === "false");
  }
}

describe("menu buttons", () => {
  test("each opens its table at its bottom-left corner, as the start page allows", () =>
    withShellOf(fresh(), (shell) => checkMenuButtons(shell, 1)));

  test("availability and check marks follow the current tab, the tabs and the bars", () =>
    withShellOf(
      () => startBusyShell({ storage: { hiddenBars: "favorites" } }),
      (shell) => checkMenuButtons(shell, 2),
    ));

  test("the history menu lists the 12 newest of 15 addresses, and an entry loads in the current tab", () => {
    const stored = Array.from({ length: 15 }, (_, index) => `https://site${index}.example/`);
    return withShellOf(fresh({ storage: { history: JSON.stringify(stored) } }), async (shell) => {
      await openMenu(shell, "#address-history");
      assert.deepEqual(
        await lastMenu(shell),
        stored.slice(0, 12).map((address) => [address, true]),
      );
      await choose(shell, stored[3]);
      await eventually(async () => (await loadedAddresses(shell)).at(-1) === stored[3]);
      assert.deepEqual((await shell.calls("open_page")).at(-1).args, { id: 1, url: stored[3] });
    });
  });

  test("a menu opened while another is open is dropped, not postponed", () =>
    withShellOf(fresh(), async (shell) => {
      await openMenu(shell, ".menu-bar [data-menu=file]");
      // The menu button's own popup is open; a second button asks for nothing.
      await shell.page.click(".menu-bar [data-menu=help]", { force: true });
      await shell.emit("browser:context", 1);
      assert.equal((await shell.menus()).length, 1);
      await dismissMenu(shell);
      assert.equal((await shell.menus()).length, 1);
    }));

  test("a failure to build or show a menu becomes the status and leaves the button closed", () =>
    withShellOf(fresh(), async (shell) => {
      const FAILURES = [
        ["menu.create", "Menus are unavailable."],
        ["menu.popup", "The menu could not be shown."],
      ];
      for (const [command, text] of FAILURES) {
        shell.answer(command, () => ({ reject: text }));
        await shell.page.click(".menu-bar [data-menu=file]");
        await statusBecomes(shell, text);
        assert.equal(await expanded(shell, ".menu-bar [data-menu=file]"), "false", command);
        shell.answer(command, null);
      }
      // The menu that was made is released although it never showed.
      const menus = await shell.menus();
      assert.equal(menus.length, 1);
      assert.ok(menus[0].closed);
      // And the next request opens again.
      await openMenu(shell, ".menu-bar [data-menu=file]");
      await dismissMenu(shell);
    }));

  test("outside the desktop host a menu button and a right click show nothing", () =>
    withShellOf(fresh({ host: false }), async (shell) => {
      await shell.page.evaluate(() => {
        window.prevented = [];
        window.addEventListener("contextmenu", (event) => window.prevented.push(event.defaultPrevented));
      });
      await shell.page.click(".menu-bar [data-menu=file]");
      assert.equal(await expanded(shell, ".menu-bar [data-menu=file]"), "false");
      // The engine's own menu is kept from the document, but not from its text fields.
      await shell.page.click("#start", { button: "right", position: { x: 5, y: 5 } });
      await shell.page.click("#address", { button: "right" });
      assert.deepEqual(await shell.page.evaluate(() => window.prevented), [true, false]);
      assert.equal(await statusText(shell), "Done");
    }));
});

// [menu button, entry, what the user sees afterwards]; each case starts from the busy shell.
const CHOICES = [
  [
    ".menu-bar [data-menu=file]",
    "New tab",
    async (shell) => {
      await eventually(async () => (await chrome(shell)).tabs.length === 3);
      assert.equal((await chrome(shell)).focused, "address");
    },
  ],
  [".menu-bar [data-menu=file]", "Open location", (shell) => addressSelected(shell, PAGE_A)],
  [".menu-bar [data-menu=edit]", "Select address", (shell) => addressSelected(shell, PAGE_A)],
  [
    ".menu-bar [data-menu=file]",
    "Close tab",
    async (shell) => {
      await eventually(async () => (await shell.calls("close_page")).length === 2);
      assert.deepEqual((await shell.calls("close_page"))[1].args, { id: 1 });
    },
  ],
  [".menu-bar [data-menu=view]", "Back", (shell) => navigated(shell, "back")],
  ["#travel", "Reload", (shell) => navigated(shell, "reload")],
  [".command-bar [data-menu=page]", "Reload", (shell) => navigated(shell, "reload")],
  [".command-bar [data-menu=page]", "Print…", (shell) => navigated(shell, "print")],
  [".command-bar [data-menu=safety]", "Connection information", (shell) => statusBecomes(shell, "This page uses HTTPS.")],
  [
    ".menu-bar [data-menu=help]",
    "Keyboard shortcuts",
    async (shell) => {
      await statusBecomes(shell, "Ctrl/⌘+L address • Ctrl/⌘+T new tab • Ctrl/⌘+W close tab • Ctrl/⌘+R reload");
      // It stays until the next tab switch.
      await shell.page.click(selectButtonOf(3));
      await statusBecomes(shell, "Done");
    },
  ],
  [
    ".menu-bar [data-menu=favorites]",
    "Show Favorites",
    async (shell) => {
      await eventually(async () => (await chrome(shell)).shown.includes("favorites-panel"));
      // The same entry hides it again.
      await chooseFrom(shell, ".menu-bar [data-menu=favorites]", "Show Favorites");
      await eventually(async () => !(await chrome(shell)).shown.includes("favorites-panel"));
    },
  ],
  [
    ".menu-bar [data-menu=favorites]",
    "Add this page",
    async (shell) => {
      await statusBecomes(shell, "Added to Favorites");
      assert.deepEqual(JSON.parse((await shell.storage()).favorites), [{ title: "Page A", url: PAGE_A }]);
    },
  ],
  [
    ".menu-bar [data-menu=tools]",
    "Interface size…",
    (shell) => eventually(() => shell.page.isVisible("#appearance-settings")),
  ],
  [
    ".menu-bar [data-menu=tools]",
    "View downloads",
    (shell) => eventually(() => shell.page.isVisible("#downloads-panel")),
  ],
  [
    ".menu-bar [data-menu=tools]",
    "Quick Tabs",
    (shell) => eventually(async () => (await chrome(shell)).shown.includes("overview")),
  ],
  [
    ".menu-bar [data-menu=tools]",
    "Reopen closed tab",
    async (shell) => {
      await eventually(async () => (await loadedAddresses(shell)).at(-1) === PAGE_B);
      assert.deepEqual((await shell.calls("open_page")).at(-1).args, { id: 4, url: PAGE_B });
    },
  ],
  [
    ".menu-bar [data-menu=view]",
    "Status Bar",
    async (shell) => {
      await eventually(() => shell.page.$eval(".status-bar", (bar) => bar.hidden));
      assert.equal((await shell.storage()).hiddenBars, "status");
      await openMenu(shell, ".menu-bar [data-menu=tools]");
      const entries = await lastMenu(shell);
      const first = entries.findIndex(([label]) => label === "Menu Bar");
      assert.deepEqual(entries.slice(first, first + 4), bars(true, true, true, false));
      await dismissMenu(shell);
    },
  ],
  [
    ".command-bar [data-menu=safety]",
    "Delete browsing history",
    async (shell) => {
      await statusBecomes(shell, "Browsing history deleted.");
      await openMenu(shell, "#address-history");
      assert.deepEqual(await lastMenu(shell), [["No recent addresses", false]]);
      await dismissMenu(shell);
    },
  ],
];

async function navigated(shell, action) {
  await eventually(async () => (await shell.calls("navigate_page")).some((call) => call.args.action === action));
  const call = (await shell.calls("navigate_page")).find((each) => each.args.action === action);
  assert.equal(call.args.id, 1);
}

describe("choosing an entry", () => {
  for (const [selector, entry, check] of CHOICES) {
    test(`${selector} "${entry}"`, () =>
      withShellOf(startBusyShell, async (shell) => {
        await chooseFrom(shell, selector, entry);
        await check(shell);
      }));
  }

  test("the action runs as a task of its own, not inside the host's notification", () =>
    withShellOf(fresh(), async (shell) => {
      const menu = await openMenu(shell, ".menu-bar [data-menu=help]");
      // Delivers the host's notification by hand to look at the status right after it returns.
      const statusRightAfter = await shell.page.evaluate(
        ({ entry, event, choice }) => {
          window[entry](event, JSON.stringify(choice));
          return document.getElementById("status").textContent;
        },
        { entry: HOST_EVENT, event: MENU_CHOICE_EVENT, choice: { menu: menu.id, entry: 0 } },
      );
      assert.equal(statusRightAfter, "Done");
      await dismissMenu(shell);
      await statusBecomes(shell, "Ctrl/⌘+L address • Ctrl/⌘+T new tab • Ctrl/⌘+W close tab • Ctrl/⌘+R reload");
    }));
});

describe("the search options", () => {
  test('"Search this site" puts its prefix in front once and searches nothing', () =>
    withShellOf(startBusyShell, async (shell) => {
      await shell.page.fill("#search", "cats");
      const loads = (await loadedAddresses(shell)).length;
      for (let time = 0; time < 2; time += 1) {
        await chooseFrom(shell, "#search-options", "Search this site");
        await eventually(() =>
          shell.page.evaluate(() => document.activeElement === document.getElementById("search")),
        );
        assert.equal(await shell.page.inputValue("#search"), "site:a.example cats");
      }
      assert.equal((await loadedAddresses(shell)).length, loads);
    }));

  test('"Google" searches the text in the field, or only focuses an empty or blank one', () =>
    withShellOf(fresh(), async (shell) => {
      for (const text of ["", "   "]) {
        await shell.page.fill("#search", text);
        await chooseFrom(shell, "#search-options", "Google");
        await eventually(() =>
          shell.page.evaluate(() => document.activeElement === document.getElementById("search")),
        );
        assert.deepEqual(await loadedAddresses(shell), [], JSON.stringify(text));
      }
      await shell.page.fill("#search", "blue whales");
      await chooseFrom(shell, "#search-options", "Google");
      await eventually(async () => (await loadedAddresses(shell)).length === 1);
      assert.deepEqual(await loadedAddresses(shell), ["https://www.google.com/search?q=blue+whales"]);
    }));
});

const TAB_MENU = ["New tab", "Duplicate tab", "Reload", "Close tab", "Close other tabs", "Reopen closed tab"];
const FAVORITE_MENU = [
  ["Open", true],
  ["Open in new tab", true],
  ["Remove from Favorites", true],
];
const DOCUMENT_MENU = [
  ["New tab", true],
  ["Reopen closed tab", false],
  ["Add this page to Favorites", false],
];
const FAVORITE = { title: "Fav", url: "https://fav.example/" };

// [what is right-clicked, how to show it, selector, expected entries or null for the engine's own,
// where in it (near its right end, past a bar's buttons, unless given)]
const CONTEXT_TARGETS = [
  [
    "the only tab, on the start page",
    null,
    ".tab[data-id='1']",
    TAB_MENU.map((label) => [label, ["New tab", "Close tab"].includes(label)]),
  ],
  ["a favorite in the strip", null, "#favorites-strip [data-url]", FAVORITE_MENU],
  ["a favorite on the start page", null, "#start-favorites-list [data-url]", FAVORITE_MENU],
  ["a favorite in the panel", "#favorites", "#favorites-list .favorite-link", FAVORITE_MENU],
  ["a panel item's remove button", "#favorites", "#favorites-list .tab-close", DOCUMENT_MENU],
  ["the start page", null, "#start h1", DOCUMENT_MENU],
  ["an empty part of the menu bar", null, ".menu-bar", bars(true, true, true, true)],
  ["the caption", null, "#caption-drag", bars(true, true, true, true)],
  ["an empty part of the tab row", null, ".tab-bar", bars(true, true, true, true), { x: 600, y: 16 }],
  ["the status bar", null, "#status", bars(true, true, true, true)],
  ["the address field", null, "#address", null, { x: 30, y: 8 }],
  ["the search field", null, "#search", null, { x: 30, y: 8 }],
  ["the start page's search field", null, "#start-search", null, { x: 30, y: 8 }],
];

describe("context menus", () => {
  test("a right click offers the menu of what lies under the pointer, at the pointer", () =>
    withShellOf(fresh({ storage: { favorites: JSON.stringify([FAVORITE]) } }), async (shell) => {
      await shell.page.evaluate(() => {
        window.lastContextMenu = null;
        window.addEventListener("contextmenu", (event) => {
          window.lastContextMenu = event.defaultPrevented;
          window.lastPointer = { x: event.clientX, y: event.clientY };
        });
      });
      for (const [name, reveal, selector, expected, at] of CONTEXT_TARGETS) {
        if (reveal) await shell.page.click(reveal);
        await eventually(() => shell.page.isVisible(selector));
        const box = await shell.page.locator(selector).boundingBox();
        const position = at ?? { x: Math.max(1, box.width - 3), y: box.height / 2 };
        const before = (await shell.menus()).length;
        await shell.page.click(selector, { button: "right", position });
        if (expected === null) {
          assert.equal(await shell.page.evaluate(() => window.lastContextMenu), false, name);
          assert.equal((await shell.menus()).length, before, name);
          continue;
        }
        const menu = await eventually(async () => (await shell.menus())[before]);
        assert.deepEqual(summarize(menu.entries), expected, name);
        const pointer = await shell.page.evaluate(() => window.lastPointer);
        assert.deepEqual(menu.at, pointer, name);
        assert.ok(Math.abs(pointer.x - box.x - position.x) <= 2 && Math.abs(pointer.y - box.y - position.y) <= 2, name);
        assert.equal(await shell.page.evaluate(() => window.lastContextMenu), true, name);
        await dismissMenu(shell);
        if (reveal) await shell.page.click("#close-favorites");
      }
    }));

  test("an inactive tab's menu reloads that tab after selecting it", () =>
    withShellOf(startBusyShell, async (shell) => {
      await shell.page.click(selectButtonOf(3));
      await openMenu(shell, ".tab[data-id='1']", { button: "right" });
      assert.deepEqual(
        await lastMenu(shell),
        TAB_MENU.map((label) => [label, true]),
      );
      await choose(shell, "Reload");
      await eventually(async () => (await shell.calls("navigate_page")).some((call) => call.args.action === "reload"));
      const calls = await shell.calls(["present_page", "navigate_page"]);
      const reload = calls.findIndex((call) => call.args.action === "reload");
      assert.deepEqual(calls[reload].args, { id: 1, action: "reload", url: null });
      assert.equal(calls[reload - 1].args.id, 1, "tab 1 is presented before it reloads");
      assert.equal((await chrome(shell)).tabIds[(await chrome(shell)).current], 1);
    }));

  // [entry of tab 1's menu, what follows]
  const TAB_CHOICES = [
    [
      "Duplicate tab",
      async (shell) => {
        await eventually(async () => (await loadedAddresses(shell)).at(-1) === PAGE_A);
        assert.deepEqual((await shell.calls("open_page")).at(-1).args, { id: 4, url: PAGE_A });
      },
    ],
    [
      "Close other tabs",
      async (shell) => {
        await eventually(async () => (await chrome(shell)).tabIds.length === 1);
        assert.deepEqual((await chrome(shell)).tabIds, [1]);
      },
    ],
    [
      "Close tab",
      async (shell) => {
        await eventually(async () => (await chrome(shell)).tabIds.length === 1);
        assert.deepEqual((await chrome(shell)).tabIds, [3]);
      },
    ],
  ];
  for (const [entry, check] of TAB_CHOICES) {
    test(`a tab's "${entry}"`, () =>
      withShellOf(startBusyShell, async (shell) => {
        await chooseFrom(shell, ".tab[data-id='1']", entry, { button: "right" });
        await check(shell);
      }));
  }

  test("a favorite's menu opens it here or in a new tab, or removes it", () =>
    withShellOf(fresh({ storage: { favorites: JSON.stringify([FAVORITE]) } }), async (shell) => {
      await chooseFrom(shell, "#favorites-strip [data-url]", "Open", { button: "right" });
      await eventually(async () => (await loadedAddresses(shell)).length === 1);
      assert.deepEqual((await shell.calls("open_page")).at(-1).args, { id: 1, url: FAVORITE.url });

      await chooseFrom(shell, "#favorites-strip [data-url]", "Open in new tab", { button: "right" });
      await eventually(async () => (await loadedAddresses(shell)).length === 2);
      assert.deepEqual((await shell.calls("open_page")).at(-1).args, { id: 2, url: FAVORITE.url });
      assert.notEqual((await chrome(shell)).focused, "address");

      await chooseFrom(shell, "#favorites-strip [data-url]", "Remove from Favorites", { button: "right" });
      await eventually(async () => (await shell.storage()).favorites === "[]");
      assert.equal(await shell.page.$("#favorites-strip [data-url]"), null);
    }));
});

describe("the page context menu", () => {
  const PAGE_MENU = [
    ["Back", true],
    ["Forward", false],
    "-",
    ["New tab", true],
    ["Add to Favorites", true],
    "-",
    ["Reload", true],
    ["Print…", true],
    ["Connection information", true],
  ];

  test("browser:context for the current tab opens it at the cursor; its Reload reloads", () =>
    withShellOf(startBusyShell, async (shell) => {
      await shell.emit("browser:context", 1);
      const menu = await eventually(async () => (await shell.menus()).find((each) => each.open));
      assert.deepEqual(summarize(menu.entries), PAGE_MENU);
      assert.equal(menu.at, null, "at the cursor");
      await choose(shell, "Reload");
      await eventually(async () => (await shell.calls("navigate_page")).some((call) => call.args.action === "reload"));
    }));

  test("browser:context for another tab, or while a menu is open, shows nothing", () =>
    withShellOf(startBusyShell, async (shell) => {
      await shell.emit("browser:context", 3);
      await shell.emit("browser:context", 99);
      assert.deepEqual(await shell.menus(), []);

      await openMenu(shell, ".command-bar [data-menu=page]");
      await shell.emit("browser:context", 1);
      assert.equal((await shell.menus()).length, 1);
      await dismissMenu(shell);
      assert.equal((await shell.menus()).length, 1);
    }));

  test("its entries follow the current tab when it is built", () =>
    withShellOf(fresh({ answers: { open_page: defer } }), async (shell) => {
      // The page view is still being made: the tab has an address but is not ready.
      await shell.page.fill("#address", "a.example");
      await shell.page.press("#address", "Enter");
      const opening = await shell.nextCall("open_page");
      await shell.emit("browser:context", 1);
      await eventually(async () => (await shell.menus()).length === 1);
      assert.deepEqual(await lastMenu(shell), [
        ["Back", false],
        ["Forward", false],
        "-",
        ["New tab", true],
        ["Add to Favorites", false],
        "-",
        ["Reload", false],
        ["Print…", false],
        ["Connection information", false],
      ]);
      await dismissMenu(shell);
      await opening.resolve(null);
      await presentedLast(shell, 1);
    }));
});

describe("hidden bars", () => {
  test("the header's context menu hides and shows bars, and its check marks follow", () =>
    withShellOf(fresh(), async (shell) => {
      for (const [entry, shown] of [
        ["Favorites Bar", [true, false, true, true]],
        ["Menu Bar", [false, false, true, true]],
        ["Favorites Bar", [false, true, true, true]],
      ]) {
        await chooseFrom(shell, "#status", entry, { button: "right" });
        await eventually(async () => {
          const now = await shell.page.evaluate(() =>
            [".menu-bar", ".favorites-bar", ".command-bar", ".status-bar"].map((bar) => !document.querySelector(bar).hidden),
          );
          return JSON.stringify(now) === JSON.stringify(shown);
        });
        await openMenu(shell, "#status", { button: "right" });
        assert.deepEqual(await lastMenu(shell), bars(...shown));
        await dismissMenu(shell);
      }
      assert.equal((await shell.storage()).hiddenBars, "menu");
      // With the menu bar hidden, the command bar's Tools menu is still there.
      await click(shell, ".command-bar [data-menu=tools]");
      await eventually(async () => (await shell.menus()).at(-1).open);
      await dismissMenu(shell);
    }));
});
