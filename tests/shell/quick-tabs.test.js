// Quick Tabs as cards against the fake host: when pictures of the pages are asked for and how they
// show, the keys that move between the cards, and renders that leave the keyboard where it was.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { defer } from "./harness.js";
import {
  chrome,
  eventually,
  loadInCurrentTab,
  openTabs,
  pageEvent,
  presentedLast,
  selectButtonOf,
  withShell,
} from "./steps.js";

// A picture as the host gives one; the fake's only has to be told apart from the next.
const picture = (name) => `data:image/png;base64,${Buffer.from(name).toString("base64")}`;
const answerWithPictures = (shell) =>
  shell.answer("snapshot_page", (args) => ({ image: picture(`tab ${args.id}`), width: args.width, height: args.height }));

const snapshotIds = async (shell) => (await shell.calls("snapshot_page")).map((call) => call.args.id);

async function openQuickTabs(shell) {
  await shell.page.click("#quick-tabs");
  await eventually(async () => (await chrome(shell)).shown.includes("overview"));
  await presentedLast(shell, null);
}

// Per card, in order: its tab id, whether it is the current one, and what its picture shows.
function cards(shell) {
  return shell.page.evaluate(() =>
    [...document.querySelectorAll("#overview-list .overview-item")].map((item) => {
      const preview = item.querySelector(".overview-picture .overview-preview");
      return {
        id: Number(item.dataset.id),
        current: item.classList.contains("current"),
        picture: preview ? preview.getAttribute("src") : item.querySelector(".overview-picture img") ? "globe" : null,
      };
    }),
  );
}

// Tabs 1..count, each loaded and shown in turn, the last one current.
async function loadedTabs(shell, count) {
  for (let index = 0; index < count; index += 1) {
    if (index > 0) {
      await openTabs(shell, 1);
    }
    await loadInCurrentTab(shell, `site${index + 1}.example`);
    await pageEvent(shell, index + 1, { url: `https://site${index + 1}.example/`, loading: false });
  }
}

