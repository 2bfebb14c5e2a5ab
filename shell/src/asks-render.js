// Shows what a tab's page failed at or asks for: the load failure page, the certificate state in
// the scheme label and the address bar, the notice bar, the page dialog and the site permissions
// list. Like render.js these only read state; pages' texts go in as text, never as markup.
import { element, setText } from "./elements.js";
import { certificateExceptions, sitePermissions, state } from "./state.js";

const CERTIFICATE_PROBLEMS = Object.freeze({
  "untrusted-issuer": "it was not issued by an authority this computer trusts",
  "wrong-host": "it was issued for another host name",
  "not-yet-valid": "it is not valid yet",
  expired: "it has expired",
  revoked: "it has been revoked",
  insecure: "it uses an algorithm that is no longer safe",
  other: "it could not be checked",
});

export const PERMISSION_TEXTS = Object.freeze({
  geolocation: "This site wants to use your location.",
  notifications: "This site wants to show notifications.",
  camera: "This site wants to use your camera.",
  microphone: "This site wants to use your microphone.",
  "camera-and-microphone": "This site wants to use your camera and microphone.",
  screen: "This site wants to share your screen.",
  clipboard: "This site wants to read your clipboard.",
  "pointer-lock": "This site wants to take over your mouse pointer.",
  "media-devices": "This site wants to know which cameras and microphones you have.",
  "protected-media": "This site wants to play protected media.",
  "storage-access": "This site wants to use its stored data inside another site.",
  other: "This site wants to use a feature of your computer.",
});

const PERMISSION_NAMES = Object.freeze({
  geolocation: "Location",
  notifications: "Notifications",
  camera: "Camera",
  microphone: "Microphone",
  "camera-and-microphone": "Camera and microphone",
  screen: "Screen sharing",
  clipboard: "Clipboard",
  "pointer-lock": "Mouse pointer",
  "media-devices": "Camera and microphone names",
  "protected-media": "Protected media",
  "storage-access": "Stored data in other sites",
  other: "Other features",
  popups: "Pop-ups",
});

export const POPUP_BLOCKED_TEXT = "Pop-up blocked";
export const RESUBMIT_TEXT = "To show this page again, the form data must be sent again. Send it?";
const LEAVE_TEXT = "This page asks whether you want to leave it. Changes you made may not be saved.";

function hostOf(address) {
  try {
    return new URL(address).host;
  } catch {
    return address;
  }
}

// "it was not issued by an authority this computer trusts and it has expired"
export function certificateReasons(problems) {
  const known = (Array.isArray(problems) ? problems : []).filter((name) => name in CERTIFICATE_PROBLEMS);
  const texts = (known.length > 0 ? known : ["other"]).map((name) => CERTIFICATE_PROBLEMS[name]);
  return texts.length < 2 ? texts.join("") : `${texts.slice(0, -1).join(", ")} and ${texts.at(-1)}`;
}

// What went wrong and what to try, for each reason the host gives.
export function describeLoadFailure(failure) {
  const host = hostOf(failure.url);
  switch (failure.reason) {
    case "refused":
      return {
        reason: `The server at ${host} refused the connection.`,
        advice: "Check the address. The site may be down or restarting: try again in a moment.",
      };
    case "unknown-host":
      return {
        reason: `No server named ${host} could be found.`,
        advice: "Check the spelling of the address and that this computer is connected to the network.",
      };
    case "timed-out":
      return {
        reason: `The server at ${host} took too long to answer.`,
        advice: "The site may be busy: try again in a moment, or check this computer's network connection.",
      };
    case "certificate":
      return {
        reason: `The certificate of ${host} is not trusted: ${certificateReasons(failure.certificate)}.`,
        advice:
          "Someone may be pretending to be this site to read what you send it. Go back unless you know why its certificate is not trusted.",
      };
    case "network":
      return {
        reason: `The connection to ${host} failed.`,
        advice: "Check this computer's network connection and try again.",
      };
    default:
      return {
        reason: `The page at ${host} could not be loaded.`,
        advice: "Try again in a moment.",
      };
  }
}

// The certificate problems of what the tab shows, or null when nothing says it is unsafe.
export function certificateTrouble(tab) {
  if (tab.loadFailure?.reason === "certificate") {
    return tab.loadFailure.certificate ?? [];
  }
  if (tab.security?.state === "certificate-error") {
    return tab.security.problems;
  }
  // Until the page says otherwise, a host whose certificate was let through stays suspect.
  if (tab.security === null && tab.url.startsWith("https:") && certificateExceptions.has(hostOf(tab.url))) {
    return ["other"];
  }
  return null;
}

// A poll re-renders this with nothing changed: it writes only what differs.
function setFlag(node, name, on) {
  if (on !== name in node.dataset) {
    if (on) {
      node.dataset[name] = "";
    } else {
      delete node.dataset[name];
    }
  }
}

