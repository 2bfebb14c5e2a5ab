// The shell document as written and as started: its elements in order, the icons and their state
// pictures, tooltips, the interface scale and the layout rules that the script relies on.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { chrome, eventually, withShell } from "./steps.js";

const ICON_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../shell/assets/vexa");
const pictureCache = new Map();

// The data address the bundle carries for the named picture of the icon set.
function picture(name) {
  if (!pictureCache.has(name)) {
    const bytes = readFileSync(path.join(ICON_DIR, `${name}.png`));
    pictureCache.set(name, `data:image/png;base64,${bytes.toString("base64")}`);
  }
  return pictureCache.get(name);
}

// Every picture's file name, so that a data address can be named back.
function pictureName(source) {
  for (const name of ICON_NAMES) {
    if (picture(name) === source) return name;
  }
  return source.slice(0, 40);
}

const menu = (key) => ({ "data-menu": key, "aria-haspopup": "menu", "aria-expanded": "false" });

// The document as written, in document order: [selector, tag, classes, attributes, text].
// A text of undefined is not checked; "" means the element holds no text.
const ELEMENTS = [
  ["header.chrome > .window-caption:first-child", "div", "window-caption", {}],
  ["#caption-drag", "div", "caption-drag", { "data-tavrolin-drag-region": "" }],
  ["#caption-icon", "span", "", {}, ""],
  ["#caption-title", "span", "", {}, "Windows Ormivex"],
  [".caption-buttons", "div", "caption-buttons", { "aria-label": "Window controls" }],
  ["#window-minimize", "button", "", { type: "button", "aria-label": "Minimize" }, ""],
  ["#window-maximize", "button", "", { type: "button", "aria-label": "Maximize", title: null }, ""],
  ["#window-close", "button", "", { type: "button", "aria-label": "Close window" }, ""],
  [".address-bar", "div", "address-bar", {}],
  [".arrows", "div", "arrows", { "aria-label": "Page navigation" }],
  ["#back", "button", "tool direction", { type: "button", "aria-label": "Back", disabled: "" }, ""],
  ["#forward", "button", "tool direction", { type: "button", "aria-label": "Forward", disabled: "" }, ""],
  [
    "#travel",
    "button",
    "tool travel",
    { type: "button", ...menu("view"), "aria-label": "Navigation commands", title: "Navigation commands" },
    "",
  ],
  ["#address-form", "form", "field address-field", { role: "search", "aria-label": "Address bar" }],
  ["#address-icon", "span", "address-icon", {}, ""],
  [
    "#address",
    "input",
    "",
    {
      type: "text",
      inputmode: "url",
      "aria-label": "Address",
      placeholder: "Enter an address",
      spellcheck: "false",
      autocomplete: "off",
      list: "address-suggestions",
    },
  ],
  ["#address-suggestions", "datalist", "", {}, ""],
  ["#address-history", "button", "tool drop-arrow", { type: "button", ...menu("history"), "aria-label": "Recent addresses" }, ""],
  ["#go", "button", "tool go", { type: "submit", "aria-label": "Go" }, ""],
  ["#reload", "button", "tool bevel", { type: "button", "aria-label": "Reload", disabled: "" }, ""],
  ["#stop", "button", "tool bevel", { type: "button", "aria-label": "Stop loading", disabled: "" }, ""],
  ["#search-form", "form", "field search-field", { role: "search", "aria-label": "Web search" }],
  ["#search-icon", "span", "address-icon", {}, ""],
  ["#search", "input", "", { type: "search", "aria-label": "Search Google", placeholder: "Search Google", autocomplete: "off" }],
  [".search-actions", "div", "search-actions", {}],
  ["#search-button", "button", "tool bevel", { type: "submit", form: "search-form", "aria-label": "Search" }, ""],
  [
    "#search-options",
    "button",
    "tool bevel drop-arrow",
    { type: "button", ...menu("search"), "aria-label": "Search options" },
    "",
  ],
  [".menu-bar", "nav", "menu-bar", { "aria-label": "Browser menu" }],
  [".menu-bar > :nth-child(1)", "button", "", { type: "button", ...menu("file") }, "File", "F"],
  [".menu-bar > :nth-child(2)", "button", "", { type: "button", ...menu("edit") }, "Edit", "E"],
  [".menu-bar > :nth-child(3)", "button", "", { type: "button", ...menu("view") }, "View", "V"],
  [".menu-bar > :nth-child(4)", "button", "", { type: "button", ...menu("favorites") }, "Favorites", "a"],
  [".menu-bar > :nth-child(5)", "button", "", { type: "button", ...menu("tools") }, "Tools", "T"],
  [".menu-bar > :nth-child(6)", "button", "", { type: "button", ...menu("help") }, "Help", "H"],
  [".favorites-bar", "div", "favorites-bar", {}],
  [
    "#favorites",
    "button",
    "tool labeled",
    { type: "button", "aria-expanded": "false", "aria-controls": "favorites-panel", "aria-label": null },
    "Favorites",
  ],
  [
    "#bookmark",
    "button",
    "tool create-favorite",
    { type: "button", "aria-label": "Add current page to Favorites", disabled: "" },
    "",
  ],
  ["#favorites-strip", "div", "", { "aria-label": "Favorite links" }, ""],
  [".tab-bar", "div", "tab-bar", {}],
  [
    "#quick-tabs",
    "button",
    "tool quick-button",
    { type: "button", "aria-label": "Quick Tabs", "aria-pressed": "false", disabled: "" },
    "",
  ],
  ["#tabs", "div", "tabs", { role: "tablist", "aria-label": "Open tabs" }, ""],
  ["#new-tab", "button", "tool new-tab", { type: "button", "aria-label": "New Tab" }, ""],
  [".tab-bar > .command-bar", "div", "command-bar", { "aria-label": "Page commands" }],
  ["#home", "button", "tool home", { type: "button", "aria-label": "Open home in a new tab" }, ""],
  ["#feeds", "button", "tool", { type: "button", "aria-label": "Feeds (not available)", disabled: "" }, ""],
  ["#mail", "button", "tool", { type: "button", "aria-label": "Read mail (not available)", disabled: "" }, ""],
  ["#print", "button", "tool flat", { type: "button", "aria-label": "Print", disabled: "" }, ""],
  [".command-bar > :nth-child(5)", "button", "command-menu", { type: "button", ...menu("page") }, "Page", "P"],
  [".command-bar > :nth-child(6)", "button", "command-menu", { type: "button", ...menu("safety") }, "Safety", "S"],
  [".command-bar > :nth-child(7)", "button", "command-menu", { type: "button", ...menu("tools") }, "Tools", "o"],
  ["#toolbar-help", "button", "tool flat", { type: "button", ...menu("help"), "aria-label": "Help" }, ""],
  ["header.chrome > #appearance-settings:last-child", "div", "command-panel", { hidden: "" }],
  ["#appearance-settings > label", "label", "", { for: "interface-size" }, "Interface size"],
  ["#interface-size", "select", "", {}],
  [
    "#close-appearance",
    "button",
    "tool flat",
    { type: "button", "aria-label": "Close interface settings" },
    "",
  ],
  ["body > .workspace", "div", "workspace", {}],
  ["#favorites-panel", "aside", "favorites-panel", { hidden: "" }],
  ["#favorites-panel > .panel-heading", "div", "panel-heading", {}],
  ["#favorites-panel > .panel-heading > h2", "h2", "", {}, "Favorites"],
  ["#close-favorites", "button", "tool flat", { type: "button", "aria-label": "Close Favorites" }, ""],
  ["#favorites-list", "div", "favorites-list", {}, ""],
  ["#viewport", "main", "", { "aria-label": "Page content" }],
  ["#start", "section", "start", { hidden: null }],
  ["#start > h1", "h1", "", {}, "What do you want to do next?"],
  ["#start > .start-inner", "div", "start-inner", {}],
  [".start-inner > :nth-child(1)", "div", "start-column", {}],
  ["#reopen", "button", "text-button", { type: "button", disabled: "" }, "Reopen closed tabs"],
  ["#reopen + p", "p", "", {}, "View tabs that you've closed since starting Ormivex."],
  ["#restore-session", "button", "text-button", { type: "button", disabled: "" }, "Restore last session"],
  [
    "#restore-session + p",
    "p",
    "",
    {},
    "Open the tabs that were open when the browser was last closed.",
  ],
  ["#start-favorites", "button", "text-button", { type: "button" }, "Open Favorites"],
  ["#start-favorites-list", "div", "", {}, ""],
  [".start-inner > :nth-child(2)", "div", "start-column", {}],
  [".start-inner > :nth-child(2) > h2", "h2", "", {}, "Search the web"],
  ["#start-search-form", "form", "", { role: "search", "aria-label": "Search from new tab" }],
  [
    "#start-search-form > label",
    "label",
    "visually-hidden",
    { for: "start-search" },
    "Search Google or enter an address",
  ],
  [
    "#start-search",
    "input",
    "",
    { type: "text", placeholder: "Search Google or enter an address", spellcheck: "false", autocomplete: "off" },
  ],
  ["#start-search-form > button", "button", "", { type: "submit" }, "Go"],
  ["#overview", "section", "overview", { hidden: "" }],
  ["#overview > h1", "h1", "", {}, "Quick Tabs"],
  ["#overview-list", "div", "overview-list", {}, ""],
  ["#error", "section", "error-page", { hidden: "" }],
  ["#error > h1", "h1", "", {}, "Ormivex cannot display the webpage"],
  ["#error-detail", "p", "", {}, ""],
  ["#retry", "button", "tool labeled", { type: "button" }, "Try again"],
  [".workspace > .downloads-area", "div", "downloads-area", {}],
  ["#downloads-panel", "section", "downloads-panel page-bar", { "aria-label": "Downloads", hidden: "" }],
  ["#downloads-panel > .panel-heading", "div", "panel-heading", {}],
  ["#downloads-panel h2", "h2", "", {}, "Downloads"],
  ["#clear-downloads", "button", "tool labeled", { type: "button" }, "Clear list"],
  ["#close-downloads", "button", "tool flat", { type: "button", "aria-label": "Close Downloads" }, ""],
  ["#downloads-list", "ol", "downloads-list", {}, ""],
  ["#download-bar", "div", "download-bar page-bar", { role: "region", "aria-label": "Download", hidden: "" }, ""],
  ["body > footer.status-bar", "footer", "status-bar", {}],
  ["#status", "span", "", { role: "status" }, "Done"],
  [".status-segments", "div", "status-segments", {}],
  [".status-segments > i:nth-child(1)", "i", "", {}, ""],
  [".status-segments > i:nth-child(5)", "i", "", {}, ""],
  ["#internet-zone", "span", "", {}, "Internet"],
  ["#scheme", "span", "", { hidden: "" }, ""],
  ["#zoom-control", "label", "", { "aria-label": "Page zoom" }],
  ["#zoom", "select", "", { "aria-label": "Page zoom", disabled: "" }],
];

