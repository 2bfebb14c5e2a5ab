// Downloads: the bar at the foot of the page area, the Downloads panel, and the list kept in
// storage. The host reports each download through browser:download; the buttons answer it with
// its download commands.
import { element, setText } from "./elements.js";
import { invoke, listenAfterStart } from "./host.js";
import { createIconImage } from "./icons.js";
import { failureText, setStatusMessage } from "./operations.js";
import { DOWNLOADS_LIMIT, readDownloads, storeDownloads } from "./storage.js";

const STATES = new Set(["held", "running", "done", "failed", "cancelled"]);
const ENDED = new Set(["done", "failed", "cancelled"]);
// The bar says how long is left only once the rate has had this long to settle.
const RATE_SETTLE_MS = 1000;

// Newest first: this session's downloads ({id, name, url, received, total, state, reason, date})
// and the stored ones of earlier sessions (id null).
const entries = [];
// The download the bar shows, by id, or null when the bar is closed.
let barId = null;

const UNITS = ["B", "KB", "MB", "GB", "TB"];

export function formatSize(bytes) {
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return unit === 0 ? `${value} B` : `${value.toFixed(1)} ${UNITS[unit]}`;
}

function formatLeft(seconds) {
  if (seconds < 60) return `${Math.max(1, Math.round(seconds))} s left`;
  if (seconds < 3600) return `${Math.round(seconds / 60)} min left`;
  return `${Math.round(seconds / 3600)} h left`;
}

function timeLeft(entry) {
  const elapsed = performance.now() - entry.startedAt;
  const gained = entry.received - entry.startReceived;
  if (entry.total === null || elapsed < RATE_SETTLE_MS || gained <= 0) return "";
  return `, ${formatLeft(((entry.total - entry.received) / gained) * (elapsed / 1000))}`;
}

function describe(entry) {
  switch (entry.state) {
    case "held":
      return "This page asked to save it without your click.";
    case "running":
      return entry.total === null
        ? formatSize(entry.received)
        : `${formatSize(entry.received)} of ${formatSize(entry.total)}${timeLeft(entry)}`;
    case "done":
      return entry.gone ? `${formatSize(entry.received)}, no longer in the download folder` : formatSize(entry.received);
    case "failed":
      return `Could not save ${entry.name}: ${entry.reason}`;
    default:
      return "Cancelled";
  }
}

// The host's answer when a finished file has left the download folder.
const FILE_GONE = "That file is no longer in the download folder.";

function run(command, entry) {
  invoke(command, { id: entry.id }).catch((failure) => setStatusMessage(failureText(failure)));
}

// Open and Open folder: a download of this session by its id, an earlier one by its file's
// name in the download folder. A file that has gone is marked so, and loses both.
function runOnFile(command, entry) {
  const args = entry.id === null ? { name: entry.name } : { id: entry.id };
  invoke(command, args).catch((failure) => {
    const text = failureText(failure);
    setStatusMessage(text);
    if (text === FILE_GONE) {
      entry.gone = true;
      render();
    }
  });
}

function actionButton(text, onClick) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "tool labeled";
  button.textContent = text;
  button.addEventListener("click", onClick);
  return button;
}

// Earlier sessions' downloads can only be opened: the host knows nothing else of them.
function actionsOf(entry) {
  if (entry.id === null && entry.state !== "done") return [];
  switch (entry.state) {
    case "held":
      return [actionButton("Allow", () => run("allow_download", entry)), actionButton("Cancel", () => run("cancel_download", entry))];
    case "running":
      return [actionButton("Cancel", () => run("cancel_download", entry))];
    case "done":
      if (entry.gone) return [];
      return [
        actionButton("Open", () => runOnFile("open_download", entry)),
        actionButton("Open folder", () => runOnFile("show_download", entry)),
      ];
    default:
      return [];
  }
}

// Rows are kept and changed in place: a progress report comes many times a second, and a row
// built anew each time would drop a press on its Cancel between the button's down and up, and
// the keyboard focus on it.
const barRows = new WeakMap();
const panelRows = new WeakMap();

function makeRow(entry, inBar) {
  const row = document.createElement(inBar ? "div" : "li");
  row.className = "download-row";
  const icon = createIconImage("file");
  icon.className = "download-icon";
  const text = document.createElement("div");
  text.className = "download-text";
  const name = document.createElement("span");
  name.className = "download-name";
  const detail = document.createElement("span");
  detail.className = "download-detail";
  text.append(name, detail);
  const actions = document.createElement("span");
  actions.className = "download-actions";
  row.append(icon, text, actions);
  return updateRow(row, entry, inBar);
}

