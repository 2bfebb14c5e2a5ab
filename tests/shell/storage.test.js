// What the shell keeps in localStorage: how each key is read back at start-up, when it is written,
// and what the user is told when storage refuses.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  chooseFrom,
  chooseInterfaceSize,
  dismissMenu,
  openMenu,
  showPage,
  statusBecomes,
  statusText,
  summarize,
} from "./menu-steps.js";
import { chrome, eventually, pageEvent, withShell } from "./steps.js";

const A = { title: "A", url: "https://a.example/" };
const B = { title: "B", url: "HTTP://B.example/x" };

// Each case starts a shell of its own over the stored values, and closes it whatever happens.
function favoriteButtons(shell, list) {
  return shell.page.$$eval(`#${list} [data-url]`, (buttons) =>
    buttons.map((button) => ({ title: button.textContent, url: button.dataset.url })),
  );
}

function suggestions(shell) {
  return shell.page.$$eval("#address-suggestions option", (options) =>
    options.map((option) => [option.value, option.label]),
  );
}

function barsShown(shell) {
  return shell.page.evaluate(() =>
    [".menu-bar", ".favorites-bar", ".command-bar", ".status-bar"].filter((selector) => !document.querySelector(selector).hidden),
  );
}

function uiScale(shell) {
  return shell.page.evaluate(() => ({
    select: document.getElementById("interface-size").value,
    scale: document.documentElement.style.getPropertyValue("--ui-scale"),
  }));
}

const addresses = (count, from = 0) => Array.from({ length: count }, (_, index) => `https://site${from + index}.example/`);

describe("reading stored data at start-up", () => {
  const FAVORITES = [
    ["absent", undefined, []],
    ["no JSON", "{not json", []],
    ["an object instead of an array", JSON.stringify(A), []],
    ["a JSON text", JSON.stringify("https://a.example/"), []],
    [
      "entries with other schemes, non-text titles or no object",
      JSON.stringify([
        A,
        { title: "ftp", url: "ftp://c.example/" },
        { title: "js", url: "javascript:alert(1)" },
        { title: 7, url: "https://d.example/" },
        { url: "https://e.example/" },
        { title: "no url" },
        null,
        "https://f.example/",
        [A.title, A.url],
        B,
      ]),
      [A, B],
    ],
  ];

  test("favorites keep only well-formed entries, in stored order, silently", async () => {
    for (const [name, stored, expected] of FAVORITES) {
      const storage = stored === undefined ? {} : { favorites: stored };
      await withShell({ storage }, async (shell) => {
        assert.deepEqual(await favoriteButtons(shell, "favorites-strip"), expected, name);
        assert.deepEqual(await favoriteButtons(shell, "start-favorites-list"), expected, name);
        assert.equal(await statusText(shell), "Done", name);
      });
    }
  });

  const HISTORY = [
    ["absent", undefined, []],
    ["no JSON", "[", []],
    ["an object", JSON.stringify({ 0: "https://a.example/" }), []],
    [
      "mixed entries",
      JSON.stringify(["https://a.example/", "file:///etc/passwd", 42, null, "HTTPS://B.example/", "about:blank"]),
      ["https://a.example/", "HTTPS://B.example/"],
    ],
  ];

  test("recent addresses keep the web addresses and fill the suggestions, newest first", async () => {
    for (const [name, stored, expected] of HISTORY) {
      const storage = stored === undefined ? {} : { history: stored };
      await withShell({ storage }, async (shell) => {
        assert.deepEqual(await suggestions(shell), expected.map((address) => [address, ""]), name);
        assert.equal(await statusText(shell), "Done", name);
      });
    }
  });

  const PAGE_ZOOM = [
    ["absent", undefined, "1"],
    ["a number that is no option", "3", "1"],
    ["no number", "abc", "1"],
    ["a trailing zero", "1.50", "1.5"],
    ["an option", "0.75", "0.75"],
  ];

  test("the page zoom of new tabs falls back to 1 unless it is one of the options", async () => {
    for (const [name, stored, expected] of PAGE_ZOOM) {
      const storage = stored === undefined ? {} : { pageZoom: stored };
      await withShell({ storage }, async (shell) => {
        assert.equal((await chrome(shell)).zoom, expected, name);
        await shell.page.click("#new-tab");
        await eventually(async () => (await chrome(shell)).tabs.length === 2);
        assert.equal((await chrome(shell)).zoom, expected, `${name}, second tab`);
      });
    }
  });

  const INTERFACE_SIZE = [
    ["absent", undefined, { select: "auto", scale: "1" }],
    ["no option", "110", { select: "auto", scale: "1" }],
    ["an option", "150", { select: "150", scale: "1.5" }],
  ];

  test("the interface size is an option's value or automatic", async () => {
    for (const [name, stored, expected] of INTERFACE_SIZE) {
      const storage = stored === undefined ? {} : { interfaceSize: stored };
      await withShell({ storage }, async (shell) => {
        assert.deepEqual(await uiScale(shell), expected, name);
      });
    }
  });

  const HIDDEN_BARS = [
    ["absent", undefined, [".menu-bar", ".favorites-bar", ".command-bar", ".status-bar"]],
    ["two keys", "menu,status", [".favorites-bar", ".command-bar"]],
    ["unknown and empty pieces", ",tabs,command,,", [".menu-bar", ".favorites-bar", ".status-bar"]],
  ];

  test("hidden bars are hidden at start-up", async () => {
    for (const [name, stored, expected] of HIDDEN_BARS) {
      const storage = stored === undefined ? {} : { hiddenBars: stored };
      await withShell({ storage }, async (shell) => {
        assert.deepEqual(await barsShown(shell), expected, name);
      });
    }
  });
});

