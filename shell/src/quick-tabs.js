// Quick Tabs beyond its list: the pictures of the pages on its cards, and the keys that move
// between the cards. A picture is asked for when a tab stops being the one shown and when Quick
// Tabs opens, and then only for a page that may have changed since its last picture; never while
// the overview merely stands open. A host that takes no pictures leaves every card its globe.
import { element } from "./elements.js";
import { inDesktopHost, invoke } from "./host.js";
import { renderPreview } from "./render.js";
import { previews, state, tabs } from "./state.js";

// The largest picture, in the chrome's CSS pixels before its interface scale.
export const PREVIEW_WIDTH = 320;
export const PREVIEW_HEIGHT = 200;
// The host draws each picture in the page's own process; a few at once keep the machine free.
const MAX_IN_FLIGHT = 3;
// A host that never answers gives its place back after this.
const ANSWER_LIMIT_MS = 15000;
const PICTURE_PREFIXES = ["data:image/jpeg;base64,", "data:image/png;base64,"];

// Per tab id: how many changes of its page were seen, and how many its last picture covers.
const changes = new Map();
const pictured = new Map();
// Tab ids waiting for a place, in asking order, and those whose picture is being taken.
const waiting = new Set();
const taking = new Set();
// Asked for again while being taken: asked once more afterwards, if it changed meanwhile.
const askedAgain = new Set();
// Per tab id being taken: settles once its answer has been handled.
const taken = new Map();
let shownId = null;
// How long opening Quick Tabs waits for the picture of the tab it covers.
const COVERED_WAIT_MS = 250;

const findTab = (id) => tabs.find((tab) => tab.id === id);

// Something in the tab's page may look different now: a load, a title, being shown.
export function notePageChanged(tab) {
  changes.set(tab.id, (changes.get(tab.id) ?? 0) + 1);
}

function changedSincePicture(id) {
  return (changes.get(id) ?? 0) !== (pictured.get(id) ?? 0);
}

// Before every presentation: the tab id to be shown, or null. The one shown until now is
// pictured as it was left, and asked for before it is hidden: a hidden view must first be drawn
// again, which costs the engine far more time and memory.
export function notePresenting(id) {
  const previous = shownId;
  shownId = id;
  if (previous === null || previous === id) {
    return;
  }
  const tab = findTab(previous);
  if (tab) {
    notePageChanged(tab);
    ask(tab);
  }
}

// Quick Tabs is about to cover the shown tab: its picture is taken first, while the page is still
// drawn, so that the overview's first frame holds every picture instead of painting that card a
// second time when it arrives. The wait is bounded; a later picture shows when it comes.
export async function pictureCoveredTab() {
  const tab = shownId === null ? undefined : findTab(shownId);
  shownId = null;
  if (!tab) {
    return;
  }
  notePageChanged(tab);
  ask(tab);
  const pending = taken.get(tab.id);
  if (pending) {
    let timer;
    const limit = new Promise((resolve) => {
      timer = setTimeout(resolve, COVERED_WAIT_MS);
    });
    await Promise.race([pending, limit]).finally(() => clearTimeout(timer));
  }
}

export function forgetPreview(tab) {
  previews.delete(tab.id);
  changes.delete(tab.id);
  pictured.delete(tab.id);
  waiting.delete(tab.id);
  askedAgain.delete(tab.id);
  if (shownId === tab.id) {
    shownId = null;
  }
}

// Quick Tabs has opened: picture what changed, and put the keyboard on the current tab's card.
export function openedQuickTabs() {
  for (const tab of tabs) {
    if (changedSincePicture(tab.id)) {
      ask(tab);
    }
  }
  const card = element("overview-list").querySelector(".overview-item.current .overview-select");
  card?.focus();
}

function ask(tab) {
  if (!inDesktopHost || !tab.ready) {
    return;
  }
  waiting.add(tab.id);
  pump();
}