// What the page reads back for one row of the table, from the document as served.
function describeWritten(rows) {
  return fetch("/")
    .then((response) => response.text())
    .then((text) => {
      const doc = new DOMParser().parseFromString(text, "text/html");
      return rows.map(([selector, , , attributes, text, underlined]) => {
        const found = doc.querySelectorAll(selector);
        if (found.length !== 1) return { selector, count: found.length };
        const node = found[0];
        const attrs = Object.fromEntries(Object.keys(attributes).map((name) => [name, node.getAttribute(name)]));
        return {
          selector,
          tag: node.localName,
          classes: node.className,
          attrs,
          text: text === undefined ? undefined : node.textContent.trim(),
          underlined: underlined === undefined ? undefined : [...node.querySelectorAll("u")].map((u) => u.textContent),
          index: [...doc.querySelectorAll("*")].indexOf(node),
        };
      });
    });
}

test("the document as written: head, regions and every element in order", async () => {
  await withShell({}, async (shell) => {
    const head = await shell.page.evaluate(async () => {
      const doc = new DOMParser().parseFromString(await (await fetch("/")).text(), "text/html");
      return {
        lang: doc.documentElement.lang,
        charset: doc.querySelector("meta[charset]")?.getAttribute("charset"),
        viewport: doc.querySelector("meta[name=viewport]")?.content,
        title: doc.title,
        scripts: [...doc.scripts].map((script) => [script.type, new URL(script.src, location).pathname]),
        sheets: [...doc.querySelectorAll("link[rel=stylesheet]")].map((link) => new URL(link.href, location).pathname),
        regions: [...doc.body.children].map((child) => `${child.localName}.${child.className}`),
        buttons: [...doc.querySelectorAll("button")].map((button) => button.getAttribute("type")),
        ids: [...doc.querySelectorAll("[id]")].map((node) => node.id),
        interfaceSizes: [...doc.querySelectorAll("#interface-size option")].map((o) => [o.value, o.textContent]),
        zooms: [...doc.querySelectorAll("#zoom option")].map((o) => [o.value, o.textContent, o.hasAttribute("selected")]),
      };
    });
    assert.equal(head.lang, "en");
    assert.equal(head.charset.toLowerCase(), "utf-8");
    assert.equal(head.viewport, "width=device-width, initial-scale=1");
    assert.equal(head.title, "Tavrolin Browser");
    assert.equal(head.scripts.length, 1);
    assert.equal(head.scripts[0][0], "module");
    assert.match(head.scripts[0][1], /^\/assets\/[^/]+\.js$/);
    assert.equal(head.sheets.length, 1);
    assert.match(head.sheets[0], /^\/assets\/[^/]+\.css$/);
    assert.deepEqual(head.regions, ["header.chrome", "div.workspace", "footer.status-bar"]);
    assert.ok(head.buttons.every((type) => type === "button" || type === "submit"), head.buttons.join());
    assert.equal(new Set(head.ids).size, head.ids.length, "ids are unique");
    assert.deepEqual(head.interfaceSizes, [
      ["auto", "Automatic"],
      ["100", "100%"],
      ["125", "125%"],
      ["150", "150%"],
      ["175", "175%"],
    ]);
    assert.deepEqual(head.zooms, [
      ["0.5", "50%", false],
      ["0.75", "75%", false],
      ["1", "100%", true],
      ["1.25", "125%", false],
      ["1.5", "150%", false],
      ["2", "200%", false],
    ]);

    const written = await shell.page.evaluate(`(${describeWritten.toString()})(${JSON.stringify(ELEMENTS)})`);
    let previous = -1;
    for (const [index, [selector, tag, classes, attributes, text, underlined]] of ELEMENTS.entries()) {
      const found = written[index];
      assert.deepEqual(
        { tag: found.tag, classes: found.classes, attrs: found.attrs, text: found.text, underlined: found.underlined },
        { tag, classes, attrs: attributes, text, underlined: underlined === undefined ? undefined : [underlined] },
        selector,
      );
      assert.ok(found.index > previous, `${selector} stands after the row before it`);
      previous = found.index;
    }
  });
});

