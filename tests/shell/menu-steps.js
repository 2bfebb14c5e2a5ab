// Steps for the menu, shortcut and storage tests: open native menus as a user would, read them back
// in the shape the tables of the tests use, and bring the shell to a known state.
import { click, closeButtonOf, eventually, loadInCurrentTab, pageEvent, selectButtonOf, startShell } from "./steps.js";

export { withShellOf } from "./steps.js";

// An entry as [text, enabled] or [text, enabled, checked]; a separator as "-".
export function summarize(entries) {
  return entries.map((entry) => {
    if (entry.separator) return "-";
    return entry.checked === undefined ? [entry.text, entry.enabled] : [entry.text, entry.enabled, entry.checked];
  });
}

// The entries of the menu built last, summarized.
export async function lastMenu(shell) {
  return summarize((await shell.menus()).at(-1)?.entries ?? []);
}

// Clicks (or right-clicks) selector and waits for the native menu it opens.
export async function openMenu(shell, selector, { button = "left", position } = {}) {
  const before = (await shell.menus()).length;
  await shell.page.click(selector, { button, position });
  return eventually(async () => {
    const menus = await shell.menus();
    return menus.length > before && menus.at(-1).open ? menus.at(-1) : null;
  });
}

export async function dismissMenu(shell) {
  await shell.dismissMenu();
  await eventually(async () => (await shell.menus()).at(-1).closed);
}

export async function choose(shell, text) {
  await shell.chooseMenuEntry(text);
  await eventually(async () => (await shell.menus()).at(-1).closed);
}

// Opens selector's menu and chooses text in it.
export async function chooseFrom(shell, selector, text, options) {
  await openMenu(shell, selector, options);
  await choose(shell, text);
}

// Opens the interface-size panel from the Tools menu and picks value in its select.
export async function chooseInterfaceSize(shell, value) {
  await chooseFrom(shell, ".menu-bar [data-menu=tools]", "Interface size…");
  await shell.page.selectOption("#interface-size", value);
}

// Loads address in the current tab and lets the host report the finished page.
export async function showPage(shell, id, address, title = "A page") {
  await loadInCurrentTab(shell, address);
  await pageEvent(shell, id, { url: address, title, loading: false });
}

export function statusText(shell) {
  return shell.page.textContent("#status");
}

export async function statusBecomes(shell, text) {
  await eventually(async () => (await statusText(shell)) === text);
}

export const PAGE_A = "https://a.example/";
export const PAGE_B = "https://b.example/";

// A shell whose current tab 1 shows PAGE_A and can go back, beside tab 3 on the start page; tab 2
// showed PAGE_B and was closed. extra options go to startShell.
export async function startBusyShell(extra = {}) {
  const shell = await startShell({
    ...extra,
    answers: {
      page_state: () => ({ canGoBack: true, canGoForward: false, loading: false, url: null }),
      ...extra.answers,
    },
  });
  await showPage(shell, 1, PAGE_A, "Page A");
  await shell.page.click("#new-tab");
  await showPage(shell, 2, PAGE_B, "Page B");
  await click(shell, closeButtonOf(2));
  await eventually(() => shell.page.$(selectButtonOf(2)).then((found) => found === null));
  await shell.page.click("#new-tab");
  await eventually(() => shell.page.$(selectButtonOf(3)));
  await shell.page.click(selectButtonOf(1));
  await eventually(() => shell.page.evaluate(() => !document.getElementById("back").disabled));
  return shell;
}

// Waits until the address field has the focus with all of text selected in it.
export async function addressSelected(shell, text) {
  await eventually(() =>
    shell.page.evaluate((text) => {
      const field = document.getElementById("address");
      return (
        document.activeElement === field &&
        field.value === text &&
        field.selectionStart === 0 &&
        field.selectionEnd === text.length
      );
    }, text),
  );
}

