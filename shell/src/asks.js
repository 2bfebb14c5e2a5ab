// What pages fail at and ask for: load failures and certificate errors, permission requests on
// the notice bar, page dialogs drawn over their tab, the question before a form is sent again, and
// the stored answers of the Site permissions list. Every decision is the user's; the host holds
// each page's request until the answer comes and refuses whatever is not answered.
import { element } from "./elements.js";
import { invoke } from "./host.js";
import { queueOperation, setStatusMessage } from "./operations.js";
import { renderChrome } from "./render.js";
import { certificateExceptions, sessionBlocks, sitePermissions, state, tabs } from "./state.js";
import { isSiteText, PERMISSIONS, readSitePermissions, storeSitePermissions } from "./storage.js";
import { loadAddress, presentCurrentTab, runNavigation } from "./tabs.js";

const STORE_FAILED = "The site permissions could not be saved.";
const REASONS = new Set(["refused", "unknown-host", "timed-out", "certificate", "network", "other"]);
const SECURITY = new Set(["none", "secure", "certificate-error"]);
const DIALOG_KINDS = new Set(["alert", "confirm", "prompt", "beforeunload"]);

// Dialogs of the shell's own (the resubmit question) are told apart from the page's by a key
// the host never gives.
let nextDialogKey = 1;

function findTab(id) {
  return tabs.find((each) => each.id === id);
}

function isRecord(value) {
  return typeof value === "object" && value !== null;
}

function stringList(value) {
  return Array.isArray(value) ? value.filter((each) => typeof each === "string") : [];
}

function refresh(tab) {
  renderChrome();
  if (tab === state.currentTab) {
    queueOperation(presentCurrentTab);
  }
}

// Host event browser:load-failed: the engine could not load a page.
export function onLoadFailedEvent(event) {
  const tab = findTab(event?.id);
  if (!tab || !isRecord(event)) {
    return;
  }
  const url = typeof event.url === "string" && event.url !== "" ? event.url : tab.url;
  tab.loading = false;
  if (url === "") {
    renderChrome();
    return;
  }
  tab.url = url;
  tab.loadFailure = {
    url,
    reason: REASONS.has(event.reason) ? event.reason : "other",
    message: typeof event.message === "string" ? event.message : "",
    certificate: event.reason === "certificate" ? stringList(event.certificate) : null,
  };
  refresh(tab);
}

// Host event browser:committed: a new document began to show in a tab.
export function onCommittedEvent(event) {
  const tab = findTab(event?.id);
  if (!tab || !isRecord(event) || typeof event.url !== "string") {
    return;
  }
  tab.security = {
    state: SECURITY.has(event.security) ? event.security : "certificate-error",
    problems: stringList(event.problems),
  };
  tab.formData = event.formData === true;
  tab.dialogsShown = 0;
  // What the old document asked for is not the new one's: its requests are refused, so that
  // no bar is answered for a page it was not shown over.
  for (const notice of tab.notices.splice(0)) {
    if (notice.request !== null) {
      invoke("answer_permission", { id: tab.id, request: notice.request, allow: false }).catch(() => {});
    }
  }
  renderChrome();
}

// The error page's "Try again".
export function retryFailedLoad() {
  const tab = state.currentTab;
  if (tab.loadFailure === null) {
    return undefined;
  }
  return loadAddress(tab, tab.loadFailure.url);
}

// The error page's "Go back": to what the page view still shows, or the start page.
export async function leaveFailedLoad() {
  const tab = state.currentTab;
  if (tab.loadFailure === null) {
    return;
  }
  tab.loadFailure = null;
  let shown = null;
  try {
    const answer = await invoke("page_state", { id: tab.id });
    shown = typeof answer?.url === "string" && answer.url !== "" ? answer.url : null;
  } catch {
    // The page view is gone; the start page is left.
  }
  if (shown === null) {
    // Nothing was shown before: the tab starts over.
    if (tab.ready) {
      await invoke("close_page", { id: tab.id }).catch(() => {});
    }
    Object.assign(tab, { ready: false, url: "", title: "", security: null, canGoBack: false, canGoForward: false });
  } else {
    tab.url = shown;
  }
  renderChrome();
  await presentCurrentTab();
}

// The error page's "Open the page anyway (not safe)": the refused certificate for that host.
export async function openFailedLoadAnyway() {
  const tab = state.currentTab;
  const failure = tab.loadFailure;
  if (failure === null || failure.reason !== "certificate") {
    return;
  }
  await invoke("allow_certificate", { id: tab.id });
  try {
    certificateExceptions.add(new URL(failure.url).host);
  } catch {
    // The host event gave a web address; nothing to keep otherwise.
  }
  await loadAddress(tab, failure.url);
}