describe("writing stored data", () => {
  test("a page is added to the favorites once, at the end", async () => {
    await withShell({ storage: { favorites: JSON.stringify([B]) } }, async (shell) => {
      // The start page is no page to keep: neither the key nor the menu adds it.
      await shell.page.keyboard.press("Control+d");
      await openMenu(shell, ".menu-bar [data-menu=favorites]");
      assert.deepEqual(summarize((await shell.menus()).at(-1).entries), [
        ["Show Favorites", true],
        ["Add this page", false],
      ]);
      await dismissMenu(shell);
      assert.equal(await statusText(shell), "Done");

      await showPage(shell, 1, A.url, A.title);
      await shell.page.click("#bookmark");
      await statusBecomes(shell, "Added to Favorites");
      await shell.page.click("#bookmark");
      await statusBecomes(shell, "Already in Favorites");
      assert.deepEqual(JSON.parse((await shell.storage()).favorites), [B, A]);
      assert.deepEqual(await favoriteButtons(shell, "favorites-strip"), [B, A]);
    });
  });

  test("a favorite added before its page has a title is named after its host", async () => {
    await withShell({}, async (shell) => {
      await showPage(shell, 1, "https://untitled.example/path", "");
      await shell.page.keyboard.press("Control+d");
      await statusBecomes(shell, "Added to Favorites");
      assert.deepEqual(JSON.parse((await shell.storage()).favorites), [
        { title: "untitled.example", url: "https://untitled.example/path" },
      ]);
    });
  });

  test("removing a favorite stores the rest without a message", async () => {
    await withShell({ storage: { favorites: JSON.stringify([A, B]) } }, async (shell) => {
      await shell.page.click("#favorites");
      await shell.page.click('#favorites-list .favorite-item:first-child .tab-close');
      await eventually(async () => JSON.parse((await shell.storage()).favorites).length === 1);
      assert.deepEqual(JSON.parse((await shell.storage()).favorites), [B]);
      assert.deepEqual(await favoriteButtons(shell, "favorites-list"), [B]);
      assert.equal(await statusText(shell), "Done");
    });
  });

  test("finished loads enter the recent addresses once, newest first, at most 200", async () => {
    const stored = addresses(200);
    await withShell({ storage: { history: JSON.stringify(stored) } }, async (shell) => {
      const history = async () => JSON.parse((await shell.storage()).history ?? "[]");
      // A load still running, and an event without an address, record nothing.
      await pageEvent(shell, 1, { url: "https://running.example/", loading: true });
      await pageEvent(shell, 1, { title: "t", loading: false });
      assert.equal((await suggestions(shell)).length, 200);

      await showPage(shell, 1, stored[5]);
      await eventually(async () => (await history())[0] === stored[5]);
      assert.deepEqual(await history(), [stored[5], ...stored.slice(0, 5), ...stored.slice(6)]);

      // The 201st distinct address pushes out the oldest.
      await pageEvent(shell, 1, { url: "https://new.example/", loading: false });
      await eventually(async () => (await history())[0] === "https://new.example/");
      const now = await history();
      assert.equal(now.length, 200);
      assert.deepEqual(now.slice(0, 2), ["https://new.example/", stored[5]]);
      assert.ok(!now.includes(stored[199]));
      assert.equal(now.at(-1), stored[198]);
      assert.deepEqual((await suggestions(shell)).map(([value]) => value), now);
    });
  });

  test("deleting browsing history empties the suggestions and keeps the favorites", async () => {
    const storage = { history: JSON.stringify(addresses(3)), favorites: JSON.stringify([A]) };
    await withShell({ storage }, async (shell) => {
      await chooseFrom(shell, "[data-menu=safety]", "Delete browsing history");
      await statusBecomes(shell, "Browsing history deleted.");
      assert.deepEqual(await suggestions(shell), []);
      const stored = await shell.storage();
      assert.equal(stored.history, "[]");
      assert.deepEqual(JSON.parse(stored.favorites), [A]);
    });
  });

  test("toggling a bar stores the hidden keys in the order they were hidden", async () => {
    await withShell({ storage: { hiddenBars: "menu,status" } }, async (shell) => {
      await openMenu(shell, ".chrome .tab-bar", { button: "right", position: { x: 2, y: 2 } });
      assert.deepEqual(summarize((await shell.menus()).at(-1).entries), [
        ["Menu Bar", true, false],
        ["Favorites Bar", true, true],
        ["Command Bar", true, true],
        ["Status Bar", true, false],
      ]);
      await shell.chooseMenuEntry("Menu Bar");
      await eventually(async () => (await shell.storage()).hiddenBars === "status");
      assert.deepEqual(await barsShown(shell), [".menu-bar", ".favorites-bar", ".command-bar"]);

      await chooseFrom(shell, ".menu-bar [data-menu=view]", "Favorites Bar");
      await eventually(async () => (await shell.storage()).hiddenBars === "status,favorites");
      assert.deepEqual(await barsShown(shell), [".menu-bar", ".command-bar"]);
      assert.equal(await statusText(shell), "Done");
    });
  });

  // [stored, bar toggled, stored afterwards]: what the next toggle stores is the cleaned set.
  const TOGGLES = [
    [",tabs,command,,", "Status Bar", "command,status"],
    ["menu,menu", "Favorites Bar", "menu,favorites"],
    ["command", "Command Bar", ""],
  ];

  test("a toggle stores only the keys of hidden bars, once each", async () => {
    for (const [stored, entry, expected] of TOGGLES) {
      await withShell({ storage: { hiddenBars: stored } }, async (shell) => {
        await chooseFrom(shell, ".chrome .tab-bar", entry, { button: "right", position: { x: 600, y: 16 } });
        await eventually(async () => (await shell.storage()).hiddenBars === expected);
      });
    }
  });

  test("choosing an interface size stores it", async () => {
    await withShell({}, async (shell) => {
      await chooseInterfaceSize(shell, "175");
      await eventually(async () => (await shell.storage()).interfaceSize === "175");
      assert.deepEqual(await uiScale(shell), { select: "175", scale: "1.75" });
    });
  });
});