function pump() {
  while (taking.size < MAX_IN_FLIGHT && waiting.size > 0) {
    const [id] = waiting;
    waiting.delete(id);
    const tab = findTab(id);
    if (!tab?.ready || !changedSincePicture(id)) {
      continue;
    }
    if (taking.has(id)) {
      askedAgain.add(id);
      continue;
    }
    taking.add(id);
    const done = take(tab).finally(() => {
      taking.delete(id);
      taken.delete(id);
      if (askedAgain.delete(id)) {
        waiting.add(id);
      }
      pump();
    });
    taken.set(id, done);
  }
}

function interfaceScale() {
  const value = Number(getComputedStyle(document.documentElement).getPropertyValue("--ui-scale"));
  return Number.isFinite(value) && value > 0 ? value : 1;
}

function withinLimit(promise) {
  let timer;
  const limit = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error("No answer.")), ANSWER_LIMIT_MS);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

function isPicture(answer) {
  return (
    typeof answer === "object" &&
    answer !== null &&
    typeof answer.image === "string" &&
    PICTURE_PREFIXES.some((prefix) => answer.image.startsWith(prefix))
  );
}

async function take(tab) {
  const seen = changes.get(tab.id) ?? 0;
  // Device pixels, so that the picture is sharp at the chrome's scale.
  const scale = interfaceScale() * window.devicePixelRatio;
  const size = {
    width: Math.min(2048, Math.max(1, Math.round(PREVIEW_WIDTH * scale))),
    height: Math.min(2048, Math.max(1, Math.round(PREVIEW_HEIGHT * scale))),
  };
  let answer = null;
  try {
    answer = await withinLimit(invoke("snapshot_page", { id: tab.id, ...size }));
  } catch {
    // No picture this time; the card keeps what it shows.
  }
  if (findTab(tab.id) !== tab) {
    return;
  }
  // A failure too waits for the page's next change before it is asked again.
  pictured.set(tab.id, seen);
  if (isPicture(answer)) {
    // Decoded before any card shows it, and kept so that the engine keeps it decoded: the card
    // then has its picture in its first layout and paint instead of in a second one.
    const decoded = new Image();
    decoded.src = answer.image;
    await decoded.decode().catch(() => {});
    if (findTab(tab.id) !== tab) {
      return;
    }
    previews.set(tab.id, { image: answer.image, decoded });
    if (state.quickTabsOpen) {
      renderPreview(tab);
    }
  }
}

// The columns of the grid as laid out now: the cards that share the first card's row.
function columnCount(cards) {
  const top = cards[0].getBoundingClientRect().top;
  const count = cards.filter((card) => Math.abs(card.getBoundingClientRect().top - top) < 1).length;
  return Math.max(1, count);
}

// close(tab) closes a card's tab (queued). The arrows, Home and End move between the cards' select
// buttons; Delete closes the focused card's tab; Enter is the select button's own.
export function wireQuickTabsKeys(close) {
  element("overview-list").addEventListener("keydown", (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) {
      return;
    }
    const cards = [...element("overview-list").querySelectorAll(".overview-item")];
    const card = event.target instanceof Element ? event.target.closest(".overview-item") : null;
    const index = cards.indexOf(card);
    if (index < 0) {
      return;
    }
    if (event.key === "Delete") {
      event.preventDefault();
      const tab = findTab(Number(card.dataset.id));
      if (tab) {
        close(tab);
      }
      return;
    }
    const columns = () => columnCount(cards);
    const moves = {
      ArrowLeft: () => index - 1,
      ArrowRight: () => index + 1,
      ArrowUp: () => index - columns(),
      ArrowDown: () => index + columns(),
      Home: () => 0,
      End: () => cards.length - 1,
    };
    if (!(event.key in moves)) {
      return;
    }
    event.preventDefault();
    const target = cards[moves[event.key]()];
    target?.querySelector(".overview-select")?.focus();
  });
}