describe("pictures of the pages", () => {
  test("a tab is pictured when it stops being shown and, when Quick Tabs opens, only if it changed", () =>
    withShell({}, async (shell) => {
      answerWithPictures(shell);
      await loadedTabs(shell, 2);
      await openTabs(shell, 1);
      // Tab 1 went behind tab 2, tab 2 behind the new tab 3, which never loaded.
      assert.deepEqual(await snapshotIds(shell), [1, 2]);
      assert.deepEqual((await shell.calls("snapshot_page"))[0].args, { id: 1, width: 320, height: 200 });

      await openQuickTabs(shell);
      await eventually(async () => (await cards(shell)).every((card) => card.picture !== null));
      assert.deepEqual(await cards(shell), [
        { id: 1, current: false, picture: picture("tab 1") },
        { id: 2, current: false, picture: picture("tab 2") },
        { id: 3, current: true, picture: "globe" },
      ]);
      assert.deepEqual(await snapshotIds(shell), [1, 2], "nothing changed since");

      // Changes while the overview stands open wait for its next opening.
      await pageEvent(shell, 2, { title: "Two again", loading: false });
      await pageEvent(shell, 1, { loading: true });
      assert.deepEqual(await snapshotIds(shell), [1, 2], "never while Quick Tabs is idle");
      await shell.page.click("#quick-tabs");
      await eventually(async () => !(await chrome(shell)).shown.includes("overview"));
      await openQuickTabs(shell);
      await eventually(async () => (await snapshotIds(shell)).length === 4);
      assert.deepEqual((await snapshotIds(shell)).slice(2).sort(), [1, 2]);
      assert.deepEqual(shell.errors, []);
    }));

  test("the picture's size follows the interface size and the screen's pixels", async () => {
    const CASES = [
      [{ storage: { interfaceSize: "150" } }, { width: 480, height: 300 }],
      [{ deviceScaleFactor: 2 }, { width: 640, height: 400 }],
      [{ deviceScaleFactor: 1.5, storage: { interfaceSize: "125" } }, { width: 600, height: 375 }],
    ];
    for (const [options, size] of CASES) {
      await withShell(options, async (shell) => {
        answerWithPictures(shell);
        await loadedTabs(shell, 2);
        const [call] = await shell.calls("snapshot_page");
        assert.deepEqual(call.args, { id: 1, ...size }, JSON.stringify(options));
      });
    }
  });

  test("at most three pictures are asked for at once", () =>
    withShell({}, async (shell) => {
      shell.answer("snapshot_page", defer);
      await loadedTabs(shell, 5);
      await openTabs(shell, 1);
      // Five tabs left the view; three calls are out, the others wait for a place.
      const held = [];
      for (let index = 0; index < 3; index += 1) {
        held.push(await shell.nextCall("snapshot_page"));
      }
      assert.deepEqual(await snapshotIds(shell), [1, 2, 3]);
      await held[0].resolve({ image: picture("one"), width: 1, height: 1 });
      held.push(await shell.nextCall("snapshot_page"));
      await held[1].reject("The page did not draw its picture in time.");
      held.push(await shell.nextCall("snapshot_page"));
      assert.deepEqual(await snapshotIds(shell), [1, 2, 3, 4, 5]);
      for (const call of held.slice(2)) {
        await call.resolve(null);
      }
      await openQuickTabs(shell);
      // A refusal waits for the next change; so does a page view that was never drawn.
      assert.deepEqual(await snapshotIds(shell), [1, 2, 3, 4, 5]);
      assert.deepEqual(
        (await cards(shell)).map((card) => card.picture),
        [picture("one"), "globe", "globe", "globe", "globe", "globe"],
      );
      assert.equal((await chrome(shell)).status, "Done", "a refusal says nothing");
    }));

  test("a host without pictures, or with answers that are no pictures, leaves every globe", async () => {
    const ANSWERS = [
      ["refused as by the grant", null],
      ["an address of another kind", () => ({ image: "javascript:alert(1)", width: 1, height: 1 })],
      ["no image", () => ({ width: 320, height: 200 })],
      ["not a record", () => "data:image/png;base64,AAAA"],
    ];
    for (const [name, answer] of ANSWERS) {
      await withShell({}, async (shell) => {
        if (answer) {
          shell.answer("snapshot_page", answer);
        }
        await loadedTabs(shell, 2);
        await openQuickTabs(shell);
        await eventually(async () => (await snapshotIds(shell)).length === 2);
        assert.deepEqual(
          (await cards(shell)).map((card) => card.picture),
          ["globe", "globe"],
          name,
        );
        assert.equal((await chrome(shell)).status, "Done", name);
        assert.equal(await shell.page.evaluate(() => document.querySelectorAll("img[src^='javascript:']").length), 0);
      });
    }
  });

  test("the tab the overview covers is pictured first, so that its card shows the page from the start", () =>
    withShell({}, async (shell) => {
      answerWithPictures(shell);
      await loadedTabs(shell, 2);
      assert.deepEqual(await snapshotIds(shell), [1]);
      await shell.page.click("#quick-tabs");
      // The overview's first render already holds the picture of the page it covers.
      await eventually(async () => (await chrome(shell)).shown.includes("overview"));
      assert.deepEqual((await cards(shell)).map((card) => card.picture), [picture("tab 1"), picture("tab 2")]);
      await presentedLast(shell, null);
      assert.deepEqual(await snapshotIds(shell), [1, 2], "asked for once");
    }));

  test("a picture that arrives while the overview is open replaces only its card's picture", () =>
    withShell({}, async (shell) => {
      await loadedTabs(shell, 2);
      shell.answer("snapshot_page", defer);
      await openQuickTabs(shell);
      const held = await shell.nextCall("snapshot_page");
      assert.equal(held.args.id, 2, "the tab shown until the overview opened");
      await shell.page.focus("#overview-list .overview-item:nth-child(1) .overview-select");
      const marked = await shell.page.evaluate(() => {
        document.activeElement.dataset.marked = "yes";
        return document.querySelector("#overview-list .overview-item:nth-child(2)").dataset.id;
      });
      assert.equal(marked, "2");
      await held.resolve({ image: picture("late"), width: 1, height: 1 });
      await eventually(async () => (await cards(shell))[1].picture === picture("late"));
      assert.equal(await shell.page.evaluate(() => document.activeElement.dataset.marked), "yes");
    }));
});