// The twenty controls that get an icon with its state pictures and a tooltip.
const CONTROLS = [
  ["back", "back", ["disabled", "hot", "pressed"], "Back"],
  ["forward", "forward", ["disabled", "hot", "pressed"], "Forward"],
  ["reload", "reload", ["hot", "pressed"], "Reload"],
  ["stop", "stop", ["hot", "pressed"], "Stop loading"],
  ["favorites", "cmd-star", [], "Favorites"],
  ["bookmark", "cmd-favbar", [], "Add current page to Favorites"],
  ["quick-tabs", "cmd-quicktabs", [], "Quick Tabs"],
  ["reopen", "tab", [], "Reopen closed tabs"],
  ["restore-session", "tab", [], "Restore last session"],
  ["go", "go", ["hot", "pressed"], "Go"],
  ["new-tab", "tab", [], "New Tab"],
  ["search-button", "search", [], "Search"],
  ["home", "cmd-home", [], "Open home in a new tab"],
  ["feeds", "cmd-feed", [], "Feeds (not available)"],
  ["mail", "cmd-mail", [], "Read mail (not available)"],
  ["print", "cmd-print", [], "Print"],
  ["toolbar-help", "cmd-help", [], "Help"],
  ["close-appearance", "close", [], "Close interface settings"],
  ["close-favorites", "close", [], "Close Favorites"],
  ["close-downloads", "close", [], "Close Downloads"],
  ["start-favorites", "star", [], "Open Favorites"],
];

