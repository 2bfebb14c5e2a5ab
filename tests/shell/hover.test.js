// The link under the pointer in a page, shown in the status bar while the pointer is on it.
import assert from "node:assert/strict";
import { test } from "node:test";
import { eventually, loadInCurrentTab, openTabs, pageEvent, withShell } from "./steps.js";

const status = (shell) => shell.page.evaluate(() => document.getElementById("status").textContent);

test("a hovered link covers the status text for its own tab and gives it back", async () => {
  await withShell({}, async (shell) => {
    await loadInCurrentTab(shell, "127.0.0.1:8080/a");
    await pageEvent(shell, 1, { url: "http://127.0.0.1:8080/a", loading: false });
    await eventually(async () => (await status(shell)) === "Done");

    await shell.emit("browser:hover", { id: 1, url: "http://127.0.0.1:8080/b?c" });
    await eventually(async () => (await status(shell)) === "http://127.0.0.1:8080/b?c");
    await shell.emit("browser:hover", { id: 1, url: "" });
    await eventually(async () => (await status(shell)) === "Done");

    // Bad payloads and other tabs' links change nothing.
    for (const payload of [null, "x", { id: 1 }, { id: 1, url: 5 }, { id: 99, url: "http://x/" }]) {
      await shell.emit("browser:hover", payload);
    }
    await openTabs(shell, 1);
    await shell.emit("browser:hover", { id: 1, url: "http://127.0.0.1:8080/hidden" });
    await shell.page.evaluate(() => new Promise(requestAnimationFrame));
    assert.equal(await status(shell), "Done");
  });
});