describe("the cards and the keyboard", () => {
  // The focused element, marked so that a rebuilt copy of it does not pass for it.
  const markFocus = (shell) => shell.page.evaluate(() => (document.activeElement.dataset.marked = "yes"));
  const focusState = (shell) =>
    shell.page.evaluate(() => {
      const active = document.activeElement;
      const item = active.closest(".overview-item");
      return {
        tab: item ? Number(item.dataset.id) : null,
        part: active.classList.contains("tab-close") ? "close" : active.classList.contains("overview-select") ? "select" : active.id,
        same: active.dataset.marked === "yes",
      };
    });

  test("renders that change no card keep the focused button itself; a rebuild gives the focus back", () =>
    withShell({}, async (shell) => {
      await loadedTabs(shell, 3);
      await openQuickTabs(shell);
      const RENDERS = [
        ["a page event that changes no card", () => pageEvent(shell, 1, { loading: false }), true],
        ["a load's progress", () => pageEvent(shell, 2, { loading: true }), true],
        ["a status message", () => shell.page.click("#internet-zone", { trial: true }), true],
        ["a new title for the focused card", () => pageEvent(shell, 2, { title: `Second ${Math.random()}` }), false],
      ];
      for (const part of ["overview-select", "tab-close"]) {
        for (const [name, render, same] of RENDERS) {
          await shell.page.focus(`#overview-list .overview-item:nth-child(2) .${part}`);
          await markFocus(shell);
          await render();
          await shell.calls();
          assert.deepEqual(
            await focusState(shell),
            { tab: 2, part: part === "tab-close" ? "close" : "select", same },
            `${name}, on ${part}`,
          );
        }
      }
      // Closing the focused card's tab puts the focus on the card that took its place.
      await shell.page.focus("#overview-list .overview-item:nth-child(1) .tab-close");
      await shell.page.keyboard.press("Enter");
      await eventually(async () => (await cards(shell)).length === 2);
      assert.deepEqual(await focusState(shell), { tab: 2, part: "select", same: false });
      assert.deepEqual(shell.errors, []);
    }));

  test("the arrows, Home and End move between cards; Delete closes; Enter selects", () =>
    withShell({ viewport: { width: 700, height: 700 } }, async (shell) => {
      await loadedTabs(shell, 5);
      await openQuickTabs(shell);
      // Opening puts the keyboard on the current tab's card.
      assert.deepEqual(await focusState(shell), { tab: 5, part: "select", same: false });
      const columns = await shell.page.evaluate(() => {
        const items = [...document.querySelectorAll("#overview-list .overview-item")];
        return items.filter((item) => item.offsetTop === items[0].offsetTop).length;
      });
      assert.ok(columns >= 2 && columns < 5, `${columns} columns`);
      const MOVES = [
        ["Home", 1],
        ["ArrowLeft", 1],
        ["ArrowRight", 2],
        ["ArrowDown", 2 + columns],
        ["ArrowUp", 2],
        ["ArrowUp", 2],
        ["End", 5],
        ["ArrowRight", 5],
        ["ArrowLeft", 4],
      ];
      for (const [key, tab] of MOVES) {
        await shell.page.keyboard.press(key);
        assert.deepEqual(await focusState(shell), { tab, part: "select", same: false }, key);
      }
      // Delete closes the focused card's tab (not the current one), and the next card takes the
      // keyboard.
      await shell.page.keyboard.press("Delete");
      await eventually(async () => (await shell.calls("close_page")).length === 1);
      assert.deepEqual((await shell.calls("close_page"))[0].args, { id: 4 });
      await eventually(async () => (await cards(shell)).length === 4);
      assert.deepEqual(await focusState(shell), { tab: 5, part: "select", same: false });
      assert.ok((await chrome(shell)).shown.includes("overview"));

      await shell.page.keyboard.press("Home");
      await shell.page.keyboard.press("Enter");
      await presentedLast(shell, 1);
      const state = await chrome(shell);
      assert.equal(state.current, 0);
      assert.ok(!state.shown.includes("overview"));
    }));

  test("a click on a card's picture selects its tab; the card keeps the list's elements and texts", () =>
    withShell({}, async (shell) => {
      await loadedTabs(shell, 2);
      await openQuickTabs(shell);
      const first = await shell.page.evaluate(() => {
        const item = document.querySelector("#overview-list .overview-item");
        return {
          select: [item.querySelector(".overview-select").textContent, item.querySelector(".overview-select").title],
          close: item.querySelector(".tab-close").getAttribute("aria-label"),
          globe: [...item.children].some((child) => child.tagName === "IMG"),
        };
      });
      assert.deepEqual(first, { select: ["site1.example", "site1.example"], close: "Close site1.example", globe: true });
      await shell.page.click("#overview-list .overview-item:nth-child(1) .overview-picture");
      await presentedLast(shell, 1);
      assert.equal((await chrome(shell)).current, 0);
      await shell.page.click(selectButtonOf(2));
      await presentedLast(shell, 2);
    }));
});