describe("storage that throws on every access", () => {
  test("the shell starts with the defaults and says, at each change, that it will not last", async () => {
    await withShell({ storage: "throws" }, async (shell) => {
      const start = await chrome(shell);
      assert.equal(start.status, "Done");
      assert.equal(start.zoom, "1");
      assert.deepEqual(await favoriteButtons(shell, "favorites-strip"), []);
      assert.deepEqual(await suggestions(shell), []);
      assert.deepEqual(await uiScale(shell), { select: "auto", scale: "1" });
      assert.equal((await barsShown(shell)).length, 4);

      // Recent addresses stay in memory without a message; the open tabs with one.
      await showPage(shell, 1, A.url, A.title);
      await eventually(async () => (await suggestions(shell)).length === 1);
      await statusBecomes(shell, "Open tabs are kept for this session only.");

      await shell.page.click("#bookmark");
      await statusBecomes(shell, "Favorites are available for this session only.");
      assert.deepEqual(await favoriteButtons(shell, "favorites-strip"), [A]);

      await chooseInterfaceSize(shell, "125");
      await statusBecomes(shell, "Interface size is available for this session only.");
      assert.deepEqual(await uiScale(shell), { select: "125", scale: "1.25" });

      await shell.page.selectOption("#zoom", "1.5");
      await statusBecomes(shell, "The zoom choice is available for this session only.");
      assert.equal((await chrome(shell)).zoom, "1.5");

      await chooseFrom(shell, ".menu-bar [data-menu=tools]", "Status Bar");
      await eventually(async () => (await barsShown(shell)).length === 3);
      // The status bar is hidden now, but its text is what the next showing will say.
      await statusBecomes(shell, "Toolbar choices are available for this session only.");

      // The removal is refused too, and the list in memory still changes.
      await shell.page.click("#favorites");
      await shell.page.click("#favorites-list .tab-close");
      await eventually(async () => (await favoriteButtons(shell, "favorites-strip")).length === 0);
      assert.deepEqual(await shell.storage(), {});
    });
  });
});

