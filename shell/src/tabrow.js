// The tab row when its tabs do not fit: the wheel scrolls it, an arrow at each end says there is
// more and scrolls, and after any change of the tabs the current one is fully in view.
import { element, setProperty } from "./elements.js";

// A wheel notch in lines or pages, in pixels; most wheels report pixels already.
const LINE_PX = 40;

function maxScroll(strip) {
  return Math.max(0, strip.scrollWidth - strip.clientWidth);
}

function updateArrows(strip, back, forward) {
  const max = maxScroll(strip);
  // Sub-pixel layouts leave a fraction of overflow that nobody can see.
  const overflowing = max > 1;
  setProperty(back, "hidden", !overflowing);
  setProperty(forward, "hidden", !overflowing);
  setProperty(back, "disabled", !overflowing || strip.scrollLeft <= 1);
  setProperty(forward, "disabled", !overflowing || strip.scrollLeft >= max - 1);
}

// Scrolls the strip, and only the strip, so that the selected tab shows whole.
export function keepCurrentTabInView(strip = element("tabs")) {
  const selected = strip.querySelector('[aria-selected="true"]')?.closest(".tab");
  if (!selected) return;
  const box = strip.getBoundingClientRect();
  const tab = selected.getBoundingClientRect();
  if (tab.left < box.left) {
    strip.scrollLeft -= box.left - tab.left;
  } else if (tab.right > box.right) {
    strip.scrollLeft += Math.min(tab.right - box.right, tab.left - box.left);
  }
}

function wheelDelta(event, strip) {
  const delta = Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : event.deltaY;
  if (event.deltaMode === WheelEvent.DOM_DELTA_LINE) return delta * LINE_PX;
  if (event.deltaMode === WheelEvent.DOM_DELTA_PAGE) return delta * strip.clientWidth;
  return delta;
}

export function wireTabRow() {
  const strip = element("tabs");
  const back = element("tabs-scroll-back");
  const forward = element("tabs-scroll-forward");
  const update = () => updateArrows(strip, back, forward);
  const step = () => Math.max(strip.clientWidth * 0.8, 1);

  for (const node of [strip, back, forward]) {
    node.addEventListener(
      "wheel",
      (event) => {
        if (maxScroll(strip) <= 1 || event.ctrlKey) return;
        const delta = wheelDelta(event, strip);
        if (delta === 0) return;
        event.preventDefault();
        strip.scrollLeft += delta;
      },
      { passive: false },
    );
  }
  // The arrows must not take the focus from where the user typed.
  for (const arrow of [back, forward]) {
    arrow.addEventListener("mousedown", (event) => event.preventDefault());
  }
  back.addEventListener("click", () => {
    strip.scrollLeft -= step();
  });
  forward.addEventListener("click", () => {
    strip.scrollLeft += step();
  });
  strip.addEventListener("scroll", update, { passive: true });
  new ResizeObserver(() => {
    update();
    keepCurrentTabInView(strip);
  }).observe(strip);
  new MutationObserver(() => {
    keepCurrentTabInView(strip);
    update();
  }).observe(strip, { childList: true, subtree: true, attributes: true, attributeFilter: ["aria-selected"] });
  update();
}
