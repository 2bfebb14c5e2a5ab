// Small steps shared by the tab, address and rendering tests: they act as a user does and read the
// chrome back as the user would see it.
import assert from "node:assert/strict";
import { eventually, openShell } from "./harness.js";

export { eventually };

// The shell once its start-up has finished (subscriptions made, first tab rendered).
export async function startShell(options) {
  const shell = await openShell(options);
  await eventually(() => shell.page.evaluate(() => document.documentElement.dataset.ready === "true"));
  return shell;
}

// Runs body over the shell that start opens and closes it whatever happens; the page must raise
// no uncaught error meanwhile.
export async function withShellOf(start, body) {
  const shell = await start();
  try {
    await body(shell);
    assert.deepEqual(shell.errors, []);
  } finally {
    await shell.close();
  }
}

export function withShell(options, body) {
  return withShellOf(() => startShell(options), body);
}

export async function submit(shell, field, text) {
  await shell.page.fill(`#${field}`, text);
  await shell.page.press(`#${field}`, "Enter");
}

// Addresses sent to the host to load, first loads and later loads alike, in order.
export async function loadedAddresses(shell) {
  const calls = await shell.calls(["open_page", "navigate_page"]);
  return calls.filter((call) => call.command === "open_page" || call.args.action === "load").map((call) => call.args.url);
}

// Waits until the shell has sent count loads in all, and yields the last address.
export async function nthLoad(shell, count) {
  return eventually(async () => {
    const addresses = await loadedAddresses(shell);
    return addresses.length >= count ? addresses[count - 1] : null;
  });
}

export async function presentedIds(shell) {
  return (await shell.calls("present_page")).map((call) => call.args.id);
}

// Waits until the newest present_page names id (a tab id or null).
export async function presentedLast(shell, id) {
  await eventually(async () => (await presentedIds(shell)).at(-1) === id);
}

// What the chrome shows, read in one go.
export function chrome(shell) {
  return shell.page.evaluate(() => {
    const byId = (id) => document.getElementById(id);
    const selects = [...document.querySelectorAll("#tabs .tab-select")];
    return {
      tabs: selects.map((button) => button.textContent),
      tabIds: selects.map((button) => Number(button.dataset.tab)),
      current: selects.findIndex((button) => button.getAttribute("aria-selected") === "true"),
      address: byId("address").value,
      caption: byId("caption-title").textContent,
      status: byId("status").textContent,
      scheme: byId("scheme").hidden ? null : byId("scheme").textContent,
      zoom: byId("zoom").value,
      shown: ["start", "overview", "error", "favorites-panel"].filter((id) => !byId(id).hidden),
      errorText: byId("error-detail").textContent,
      enabled: ["back", "forward", "reload", "stop", "print", "zoom", "bookmark", "quick-tabs", "reopen"].filter(
        (id) => !byId(id).disabled,
      ),
      quickTabsHidden: byId("quick-tabs").hidden,
      focused: document.activeElement?.id || document.activeElement?.dataset?.tab || null,
    };
  });
}

// Clicks through the DOM: a tab's close button is invisible until hovered, which is not the point.
export function click(shell, selector) {
  return shell.page.evaluate((selector) => {
    const target = document.querySelector(selector);
    if (!target) {
      throw new Error(`Nothing matches ${selector}.`);
    }
    target.click();
  }, selector);
}

export const closeButtonOf = (id) => `#tabs .tab[data-id="${id}"] .tab-close`;
export const selectButtonOf = (id) => `#tabs .tab-select[data-tab="${id}"]`;

export async function openTabs(shell, count) {
  for (let index = 0; index < count; index += 1) {
    const before = (await chrome(shell)).tabs.length;
    await shell.page.click("#new-tab");
    await eventually(async () => (await chrome(shell)).tabs.length === before + 1);
  }
}

// Loads address in the current tab and waits until the shell has presented it.
export async function loadInCurrentTab(shell, address) {
  const before = (await loadedAddresses(shell)).length;
  const presentedBefore = (await presentedIds(shell)).length;
  await submit(shell, "address", address);
  await nthLoad(shell, before + 1);
  await eventually(async () => (await presentedIds(shell)).length > presentedBefore);
}

export function pageEvent(shell, id, fields) {
  return shell.emit("browser:page", { id, url: null, title: null, loading: null, ...fields });
}
