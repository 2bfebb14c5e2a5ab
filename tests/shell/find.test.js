// The find bar, driven as a user does, against a fake host that reports counts as the real one:
// a search answers with its count, a move answers that it found a match.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { PAGE_A, PAGE_B, chooseFrom, startBusyShell, statusText } from "./menu-steps.js";
import { chrome, click, eventually, selectButtonOf, withShellOf } from "./steps.js";

// The bar as the user sees it.
function bar(shell) {
  return shell.page.evaluate(() => {
    const byId = (id) => document.getElementById(id);
    return {
      shown: !byId("find-bar").hidden,
      text: byId("find-text").value,
      count: byId("find-count").textContent,
      red: byId("find-text").classList.contains("no-matches"),
      movable: !byId("find-next").disabled && !byId("find-previous").disabled,
      focused: document.activeElement?.id ?? null,
    };
  });
}

const finds = async (shell) => (await shell.calls("find_in_page")).map((call) => call.args);

// Answers each search of tab 1 with matches; moves answer as the engine's do, with one.
function countMatches(shell, matches) {
  shell.answer("find_in_page", async (args) => {
    if (args.action !== "end") {
      // A search the test no longer waits for may answer after its document has closed; an
      // answer that goes missing while the test runs shows in the count it waits for.
      setTimeout(() => {
        shell.emit("browser:find", { id: args.id, matches: args.action === "find" ? matches(args) : 1, more: false }).catch(() => {});
      }, 0);
    }
    return null;
  });
}

async function countBecomes(shell, text) {
  await eventually(async () => (await bar(shell)).count === text);
}