const ICON_NAMES = [
  ...new Set([
    ...CONTROLS.flatMap(([, name, states]) => [name, ...states.map((state) => `${name}-${state}`)]),
    "globe",
    "zoom",
    "internet",
  ]),
];

test("icons are attached with their state pictures, and tooltips follow the label", async () => {
  await withShell({}, async (shell) => {
    const placed = await shell.page.evaluate((ids) => {
      return ids.map((id) => {
        const control = document.getElementById(id);
        const images = [...control.querySelectorAll(":scope > img")];
        return {
          id,
          first: control.firstChild === images[0],
          images: images.map((image) => [image.className, image.getAttribute("src"), image.alt, image.draggable]),
          lastIsState: images.length < 2 || control.lastChild === images.at(-1),
          has: [...control.classList].filter((name) => /^has-.*-icon$/.test(name)).sort(),
          title: control.getAttribute("title"),
        };
      });
    }, CONTROLS.map(([id]) => id));

    for (const [index, [id, name, states, title]] of CONTROLS.entries()) {
      const found = placed[index];
      const images = found.images.map(([className, source, alt, draggable]) => [className, pictureName(source), alt, draggable]);
      assert.deepEqual(
        images,
        [
          ["icon-normal", name, "", false],
          ...states.map((state) => [`icon-${state}`, `${name}-${state}`, "", false]),
        ],
        id,
      );
      assert.ok(found.first && found.lastIsState, `${id}: normal picture first, state pictures last`);
      assert.deepEqual(found.has, states.map((state) => `has-${state}-icon`).sort(), id);
      assert.equal(found.title, title, id);
    }

    // The plain icons: no class, no title on their place.
    const plain = await shell.page.evaluate(() =>
      [
        ["zoom-control", "first"],
        ["internet-zone", "first"],
        ["search-icon", "last"],
        ["caption-icon", "last"],
        ["address-icon", "last"],
      ].map(([id, where]) => {
        const place = document.getElementById(id);
        const image = where === "first" ? place.firstChild : place.lastChild;
        return [id, image?.localName, image?.className, image?.getAttribute("src"), place.hasAttribute("title")];
      }),
    );
    assert.deepEqual(
      plain.map(([id, tag, className, source, titled]) => [id, tag, className, pictureName(source), titled]),
      [
        ["zoom-control", "img", "", "zoom", false],
        ["internet-zone", "img", "", "internet", false],
        ["search-icon", "img", "", "search", false],
        ["caption-icon", "img", "", "globe", false],
        ["address-icon", "img", "", "globe", false],
      ],
    );

    // Controls without an attached icon have no tooltip, except travel with its written one.
    const untitled = await shell.page.evaluate(() =>
      [
        ...document.querySelectorAll(
          ".menu-bar button, .command-menu, #address-history, #search-options, #retry, #window-minimize, #window-close",
        ),
      ].filter((node) => node.hasAttribute("title")).length,
    );
    assert.equal(untitled, 0);
    assert.equal(await shell.page.getAttribute("#travel", "title"), "Navigation commands");

    // The title is taken once.
    await shell.page.evaluate(() => document.getElementById("print").setAttribute("aria-label", "Print now"));
    assert.equal(await shell.page.getAttribute("#print", "title"), "Print");
  });
});

