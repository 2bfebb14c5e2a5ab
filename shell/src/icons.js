// The icon set: every picture is inlined into the script by the build, keyed by its name.
import addFavorite from "../assets/vexa/add-favorite.png";
import backDisabled from "../assets/vexa/back-disabled.png";
import backHot from "../assets/vexa/back-hot.png";
import backPressed from "../assets/vexa/back-pressed.png";
import back from "../assets/vexa/back.png";
import captionClose from "../assets/vexa/caption-close.png";
import captionMaximize from "../assets/vexa/caption-maximize.png";
import captionMinimize from "../assets/vexa/caption-minimize.png";
import chevron from "../assets/vexa/chevron.png";
import close from "../assets/vexa/close.png";
import cmdFavbar from "../assets/vexa/cmd-favbar.png";
import cmdFeed from "../assets/vexa/cmd-feed.png";
import cmdHelp from "../assets/vexa/cmd-help.png";
import cmdHome from "../assets/vexa/cmd-home.png";
import cmdMail from "../assets/vexa/cmd-mail.png";
import cmdPrint from "../assets/vexa/cmd-print.png";
import cmdQuicktabs from "../assets/vexa/cmd-quicktabs.png";
import cmdStar from "../assets/vexa/cmd-star.png";
import down from "../assets/vexa/down.png";
import feed from "../assets/vexa/feed.png";
import file from "../assets/vexa/file.png";
import forwardDisabled from "../assets/vexa/forward-disabled.png";
import forwardHot from "../assets/vexa/forward-hot.png";
import forwardPressed from "../assets/vexa/forward-pressed.png";
import forward from "../assets/vexa/forward.png";
import globeLarge from "../assets/vexa/globe-large.png";
import globe from "../assets/vexa/globe.png";
import goHot from "../assets/vexa/go-hot.png";
import goPressed from "../assets/vexa/go-pressed.png";
import go from "../assets/vexa/go.png";
import grid from "../assets/vexa/grid.png";
import help from "../assets/vexa/help.png";
import history from "../assets/vexa/history.png";
import home from "../assets/vexa/home.png";
import internet from "../assets/vexa/internet.png";
import lock from "../assets/vexa/lock.png";
import print from "../assets/vexa/print.png";
import reloadHot from "../assets/vexa/reload-hot.png";
import reloadPressed from "../assets/vexa/reload-pressed.png";
import reload from "../assets/vexa/reload.png";
import search from "../assets/vexa/search.png";
import securityLock from "../assets/vexa/security-lock.png";
import securityWarning from "../assets/vexa/security-warning.png";
import shield from "../assets/vexa/shield.png";
import star from "../assets/vexa/star.png";
import stopHot from "../assets/vexa/stop-hot.png";
import stopPressed from "../assets/vexa/stop-pressed.png";
import stop from "../assets/vexa/stop.png";
import tab from "../assets/vexa/tab.png";
import travelBgHot from "../assets/vexa/travel-bg-hot.png";
import travelBg from "../assets/vexa/travel-bg.png";
import up from "../assets/vexa/up.png";
import zoom from "../assets/vexa/zoom.png";
import { element } from "./elements.js";

const ICONS = new Map(
  Object.entries({
    "add-favorite": addFavorite,
    "back-disabled": backDisabled,
    "back-hot": backHot,
    "back-pressed": backPressed,
    back,
    "caption-close": captionClose,
    "caption-maximize": captionMaximize,
    "caption-minimize": captionMinimize,
    chevron,
    close,
    "cmd-favbar": cmdFavbar,
    "cmd-feed": cmdFeed,
    "cmd-help": cmdHelp,
    "cmd-home": cmdHome,
    "cmd-mail": cmdMail,
    "cmd-print": cmdPrint,
    "cmd-quicktabs": cmdQuicktabs,
    "cmd-star": cmdStar,
    down,
    feed,
    file,
    "forward-disabled": forwardDisabled,
    "forward-hot": forwardHot,
    "forward-pressed": forwardPressed,
    forward,
    globe,
    "globe-large": globeLarge,
    "go-hot": goHot,
    "go-pressed": goPressed,
    go,
    grid,
    help,
    history,
    home,
    internet,
    lock,
    print,
    "reload-hot": reloadHot,
    "reload-pressed": reloadPressed,
    reload,
    search,
    "security-lock": securityLock,
    "security-warning": securityWarning,
    shield,
    star,
    "stop-hot": stopHot,
    "stop-pressed": stopPressed,
    stop,
    tab,
    "travel-bg-hot": travelBgHot,
    "travel-bg": travelBg,
    up,
    zoom,
  }),
);

const STATES = ["disabled", "hot", "pressed"];

// The controls that carry an icon with state pictures and a tooltip.
const CONTROL_ICONS = [
  ["back", "back"],
  ["forward", "forward"],
  ["reload", "reload"],
  ["stop", "stop"],
  ["favorites", "cmd-star"],
  ["bookmark", "cmd-favbar"],
  ["quick-tabs", "cmd-quicktabs"],
  ["reopen", "tab"],
  ["restore-session", "tab"],
  ["go", "go"],
  ["new-tab", "tab"],
  ["search-button", "search"],
  ["home", "cmd-home"],
  ["feeds", "cmd-feed"],
  ["mail", "cmd-mail"],
  ["print", "cmd-print"],
  ["toolbar-help", "cmd-help"],
  ["close-appearance", "close"],
  ["close-favorites", "close"],
  ["close-downloads", "close"],
  ["close-shortcuts", "close"],
  ["find-previous", "up"],
  ["find-next", "down"],
  ["close-find", "close"],
  ["notice-close", "close"],
  ["close-site-permissions", "close"],
  ["start-favorites", "star"],
];

// The picture of an icon of the set, as an image's source.
export function iconSource(name) {
  const source = ICONS.get(name);
  if (source === undefined) {
    throw new Error(`The icon set has no picture named "${name}".`);
  }
  return source;
}

export function createIconImage(name) {
  const source = ICONS.get(name);
  if (source === undefined) {
    throw new Error(`The icon set has no picture named "${name}".`);
  }
  const image = document.createElement("img");
  image.src = source;
  image.alt = "";
  image.draggable = false;
  return image;
}

export function attachIcon(id, name) {
  const control = element(id);
  const normal = createIconImage(name);
  normal.className = "icon-normal";
  control.prepend(normal);
  for (const state of STATES) {
    if (!ICONS.has(`${name}-${state}`)) continue;
    const picture = createIconImage(`${name}-${state}`);
    picture.className = `icon-${state}`;
    control.append(picture);
    control.classList.add(`has-${state}-icon`);
  }
  // Taken once: a later change of the label keeps the first tooltip.
  control.title = control.getAttribute("aria-label") ?? control.textContent.trim();
  return control;
}

// Places every icon of the chrome; runs once, before anything else is wired.
export function placeIcons() {
  for (const [id, name] of CONTROL_ICONS) {
    attachIcon(id, name);
  }
  element("zoom-control").prepend(createIconImage("zoom"));
  element("internet-zone").prepend(createIconImage("internet"));
  element("notice-icon").append(createIconImage("shield"));
  element("search-icon").append(createIconImage("search"));
  element("caption-icon").append(createIconImage("globe"));
  element("address-icon").append(createIconImage("globe"));
}
