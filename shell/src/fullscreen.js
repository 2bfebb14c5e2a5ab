// Full screen: the window fills the screen and the chrome's bars slide away, leaving the top few
// pixels of the header; the pointer there brings them back until it leaves them again.
import { hostWindow, inDesktopHost } from "./host.js";
import { state } from "./state.js";

const HIDE_DELAY_MS = 400;
let hideTimer = null;

function showBars(shown) {
  clearTimeout(hideTimer);
  hideTimer = null;
  document.documentElement.toggleAttribute("data-bars-shown", shown);
}

export async function setFullScreen(on) {
  if (!inDesktopHost || state.fullScreen === on) {
    return;
  }
  await hostWindow.setFullScreen(on);
  state.fullScreen = on;
  document.documentElement.toggleAttribute("data-full-screen", on);
  showBars(false);
}

export function toggleFullScreen() {
  return setFullScreen(!state.fullScreen);
}

export function wireFullScreen() {
  const chrome = document.querySelector(".chrome");
  chrome.addEventListener("mouseenter", () => {
    if (state.fullScreen) showBars(true);
  });
  chrome.addEventListener("mouseleave", () => {
    // A field of the bars being typed in keeps them.
    if (!state.fullScreen || chrome.contains(document.activeElement)) return;
    clearTimeout(hideTimer);
    hideTimer = setTimeout(() => showBars(false), HIDE_DELAY_MS);
  });
  chrome.addEventListener("focusin", () => {
    if (state.fullScreen) showBars(true);
  });
  chrome.addEventListener("focusout", (event) => {
    if (state.fullScreen && !chrome.contains(event.relatedTarget) && !chrome.matches(":hover")) showBars(false);
  });
}