// Which pictures of a control are displayed, with their filter and opacity.
function shownPictures(shell, id) {
  return shell.page.evaluate((id) => {
    const control = document.getElementById(id);
    return [...control.querySelectorAll(":scope > img")]
      .filter((image) => getComputedStyle(image).display !== "none")
      .map((image) => {
        const style = getComputedStyle(image);
        return { src: image.getAttribute("src"), filter: style.filter, opacity: style.opacity };
      });
  }, id);
}

async function shownNames(shell, id) {
  return (await shownPictures(shell, id)).map((shown) => pictureName(shown.src));
}

test("state pictures: disabled, hot and pressed", async () => {
  await withShell({}, async (shell) => {
    const disabled = [
      ["back", { name: "back-disabled", filter: "none", opacity: "1" }],
      ["forward", { name: "forward-disabled", filter: "none", opacity: "1" }],
      ["print", { name: "cmd-print", filter: "grayscale(1)", opacity: "0.75" }],
      ["bookmark", { name: "cmd-favbar", filter: "grayscale(1)", opacity: "0.55" }],
      ["reload", { name: "reload", filter: "grayscale(1)", opacity: "0.55" }],
    ];
    for (const [id, expected] of disabled) {
      const shown = await shownPictures(shell, id);
      assert.deepEqual(
        shown.map(({ src, filter, opacity }) => ({ name: pictureName(src), filter, opacity })),
        [expected],
        id,
      );
    }

    // Hovering or pressing a disabled control changes nothing.
    await shell.page.hover("#reload", { force: true });
    assert.deepEqual(await shownNames(shell, "reload"), ["reload"]);

    await shell.page.evaluate(() => document.getElementById("reload").removeAttribute("disabled"));
    await shell.page.mouse.move(0, 400);
    assert.deepEqual(await shownPictures(shell, "reload"), [{ src: picture("reload"), filter: "none", opacity: "1" }]);
    await shell.page.hover("#reload");
    assert.deepEqual(await shownNames(shell, "reload"), ["reload-hot"]);
    await shell.page.mouse.down();
    assert.deepEqual(await shownNames(shell, "reload"), ["reload-pressed"]);
    await shell.page.mouse.up();
    assert.deepEqual(await shownNames(shell, "reload"), ["reload-hot"]);

    // A control without a hot picture keeps its normal one under the pointer.
    await shell.page.hover("#home");
    assert.deepEqual(await shownNames(shell, "home"), ["cmd-home"]);
  });
});