// --- Permissions ---

function storedAnswer(site, permission) {
  return sitePermissions.find((entry) => entry.site === site && entry.permission === permission);
}

function answerPermission(tab, request, allow) {
  invoke("answer_permission", { id: tab.id, request, allow }).catch(() => {
    // The request ended meanwhile (its page went, or the host stopped waiting); the choice
    // still stands for the next one.
  });
}

// Host event browser:permission: a page asks for something; nothing is given without a click.
export function onPermissionEvent(event) {
  const tab = findTab(event?.id);
  if (!tab || !isRecord(event) || !Number.isInteger(event.request)) {
    return;
  }
  const { request, site } = event;
  const permission = PERMISSIONS.includes(event.permission) && event.permission !== "popups" ? event.permission : "other";
  if (!isSiteText(site)) {
    answerPermission(tab, request, false);
    return;
  }
  const stored = storedAnswer(site, permission);
  if (stored) {
    answerPermission(tab, request, stored.allowed);
    return;
  }
  if (sessionBlocks.has(`${site} ${permission}`)) {
    answerPermission(tab, request, false);
    return;
  }
  tab.notices.push({ site, permission, request });
  renderChrome();
}

function remember(site, permission, allowed) {
  const index = sitePermissions.findIndex((entry) => entry.site === site && entry.permission === permission);
  if (index >= 0) {
    sitePermissions.splice(index, 1);
  }
  sitePermissions.push({ site, permission, allowed });
  if (!storeSitePermissions(sitePermissions)) {
    setStatusMessage(STORE_FAILED);
  }
}

// Host event browser:popup-blocked: a page of the tab was stopped from opening a tab. One notice
// per site waits on the tab; a site the user allowed was stopped only for opening too many.
export function onPopupBlockedEvent(event) {
  const tab = findTab(event?.id);
  if (!tab || !isRecord(event) || !isSiteText(event.site)) {
    return;
  }
  const { site } = event;
  if (storedAnswer(site, "popups")?.allowed || sessionBlocks.has(`${site} popups`)) {
    return;
  }
  if (tab.notices.some((notice) => notice.site === site && notice.permission === "popups")) {
    return;
  }
  tab.notices.push({ site, permission: "popups", request: null });
  renderChrome();
}

// The host lets an allowed site's pages open tabs without a click; a host without the command
// keeps refusing them, and the answer is still stored.
function tellHostPopups(site, allow) {
  invoke("allow_popups", { site, allow }).catch(() => {});
}

// At start-up: the sites allowed pop-ups in earlier runs.
export function sendAllowedPopupSites() {
  for (const entry of sitePermissions) {
    if (entry.permission === "popups" && entry.allowed) {
      tellHostPopups(entry.site, true);
    }
  }
}

// Answers the bar's notice and every waiting request of the same site and permission.
function settleNotice(choice) {
  const tab = state.currentTab;
  const notice = tab.notices[0];
  if (notice === undefined) {
    return;
  }
  const { site, permission } = notice;
  if (choice === "close") {
    sessionBlocks.add(`${site} ${permission}`);
  } else {
    remember(site, permission, choice === "allow");
    if (permission === "popups") {
      tellHostPopups(site, choice === "allow");
    }
  }
  const allow = choice === "allow";
  for (const each of tabs) {
    const matching = each.notices.filter((item) => item.site === site && item.permission === permission);
    each.notices = each.notices.filter((item) => !matching.includes(item));
    for (const item of matching) {
      if (item.request !== null) {
        answerPermission(each, item.request, allow);
      }
    }
  }
  renderChrome();
}

export function readStoredPermissions() {
  sitePermissions.splice(0, sitePermissions.length, ...readSitePermissions());
}

export function removeSitePermission(entry) {
  const index = sitePermissions.indexOf(entry);
  if (index < 0) {
    return;
  }
  sitePermissions.splice(index, 1);
  if (!storeSitePermissions(sitePermissions)) {
    setStatusMessage(STORE_FAILED);
  }
  if (entry.permission === "popups") {
    tellHostPopups(entry.site, false);
  }
  renderChrome();
}

export async function toggleSitePermissions() {
  state.sitePermissionsOpen = !state.sitePermissionsOpen;
  if (state.sitePermissionsOpen) {
    state.quickTabsOpen = false;
  }
  renderChrome();
  if (state.sitePermissionsOpen) {
    element("close-site-permissions").focus();
  }
  await presentCurrentTab();
}

