// The sites' icons: a tab's page icon in its tab and in the address bar, the favorites' icons
// from the host's profile, the globe wherever there is none, and nothing but a PNG taken.
import assert from "node:assert/strict";
import { test } from "node:test";
import { eventually, loadInCurrentTab, openTabs, pageEvent, selectButtonOf, withShell } from "./steps.js";

// A 1 × 1 PNG, as a data address.
const RED =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
const BLUE =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPj/HwADBwIAMCbHYQAAAABJRU5ErkJggg==";
const SAVED = { title: "Saved", url: "https://saved.example/page" };
const OTHER = { title: "Other", url: "https://other.example/" };

// The sources of the images the user sees, with the globe's named "globe".
function icons(shell) {
  return shell.page.evaluate(() => {
    const globe = document.querySelector("#caption-icon img").getAttribute("src");
    const source = (image) => {
      const value = image?.getAttribute("src") ?? null;
      return value === globe ? "globe" : value;
    };
    const all = (selector) => [...document.querySelectorAll(selector)].map(source);
    return {
      tabs: all("#tabs .tab-select img"),
      address: source(document.querySelector("#address-icon img")),
      strip: all("#favorites-strip button img"),
      start: all("#start-favorites-list button img"),
      panel: all("#favorites-list .favorite-link img"),
      texts: [...document.querySelectorAll("#favorites-strip button")].map((button) => button.textContent),
      status: document.getElementById("status").textContent,
    };
  });
}

test("a tab's icon shows in its tab and, while current, in the address bar; null brings the globe", async () => {
  await withShell({}, async (shell) => {
    await loadInCurrentTab(shell, "https://a.example/");
    await pageEvent(shell, 1, { url: "https://a.example/", loading: false });
    await openTabs(shell, 1);
    await eventually(async () => (await icons(shell)).tabs.length === 2);
    assert.deepEqual((await icons(shell)).tabs, ["globe", "globe"]);

    await shell.emit("browser:icon", { id: 1, url: "https://a.example/", icon: RED });
    await eventually(async () => (await icons(shell)).tabs[0] === RED);
    const shown = await icons(shell);
    assert.deepEqual(shown.tabs, [RED, "globe"]);
    // Tab 2 is current: its own globe stays in the address bar.
    assert.equal(shown.address, "globe");
    await shell.page.click(selectButtonOf(1));
    await eventually(async () => (await icons(shell)).address === RED);

    await shell.emit("browser:icon", { id: 1, url: "https://a.example/", icon: null });
    await eventually(async () => (await icons(shell)).address === "globe");
    assert.deepEqual((await icons(shell)).tabs, ["globe", "globe"]);
  });
});

test("anything but a PNG data address, or an unknown tab, changes nothing", async () => {
  await withShell({}, async (shell) => {
    await loadInCurrentTab(shell, "https://a.example/");
    await shell.emit("browser:icon", { id: 1, url: "https://a.example/", icon: BLUE });
    await eventually(async () => (await icons(shell)).tabs[0] === BLUE);
    const refused = [
      null,
      "x",
      { id: 1 },
      { id: 1, icon: 5 },
      { id: 1, icon: "https://evil.example/icon.png" },
      { id: 1, icon: "data:image/svg+xml;base64,PHN2Zy8+" },
      { id: 1, icon: "data:image/png;base64," },
      { id: 1, icon: 'data:image/png;base64,AAAA" onerror="alert(1)' },
      { id: 1, icon: "data:text/html;base64,PHNjcmlwdD4=" },
      { id: 1, icon: `data:image/png;base64,${"A".repeat(70000)}` },
      { id: 99, icon: RED },
    ];
    for (const payload of refused) {
      await shell.emit("browser:icon", payload);
    }
    await shell.page.evaluate(() => new Promise(requestAnimationFrame));
    const shown = await icons(shell);
    assert.deepEqual(shown.tabs, [BLUE]);
    assert.equal(shown.address, BLUE);
    assert.equal(shown.status, "Loading…");
    assert.deepEqual(shell.errors, []);
  });
});

test("favorites show the icon the profile keeps for them, or the globe, and follow a tab's icon", async () => {
  await withShell(
    {
      storage: { favorites: JSON.stringify([SAVED, OTHER]) },
      answers: { page_icon: (args) => (args.url === SAVED.url ? RED : null) },
    },
    async (shell) => {
      await eventually(async () => (await icons(shell)).strip[0] === RED);
      const shown = await icons(shell);
      assert.deepEqual(shown.strip, [RED, "globe"]);
      assert.deepEqual(shown.start, [RED, "globe"]);
      assert.deepEqual(shown.panel, [RED, "globe"]);
      // The titles are the buttons' whole text.
      assert.deepEqual(shown.texts, ["Saved", "Other"]);
      assert.deepEqual(
        (await shell.calls("page_icon")).map((call) => call.args),
        [{ url: SAVED.url }, { url: OTHER.url }],
      );

      // A tab showing a favorite's page gives the favorite its icon.
      await loadInCurrentTab(shell, OTHER.url);
      await shell.emit("browser:icon", { id: 1, url: OTHER.url, icon: BLUE });
      await eventually(async () => (await icons(shell)).strip[1] === BLUE);
      assert.deepEqual((await icons(shell)).panel, [RED, BLUE]);
    },
  );
});

test("a host without the icon command leaves every favorite its globe and says nothing", async () => {
  await withShell({ storage: { favorites: JSON.stringify([SAVED]) } }, async (shell) => {
    await eventually(async () => (await shell.calls("page_icon")).length === 1);
    await shell.page.evaluate(() => new Promise(requestAnimationFrame));
    const shown = await icons(shell);
    assert.deepEqual(shown.strip, ["globe"]);
    assert.equal(shown.status, "Done");
  });
});