const MAC = "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120 Safari/537.36";
const LINUX = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120 Safari/537.36";

test("the interface scale follows the stored size, the user agent and the pixel ratio", async () => {
  const cases = [
    { stored: "auto", userAgent: MAC, ratio: 1, select: "auto", scale: "1.25", crisp: false },
    { stored: "auto", userAgent: LINUX, ratio: 1, select: "auto", scale: "1", crisp: true },
    { stored: "175", userAgent: MAC, ratio: 1, select: "175", scale: "1.75", crisp: false },
    { stored: "100", userAgent: LINUX, ratio: 1, select: "100", scale: "1", crisp: true },
    { stored: "125", userAgent: LINUX, ratio: 1, select: "125", scale: "1.25", crisp: false },
    { stored: "150", userAgent: LINUX, ratio: 2, select: "150", scale: "1.5", crisp: true },
    { stored: "125", userAgent: LINUX, ratio: 2, select: "125", scale: "1.25", crisp: false },
    { stored: "100", userAgent: LINUX, ratio: 1.5, select: "100", scale: "1", crisp: false },
    { stored: "auto", userAgent: LINUX, ratio: 1.5, select: "auto", scale: "1", crisp: false },
    { stored: "huge", userAgent: LINUX, ratio: 1, select: "auto", scale: "1", crisp: true },
    { stored: undefined, userAgent: MAC, ratio: 2, select: "auto", scale: "1.25", crisp: false },
  ];
  for (const { stored, userAgent, ratio, select, scale, crisp } of cases) {
    const name = `${stored} on ${userAgent === MAC ? "Mac" : "Linux"} at ${ratio}`;
    await withShell(
      { userAgent, deviceScaleFactor: ratio, storage: stored === undefined ? undefined : { interfaceSize: stored } },
      async (shell) => {
        const applied = await shell.page.evaluate(() => {
          const root = document.documentElement;
          const chosen = document.getElementById("interface-size");
          return {
            select: chosen.value,
            shown: chosen.selectedOptions[0].textContent,
            scale: root.style.getPropertyValue("--ui-scale"),
            crisp: root.hasAttribute("data-crisp"),
            rendering: getComputedStyle(document.querySelector("#caption-icon img")).imageRendering,
          };
        });
        assert.deepEqual(
          { select: applied.select, scale: applied.scale, crisp: applied.crisp },
          { select, scale, crisp },
          name,
        );
        if (select === "auto") assert.equal(applied.shown, "Automatic", name);
        assert.equal(applied.rendering, crisp ? "pixelated" : "auto", name);
      },
    );
  }
});

test("a new interface size scales the six regions at once and presents over the new viewport", async () => {
  await withShell({ storage: { interfaceSize: "100" } }, async (shell) => {
    const measure = () =>
      shell.page.evaluate(() => {
        const regions = [".chrome", ".status-bar", ".start", ".favorites-panel", ".overview", ".error-page"];
        const rect = (selector) => document.querySelector(selector).getBoundingClientRect();
        return {
          zoom: regions.map((selector) => getComputedStyle(document.querySelector(selector)).zoom),
          unzoomed: [".workspace", "#viewport"].map((selector) => getComputedStyle(document.querySelector(selector)).zoom),
          header: rect(".chrome").height,
          status: rect(".status-bar").height,
          title: rect("#start h1").height,
          viewport: { x: rect("#viewport").x, y: rect("#viewport").y, width: rect("#viewport").width, height: rect("#viewport").height },
        };
      });
    const before = await measure();
    assert.deepEqual(before.zoom, ["1", "1", "1", "1", "1", "1"]);

    await shell.page.evaluate(() => {
      document.getElementById("appearance-settings").hidden = false;
    });
    const panelHeight = await shell.page.evaluate(() => document.getElementById("appearance-settings").offsetHeight);
    await shell.page.selectOption("#interface-size", "150");
    const after = await measure();
    assert.deepEqual(after.zoom, ["1.5", "1.5", "1.5", "1.5", "1.5", "1.5"]);
    assert.deepEqual(after.unzoomed, ["1", "1"]);
    assert.ok(Math.abs(after.header - (before.header + panelHeight) * 1.5) < 1, `${before.header} -> ${after.header}`);
    assert.ok(Math.abs(after.status - before.status * 1.5) < 1);
    assert.ok(after.title > before.title * 1.4);
    assert.ok(after.viewport.height < before.viewport.height - 100);

    await eventually(async () => {
      const presented = (await shell.calls("present_page")).at(-1);
      assert.deepEqual(presented?.args.viewport, after.viewport);
      return true;
    });
    assert.deepEqual(await shell.storage(), { interfaceSize: "150", storeMarker: "1" });
  });
});