// --- Page dialogs ---

// Host event browser:dialog: a page's alert, confirm, prompt or leave-page question.
export function onDialogEvent(event) {
  const tab = findTab(event?.id);
  if (!tab || !isRecord(event) || !Number.isInteger(event.dialog) || !DIALOG_KINDS.has(event.kind)) {
    return;
  }
  tab.dialogsShown += 1;
  tab.dialogs.push({
    key: `page-${event.dialog}`,
    dialog: event.dialog,
    kind: event.kind,
    url: tab.url,
    message: typeof event.message === "string" ? event.message : "",
    defaultText: typeof event.defaultText === "string" ? event.defaultText : "",
    // A page that shows one dialog after another may be stopped.
    offerStop: event.kind !== "beforeunload" && tab.dialogsShown > 1,
  });
  renderChrome();
  if (tab === state.currentTab) {
    queueOperation(async () => {
      await presentCurrentTab();
      focusShownDialog();
    });
  }
}

// The dialog over the current tab takes the keys, so that Enter and Escape answer it.
function focusShownDialog() {
  if (element("page-dialog").hidden) {
    return;
  }
  const input = element("page-dialog-input");
  (input.hidden ? element("page-dialog-ok") : input).focus();
}

// Answers the dialog that was drawn when the user answered, and none that came after it.
async function closeDialog(accept, key) {
  const tab = state.currentTab;
  if (tab.dialogs[0] === undefined || tab.dialogs[0].key !== key) {
    return;
  }
  const dialog = tab.dialogs.shift();
  const stop = dialog.offerStop && element("page-dialog-stop").checked;
  const text = element("page-dialog-input").value;
  renderChrome();
  await presentCurrentTab();
  focusShownDialog();
  if (dialog.kind === "resubmit") {
    if (accept) {
      await runNavigation("reload");
    }
    return;
  }
  const args = { id: tab.id, dialog: dialog.dialog, accept, text: dialog.kind === "prompt" && accept ? text : null, stop };
  await invoke("answer_dialog", args).catch(() => {
    // The page went away with its dialog.
  });
  if (dialog.kind === "beforeunload" && !accept) {
    // The user stayed: the load that asked did not start.
    tab.loading = false;
    try {
      const answer = await invoke("page_state", { id: tab.id });
      if (typeof answer?.url === "string" && answer.url !== "") {
        tab.url = answer.url;
      }
    } catch {
      // The next poll puts the address right.
    }
    renderChrome();
  }
}

// The reload action: a page that answered a form asks before the form is sent again.
export async function reloadCurrentTab() {
  const tab = state.currentTab;
  if (!tab.ready) {
    return;
  }
  if (!tab.formData || tab.loadFailure !== null) {
    await runNavigation("reload");
    return;
  }
  if (tab.dialogs.some((dialog) => dialog.kind === "resubmit")) {
    return;
  }
  tab.dialogs.push({ key: `shell-${nextDialogKey++}`, dialog: null, kind: "resubmit", url: tab.url, message: "", defaultText: "", offerStop: false });
  renderChrome();
  await presentCurrentTab();
  focusShownDialog();
}

export function wirePageAsks() {
  element("load-failure-retry").addEventListener("click", () => queueOperation(retryFailedLoad));
  element("load-failure-back").addEventListener("click", () => queueOperation(leaveFailedLoad));
  element("load-failure-anyway").addEventListener("click", () => queueOperation(openFailedLoadAnyway));
  element("notice-allow").addEventListener("click", () => settleNotice("allow"));
  element("notice-block").addEventListener("click", () => settleNotice("block"));
  element("notice-close").addEventListener("click", () => settleNotice("close"));
  element("notice-popups").addEventListener("click", () => settleNotice("allow"));
  const shownKey = () => element("page-dialog").dataset.shown;
  element("page-dialog-cancel").addEventListener("click", () => {
    const key = shownKey();
    queueOperation(() => closeDialog(false, key));
  });
  // OK is the form's submit button: its click and Enter both arrive here, once.
  element("page-dialog-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const key = shownKey();
    queueOperation(() => closeDialog(true, key));
  });
  element("close-site-permissions").addEventListener("click", () => queueOperation(toggleSitePermissions));
  // Escape answers as Cancel does, or as OK where that is the only answer.
  element("page-dialog").addEventListener("keydown", (event) => {
    if (event.key === "Escape") {
      event.preventDefault();
      const alertOnly = state.currentTab.dialogs[0]?.kind === "alert";
      const key = shownKey();
      queueOperation(() => closeDialog(alertOnly, key));
    }
  });
}
