// The download bar, the Downloads panel and the stored list, over the fake host's reports.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { chooseFrom, statusBecomes, statusText } from "./menu-steps.js";
import { eventually, withShell } from "./steps.js";

const ZIP = "http://files.example/archive.zip";
const MB = 1024 * 1024;

function report(fields) {
  return { id: 1, tab: 1, url: ZIP, name: "archive.zip", received: 0, total: 30 * MB, state: "running", reason: "", ...fields };
}

// What the bar shows: hidden, or its name, detail, progress and buttons.
function bar(shell) {
  return shell.page.evaluate(() => {
    const node = document.getElementById("download-bar");
    if (node.hidden) return null;
    const progress = node.querySelector("progress");
    return {
      name: node.querySelector(".download-name")?.textContent,
      detail: node.querySelector(".download-detail")?.textContent,
      progress: progress ? [progress.value, progress.max] : null,
      buttons: [...node.querySelectorAll(".download-actions button")].map((button) => button.textContent),
      icon: node.querySelector(".download-icon")?.getAttribute("src")?.startsWith("data:image/png") ?? false,
    };
  });
}

// The panel's rows: [name, detail without its date, buttons].
function panelRows(shell) {
  return shell.page.$$eval("#downloads-list .download-row", (rows) =>
    rows.map((row) => [
      row.querySelector(".download-name").textContent,
      row.querySelector(".download-detail").textContent.split(" · ")[0],
      [...row.querySelectorAll(".download-actions button")].map((button) => button.textContent),
    ]),
  );
}

async function barBecomes(shell, wanted) {
  await eventually(async () => JSON.stringify(await bar(shell)) === JSON.stringify(wanted));
}

async function stored(shell) {
  const text = (await shell.storage()).downloads;
  return text === undefined ? undefined : JSON.parse(text);
}