test("the tab strip's close buttons: none on a single tab, on hover for inactive tabs", async () => {
  await withShell({}, async (shell) => {
    const closeLook = () =>
      shell.page.evaluate(() =>
        [...document.querySelectorAll("#tabs .tab")].map((tab) => {
          const style = getComputedStyle(tab.querySelector(".tab-close"));
          return { active: tab.classList.contains("active"), shown: style.display !== "none", visibility: style.visibility };
        }),
      );
    assert.deepEqual(await closeLook(), [{ active: true, shown: false, visibility: "visible" }]);

    await shell.page.click("#new-tab");
    await eventually(async () => (await closeLook()).length === 2);
    await shell.page.mouse.move(600, 500);
    assert.deepEqual(await closeLook(), [
      { active: false, shown: true, visibility: "hidden" },
      { active: true, shown: true, visibility: "visible" },
    ]);
    await shell.page.hover("#tabs .tab:first-child");
    assert.equal((await closeLook())[0].visibility, "visible");
  });
});

test("visibility rules: the hidden attribute, the Go button and the New Tab icon", async () => {
  await withShell({}, async (shell) => {
    const display = (selector) => shell.page.evaluate((selector) => getComputedStyle(document.querySelector(selector)).display, selector);
    for (const bar of [".menu-bar", ".favorites-bar", ".tab-bar", ".status-bar", ".address-bar"]) {
      assert.equal(await display(bar), "flex", bar);
      await shell.page.evaluate((bar) => (document.querySelector(bar).hidden = true), bar);
      assert.equal(await display(bar), "none", bar);
      await shell.page.evaluate((bar) => (document.querySelector(bar).hidden = false), bar);
    }

    assert.equal(await display("#go"), "none");
    await shell.page.focus("#address");
    assert.notEqual(await display("#go"), "none");
    const go = await shell.page.locator("#go").boundingBox();
    assert.deepEqual([go.width, go.height], [22, 20]);
    await shell.page.focus("#search");
    assert.equal(await display("#go"), "none");

    const newTabIcon = () =>
      shell.page.evaluate(() => getComputedStyle(document.querySelector("#new-tab img")).visibility);
    await shell.page.mouse.move(600, 500);
    assert.equal(await newTabIcon(), "hidden");
    await shell.page.hover("#new-tab");
    assert.equal(await newTabIcon(), "visible");

    // The start page's label stays for assistive technology only.
    const label = await shell.page.locator("#start-search-form label").boundingBox();
    assert.ok(label.width <= 1 && label.height <= 1);
    assert.equal((await chrome(shell)).status, "Done");
  });
});

test("the close button of the interface-size panel hands the focus to the Tools menu", async () => {
  await withShell({}, async (shell) => {
    await shell.page.evaluate(() => {
      document.getElementById("appearance-settings").hidden = false;
    });
    await shell.page.click("#close-appearance");
    const after = await shell.page.evaluate(() => ({
      hidden: document.getElementById("appearance-settings").hidden,
      focused: document.activeElement === document.querySelector(".menu-bar [data-menu=tools]"),
    }));
    assert.deepEqual(after, { hidden: true, focused: true });
  });
});

