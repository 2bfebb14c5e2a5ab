// The find bar: a search of the current tab's page. Each tab keeps its own search (tab.find);
// the host marks the matches, moves between them and reports their count as browser:find.
import { element } from "./elements.js";
import { inDesktopHost, invoke } from "./host.js";
import { renderFindBar } from "./render.js";
import { state, tabs } from "./state.js";
import { focusPage } from "./tabs.js";

// What the host was asked for, in order, so that each count it reports meets its request.
function ask(tab, action, args = {}) {
  if (!inDesktopHost || !tab.ready) {
    return;
  }
  if (action !== "end") {
    tab.find.pending.push(action);
  }
  // A host without the command, or a page gone meanwhile, leaves the bar without a count.
  invoke("find_in_page", { id: tab.id, action, ...args }).catch(() => {
    const at = tab.find.pending.indexOf(action);
    if (at >= 0) tab.find.pending.splice(at, 1);
  });
}

function search(tab) {
  const find = tab.find;
  find.pending.length = 0;
  find.matches = null;
  find.more = false;
  find.index = 0;
  if (find.text === "") {
    ask(tab, "end");
  } else {
    ask(tab, "find", { text: find.text, matchCase: find.matchCase });
  }
  renderFindBar();
}

export function openFindBar() {
  const tab = state.currentTab;
  const wasOpen = tab.find.open;
  tab.find.open = true;
  renderFindBar();
  const field = element("find-text");
  field.focus();
  field.select();
  // Reopened, the marks come back for the text it kept.
  if (!wasOpen && tab.find.text !== "") {
    search(tab);
  }
}

export async function closeFindBar() {
  const tab = state.currentTab;
  if (!tab.find.open) {
    return;
  }
  tab.find.open = false;
  tab.find.pending.length = 0;
  ask(tab, "end");
  renderFindBar();
  if (!(await focusPage(tab)) && document.activeElement?.closest?.("#find-bar")) {
    document.activeElement.blur();
  }
}

// forward: true for the next match, false for the previous one. With the bar closed it opens;
// with no text to look for it does nothing more.
export function findAgain(forward) {
  const tab = state.currentTab;
  if (!tab.find.open) {
    openFindBar();
  }
  if (tab.find.text === "" || tab.find.matches === 0) {
    return;
  }
  if (tab.find.matches === null && tab.find.pending.length === 0) {
    search(tab);
    return;
  }
  ask(tab, forward ? "next" : "previous");
}

// Host event browser:find {id, matches, more}: the count after a search or a move.
export function onFindEvent(event) {
  const tab = tabs.find((each) => each.id === event?.id);
  if (!tab || !Number.isInteger(event.matches) || event.matches < 0) {
    return;
  }
  const find = tab.find;
  const action = find.pending.shift();
  if (action === undefined) {
    return;
  }
  // A move reports only that it found its match; the count is the search's.
  if (action !== "find" && event.matches > 0 && find.matches > 0) {
    const matches = find.matches;
    find.index = action === "next" ? (find.index % matches) + 1 : ((find.index - 2 + matches) % matches) + 1;
    if (tab === state.currentTab) {
      renderFindBar();
    }
    return;
  }
  const matches = event.matches;
  find.matches = matches;
  find.more = event.more === true;
  if (matches === 0) {
    find.index = 0;
  } else if (action === "find" || find.index === 0) {
    find.index = 1;
  } else if (action === "next") {
    find.index = (find.index % matches) + 1;
  } else {
    find.index = ((find.index - 2 + matches) % matches) + 1;
  }
  if (tab === state.currentTab) {
    renderFindBar();
  }
}

// Host event browser:page: a new page of the tab drops the old one's count as it starts, and,
// once loaded, is searched again while the bar is open, so that the count and the marks are its
// own. A count still on its way for the old page is dropped with its request.
export function onFindPageEvent(event) {
  const tab = tabs.find((each) => each.id === event?.id);
  if (!tab || typeof event.loading !== "boolean" || tab.find.text === "") {
    return;
  }
  const find = tab.find;
  if (event.loading) {
    find.pending.length = 0;
    find.matches = null;
    find.more = false;
    find.index = 0;
    if (tab === state.currentTab) {
      renderFindBar();
    }
  } else if (find.open) {
    search(tab);
  }
}

export function wireFindBar() {
  const field = element("find-text");
  field.addEventListener("input", () => {
    const tab = state.currentTab;
    tab.find.text = field.value;
    search(tab);
  });
  field.addEventListener("keydown", (event) => {
    if (event.key === "Enter") {
      event.preventDefault();
      findAgain(!event.shiftKey);
    } else if (event.key === "Escape") {
      event.preventDefault();
      closeFindBar();
    }
  });
  element("find-bar").addEventListener("submit", (event) => event.preventDefault());
  element("find-next").addEventListener("click", () => findAgain(true));
  element("find-previous").addEventListener("click", () => findAgain(false));
  element("close-find").addEventListener("click", () => closeFindBar());
  const matchCase = element("find-case");
  matchCase.addEventListener("change", () => {
    const tab = state.currentTab;
    tab.find.matchCase = matchCase.checked;
    search(tab);
  });
}
