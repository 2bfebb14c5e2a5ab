// The chrome's look where it carries the layout: sizes, the window border, the tab row, fonts,
// the caption faces and the start page's columns, read back as computed styles and boxes.
import assert from "node:assert/strict";
import { test } from "node:test";
import { eventually, withShell } from "./steps.js";

// [selector, pseudo element or null, property or box measure, expected]. Box measures are
// "height" and "width" of the border box, in CSS pixels.
const LOOK = [
  [".window-caption", null, "height", 30],
  [".address-bar", null, "height", 34],
  [".menu-bar", null, "height", 24],
  [".favorites-bar", null, "height", 30],
  [".tab-bar", null, "height", 32],
  [".status-bar", null, "height", 22],
  [".menu-bar button", null, "height", 19],
  ["#tabs .tab.active", null, "height", 26],
  ["#tabs .tab.active", null, "width", 298],
  ["#new-tab", null, "width", 30],
  ["#new-tab", null, "height", 25],
  ["#window-minimize", null, "width", 21],
  ["#window-close", null, "height", 21],
  ["#home", null, "width", 32],
  ["#favorites-strip", null, "display", "flex"],
  [".arrows", null, "width", 74],
  [".arrows", null, "height", 29],
  ["#back", null, "width", 25],
  ["#reload", null, "width", 22],
  ["#search-button", null, "width", 23],
  ["#search-options", null, "width", 14],
  ["#address-form", null, "height", 22],
  ["#search-form", null, "width", 257],
  ["#address-history", null, "width", 15],
  [".status-segments > i", null, "width", 24],
  ["#internet-zone", null, "min-width", "150px"],
  [".status-segments > i", null, "height", 17],
  [".tool.labeled", null, "padding-left", "5px"],
  ["html", null, "font-size", "13px"],
  ["html", null, "font-family", 'Tahoma, "Segoe UI", Geneva, sans-serif'],
  ["html", null, "color", "rgb(24, 43, 80)"],
  [".chrome", null, "font-size", "11px"],
  [".chrome", null, "color", "rgb(0, 0, 0)"],
  [".status-bar", null, "font-family", 'Tahoma, "Segoe UI", Geneva, sans-serif'],
  ["#caption-title", null, "font-family", '"Trebuchet MS", Tahoma, sans-serif'],
  ["#caption-title", null, "font-size", "13px"],
  ["#caption-title", null, "font-weight", "700"],
  ["#caption-title", null, "color", "rgb(255, 255, 255)"],
  [".start", null, "font-family", '"Segoe UI", Tahoma, sans-serif'],
  [".start", null, "font-size", "13px"],
  [".start", null, "background-image", /new-tab-top-[^/]+\.jpg/],
  [".arrows", null, "background-image", /^url\("data:image\/png;base64,/],
  ["body", null, "border-left", "3px solid rgb(18, 76, 182)"],
  ["body", null, "border-right", "3px solid rgb(18, 76, 182)"],
  ["body", null, "border-bottom", "3px solid rgb(18, 76, 182)"],
  ["body", null, "border-top-width", "0px"],
  ["body", null, "border-radius", "7px 7px 5px 5px"],
  ["body", null, "clip-path", "inset(0px round 7px 7px 5px 5px)"],
  ["body", null, "overflow", "hidden"],
  ["#tabs", null, "overflow-x", "auto"],
  ["#tabs .tab.active", null, "border-bottom-width", "0px"],
  [".tab-bar", "::before", "background-color", "rgb(240, 245, 253)"],
  [".tab-bar", "::before", "border-top", "1px solid rgb(142, 153, 171)"],
  ["#window-maximize > span", "::before", "border-top-width", "3px"],
  ["#window-maximize > span", "::after", "border-top-style", "none"],
  ["#zoom", null, "appearance", "none"],
  ["#zoom", null, "opacity", "0.62"],
  ["#zoom-control", "::after", "pointer-events", "none"],
  [".caption-drag > #caption-title", null, "pointer-events", "none"],
  [".caption-drag > #caption-icon", null, "pointer-events", "none"],
];

function readLook(page, rows) {
  return page.evaluate((rows) => {
    return rows.map(([selector, pseudo, property]) => {
      const node = document.querySelector(selector);
      if (!node) return `no element ${selector}`;
      if (!pseudo && (property === "height" || property === "width")) {
        return node.getBoundingClientRect()[property];
      }
      return getComputedStyle(node, pseudo).getPropertyValue(property);
    });
  }, rows);
}

function checkLook(found, rows, context) {
  for (const [index, [selector, pseudo, property, expected]] of rows.entries()) {
    const name = `${context}: ${selector}${pseudo ?? ""} ${property}`;
    if (expected instanceof RegExp) {
      assert.match(String(found[index]), expected, name);
    } else {
      assert.deepEqual(found[index], expected, name);
    }
  }
}

test("the chrome's sizes, fonts and window border", async () => {
  await withShell({}, async (shell) => {
    checkLook(await readLook(shell.page, LOOK), LOOK, "restored");

    // The caption covers the side borders and spans the window.
    const caption = await shell.page.locator(".window-caption").boundingBox();
    assert.deepEqual([caption.x, caption.width], [0, 1280]);

    // While maximized the corners are square and unclipped; the borders stay.
    await shell.page.click("#window-maximize");
    await eventually(() => shell.page.evaluate(() => document.documentElement.dataset.maximized === "true"));
    const maximized = [
      ["body", null, "border-radius", "0px"],
      ["body", null, "clip-path", "none"],
      ["body", null, "border-left", "3px solid rgb(18, 76, 182)"],
      ["body", null, "border-bottom", "3px solid rgb(18, 76, 182)"],
      // The restore glyph: a back frame and a filled front frame.
      ["#window-maximize > span", "::before", "border-top-width", "2px"],
      ["#window-maximize > span", "::after", "background-color", "rgb(34, 102, 219)"],
      // Pseudo elements have no box of their own to measure: their width is read as a style.
      ["#window-maximize > span", "::after", "width", "8px"],
    ];
    checkLook(await readLook(shell.page, maximized), maximized, "maximized");
  });
});

test("the caption spans the window at every interface size", async () => {
  for (const size of ["125", "150", "175"]) {
    await withShell({ storage: { interfaceSize: size } }, async (shell) => {
      const caption = await shell.page.locator(".window-caption").boundingBox();
      assert.ok(Math.abs(caption.x) < 0.5 && Math.abs(caption.width - 1280) < 0.5, `${size}: ${JSON.stringify(caption)}`);
      assert.ok(Math.abs(caption.height - 30 * Number(size) / 100) < 0.5, `${size}: ${caption.height}`);
    });
  }
});

// The tab row's geometry: widths of the tabs, whether the row scrolls, where the tabs' bottoms are.
function tabRow(shell) {
  return shell.page.evaluate(() => {
    const list = document.getElementById("tabs");
    const bar = document.querySelector(".tab-bar").getBoundingClientRect();
    const contentBottom = bar.bottom - 1;
    const tabs = [...list.querySelectorAll(".tab")].map((tab) => {
      const box = tab.getBoundingClientRect();
      return { active: tab.classList.contains("active"), width: box.width, fromBottom: contentBottom - box.bottom };
    });
    return {
      tabs,
      scrolls: list.scrollWidth > list.clientWidth,
      scrollbar: list.offsetHeight - list.clientHeight,
    };
  });
}

test("tabs shrink from 298 px to 110 px, then the row scrolls without a scroll bar", async () => {
  await withShell({}, async (shell) => {
    const open = async (count) => {
      for (let index = 0; index < count; index += 1) {
        const before = (await tabRow(shell)).tabs.length;
        await shell.page.click("#new-tab");
        await eventually(async () => (await tabRow(shell)).tabs.length === before + 1);
      }
    };
    let row = await tabRow(shell);
    assert.deepEqual(row.tabs, [{ active: true, width: 298, fromBottom: 2 }]);

    await open(1);
    row = await tabRow(shell);
    assert.deepEqual(
      row.tabs.map((tab) => [tab.width, tab.fromBottom]),
      [
        [298, 3],
        [298, 2],
      ],
    );
    assert.equal(row.scrolls, false);

    // Enough tabs that they must shrink, but not down to their least width.
    await open(2);
    row = await tabRow(shell);
    const widths = row.tabs.map((tab) => tab.width);
    assert.ok(widths.every((width) => width < 298 && width > 110), widths.join());
    assert.ok(widths.every((width) => Math.abs(width - widths[0]) < 1), widths.join());
    assert.equal(row.scrolls, false);

    await open(6);
    row = await tabRow(shell);
    assert.ok(row.tabs.every((tab) => tab.width === 110), row.tabs.map((tab) => tab.width).join());
    assert.equal(row.scrolls, true);
    assert.equal(row.scrollbar, 0);
  });
});

test("long titles are cut with an ellipsis on one line in the caption and the tabs", async () => {
  await withShell({}, async (shell) => {
    const title = "A very long page title that goes on and on ".repeat(12);
    const cut = await shell.page.evaluate((title) => {
      const targets = [document.getElementById("caption-title"), document.querySelector("#tabs .tab-select > span")];
      const before = targets.map((node) => node.getBoundingClientRect().height);
      for (const node of targets) node.textContent = title;
      return targets.map((node, index) => {
        const style = getComputedStyle(node);
        return {
          overflow: style.textOverflow,
          oneLine: node.getBoundingClientRect().height === before[index],
          cut: node.scrollWidth > node.clientWidth,
        };
      });
    }, title);
    assert.deepEqual(cut, [
      { overflow: "ellipsis", oneLine: true, cut: true },
      { overflow: "ellipsis", oneLine: true, cut: true },
    ]);
  });
});

test("the start page's columns stack in a viewport of 510 px or less", async () => {
  await withShell({ viewport: { width: 1000, height: 700 } }, async (shell) => {
    const columns = () =>
      shell.page.evaluate(() => {
        const inner = getComputedStyle(document.querySelector(".start-inner"));
        return {
          viewport: document.getElementById("viewport").clientWidth,
          tracks: inner.gridTemplateColumns.split(" ").length,
          headingGap: getComputedStyle(document.querySelector("#start h1")).marginBottom,
        };
      });
    // The body's side borders take 6 px of the window.
    const cases = [
      { width: 1000, tracks: 2, headingGap: "32px" },
      { width: 517, tracks: 2, headingGap: "32px" },
      { width: 516, tracks: 1, headingGap: "17.55px" },
      { width: 400, tracks: 1, headingGap: "17.55px" },
    ];
    for (const { width, tracks, headingGap } of cases) {
      await shell.page.setViewportSize({ width, height: 700 });
      const found = await columns();
      assert.deepEqual(
        { viewport: found.viewport, tracks: found.tracks, headingGap: found.headingGap },
        { viewport: width - 6, tracks, headingGap },
        `${width} px window`,
      );
    }
  });
});

test("caption faces: orange-red close, blue others, brighter under the pointer and darker pressed", async () => {
  await withShell({}, async (shell) => {
    const face = (id) =>
      shell.page.evaluate((id) => {
        const style = getComputedStyle(document.getElementById(id), "::before");
        return { image: style.backgroundImage, border: style.borderTopColor, filter: style.filter };
      }, id);
    const close = await face("window-close");
    assert.match(close.image, /rgb\(254, 155, 117\)/);
    assert.equal(close.border, "rgb(255, 225, 206)");
    for (const id of ["window-minimize", "window-maximize"]) {
      const blue = await face(id);
      assert.match(blue.image, /rgb\(128, 175, 248\)/, id);
      assert.equal(blue.border, "rgb(226, 234, 255)", id);
      assert.equal(blue.filter, "none", id);
    }

    for (const id of ["window-minimize", "window-maximize", "window-close"]) {
      await shell.page.hover(`#${id}`);
      assert.equal((await face(id)).filter, "brightness(1.16)", id);
      // Pressed, then released elsewhere so that nothing is clicked.
      await shell.page.mouse.down();
      assert.equal((await face(id)).filter, "brightness(0.88)", id);
      await shell.page.mouse.move(600, 500);
      await shell.page.mouse.up();
      assert.equal((await face(id)).filter, "none", id);
    }
    assert.deepEqual(shell.window, { maximized: false, minimized: false, closed: false, fullScreen: false });
  });
});

test("bars of the page area stand above and below the viewport, never under the page view", async () => {
  await withShell({ viewport: { width: 1000, height: 700 } }, async (shell) => {
    const layout = () =>
      shell.page.evaluate(() => {
        const box = (element) => element?.getBoundingClientRect().toJSON();
        return {
          viewport: box(document.getElementById("viewport")),
          top: box(document.querySelector(".page-bar.test-top")),
          bottom: box(document.querySelector(".page-bar.test-bottom")),
          panel: box(document.getElementById("favorites-panel")),
        };
      });
    const before = await layout();
    await shell.page.evaluate(() => {
      const bar = (area, name) => {
        const element = document.createElement("div");
        element.className = `page-bar ${name}`;
        element.style.cssText = `grid-area: ${area}; height: 30px`;
        return element;
      };
      const viewport = document.getElementById("viewport");
      viewport.before(bar("notice", "test-top"));
      viewport.after(bar("downloads", "test-bottom"));
      document.getElementById("favorites-panel").hidden = false;
    });
    const after = await layout();
    assert.equal(after.top.top, before.viewport.top);
    assert.equal(after.viewport.top, after.top.bottom);
    assert.equal(after.bottom.top, after.viewport.bottom);
    assert.equal(after.bottom.bottom, before.viewport.bottom);
    for (const bar of [after.top, after.bottom]) {
      assert.equal(bar.left, after.viewport.left, "a bar keeps to the viewport's column");
      assert.equal(bar.width, after.viewport.width);
    }
    assert.equal(after.panel.left, before.viewport.left);
    assert.equal(after.panel.top, after.top.top, "the favorites panel spans the bars");
    assert.equal(after.panel.bottom, after.bottom.bottom);

    // The page view follows the smaller viewport.
    await eventually(async () => {
      const presented = (await shell.calls("present_page")).at(-1)?.args.viewport;
      const { x, y, width, height } = after.viewport;
      assert.deepEqual(presented, { x, y, width, height });
      return true;
    });
  });
});