describe("the download bar", () => {
  test("shows each state of a download with its actions, and says when one is complete", () =>
    withShell({}, async (shell) => {
      assert.equal(await bar(shell), null);
      await shell.emit("browser:download", report({ received: 0 }));
      await barBecomes(shell, {
        name: "archive.zip",
        detail: "0 B of 30.0 MB",
        progress: [0, 30 * MB],
        buttons: ["Cancel"],
        icon: true,
      });
      await shell.emit("browser:download", report({ received: Math.round(12.4 * MB) }));
      await eventually(async () => (await bar(shell)).detail.startsWith("12.4 MB of 30.0 MB"));
      // Once the rate has settled, the time left joins.
      await new Promise((resolve) => setTimeout(resolve, 1100));
      await shell.emit("browser:download", report({ received: 13 * MB }));
      await eventually(async () => / \d+ (s|min|h) left$/.test((await bar(shell)).detail));

      await shell.page.click("#download-bar button:text('Cancel')");
      assert.deepEqual((await shell.calls("cancel_download")).map((call) => call.args), [{ id: 1 }]);

      await shell.emit("browser:download", report({ received: 30 * MB, state: "done" }));
      await barBecomes(shell, { name: "archive.zip", detail: "30.0 MB", progress: null, buttons: ["Open", "Open folder"], icon: true });
      await statusBecomes(shell, "Download complete");
      await shell.page.click("#download-bar button:text('Open')");
      await shell.page.click("#download-bar button:text('Open folder')");
      assert.deepEqual(
        (await shell.calls(["open_download", "show_download"])).map((call) => [call.command, call.args.id]),
        [
          ["open_download", 1],
          ["show_download", 1],
        ],
      );
      // The host's refusal is told in the status bar.
      assert.match(await statusText(shell), /./);
      await shell.page.click(".download-close");
      assert.equal(await bar(shell), null);
    }));

  // [where the Cancel is, whether the panel is open]
  for (const [where, cancel, panel] of [
    ["the bar", "#download-bar button:text('Cancel')", false],
    ["the panel", "#downloads-list [data-id='1'] button:text('Cancel')", true],
  ]) {
    test(`a press on Cancel and the keyboard on it outlast the progress reports: ${where}`, () =>
      withShell({}, async (shell) => {
        if (panel) {
          await shell.page.keyboard.press("Control+j");
          await eventually(() => shell.page.isVisible("#downloads-panel"));
        }
        await shell.emit("browser:download", report({ received: MB }));
        await eventually(async () => (await bar(shell))?.buttons[0] === "Cancel");
        const box = await shell.page.locator(cancel).boundingBox();
        await shell.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await shell.page.mouse.down();
        await shell.emit("browser:download", report({ received: 2 * MB }));
        await eventually(async () => (await bar(shell)).detail.startsWith("2.0 MB"));
        await shell.page.mouse.up();
        await eventually(async () => (await shell.calls("cancel_download")).length === 1);

        await shell.page.focus(cancel);
        await shell.emit("browser:download", report({ received: 3 * MB }));
        await eventually(async () => (await bar(shell)).detail.startsWith("3.0 MB"));
        await shell.page.keyboard.press("Enter");
        await eventually(async () => (await shell.calls("cancel_download")).length === 2);
      }));
  }

  test("an unknown total shows the size so far; failures and cancels say so", () =>
    withShell({}, async (shell) => {
      await shell.emit("browser:download", report({ id: 2, name: "stream.bin", total: null, received: 1536 }));
      await barBecomes(shell, { name: "stream.bin", detail: "1.5 KB", progress: [0, 1], buttons: ["Cancel"], icon: true });
      await shell.emit("browser:download", report({ id: 2, name: "stream.bin", total: null, received: 1536, state: "failed", reason: "Permission denied" }));
      await barBecomes(shell, { name: "stream.bin", detail: "Could not save stream.bin: Permission denied", progress: null, buttons: [], icon: true });
      // A newer download takes the bar.
      await shell.emit("browser:download", report({ id: 3, name: "c.iso", state: "cancelled" }));
      await barBecomes(shell, { name: "c.iso", detail: "Cancelled", progress: null, buttons: [], icon: true });
      // A late report of an ended download changes nothing.
      await shell.emit("browser:download", report({ id: 3, name: "c.iso", state: "running" }));
      assert.equal((await bar(shell)).detail, "Cancelled");
      assert.notEqual(await statusText(shell), "Download complete");
    }));

  test("a held download asks the user, and Allow lets it go", () =>
    withShell({}, async (shell) => {
      await shell.emit("browser:download", report({ id: 4, name: "unasked.exe", state: "held", total: 100 }));
      await barBecomes(shell, {
        name: "unasked.exe",
        detail: "This page asked to save it without your click.",
        progress: null,
        buttons: ["Allow", "Cancel"],
        icon: true,
      });
      shell.answer("allow_download", () => null);
      await shell.page.click("#download-bar button:text('Allow')");
      assert.deepEqual((await shell.calls("allow_download")).map((call) => call.args), [{ id: 4 }]);
    }));

  test("reports that are not well formed are dropped", () =>
    withShell({}, async (shell) => {
      for (const bad of [
        null,
        "archive.zip",
        report({ id: 0 }),
        report({ id: "1" }),
        report({ name: 5 }),
        report({ received: -1 }),
        report({ total: "big" }),
        report({ state: "paused" }),
        report({ reason: null }),
      ]) {
        await shell.emit("browser:download", bad);
      }
      assert.equal(await bar(shell), null);
      assert.equal(await stored(shell), undefined);
    }));

  test("the bar stands below the page and shrinks it, and scales with the interface", () =>
    withShell({}, async (shell) => {
      const before = await shell.page.$eval("#viewport", (node) => node.getBoundingClientRect().height);
      await shell.emit("browser:download", report({}));
      await eventually(async () => (await bar(shell)) !== null);
      const layout = await shell.page.evaluate(() => {
        const viewport = document.getElementById("viewport").getBoundingClientRect();
        const node = document.getElementById("download-bar").getBoundingClientRect();
        const status = document.querySelector(".status-bar").getBoundingClientRect();
        return { viewportBottom: viewport.bottom, viewportHeight: viewport.height, top: node.top, bottom: node.bottom, status: status.top };
      });
      assert.ok(layout.top >= layout.viewportBottom - 0.5, "the bar does not cover the page");
      assert.ok(layout.bottom <= layout.status + 0.5, "the bar sits above the status bar");
      assert.ok(layout.viewportHeight < before, "the page gave up room for the bar");
      const height = layout.bottom - layout.top;
      await chooseFrom(shell, ".menu-bar [data-menu=tools]", "Interface size…");
      await shell.page.selectOption("#interface-size", "150");
      await eventually(async () => {
        const scaled = await shell.page.$eval("#download-bar", (node) => node.getBoundingClientRect().height);
        return scaled > height * 1.4;
      });
    }));
});

