// What the driver needs of the desktop to run whole browsers from outside: a window manager and a
// session bus when the display has none, the probe that reads /proc and the screen, typing, and
// ending a program with every process it started.
import { execFile, spawn } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { setTimeout as sleep } from "node:timers/promises";

export const nowNs = () => process.hrtime.bigint();
export const msBetween = (start, end) => Number(BigInt(end) - BigInt(start)) / 1e6;

function run(program, args, env = process.env) {
  return new Promise((done) => {
    execFile(program, args, { env, timeout: 10_000 }, (error, stdout) => done({ ok: !error, stdout, error }));
  });
}

export async function onPath(program) {
  return (await run("sh", ["-c", `command -v "$1"`, "sh", program])).ok;
}

// The probe answers one command at a time, in order.
export class Probe {
  constructor(program, env) {
    this.child = spawn(program, [], { env, stdio: ["pipe", "pipe", "inherit"] });
    this.lines = createInterface({ input: this.child.stdout });
    this.waiting = [];
    this.lines.on("line", (line) => this.waiting.shift()?.done(line));
    this.child.once("exit", () => {
      for (const { failed } of this.waiting.splice(0)) {
        failed(new Error("the probe ended"));
      }
    });
  }

  // Resolves with the answer's words after "ok", or null for "gone" and "timeout"; rejects on
  // "error".
  ask(command) {
    return new Promise((done, failed) => {
      this.waiting.push({
        done: (line) => {
          const [status, ...words] = line.split(" ");
          if (status === "ok") done(words);
          else if (status === "gone" || status === "timeout") done(null);
          else failed(new Error(`probe: ${words.join(" ") || line}`));
        },
        failed,
      });
      this.child.stdin.write(`${command}\n`);
    });
  }

  async pssKib(pid) {
    const answer = await this.ask(`pss ${pid}`);
    return answer === null ? null : Number(answer[0]);
  }

  close() {
    this.child.stdin.end();
  }
}

// A window manager (for focus and placement, as on a desktop) and a session bus, started for the
// run when the display has none; stop() ends what was started here.
export async function startSession(env) {
  const started = [];
  const added = {};
  const hasManager = (await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], env)).stdout?.includes("window id");
  if (!hasManager && (await onPath("openbox"))) {
    const manager = spawn("openbox", ["--sm-disable"], { env, stdio: "ignore" });
    started.push(manager);
    for (let i = 0; i < 100; i++) {
      if ((await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], env)).stdout?.includes("window id")) break;
      await sleep(50);
    }
  }
  if (!env.DBUS_SESSION_BUS_ADDRESS && (await onPath("dbus-daemon"))) {
    const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
      env,
      stdio: ["ignore", "pipe", "ignore"],
    });
    started.push(bus);
    const address = await new Promise((done) => {
      createInterface({ input: bus.stdout }).once("line", done);
      bus.once("exit", () => done(""));
    });
    if (address) added.DBUS_SESSION_BUS_ADDRESS = address;
  }
  return {
    env: added,
    stop() {
      for (const child of started) child.kill("SIGTERM");
    },
  };
}

// Types into the focused window of the display, as a user's keys go in; `stop` is asked before
// each step and ends the typing early. Each step is an xdotool run of its own: `type` takes every
// word after it as text, and a `key` after `windowactivate` in one run would be sent to the window
// directly, which programs ignore.
export async function typeKeys(steps, env, stop = () => false) {
  for (const step of steps) {
    if (stop()) return;
    const args = step.activate
      ? ["windowactivate", String(step.activate)]
      : step.key
        ? ["key", "--clearmodifiers", step.key]
        : // Fast, but not so fast that a text field's completion drops or reorders keys.
          ["type", "--clearmodifiers", "--delay", "4", step.text];
    const result = await run("xdotool", args, env);
    if (!result.ok) throw new Error(`xdotool ${args[0]} failed: ${result.error.message}`);
  }
}

// A process that has ended but is not reaped yet counts as gone.
function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

// Profile folders of a program's own (HOME, XDG_*, a private runtime folder, a download folder
// named in the user's dirs as a desktop session has them), kept over its runs as a user's are.
export function profileEnv(root, name, base = process.env) {
  const home = join(root, name);
  const env = { ...base, HOME: home };
  for (const [key, folder] of [
    ["XDG_DATA_HOME", "data"],
    ["XDG_CACHE_HOME", "cache"],
    ["XDG_CONFIG_HOME", "config"],
    ["XDG_RUNTIME_DIR", "runtime"],
  ]) {
    env[key] = join(home, folder);
    mkdirSync(env[key], { recursive: true, mode: 0o700 });
  }
  mkdirSync(join(home, "Downloads"), { recursive: true });
  writeFileSync(join(env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  return env;
}

// Every run starts from an empty profile, as a first start does: a program ended by the bench
// would otherwise bring back the tabs of the run before it. The cache folder stays, and with it
// the warm shader cache.
export function emptyProfileData(env) {
  rmSync(env.XDG_DATA_HOME, { recursive: true, force: true });
  mkdirSync(env.XDG_DATA_HOME, { recursive: true, mode: 0o700 });
}

// Resolves once none of the processes runs, or after the bound.
export async function allEnded(pids, boundMs = 15_000) {
  const deadline = Date.now() + boundMs;
  while (pids.some(alive) && Date.now() < deadline) {
    await sleep(20);
  }
}

// Ends a program and every process it started: a polite request first, then, for what is left
// after a grace, a kill. Resolves once none of them runs.
export async function endTree(child, probe) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const members = (await probe.ask(`tree ${child.pid}`).catch(() => null)) ?? [String(child.pid)];
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    child.kill("SIGTERM");
  }
  await allEnded(members, 5000);
  for (const pid of members.filter(alive)) {
    try {
      process.kill(Number(pid), "SIGKILL");
    } catch {
      // Gone in between.
    }
  }
  await allEnded(members, 5000);
}