test("narrow windows drop status panes, then wrap the address bar and drop commands", async () => {
  const readLayout = (shell) =>
    shell.page.evaluate(() => {
      const style = (selector) => getComputedStyle(document.querySelector(selector));
      const address = document.getElementById("address-form").getBoundingClientRect();
      const search = document.getElementById("search-form").getBoundingClientRect();
      return {
        panes: style(".status-segments > i").display !== "none",
        wraps: style(".address-bar").flexWrap,
        twoRows: search.top >= address.bottom,
        dropped: ["#print", "#feeds", "#mail", "#toolbar-help", ".command-menu[data-menu=safety]"].map(
          (selector) => style(selector).display === "none",
        ),
        zoneMinWidth: style("#internet-zone").minWidth,
      };
    });
  const wide = { panes: true, wraps: "nowrap", twoRows: false, dropped: [false, false, false, false, false], zoneMinWidth: "150px" };
  const narrow = { wraps: "wrap", twoRows: true, dropped: [true, true, true, true, true], zoneMinWidth: "0px" };
  const cases = [
    { width: 1024, expected: wide },
    { width: 801, expected: wide },
    { width: 800, expected: { ...narrow, panes: true } },
    { width: 761, expected: { ...narrow, panes: true } },
    { width: 760, expected: { ...narrow, panes: false } },
    { width: 480, expected: { ...narrow, panes: false } },
  ];
  await withShell({}, async (shell) => {
    for (const { width, expected } of cases) {
      await shell.page.setViewportSize({ width, height: 700 });
      assert.deepEqual(await readLayout(shell), expected, `${width} px`);
    }
    // The address bar's two rows: 2 px padding and 4 px between them.
    await shell.page.setViewportSize({ width: 700, height: 700 });
    const rows = await shell.page.evaluate(() => {
      const bar = document.querySelector(".address-bar").getBoundingClientRect();
      const address = document.getElementById("address-form").getBoundingClientRect();
      const search = document.getElementById("search-form").getBoundingClientRect();
      return { top: address.top - bar.top, gap: search.top - address.bottom, fullSearch: search.width };
    });
    assert.ok(rows.top >= 2 && rows.gap >= 4, JSON.stringify(rows));
  });
});

// Every picture of the icon set with its size; all are PNGs with an alpha channel.
const ICON_SIZES = {
  "25x25": ["back", "back-disabled", "back-hot", "back-pressed", "forward", "forward-disabled", "forward-hot", "forward-pressed"],
  "22x22": [
    ...["reload", "reload-hot", "reload-pressed", "stop", "stop-hot", "stop-pressed", "go", "go-hot", "go-pressed", "search"],
    ...["caption-close", "caption-maximize", "caption-minimize", "chevron"],
  ],
  "16x16": [
    ...["globe", "tab", "cmd-star", "cmd-favbar", "cmd-quicktabs", "cmd-home", "cmd-feed", "cmd-mail", "cmd-print"],
    ...["cmd-help", "star", "zoom", "internet", "down", "feed", "home", "lock", "security-lock", "security-warning", "up"],
    "file",
    "shield",
  ],
  "17x16": ["close"],
  "74x29": ["travel-bg", "travel-bg-hot"],
  "27x26": ["add-favorite"],
  "15x13": ["grid"],
  "32x32": ["help"],
  "48x48": ["globe-large"],
  "12x17": ["history"],
  "21x21": ["print"],
};

// Width, height and whether the picture carries alpha, from a PNG's header chunk.
function pngHeader(file) {
  const bytes = readFileSync(file);
  assert.equal(bytes.toString("latin1", 1, 4), "PNG", file);
  const colourType = bytes[25];
  const alpha = colourType === 4 || colourType === 6 || bytes.includes(Buffer.from("tRNS"));
  return { size: `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`, alpha };
}

// Width and height from a JPEG's start-of-frame segment.
function jpegSize(file) {
  const bytes = readFileSync(file);
  for (let at = 2; at + 9 < bytes.length; ) {
    const marker = bytes[at + 1];
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return `${bytes.readUInt16BE(at + 7)}x${bytes.readUInt16BE(at + 5)}`;
    }
    at += 2 + bytes.readUInt16BE(at + 2);
  }
  return null;
}

test("the icon set holds every named picture at its size, with alpha", async () => {
  const expected = Object.entries(ICON_SIZES).flatMap(([size, names]) => names.map((name) => [name, size]));
  const found = expected.map(([name]) => [name, pngHeader(path.join(ICON_DIR, `${name}.png`))]);
  assert.deepEqual(
    found.map(([name, header]) => [name, header.size]),
    expected,
  );
  assert.deepEqual(found.filter(([, header]) => !header.alpha).map(([name]) => name), []);
  const present = readdirSync(ICON_DIR).map((file) => file.replace(/\.png$/, "")).sort();
  assert.deepEqual(present, expected.map(([name]) => name).sort());

  const assets = path.dirname(ICON_DIR);
  assert.deepEqual(pngHeader(path.join(assets, "brand.png")), { size: "256x256", alpha: true });
  assert.equal(jpegSize(path.join(assets, "new-tab-top.jpg")), "2x409");
});