describe("the find bar", () => {
  test("counts, moves with wrapping by every key and button, and closes back to the page", () =>
    withShellOf(startBusyShell, async (shell) => {
      countMatches(shell, (args) => (args.text === "zz" ? 0 : 3));
      await shell.page.keyboard.press("Control+f");
      await eventually(async () => (await bar(shell)).focused === "find-text");
      await shell.page.keyboard.type("ab");
      await countBecomes(shell, "1 of 3");
      assert.deepEqual((await finds(shell)).at(-1), { id: 1, action: "find", text: "ab", matchCase: false });

      const moves = [
        [() => shell.page.keyboard.press("Enter"), "2 of 3"],
        [() => shell.page.keyboard.press("F3"), "3 of 3"],
        [() => shell.page.click("#find-next"), "1 of 3"],
        [() => shell.page.keyboard.press("Shift+F3"), "3 of 3"],
        [() => shell.page.click("#find-previous"), "2 of 3"],
        [() => shell.page.keyboard.press("Shift+Enter"), "1 of 3"],
      ];
      for (const [move, expected] of moves) {
        await shell.page.focus("#find-text");
        await move();
        await countBecomes(shell, expected);
      }
      assert.deepEqual(
        (await finds(shell)).slice(-6).map((args) => args.action),
        ["next", "next", "next", "previous", "previous", "previous"],
      );

      await shell.page.click("#find-case");
      await eventually(async () => (await finds(shell)).at(-1).matchCase === true);
      await shell.page.fill("#find-text", "zz");
      await countBecomes(shell, "No matches");
      const none = await bar(shell);
      assert.equal(none.red, true);
      assert.equal(none.movable, false);
      // Nothing to move to: no command.
      const before = (await finds(shell)).length;
      await shell.page.press("#find-text", "Enter");
      assert.equal((await finds(shell)).length, before);

      await shell.page.fill("#find-text", "");
      await eventually(async () => (await finds(shell)).at(-1).action === "end");
      const emptied = await bar(shell);
      assert.equal(emptied.count, "");
      assert.equal(emptied.red, false);

      await shell.page.fill("#find-text", "ab");
      await countBecomes(shell, "1 of 3");
      await shell.page.press("#find-text", "Escape");
      await eventually(async () => !(await bar(shell)).shown);
      assert.deepEqual((await finds(shell)).at(-1), { id: 1, action: "end" });
      assert.deepEqual((await shell.calls("focus_page")).at(-1).args, { id: 1 });
      assert.equal(await statusText(shell), "Done");
    }));

  test("Edit's Find… opens it; its close button closes it; reopened, it searches its text again", () =>
    withShellOf(startBusyShell, async (shell) => {
      countMatches(shell, () => 2);
      await chooseFrom(shell, ".menu-bar [data-menu=edit]", "Find…");
      await eventually(async () => (await bar(shell)).focused === "find-text");
      await shell.page.keyboard.type("x");
      await countBecomes(shell, "1 of 2");
      await shell.page.click("#close-find");
      await eventually(async () => !(await bar(shell)).shown);
      await shell.page.keyboard.press("F3");
      await eventually(async () => (await bar(shell)).shown);
      await eventually(async () => (await finds(shell)).filter((args) => args.action === "find").length === 2);
      assert.equal((await bar(shell)).text, "x");
    }));

  test("each tab keeps its own search", () =>
    withShellOf(startBusyShell, async (shell) => {
      countMatches(shell, () => 4);
      await shell.page.keyboard.press("Control+f");
      await shell.page.keyboard.type("first");
      await countBecomes(shell, "1 of 4");
      await click(shell, selectButtonOf(3));
      await eventually(async () => !(await bar(shell)).shown);
      await shell.page.keyboard.press("Control+f");
      await shell.page.keyboard.type("other");
      // Tab 3 has no page to search: no command and no count.
      assert.equal((await bar(shell)).count, "");
      await click(shell, selectButtonOf(1));
      await eventually(async () => (await bar(shell)).text === "first");
      assert.equal((await bar(shell)).count, "1 of 4");
      await click(shell, selectButtonOf(3));
      await eventually(async () => (await bar(shell)).text === "other");
      assert.ok((await finds(shell)).every((args) => args.id === 1));
      assert.equal((await chrome(shell)).address, "");
    }));

  test("a page that changes under the open bar drops the old count and is searched again once loaded", () =>
    withShellOf(startBusyShell, async (shell) => {
      let matches = 3;
      countMatches(shell, () => matches);
      await shell.page.keyboard.press("Control+f");
      await shell.page.keyboard.type("ab");
      await countBecomes(shell, "1 of 3");
      await shell.page.keyboard.press("Enter");
      await countBecomes(shell, "2 of 3");

      const searches = async () => (await finds(shell)).filter((args) => args.action === "find").length;
      const before = await searches();
      await shell.emit("browser:page", { id: 1, url: PAGE_B, title: null, loading: true });
      await countBecomes(shell, "");
      assert.equal((await bar(shell)).movable, false);
      // A count of the old page that comes late changes nothing.
      await shell.emit("browser:find", { id: 1, matches: 3, more: false });
      assert.equal((await bar(shell)).count, "");
      assert.equal(await searches(), before);

      matches = 7;
      await shell.emit("browser:page", { id: 1, url: PAGE_B, title: null, loading: false });
      await countBecomes(shell, "1 of 7");
      assert.deepEqual((await finds(shell)).at(-1), { id: 1, action: "find", text: "ab", matchCase: false });
      assert.equal((await bar(shell)).text, "ab");

      // With the bar closed the new page is not searched; reopened, it is.
      await shell.page.press("#find-text", "Escape");
      await eventually(async () => !(await bar(shell)).shown);
      await shell.emit("browser:page", { id: 1, url: PAGE_A, title: null, loading: true });
      await shell.emit("browser:page", { id: 1, url: PAGE_A, title: "Page A", loading: false });
      assert.equal(await searches(), before + 1);
      matches = 2;
      await shell.page.keyboard.press("Control+f");
      await countBecomes(shell, "1 of 2");
    }));

  test("a host that refuses the search leaves the bar without a count and the status as it was", () =>
    withShellOf(
      () => startBusyShell({ answers: { find_in_page: () => ({ reject: "Not here." }) } }),
      async (shell) => {
        await shell.page.keyboard.press("Control+f");
        await shell.page.keyboard.type("ab");
        await eventually(async () => (await finds(shell)).length === 2);
        // A count for a search nobody asked for, or for a closed tab, changes nothing.
        await shell.emit("browser:find", { id: 1, matches: 5, more: false });
        await shell.emit("browser:find", { id: 99, matches: 5, more: false });
        await shell.emit("browser:find", { id: 1, matches: -1 });
        assert.equal((await bar(shell)).count, "");
        assert.equal(await statusText(shell), "Done");
        assert.equal((await chrome(shell)).address, PAGE_A);
      },
    ));
});
