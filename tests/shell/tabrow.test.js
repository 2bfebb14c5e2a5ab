// The tab row with more tabs than it can show: arrows at its ends, the wheel, and the current tab
// kept in view however the tabs change.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { click, eventually, openTabs, withShell } from "./steps.js";

function row(shell) {
  return shell.page.evaluate(() => {
    const strip = document.getElementById("tabs");
    const box = strip.getBoundingClientRect();
    const current = strip.querySelector('[aria-selected="true"]')?.closest(".tab").getBoundingClientRect();
    const arrow = (id) => {
      const button = document.getElementById(id);
      return button.hidden ? "hidden" : button.disabled ? "disabled" : "enabled";
    };
    return {
      back: arrow("tabs-scroll-back"),
      forward: arrow("tabs-scroll-forward"),
      scroll: strip.scrollLeft,
      max: strip.scrollWidth - strip.clientWidth,
      currentInView: Boolean(current) && current.left >= box.left - 0.5 && current.right <= box.right + 0.5,
    };
  });
}

async function rowWhen(shell, check) {
  let last;
  await eventually(async () => check((last = await row(shell)))).catch(() => {
    throw new Error(`the tab row stayed ${JSON.stringify(last)}`);
  });
  return last;
}

describe("the tab row", () => {
  test("shows no arrows while every tab fits", async () => {
    await withShell({}, async (shell) => {
      await openTabs(shell, 3);
      const shown = await row(shell);
      assert.equal(shown.back, "hidden");
      assert.equal(shown.forward, "hidden");
      assert.equal(shown.currentInView, true);
    });
  });

  test("overflowing, shows arrows, scrolls by arrow and wheel, and keeps a new current tab whole", async () => {
    await withShell({ viewport: { width: 900, height: 700 } }, async (shell) => {
      await openTabs(shell, 11);
      // The newest tab is current and at the far end.
      let shown = await rowWhen(shell, (r) => r.back === "enabled" && r.currentInView);
      assert.equal(shown.forward, "disabled");
      assert.ok(shown.max > 0);

      // The arrows follow the scroll event, a frame after the scroll itself.
      await click(shell, "#tabs-scroll-back");
      shown = await rowWhen(shell, (r) => r.scroll < shown.max && r.forward === "enabled");

      // The wheel over the tabs, both ways, down to the first tab.
      const strip = await shell.page.locator("#tabs").boundingBox();
      await shell.page.mouse.move(strip.x + strip.width / 2, strip.y + strip.height / 2);
      await shell.page.mouse.wheel(0, -5000);
      shown = await rowWhen(shell, (r) => r.scroll === 0 && r.back === "disabled");
      await shell.page.mouse.wheel(0, 120);
      shown = await rowWhen(shell, (r) => r.scroll > 0);

      // Tabs added one right after another: the last one, now current, is whole in view.
      await shell.page.evaluate(() => {
        for (let i = 0; i < 4; i += 1) document.getElementById("new-tab").click();
      });
      await rowWhen(shell, (r) => r.currentInView && r.forward === "disabled");
    });
  });

  test("selecting a tab scrolled out of view brings it back whole", async () => {
    await withShell({ viewport: { width: 900, height: 700 } }, async (shell) => {
      await openTabs(shell, 11);
      await rowWhen(shell, (r) => r.currentInView && r.max > 0);
      // The first tab, off the row's start, reached from the last one by the arrow key, which wraps.
      await shell.page.evaluate(() => document.querySelector('#tabs [aria-selected="true"]').focus());
      await shell.page.keyboard.press("ArrowRight");
      const shown = await rowWhen(shell, (r) => r.currentInView);
      assert.equal(shown.scroll, 0);
    });
  });

  test("hides the arrows again once the tabs fit", async () => {
    await withShell({ viewport: { width: 900, height: 700 } }, async (shell) => {
      await openTabs(shell, 11);
      await rowWhen(shell, (r) => r.back !== "hidden");
      for (let i = 0; i < 8; i += 1) {
        await click(shell, '#tabs [aria-selected="true"] ~ .tab-close');
      }
      await rowWhen(shell, (r) => r.back === "hidden" && r.forward === "hidden" && r.currentInView);
    });
  });
});