describe("a store the engine threw away", () => {
  const RESET = "Your favorites and settings could not be read and were reset.";
  const ready = (shell) => eventually(() => shell.page.evaluate(() => document.documentElement.dataset.ready === "true"));
  // The copy in IndexedDB as a text, or null; written as the page does, or anything a test gives.
  const readCopy = (shell) =>
    shell.page.evaluate(
      () =>
        new Promise((resolve) => {
          const open = indexedDB.open("favorites-copy", 1);
          open.onupgradeneeded = () => open.result.createObjectStore("copies");
          open.onsuccess = () => {
            const get = open.result.transaction("copies").objectStore("copies").get("favorites");
            get.onsuccess = () => resolve(get.result ?? null);
            get.onerror = () => resolve(null);
          };
          open.onerror = () => resolve(null);
        }),
    );
  // The engine's empty store in place of one it could not read, then the next start. The store is
  // emptied once the shell document is gone, as it is between runs: a running one still writes its
  // tabs a moment after they change. The stylesheet is a document of the same origin without it.
  const loseStore = async (shell) => {
    const shellAddress = shell.page.url();
    await shell.page.goto(await shell.page.$eval("link[rel=stylesheet]", (link) => link.href));
    await shell.page.evaluate(() => localStorage.clear());
    await shell.page.goto(shellAddress);
    await ready(shell);
  };

  test("a new store, or one from before the marker, is marked and copies nothing, silently", async () => {
    for (const storage of [{}, { favorites: JSON.stringify([A]) }]) {
      await withShell({ storage }, async (shell) => {
        await ready(shell);
        await eventually(async () => (await shell.storage()).storeMarker === "1");
        assert.equal(await readCopy(shell), null);
        assert.equal(await statusText(shell), "Done");
      });
    }
  });

  test("the favorites come back from their copy, the rest is reset, and the user is told once", async () => {
    const storage = { storeMarker: "1", favorites: JSON.stringify([A, B]), interfaceSize: "150" };
    await withShell({ storage }, async (shell) => {
      await eventually(async () => (await readCopy(shell)) === JSON.stringify([A, B]));
      assert.equal(await statusText(shell), "Done");

      await loseStore(shell);
      await statusBecomes(shell, RESET);
      assert.deepEqual(await favoriteButtons(shell, "favorites-strip"), [A, B]);
      assert.deepEqual(await uiScale(shell), { select: "auto", scale: "1" });
      const stored = await shell.storage();
      assert.equal(stored.storeMarker, "1");
      assert.deepEqual(JSON.parse(stored.favorites), [A, B]);

      await shell.page.reload();
      await ready(shell);
      await eventually(async () => (await readCopy(shell)) === JSON.stringify([A, B]));
      assert.equal(await statusText(shell), "Done");
      assert.deepEqual(await favoriteButtons(shell, "favorites-strip"), [A, B]);
    });
  });

  test("each stored change of the favorites is copied; a copy of anything else brings back nothing", async () => {
    await withShell({ storage: { storeMarker: "1", favorites: JSON.stringify([B]) } }, async (shell) => {
      await showPage(shell, 1, A.url, A.title);
      await shell.page.click("#bookmark");
      await statusBecomes(shell, "Added to Favorites");
      await eventually(async () => (await readCopy(shell)) === JSON.stringify([B, A]));

      const COPIES = [
        ['{"title":"A"}', []],
        ["[{", []],
        [JSON.stringify([{ title: "x", url: "javascript:1" }, B, null]), [B]],
      ];
      for (const [junk, expected] of COPIES) {
        await shell.page.evaluate(
          (text) =>
            new Promise((resolve) => {
              const open = indexedDB.open("favorites-copy", 1);
              open.onsuccess = () => {
                const transaction = open.result.transaction("copies", "readwrite");
                transaction.objectStore("copies").put(text, "favorites");
                transaction.oncomplete = () => resolve();
              };
            }),
          junk,
        );
        await loseStore(shell);
        await statusBecomes(shell, RESET);
        assert.deepEqual(await favoriteButtons(shell, "favorites-strip"), expected, junk);
      }
    });
  });
});