function updateRow(row, entry, inBar) {
  row.dataset.state = entry.state;
  if (entry.id !== null) row.dataset.id = String(entry.id);
  const name = row.querySelector(".download-name");
  setText(name, entry.name);
  if (name.title !== entry.url) name.title = entry.url;
  setText(row.querySelector(".download-detail"), inBar ? describe(entry) : `${describe(entry)} · ${new Date(entry.date).toLocaleString()}`);

  let progress = row.querySelector(".download-progress");
  if (entry.state === "running") {
    if (!progress) {
      progress = document.createElement("progress");
      progress.className = "download-progress";
      row.querySelector(".download-actions").before(progress);
    }
    if (entry.total !== null && entry.total > 0) {
      progress.max = entry.total;
      progress.value = Math.min(entry.received, entry.total);
    }
  } else {
    progress?.remove();
  }
  // The buttons change only with what can be done.
  const can = `${entry.id === null} ${entry.state} ${entry.gone === true}`;
  if (row.dataset.can !== can) {
    row.dataset.can = can;
    row.querySelector(".download-actions").replaceChildren(...actionsOf(entry));
  }
  return row;
}

function rowOf(rows, entry, inBar) {
  const kept = rows.get(entry);
  if (kept) return updateRow(kept, entry, inBar);
  const row = makeRow(entry, inBar);
  rows.set(entry, row);
  return row;
}

// Puts nodes in place as the parent's children, touching nothing that is already where it belongs.
function placeChildren(parent, nodes) {
  const same = parent.children.length === nodes.length && nodes.every((node, index) => parent.children[index] === node);
  if (!same) parent.replaceChildren(...nodes);
}

let barClose = null;

function closeButton() {
  if (barClose) return barClose;
  barClose = document.createElement("button");
  barClose.type = "button";
  barClose.className = "tool flat download-close";
  barClose.setAttribute("aria-label", "Close the download bar");
  barClose.title = "Close";
  barClose.append(createIconImage("close"));
  barClose.addEventListener("click", () => {
    barId = null;
    renderBar();
  });
  return barClose;
}

function renderBar() {
  const bar = element("download-bar");
  const entry = entries.find((each) => each.id !== null && each.id === barId);
  bar.hidden = !entry;
  if (!entry) {
    bar.replaceChildren();
    return;
  }
  placeChildren(bar, [rowOf(barRows, entry, true), closeButton()]);
}

function renderPanel() {
  const panel = element("downloads-panel");
  if (panel.hidden) return;
  const list = element("downloads-list");
  if (entries.length === 0) {
    const empty = document.createElement("li");
    empty.className = "downloads-empty";
    empty.textContent = "No downloads yet.";
    list.replaceChildren(empty);
  } else {
    placeChildren(list, entries.map((entry) => rowOf(panelRows, entry, false)));
  }
}

function render() {
  renderBar();
  renderPanel();
}

function stored() {
  return entries
    .filter((entry) => ENDED.has(entry.state))
    .slice(0, DOWNLOADS_LIMIT)
    .map(({ name, url, received, state, reason, date }) => ({ name, url, size: received, state, reason, date }));
}

function isCount(value) {
  return Number.isSafeInteger(value) && value >= 0;
}

// A report the chrome can show; anything else is dropped.
function isReport(report) {
  return (
    typeof report === "object" &&
    report !== null &&
    Number.isSafeInteger(report.id) &&
    report.id > 0 &&
    typeof report.name === "string" &&
    typeof report.url === "string" &&
    isCount(report.received) &&
    (report.total === null || isCount(report.total)) &&
    STATES.has(report.state) &&
    typeof report.reason === "string"
  );
}

export function onDownloadEvent(report) {
  if (!isReport(report)) return;
  let entry = entries.find((each) => each.id === report.id);
  const before = entry?.state;
  if (!entry) {
    entry = { id: report.id, date: Date.now(), startedAt: performance.now(), startReceived: 0 };
    entries.unshift(entry);
    barId = report.id;
  }
  if (ENDED.has(before)) return;
  Object.assign(entry, {
    name: report.name,
    url: report.url,
    received: report.received,
    total: report.total,
    state: report.state,
    reason: report.reason,
  });
  if (report.state === "running" && before !== "running") {
    entry.startedAt = performance.now();
    entry.startReceived = report.received;
  }
  if (ENDED.has(report.state)) {
    storeDownloads(stored());
    if (report.state === "done") setStatusMessage("Download complete");
  }
  render();
}

export function toggleDownloadsPanel() {
  const panel = element("downloads-panel");
  panel.hidden = !panel.hidden;
  renderPanel();
  if (!panel.hidden) element("close-downloads").focus();
}

// Keeps what has not ended; the bar closes when its download goes from the list.
function clearList() {
  for (let index = entries.length - 1; index >= 0; index -= 1) {
    if (ENDED.has(entries[index].state)) entries.splice(index, 1);
  }
  storeDownloads(stored());
  render();
}

// Start-up: the stored list, the panel's buttons and the host's reports.
export function wireDownloads() {
  for (const { name, url, size, state, reason, date } of readDownloads()) {
    entries.push({ id: null, name, url, received: size, total: size, state, reason, date });
  }
  element("close-downloads").addEventListener("click", toggleDownloadsPanel);
  element("clear-downloads").addEventListener("click", clearList);
  listenAfterStart("browser:download", onDownloadEvent);
}