describe("the Downloads panel and its stored list", () => {
  const EARLIER = { name: "old.pdf", url: "https://old.example/old.pdf", size: 2048, state: "done", reason: "", date: Date.UTC(2026, 0, 2) };

  test("lists this session's downloads over the earlier ones, newest first, and stores the ended ones", () =>
    withShell({ storage: { downloads: JSON.stringify([EARLIER]) } }, async (shell) => {
      await shell.page.keyboard.press("Control+j");
      await eventually(() => shell.page.isVisible("#downloads-panel"));
      assert.deepEqual(await panelRows(shell), [["old.pdf", "2.0 KB", ["Open", "Open folder"]]]);

      await shell.emit("browser:download", report({ id: 7, received: 10 }));
      await shell.emit("browser:download", report({ id: 8, name: "b.txt", total: 5, received: 5, state: "done" }));
      await eventually(async () => (await panelRows(shell)).length === 3);
      assert.deepEqual(await panelRows(shell), [
        ["b.txt", "5 B", ["Open", "Open folder"]],
        ["archive.zip", "10 B of 30.0 MB", ["Cancel"]],
        ["old.pdf", "2.0 KB", ["Open", "Open folder"]],
      ]);
      await shell.page.click("#downloads-list [data-id='7'] button:text('Cancel')");
      assert.deepEqual((await shell.calls("cancel_download")).map((call) => call.args), [{ id: 7 }]);

      const list = await stored(shell);
      assert.equal(list.length, 2);
      assert.deepEqual(
        list.map(({ name, size, state }) => [name, size, state]),
        [
          ["b.txt", 5, "done"],
          ["old.pdf", 2048, "done"],
        ],
      );
      assert.equal(list[0].url, ZIP);
      assert.ok(Number.isFinite(list[0].date));

      // Clear list keeps what still runs.
      await shell.page.click("#clear-downloads");
      assert.deepEqual(await panelRows(shell), [["archive.zip", "10 B of 30.0 MB", ["Cancel"]]]);
      assert.deepEqual(await stored(shell), []);
      await shell.page.click("#close-downloads");
      assert.equal(await shell.page.isVisible("#downloads-panel"), false);
    }));

  test("an earlier session's file opens by its name, and one that has gone is marked so", () =>
    withShell(
      {
        storage: {
          downloads: JSON.stringify([
            { ...EARLIER, name: "gone.zip" },
            EARLIER,
            { ...EARLIER, name: "stopped.iso", state: "cancelled" },
          ]),
        },
      },
      async (shell) => {
        shell.answer("open_download", ({ name }) =>
          name === "gone.zip" ? { reject: "That file is no longer in the download folder." } : null,
        );
        shell.answer("show_download", () => null);
        await shell.page.keyboard.press("Control+j");
        await eventually(() => shell.page.isVisible("#downloads-panel"));
        assert.deepEqual(await panelRows(shell), [
          ["gone.zip", "2.0 KB", ["Open", "Open folder"]],
          ["old.pdf", "2.0 KB", ["Open", "Open folder"]],
          ["stopped.iso", "Cancelled", []],
        ]);
        const row = (index) => `#downloads-list .download-row:nth-child(${index})`;
        await shell.page.click(`${row(2)} button:text('Open')`);
        await shell.page.click(`${row(2)} button:text('Open folder')`);
        await shell.page.click(`${row(1)} button:text('Open')`);
        await eventually(async () => (await panelRows(shell))[0][2].length === 0);
        assert.deepEqual(
          (await shell.calls(["open_download", "show_download"])).map((call) => [call.command, call.args]),
          [
            ["open_download", { name: "old.pdf" }],
            ["show_download", { name: "old.pdf" }],
            ["open_download", { name: "gone.zip" }],
          ],
        );
        assert.deepEqual((await panelRows(shell))[0], ["gone.zip", "2.0 KB, no longer in the download folder", []]);
        await statusBecomes(shell, "That file is no longer in the download folder.");
      },
    ));

  const BAD_VALUES = [
    ["no JSON", "[{", []],
    ["an object", JSON.stringify(EARLIER), []],
    [
      "entries of the wrong shape, each dropped alone",
      JSON.stringify([
        EARLIER,
        { ...EARLIER, name: "" },
        { ...EARLIER, name: "x".repeat(256) },
        { ...EARLIER, name: 3 },
        { ...EARLIER, url: null },
        { ...EARLIER, size: -1 },
        { ...EARLIER, size: 1.5 },
        { ...EARLIER, state: "running" },
        { ...EARLIER, date: "yesterday" },
        { ...EARLIER, reason: {} },
        null,
        "old.pdf",
        { ...EARLIER, name: "<b>bold</b>.txt", state: "failed", reason: "Permission denied" },
      ]),
      [
        ["old.pdf", "2.0 KB", ["Open", "Open folder"]],
        ["<b>bold</b>.txt", "Could not save <b>bold</b>.txt: Permission denied", []],
      ],
    ],
    ["more than a hundred", JSON.stringify(Array.from({ length: 150 }, (_, index) => ({ ...EARLIER, name: `f${index}` }))), 100],
  ];

  test("the stored list is read with care: bad values are dropped, entry by entry, silently", async () => {
    for (const [name, value, expected] of BAD_VALUES) {
      await withShell({ storage: { downloads: value } }, async (shell) => {
        await shell.page.keyboard.press("Control+j");
        await eventually(() => shell.page.isVisible("#downloads-panel"));
        const rows = await panelRows(shell);
        if (typeof expected === "number") {
          assert.equal(rows.length, expected, name);
          assert.equal(rows[0][0], "f0", name);
        } else {
          assert.deepEqual(rows, expected, name);
        }
        assert.equal(await statusText(shell), "Done", name);
      });
    }
  });

  test("with nothing downloaded the panel says so, and storage that throws changes nothing", () =>
    withShell({ storage: "throws" }, async (shell) => {
      await chooseFrom(shell, ".menu-bar [data-menu=tools]", "View downloads");
      await eventually(() => shell.page.isVisible("#downloads-panel"));
      assert.equal(await shell.page.textContent("#downloads-list"), "No downloads yet.");
      await shell.emit("browser:download", report({ state: "done", received: 3 }));
      await eventually(async () => (await panelRows(shell)).length === 1);
    }));
});
