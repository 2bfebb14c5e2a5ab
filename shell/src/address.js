// Turns what the user types into an address a page view may open, and wires the three text forms.
import { element } from "./elements.js";
import { queueOperation } from "./operations.js";
import { state } from "./state.js";
import { loadAddress } from "./tabs.js";

// The search provider: its search address, with the query going into the key `q`.
export const SEARCH_PROVIDER = "https://www.google.com/search";

// Both anchored at the start; what follows the host part is not examined beyond its first character.
// \w without the u flag is ASCII only, so host names with other letters are searched instead.
const HOST_LIKE = /^(?:localhost|\[[\da-f:]+\]|(?:[\w-]+\.)+[\w-]+)(?::\d+)?(?:[/?#]|$)/i;
const LOOPBACK = /^(?:localhost|127(?:\.\d{1,3}){3}|\[::1\])(?::\d+)?(?:[/?#]|$)/i;
const WEB_SCHEME = /^https?:/i;
const ANY_SCHEME = /^[a-z][a-z\d+.-]*:/i;

export function searchAddress(query) {
  const address = new URL(SEARCH_PROVIDER);
  address.searchParams.set("q", query);
  return address.href;
}

// Yields an absolute http or https address, a search address, or throws an Error to show the user.
export function resolveAddress(text) {
  const trimmed = text.trim();
  const explicit = WEB_SCHEME.test(trimmed);
  if (explicit || (!/\s/.test(trimmed) && HOST_LIKE.test(trimmed))) {
    let source = trimmed;
    if (!explicit) {
      source = (LOOPBACK.test(trimmed) ? "http://" : "https://") + trimmed;
    }
    const address = new URL(source);
    if (address.username !== "" || address.password !== "") {
      throw new Error("Enter an address without a username or password.");
    }
    return address.href;
  }
  if (ANY_SCHEME.test(trimmed)) {
    throw new Error("Only HTTP and HTTPS addresses can be opened.");
  }
  return searchAddress(trimmed);
}

const FORMS = [
  { form: "address-form", input: "address", resolve: resolveAddress, emptyAfterLoad: false },
  { form: "search-form", input: "search", resolve: searchAddress, emptyAfterLoad: true },
  { form: "start-search-form", input: "start-search", resolve: resolveAddress, emptyAfterLoad: true },
];

export function wireAddressForms() {
  for (const { form, input, resolve, emptyAfterLoad } of FORMS) {
    const field = element(input);
    // While the suggestions list is open, the engine spends Enter on closing it (or on taking the
    // highlighted entry) and submits nothing; a user pressing Enter still means "go".
    let enterPending = false;
    field.addEventListener("keydown", (event) => {
      if (event.key !== "Enter" || event.isComposing) {
        return;
      }
      enterPending = true;
      setTimeout(() => {
        if (enterPending) {
          enterPending = false;
          element(form).requestSubmit();
        }
      }, 0);
    });
    element(form).addEventListener("submit", (event) => {
      enterPending = false;
      event.preventDefault();
      const text = field.value.trim();
      if (text === "") {
        return;
      }
      queueOperation(async () => {
        const loaded = await loadAddress(state.currentTab, resolve(text));
        // Outside the desktop host, or when the host refuses the load, the typed text is kept.
        if (emptyAfterLoad && loaded) {
          field.value = "";
        }
      });
    });
  }

  // A press on Go would otherwise take the focus from the field before the form is submitted.
  element("go").addEventListener("mousedown", (event) => event.preventDefault());

  const address = element("address");
  holdGoDuringRightPress(address);
  address.addEventListener("focus", () => {
    state.addressEditing = true;
  });
  address.addEventListener("blur", () => {
    state.addressEditing = false;
  });
  // Selecting a tab clears the flag while the field may keep the focus (Ctrl+W, Ctrl+T typed in
  // it); what the user types afterwards must not be replaced by the next poll or event.
  address.addEventListener("input", () => {
    state.addressEditing = true;
  });
  address.addEventListener("keydown", (event) => {
    if (event.key === "Escape") {
      address.value = state.currentTab.url;
      address.select();
    }
  });
}

// A right press focuses the field, which shows Go and shortens the field before the engine looks
// at what lies under the pointer to choose a menu: near the field's end that would be Go or the
// history button, and the chrome's bars menu instead of the field's own. Go waits until the menu
// has been chosen.
function holdGoDuringRightPress(address) {
  const go = element("go");
  let held = false;
  const release = () => {
    if (held) {
      held = false;
      go.hidden = false;
    }
  };
  element("address-form").addEventListener("mousedown", (event) => {
    if (event.button === 2 && document.activeElement !== address) {
      held = true;
      go.hidden = true;
    }
  });
  // After every listener of this menu request has seen the field under the pointer.
  document.addEventListener("contextmenu", () => setTimeout(release, 0));
  document.addEventListener("mouseup", release);
}
