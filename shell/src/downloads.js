// Downloads: the bar at the foot of the page area, the Downloads panel, and the list kept in
// storage. The host reports each download through browser:download; the buttons answer it with
// its download commands.
import { element } from "./elements.js";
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

function makeRow(entry, inBar) {
  const row = document.createElement(inBar ? "div" : "li");
  row.className = "download-row";
  row.dataset.state = entry.state;
  if (entry.id !== null) row.dataset.id = String(entry.id);

  const icon = createIconImage("file");
  icon.className = "download-icon";
  const text = document.createElement("div");
  text.className = "download-text";
  const name = document.createElement("span");
  name.className = "download-name";
  name.textContent = entry.name;
  name.title = entry.url;
  const detail = document.createElement("span");
  detail.className = "download-detail";
  detail.textContent = inBar ? describe(entry) : `${describe(entry)} · ${new Date(entry.date).toLocaleString()}`;
  text.append(name, detail);
  row.append(icon, text);

  if (entry.state === "running") {
    const progress = document.createElement("progress");
    progress.className = "download-progress";
    if (entry.total !== null && entry.total > 0) {
      progress.max = entry.total;
      progress.value = Math.min(entry.received, entry.total);
    }
    row.append(progress);
  }
  const actions = document.createElement("span");
  actions.className = "download-actions";
  actions.append(...actionsOf(entry));
  row.append(actions);
  return row;
}

function renderBar() {
  const bar = element("download-bar");
  const entry = entries.find((each) => each.id !== null && each.id === barId);
  bar.hidden = !entry;
  if (!entry) {
    bar.replaceChildren();
    return;
  }
  const close = document.createElement("button");
  close.type = "button";
  close.className = "tool flat download-close";
  close.setAttribute("aria-label", "Close the download bar");
  close.title = "Close";
  close.append(createIconImage("close"));
  close.addEventListener("click", () => {
    barId = null;
    renderBar();
  });
  bar.replaceChildren(makeRow(entry, true), close);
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
    list.replaceChildren(...entries.map((entry) => makeRow(entry, false)));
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