export function renderCertificateState(tab) {
  const trouble = tab.url !== "" && certificateTrouble(tab) !== null;
  const scheme = element("scheme");
  setFlag(scheme, "warning", trouble);
  if (trouble) {
    if (scheme.hidden) {
      scheme.hidden = false;
    }
    setText(scheme, "Certificate error");
  }
  setFlag(element("address-form"), "warning", trouble);
  return trouble;
}

export function connectionInformation(tab) {
  const trouble = certificateTrouble(tab);
  if (trouble !== null) {
    return `This page's certificate was not trusted: ${certificateReasons(trouble)}. The connection may not be private.`;
  }
  return null;
}

export function renderLoadFailure(tab) {
  const failure = tab.loadFailure;
  const section = element("load-failure");
  // A dialog of the document still shown behind the failure is drawn in its place meanwhile.
  section.hidden = failure === null || tab.dialogs.length > 0 || state.quickTabsOpen || state.sitePermissionsOpen;
  if (failure === null) {
    return;
  }
  const { reason, advice } = describeLoadFailure(failure);
  const certificate = failure.reason === "certificate";
  setText(element("load-failure-address"), failure.url);
  setText(element("load-failure-reason"), reason);
  setText(element("load-failure-advice"), advice);
  setText(element("load-failure-detail"), failure.message ? `The engine said: ${failure.message}` : "");
  element("load-failure-detail").hidden = !failure.message;
  element("load-failure-retry").hidden = certificate;
  element("load-failure-back").hidden = !certificate;
  element("load-failure-anyway").hidden = !certificate;
  section.dataset.kind = certificate ? "certificate" : "connection";
}

export function renderNoticeBar(tab) {
  const notice = tab.notices[0];
  const bar = element("notice-bar");
  bar.hidden = notice === undefined;
  if (notice === undefined) {
    return;
  }
  const popup = notice.permission === "popups";
  setText(element("notice-text"), popup ? POPUP_BLOCKED_TEXT : PERMISSION_TEXTS[notice.permission]);
  bar.title = notice.site;
  element("notice-allow").hidden = popup;
  element("notice-block").hidden = popup;
  element("notice-popups").hidden = !popup;
}

// The dialog the tab waits on, drawn in the viewport in place of its page.
export function renderPageDialog(tab) {
  const dialog = tab.dialogs[0];
  const section = element("page-dialog");
  section.hidden = dialog === undefined || state.quickTabsOpen || state.sitePermissionsOpen;
  if (dialog === undefined) {
    return;
  }
  if (section.dataset.shown === String(dialog.key)) {
    return;
  }
  // A new dialog: its texts, and the input emptied of what an earlier one was given.
  section.dataset.shown = String(dialog.key);
  section.dataset.kind = dialog.kind;
  const leave = dialog.kind === "beforeunload";
  const resubmit = dialog.kind === "resubmit";
  setText(
    element("page-dialog-heading"),
    resubmit ? "Send the form again?" : leave ? "Leave this page?" : `The page at ${hostOf(dialog.url)} says:`,
  );
  setText(element("page-dialog-message"), resubmit ? RESUBMIT_TEXT : leave ? LEAVE_TEXT : dialog.message);
  const input = element("page-dialog-input");
  input.hidden = dialog.kind !== "prompt";
  input.value = dialog.kind === "prompt" ? dialog.defaultText : "";
  element("page-dialog-stop-row").hidden = !dialog.offerStop;
  element("page-dialog-stop").checked = false;
  setText(element("page-dialog-ok"), resubmit ? "Send" : leave ? "Leave" : "OK");
  setText(element("page-dialog-cancel"), leave ? "Stay" : "Cancel");
  element("page-dialog-cancel").hidden = dialog.kind === "alert";
}

// What the rows built here do when clicked, handed down once by start-up.
let removeAction = () => {};

export function setSitePermissionAction(remove) {
  removeAction = remove;
}

export function renderSitePermissions() {
  element("site-permissions").hidden = !state.sitePermissionsOpen;
  if (!state.sitePermissionsOpen) {
    return;
  }
  const rows = sitePermissions.map((entry) => {
    const row = document.createElement("div");
    row.className = "site-permission";
    const site = document.createElement("span");
    site.className = "site-permission-site";
    site.textContent = entry.site;
    site.title = entry.site;
    const what = document.createElement("span");
    what.textContent = PERMISSION_NAMES[entry.permission] ?? entry.permission;
    const answer = document.createElement("span");
    answer.className = entry.allowed ? "site-permission-allowed" : "site-permission-blocked";
    answer.textContent = entry.allowed ? "Allowed" : "Blocked";
    const button = document.createElement("button");
    button.type = "button";
    button.className = "tool labeled";
    button.textContent = "Remove";
    button.setAttribute("aria-label", `Remove ${PERMISSION_NAMES[entry.permission] ?? entry.permission} for ${entry.site}`);
    button.addEventListener("click", () => removeAction(entry));
    row.append(site, what, answer, button);
    return row;
  });
  if (rows.length === 0) {
    const empty = document.createElement("p");
    empty.textContent = "No site has been allowed or blocked anything yet.";
    rows.push(empty);
  }
  element("site-permissions-list").replaceChildren(...rows);
}
