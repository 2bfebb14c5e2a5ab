// Whole browsers run from outside, as a user starts them: the shipped program beside the peers a
// user would pick instead (GNOME Web, Chromium). The same steps for each: launch to the first page
// painted on the screen (the address given on the command line, or typed into the window), the
// memory of every process at one tab and per extra tab, and the processor time while idle with
// one page shown.
import { spawn } from "node:child_process";
import { existsSync, rmSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { endTree, msBetween, nowNs, onPath, typeKeys } from "./desktop.mjs";

// Pixels of the page's colour on the probe's rows that count as the page painted: a good part of
// any browser's page area, far more than a favicon or a tab's thumbnail.
const PAGE_PIXELS = 4000;
const LAUNCH_LIMIT_MS = 30_000;
const RETYPE_PAUSE_MS = 100;
// A new tab's keys wait this long after Ctrl+T, so that none of them lands in the tab before it.
const NEW_TAB_PAUSE_MS = 300;
const IDLE_LEAD_IN_MS = 2000;
const SETTLE_INTERVAL_MS = 100;
const SETTLE_SAMPLES = 30;

export const MODES = { commandLine: "command line", typed: "typed" };

// The browsers of the table, in its column order. `commandLine` is true when the program opens
// an address given as its argument, "probe" when the driver must find out.
export function browsers({ build, root }) {
  return [
    {
      key: "ours",
      name: "ours",
      program: join(build, "host", "tavrolin-browser"),
      commandLine: "probe",
      args: (url) => (url ? [url] : []),
    },
    {
      key: "epiphany",
      name: "GNOME Web",
      program: "epiphany-browser",
      commandLine: true,
      // A profile of its own makes it an instance of its own; without its saved session it
      // starts with only the page asked for, as the others do.
      args: (url, profile) => [`--profile=${join(profile, "epiphany")}`, ...(url ? [url] : [])],
      prepare: (profile) => rmSync(join(profile, "epiphany", "session_state.xml"), { force: true }),
    },
    {
      key: "chromium",
      name: "Chromium",
      program: "chromium",
      commandLine: true,
      args: (url, profile) => [
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-gpu",
        `--user-data-dir=${join(profile, "chromium")}`,
        ...(root ? ["--no-sandbox"] : []),
        ...(url ? [url] : []),
      ],
    },
  ];
}

export async function installed(browser) {
  return browser.program.includes("/") ? existsSync(browser.program) : onPath(browser.program);
}

// Colours no browser's own chrome uses, a new one for every page loaded in the run, so that a
// page left on the screen by an earlier step is never taken for the one awaited.
export class Colours {
  #next = 0;
  next() {
    const n = this.#next++;
    const hue = (n * 137.508 + 20) % 360;
    const [r, g, b] = hsvToRgb(hue, 0.8, 0.6 + (n % 3) * 0.1);
    return [r, g, b].map((c) => c.toString(16).padStart(2, "0")).join("");
  }
}

function hsvToRgb(hue, saturation, value) {
  const chroma = value * saturation;
  const x = chroma * (1 - Math.abs(((hue / 60) % 2) - 1));
  const base = value - chroma;
  const [r, g, b] =
    hue < 60 ? [chroma, x, 0] : hue < 120 ? [x, chroma, 0] : hue < 180 ? [0, chroma, x] : hue < 240 ? [0, x, chroma] : hue < 300 ? [x, 0, chroma] : [chroma, 0, x];
  return [r, g, b].map((c) => Math.round((c + base) * 255));
}

// One browser's run: launch, then optionally the steady figures, then the end of every process.
export class BrowserRun {
  constructor(browser, { probe, server, colours, env, profile }) {
    Object.assign(this, { browser, probe, server, colours, env, profile });
    this.child = null;
    this.window = null;
    this.errors = "";
  }

  // Resolves with { ms, attempts }: from the spawn to the page's pixels on the screen.
  async launch(mode) {
    const colour = this.colours.next();
    const url = this.server.pageIn(colour);
    this.browser.prepare?.(this.profile);
    const args = this.browser.args(mode === MODES.commandLine ? url : null, this.profile);
    const since = nowNs();
    this.child = spawn(this.browser.program, args, {
      env: this.env,
      detached: true,
      stdio: ["ignore", "ignore", "pipe"],
    });
    this.child.stderr.on("data", (chunk) => {
      this.errors = (this.errors + chunk).slice(-2000);
    });
    this.exited = new Promise((done) => this.child.once("exit", (code, signal) => done(signal ?? `status ${code}`)));
    if (mode === MODES.commandLine) {
      const seen = await this.#race(this.probe.ask(`watch ${colour} ${PAGE_PIXELS} ${LAUNCH_LIMIT_MS}`));
      if (seen === null) {
        throw new Error(`no page was painted within ${LAUNCH_LIMIT_MS / 1000} s`);
      }
      return { ms: msBetween(since, seen[0]), attempts: 0 };
    }
    await this.#findWindow();
    const { seenNs, attempts } = await this.#typeAndWatch(url, colour, []);
    return { ms: msBetween(since, seenNs), attempts };
  }

  // Whether the program shows an address given on its command line (for a program that may not
  // take one yet): the page must show within the time a launch takes.
  async opensCommandLine() {
    const colour = this.colours.next();
    this.browser.prepare?.(this.profile);
    this.child = spawn(this.browser.program, this.browser.args(this.server.pageIn(colour), this.profile), {
      env: this.env,
      detached: true,
      stdio: ["ignore", "ignore", "ignore"],
    });
    this.exited = new Promise((done) => this.child.once("exit", (code, signal) => done(signal ?? `status ${code}`)));
    try {
      await this.#findWindow();
      const seen = await this.#race(this.probe.ask(`watch ${colour} ${PAGE_PIXELS} 8000`));
      return seen !== null;
    } catch {
      return false;
    } finally {
      await this.end();
    }
  }

  // The memory at one tab, the idle processor time and the memory with each further tab.
  async steady({ tabs, idleMs }) {
    const pssKib = [await this.#settledPss()];
    let idleCpuMs = null;
    if (idleMs > 0) {
      await sleep(Math.min(IDLE_LEAD_IN_MS, idleMs));
      const answer = await this.probe.ask(`cpu ${this.child.pid} ${idleMs}`);
      if (answer === null) throw new Error("the browser ended while its processor time was read");
      idleCpuMs = ((Number(answer[0]) / 1e6) * 10_000) / idleMs;
    }
    if (this.window === null) {
      await this.#findWindow();
    }
    for (let n = 2; n <= tabs; n++) {
      const colour = this.colours.next();
      await typeKeys([{ activate: this.window }, { key: "ctrl+t" }], this.env);
      await sleep(NEW_TAB_PAUSE_MS);
      await this.#typeAndWatch(this.server.pageIn(colour), colour, []);
      pssKib.push(await this.#settledPss());
    }
    return { pssKib, idleCpuMs };
  }

  async end() {
    if (this.child) {
      await endTree(this.child, this.probe);
    }
  }

  // Rejects as soon as the program ends on its own, with what it said.
  #race(promise) {
    return Promise.race([
      promise,
      this.exited.then((how) => {
        throw new Error(`the browser ended (${how})${this.errors ? `: ${this.errors.trim().split("\n").pop()}` : ""}`);
      }),
    ]);
  }

  async #findWindow() {
    const found = await this.#race(this.probe.ask(`window ${this.child.pid} ${LAUNCH_LIMIT_MS}`));
    if (found === null) {
      throw new Error(`no window showed within ${LAUNCH_LIMIT_MS / 1000} s`);
    }
    this.window = found[1];
  }

  // Types the address into the window, after the keys in `first`, until it reaches the server,
  // then waits for the page on the screen. Keys typed before a window takes them (before its
  // chrome is ready) are lost, so the typing goes on from the moment the window shows: the first
  // attempt the window takes starts at most one attempt and a pause (about 0.25 s) after it
  // could, and the check before each key ends the typing once the page is asked for.
  async #typeAndWatch(url, colour, first) {
    const deadline = Date.now() + LAUNCH_LIMIT_MS;
    const asked = () => this.server.requested.has(colour);
    const text = url.replace(/^http:\/\//, "");
    let attempts = 0;
    while (!asked()) {
      if (Date.now() > deadline) {
        throw new Error(`a typed address never reached the server within ${LAUNCH_LIMIT_MS / 1000} s`);
      }
      if (attempts > 0) {
        // A page view's process may take a while to ask for an address it was given; typing
        // again too soon would start its load over.
        await sleep(RETYPE_PAUSE_MS);
      }
      const steps = attempts === 0 ? [{ activate: this.window }, ...first] : [];
      steps.push({ key: "ctrl+l" }, { text }, { key: "Return" });
      attempts += 1;
      await this.#race(typeKeys(steps, this.env, asked));
    }
    const seen = await this.#race(this.probe.ask(`watch ${colour} ${PAGE_PIXELS} ${LAUNCH_LIMIT_MS}`));
    if (seen === null) {
      throw new Error(`a typed page was asked for but not painted within ${LAUNCH_LIMIT_MS / 1000} s`);
    }
    return { seenNs: seen[0], attempts };
  }

  // Samples the memory of every process of the browser until two samples in a row agree.
  async #settledPss() {
    let last = -1;
    for (let left = SETTLE_SAMPLES; ; left--) {
      const kib = await this.probe.pssKib(this.child.pid);
      if (kib === null) throw new Error("the browser ended while its memory was read");
      if ((last > 0 && Math.abs(kib - last) <= 0.01 * last) || left <= 1) return kib;
      last = kib;
      await sleep(SETTLE_INTERVAL_MS);
    }
  }
}
