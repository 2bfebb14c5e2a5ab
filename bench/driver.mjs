// Runs the browser and the baseline alternately through the same scenario, starts them on an
// empty shader cache, times a download against curl and the URL parser against Node's, runs the
// peer browsers that are installed, and prints the tables of medians, ranges and ratios. See
// README.md here.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { Probe, allEnded, emptyProfileData, msBetween, nowNs, profileEnv, startSession } from "./desktop.mjs";
import { BrowserRun, Colours, MODES, browsers, installed } from "./peers.mjs";
import {
  absent,
  failed,
  figureOf,
  finishRow,
  gather,
  mainTable,
  median,
  peerTable,
  resultsJson,
  slope,
  stepFigure,
  unavailable,
} from "./report.mjs";
import { BenchServer } from "./server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
// The web platform tests' URL data lives outside the repository, never in it: in the folder
// TAVROLIN_WPT_URL_DIR names, else in shared/testdata beside the checkout or beside a folder above
// it, as the URL suite looks for it.
function urlTestData() {
  const named = process.env.TAVROLIN_WPT_URL_DIR;
  if (named) {
    return join(resolve(named), "urltestdata.json");
  }
  let folder = resolve(here, "..");
  for (;;) {
    const parent = dirname(folder);
    const candidate = join(parent, "shared", "testdata", "wpt-url", "urltestdata.json");
    if (existsSync(candidate) || parent === folder) {
      return candidate;
    }
    folder = parent;
  }
}
const URL_TEST_DATA = urlTestData();
const RUN_LIMIT_MS = 600_000;

const USAGE = "usage: bench/run [--quick] [--reps N] [--no-peers] [--only quick-tabs] [--out FILE] BUILD_DIR";
// Steps that run alone with --only, for a quicker look at one figure.
const ONLY = ["quick-tabs"];

function readArguments(argv) {
  const options = { quick: false, reps: 7, peers: true, only: null, out: null, build: null };
  for (let i = 0; i < argv.length; i++) {
    const argument = argv[i];
    if (argument === "--quick") {
      options.quick = true;
    } else if (argument === "--no-peers") {
      options.peers = false;
    } else if (argument === "--only") {
      options.only = argv[++i];
      if (!ONLY.includes(options.only)) {
        throw new Error(`--only takes ${ONLY.join(", ")}, not ${options.only ?? "nothing"}`);
      }
    } else if (argument === "--reps" || argument === "--out") {
      const value = argv[++i];
      if (value === undefined) {
        throw new Error(`missing value after ${argument}`);
      }
      if (argument === "--reps") {
        options.reps = Number(value);
        if (!Number.isInteger(options.reps) || options.reps < 1) {
          throw new Error(`not a repetition count: ${value}`);
        }
      } else {
        options.out = resolve(value);
      }
    } else if (options.build === null && !argument.startsWith("--")) {
      options.build = resolve(argument);
    } else {
      throw new Error(`unexpected argument ${argument}`);
    }
  }
  if (options.build === null) {
    throw new Error("the build directory is missing");
  }
  if (options.quick) {
    options.reps = 1;
  }
  options.out ??= join(options.build, "bench", "results.json");
  return options;
}

// How much each kind of run does. A quick run only shows that every step still works.
function plan(quick) {
  const full = !quick;
  return {
    tabs: full ? 50 : 3,
    memoryTabs: full ? 10 : 3,
    switchAt: full ? [2, 5, 50] : [2, 3],
    roundTripAt: full ? 10 : 3,
    quickTabsAt: full ? 20 : 3,
    idleMs: full ? 10_000 : 500,
    downloadBytes: full ? 200_000_000 : 4_000_000,
    peerTabs: full ? 5 : 2,
    scenario: full
      ? ["--switches", "20", "--batches", "10", "--calls", "200"]
      : ["--switches", "4", "--batches", "2", "--calls", "10"],
  };
}

// Only the start.
const START_ONLY = ["--tabs", "0"];

// Runs a bench program; resolves with what it wrote, which says itself which step failed, or with
// { crashed } when it wrote nothing.
function runProgram(program, args, env) {
  const out = args[args.indexOf("--out") + 1];
  rmSync(out, { force: true });
  emptyProfileData(env);
  return new Promise((done) => {
    const since = process.hrtime.bigint();
    const child = spawn(program, ["--since", String(since), ...args], {
      env,
      stdio: ["ignore", "ignore", "pipe"],
    });
    let errors = "";
    child.stderr.on("data", (chunk) => {
      errors = (errors + chunk).slice(-4000);
    });
    const timer = setTimeout(() => child.kill("SIGKILL"), RUN_LIMIT_MS);
    const finish = async (how) => {
      clearTimeout(timer);
      let figures = null;
      try {
        figures = JSON.parse(readFileSync(out, "utf8"));
      } catch {
        // Nothing written: the program ended before it could say why.
      }
      // The engine's processes end a moment after the program; the next program is not timed
      // while they still run.
      await allEnded(figures?.processes ?? []);
      if (figures === null || (how !== null && !figures.failed)) {
        const said = errors.trim().split("\n").pop() ?? "";
        figures = { ...figures, crashed: `ended with ${how ?? "no figures"}${said ? ` (${said})` : ""}` };
      }
      done(figures);
    };
    child.once("error", (error) => finish(error.message));
    child.once("exit", (code, signal) => finish(code === 0 ? null : (signal ?? `status ${code}`)));
  });
}

function runChild(program, args, env = process.env) {
  return new Promise((done, failed) => {
    const child = spawn(program, args, { env, stdio: ["ignore", "ignore", "inherit"] });
    child.once("error", failed);
    child.once("exit", (code, signal) =>
      code === 0 ? done() : failed(new Error(`${program} ended with ${signal ?? `status ${code}`}`)),
    );
  });
}

const mib = (kib) => (typeof kib === "number" ? kib / 1024 : undefined);
const medianOf = (values) => (Array.isArray(values) && values.length > 0 ? median(values) : undefined);
const megabytesPerSecond = (step) => step.bytes / 1e6 / (step.ms / 1000);

// The rows of the main table: ours against the bare engine, in the order of the aims.
function scenarioRows(p) {
  const switchRows = p.switchAt.map((tabs) => ({
    key: `tab_switch_${tabs}`,
    label: `tab switch to the page's pixels, ${tabs} tabs`,
    unit: "ms",
    aim: { op: "≤", value: 1.1, text: "≤ 1.1" },
    pick: (run) => medianOf(run.switch_ms?.[String(tabs)]),
  }));
  return [
    {
      key: "start",
      label: "start to interactive chrome",
      unit: "ms",
      aim: { op: "≤", value: 1.1, text: "≤ 1.1" },
      pick: (run) => run.start_ms,
    },
    {
      key: "first_page",
      label: "launch to first page painted, address typed",
      unit: "ms",
      pick: (run) => run.first_page_ms,
    },
    {
      key: "new_tab",
      label: "new tab to page loaded",
      unit: "ms",
      aim: { op: "≤", value: 0.5, text: "≤ 0.5" },
      pick: (run) => medianOf(run.new_tab_ms),
    },
    {
      // Tabs 2 to memoryTabs each open after a memory sample, which waits for the browser to
      // settle; the others follow one right after another.
      key: "new_tab_settled",
      label: `new tab to page loaded, each after the browser settled (tabs 2 to ${p.memoryTabs})`,
      unit: "ms",
      aim: { op: "≤", value: 0.5, text: "≤ 0.5" },
      pick: (run) => medianOf(run.new_tab_ms?.slice(0, Math.max(0, p.memoryTabs - 1))),
    },
    ...switchRows,
    {
      key: "round_trip",
      label: "command round trip",
      unit: "µs",
      aim: { op: "≤", value: 1.15, text: "≤ 1.15" },
      pick: (run) => medianOf(run.round_trip_us),
    },
    {
      key: "memory_first_tab",
      label: "memory, first tab (PSS, all processes)",
      unit: "MiB",
      aim: { op: "≤", value: 1.3, text: "≤ 1.3" },
      pick: (run) => mib(run.pss_kib?.[0]),
    },
    {
      key: "memory_per_tab",
      label: "memory per extra tab (PSS)",
      unit: "MiB",
      aim: { op: "≤", value: 0.8, text: "≤ 0.8" },
      pick: (run) => (run.pss_kib?.length >= 2 ? slope(run.pss_kib) / 1024 : undefined),
    },
    {
      key: "idle_cpu",
      label: "idle processor time, one page shown",
      unit: "ms per 10 s",
      aim: { op: "≤", value: 50, absolute: true, text: "≤ 50 ms" },
      pick: (run) => run.idle_cpu_ms,
    },
  ];
}

// Rows for the browser alone: the features a bare engine does not have.
function featureRows(p) {
  return [
    {
      key: "quick_tabs",
      label: `Quick Tabs with ${p.quickTabsAt} tabs, to every card painted`,
      unit: "ms",
      aim: { op: "<", value: 300, absolute: true, text: "< 300 ms" },
      pick: (run) => stepFigure(run.quick_tabs, (step) => step.ms),
    },
    {
      key: "quick_tabs_memory",
      label: "memory Quick Tabs adds (PSS)",
      unit: "MiB",
      aim: { op: "<", value: 10, absolute: true, text: "< 10 MiB" },
      pick: (run) => stepFigure(run.quick_tabs, (step) => mib(step.added_kib)),
    },
    ...[
      ["web", "the chrome's and the tabs' web processes"],
      ["host", "the host process"],
      ["network", "the network process"],
    ].map(([kind, who]) => ({
      key: `download_cpu_${kind}`,
      label: `processor time while downloading, ${who}`,
      unit: "ms",
      pick: (run) => stepFigure(run.download, (step) => step.cpu_ms?.[kind]),
    })),
  ];
}

const PEER_ROWS = [
  { key: "launch_typed", label: "launch to first page painted, address typed", unit: "ms" },
  { key: "launch_command_line", label: "launch to first page painted, address on the command line", unit: "ms" },
  { key: "memory_first_tab", label: "memory, first tab (PSS, all processes)", unit: "MiB" },
  { key: "memory_per_tab", label: "memory per extra tab (PSS)", unit: "MiB" },
  { key: "idle_cpu", label: "idle processor time, one page shown", unit: "ms per 10 s" },
];

function urlCases() {
  if (existsSync(URL_TEST_DATA)) {
    const entries = JSON.parse(readFileSync(URL_TEST_DATA, "utf8"));
    const cases = entries
      .filter((entry) => typeof entry === "object" && entry !== null && typeof entry.input === "string")
      .map((entry) => [entry.input, typeof entry.base === "string" ? entry.base : null]);
    return { cases, source: "the web platform tests' urltestdata.json" };
  }
  console.log(`The web platform tests' URL data is absent (${URL_TEST_DATA}); timing the parser on a list of our own.`);
  const ours = [
    "https://example.com/",
    "http://www.example.org:8080/a/b/../c?x=1#top",
    "HTTPS://EXAMPLE.COM/Path",
    "http://127.0.0.1/",
    "http://[::1]:3000/api",
    "https://user:pass@host.example/",
    "https://bücher.example/straße",
    "file:///home/user/file.txt",
    "mailto:someone@example.com",
    "javascript:void(0)",
    "data:text/plain,hello",
    "not a url",
    "http://0x7f.1/",
    "https://example.com/%7Efoo/%zz",
    "  https://example.com/trim  ",
  ];
  const cases = ours.map((input) => [input, null]);
  for (const relative of ["../up", "?q=1", "#frag", "//other.example/x", "/abs", "sub/dir"]) {
    cases.push([relative, "https://example.com/a/b/c"]);
  }
  return { cases, source: "a list of our own" };
}

// The binary form url-bench reads: a 32-bit length and UTF-8 for the input, then for the base.
function encodeCases(cases) {
  const parts = [];
  const length = (value) => {
    const bytes = Buffer.alloc(4);
    bytes.writeUInt32LE(value);
    parts.push(bytes);
  };
  for (const [input, base] of cases) {
    const text = Buffer.from(input, "utf8");
    length(text.length);
    parts.push(text);
    if (base === null) {
      length(0xffffffff);
    } else {
      const baseText = Buffer.from(base, "utf8");
      length(baseText.length);
      parts.push(baseText);
    }
  }
  return Buffer.concat(parts);
}

async function main() {
  let options;
  try {
    options = readArguments(process.argv.slice(2));
  } catch (error) {
    console.error(`bench: ${error.message}\n${USAGE}`);
    process.exit(2);
  }
  const p = plan(options.quick);
  const programs = {
    ours: join(options.build, "bench", "tavrolin-bench"),
    baseline: join(options.build, "bench", "tavrolin-baseline"),
    url: join(options.build, "bench", "url-bench"),
    probe: join(options.build, "bench", "bench-probe"),
  };
  for (const program of Object.values(programs)) {
    if (!existsSync(program)) {
      console.error(`bench: ${program} is missing; build the project first.`);
      process.exit(1);
    }
  }
  const shellDir = join(options.build, "shell-document");
  if (!existsSync(join(shellDir, "index.html"))) {
    console.error(`bench: ${shellDir} is missing; build the project first.`);
    process.exit(1);
  }

  const scratch = mkdtempSync(join(tmpdir(), "tavrolin-bench-"));
  const session = await startSession(process.env);
  const baseEnv = { ...process.env, ...session.env };
  const probe = new Probe(programs.probe, baseEnv);
  const server = await new BenchServer(shellDir).start();
  try {
    const envs = {
      ours: profileEnv(scratch, "ours", baseEnv),
      baseline: profileEnv(scratch, "baseline", baseEnv),
      chrome: profileEnv(scratch, "chrome", baseEnv),
    };
    // Each program's own download folder; curl writes into the browser's.
    const downloadsOf = (who) => join(envs[who].HOME, "Downloads");
    const downloads = downloadsOf("ours");
    const downloadName = "bench-download.bin";
    const downloadUrl = server.fileUrl(downloadName, p.downloadBytes);
    const emptyDownloads = (who = "ours") => {
      rmSync(downloadsOf(who), { recursive: true, force: true });
      mkdirSync(downloadsOf(who), { recursive: true });
    };

    // The baseline's views take the size of the browser's page view, so that both draw alike.
    let viewSize = [];
    const sizeArgs = (who) =>
      who === "baseline" && viewSize.length === 2
        ? ["--view-width", String(viewSize[0]), "--view-height", String(viewSize[1])]
        : [];
    const scenario = async (who, args) => {
      emptyDownloads(who);
      const run = await runProgram(
        programs[who],
        ["--page", server.page, "--out", join(scratch, `${who}.json`), ...args, ...sizeArgs(who)],
        envs[who],
      );
      if (who === "ours") {
        viewSize = run.view_size ?? viewSize;
      }
      emptyDownloads(who);
      return run;
    };
    const fullArgs = (who) => [
      ...["--tabs", String(p.tabs), "--memory-tabs", String(p.memoryTabs), "--switch-at", p.switchAt.join(",")],
      ...["--round-trip-at", String(p.roundTripAt), "--idle-ms", String(p.idleMs)],
      ...["--quick-tabs-at", String(p.quickTabsAt), ...p.scenario],
      ...["--download", downloadUrl, "--download-file", join(downloadsOf(who), downloadName), "--download-bytes", String(p.downloadBytes)],
    ];
    const warmUpArgs = ["--tabs", "2", "--memory-tabs", "1", "--switch-at", "2", "--switches", "2"];
    // How long the engine alone takes to show the chrome document, without the host: the part
    // of the start that is the document's weight rather than the program's.
    const chromeStart = async () => {
      const run = await runProgram(
        programs.baseline,
        ["--page", `${server.origin}/chrome`, "--out", join(scratch, "chrome.json"), ...START_ONLY],
        envs.chrome,
      );
      return figureOf(run, (figures) => figures.start_ms);
    };
    // A start on an empty graphics shader cache: Mesa keeps its compiled shaders under
    // MESA_SHADER_CACHE_DIR (else XDG_CACHE_HOME); everything else of the profile stays warm.
    const coldStart = async (who) => {
      const cache = mkdtempSync(join(scratch, "shader-cache-"));
      const run = await runProgram(
        programs[who],
        ["--page", server.page, "--out", join(scratch, `${who}-cold.json`), ...START_ONLY, ...sizeArgs(who)],
        { ...envs[who], MESA_SHADER_CACHE_DIR: cache },
      );
      rmSync(cache, { recursive: true, force: true });
      return figureOf(run, (figures) => figures.start_ms);
    };
    // curl's throughput for the same file into the same folder: the floor a download can reach.
    const curlDownload = async () => {
      const target = join(downloads, `curl-${downloadName}`);
      const since = nowNs();
      try {
        await runChild("curl", ["-sS", "-o", target, downloadUrl]);
      } catch (error) {
        return error.code === "ENOENT" ? absent("curl is not installed") : failed(error.message);
      }
      const ms = msBetween(since, nowNs());
      const complete = existsSync(target) && statSync(target).size === p.downloadBytes;
      emptyDownloads();
      return complete ? megabytesPerSecond({ bytes: p.downloadBytes, ms }) : failed("curl saved a short file");
    };

    const peers = options.peers && options.only === null
      ? browsers({ build: options.build, root: process.getuid?.() === 0 }).filter(
          (browser) => !options.quick || browser.key === "ours",
        )
      : [];
    const colours = new Colours();
    const peerFigures = {};
    const peerEnvs = {};
    for (const browser of peers) {
      browser.installed = await installed(browser);
      peerFigures[browser.key] = Object.fromEntries(PEER_ROWS.map((row) => [row.key, []]));
      peerFigures[browser.key].attempts = [];
      peerEnvs[browser.key] = profileEnv(scratch, `peer-${browser.key}`, baseEnv);
    }
    const running = peers.filter((browser) => browser.installed);
    const context = (browser) => ({
      probe,
      server,
      colours,
      env: peerEnvs[browser.key],
      profile: peerEnvs[browser.key].HOME,
    });
    // The first launch mode also gives the steady figures; the second only its launch.
    const runPeer = async (browser, keep) => {
      const figures = peerFigures[browser.key];
      const record = (key, value) => keep && figures[key].push(value);
      const modes = browser.commandLine === true ? [MODES.commandLine, MODES.typed] : [MODES.typed];
      for (const [index, mode] of modes.entries()) {
        const launchKey = mode === MODES.typed ? "launch_typed" : "launch_command_line";
        const steadyKeys = index === 0 ? ["memory_first_tab", "memory_per_tab", "idle_cpu"] : [];
        emptyProfileData(peerEnvs[browser.key]);
        const run = new BrowserRun(browser, context(browser));
        let stage = "launch";
        try {
          const launched = await run.launch(mode);
          record(launchKey, launched.ms);
          if (keep && mode === MODES.typed) figures.attempts.push(launched.attempts);
          if (steadyKeys.length > 0 && keep) {
            stage = "steady";
            const steady = await run.steady({ tabs: p.peerTabs, idleMs: p.idleMs });
            record("memory_first_tab", steady.pssKib[0] / 1024);
            record("memory_per_tab", slope(steady.pssKib) / 1024);
            record("idle_cpu", steady.idleCpuMs);
          }
        } catch (error) {
          if (stage === "launch") record(launchKey, failed(error.message));
          for (const key of steadyKeys) {
            record(key, failed(stage === "launch" ? `the launch failed: ${error.message}` : error.message));
          }
        } finally {
          await run.end();
        }
      }
      if (browser.commandLine !== true) {
        record("launch_command_line", unavailable("the program takes no address on its command line"));
      }
    };
    const order = (rep, list) => (rep % 2 === 0 ? list : [...list].reverse());

    if (options.only === "quick-tabs") {
      // The browser alone, opening the tabs and Quick Tabs and nothing else.
      const args = [
        ...["--tabs", String(p.quickTabsAt), "--quick-tabs-at", String(p.quickTabsAt)],
        ...["--memory-tabs", "0", "--switch-at", "", "--round-trip-at", "0"],
      ];
      // The browser brings back the tabs of a run that ended without its window closed: each
      // run starts without the stored data of the one before, on caches the warm-up filled.
      const fresh = () => {
        rmSync(envs.ours.XDG_DATA_HOME, { recursive: true, force: true });
        mkdirSync(envs.ours.XDG_DATA_HOME, { recursive: true, mode: 0o700 });
      };
      if (!options.quick) {
        console.log("Warming up the browser...");
        fresh();
        await scenario("ours", warmUpArgs);
      }
      const onlyRuns = [];
      for (let rep = 0; rep < options.reps; rep++) {
        fresh();
        const run = await scenario("ours", args);
        onlyRuns.push(run);
        const step = run.quick_tabs ?? run.failed ?? run.crashed;
        console.log(`Repetition ${rep + 1} of ${options.reps}: ${JSON.stringify(step)}`);
      }
      const onlyRows = featureRows(p)
        .filter((row) => row.key.startsWith("quick_tabs"))
        .map((row) => ({
          ...row,
          ours: gather(onlyRuns.map((run) => figureOf(run, row.pick))),
          baseline: absent(),
        }));
      onlyRows.forEach(finishRow);
      console.log(`\n${options.reps} repetition(s); medians with the range over repetitions.\n`);
      console.log(mainTable(onlyRows));
      mkdirSync(dirname(options.out), { recursive: true });
      writeFileSync(options.out, JSON.stringify(resultsJson(onlyRows, [], []), null, 2) + "\n");
      console.log(`\nFigures written to ${options.out}`);
      return;
    }
    if (!options.quick) {
      // The first start of each fills its profile and the system's file caches.
      console.log("Warming up the programs...");
      await scenario("ours", warmUpArgs);
      await scenario("baseline", warmUpArgs);
      await chromeStart();
    }
    // A quick run takes the address typed, which every browser can.
    for (const browser of running.filter((browser) => browser.commandLine === "probe")) {
      if (options.quick) {
        browser.commandLine = false;
        continue;
      }
      console.log(`Asking whether ${browser.program} opens an address given on its command line...`);
      browser.commandLine = await new BrowserRun(browser, context(browser)).opensCommandLine();
    }
    if (!options.quick) {
      for (const browser of running) {
        await runPeer(browser, false);
      }
    }

    const runs = { ours: [], baseline: [] };
    const chromeStarts = [];
    const coldStarts = { ours: [], baseline: [] };
    const curlFigures = [];
    for (let rep = 0; rep < options.reps; rep++) {
      console.log(`Repetition ${rep + 1} of ${options.reps}...`);
      // Alternating the order spreads any drift of the machine over both.
      for (const who of order(rep, ["ours", "baseline"])) {
        runs[who].push(await scenario(who, fullArgs(who)));
      }
      chromeStarts.push(await chromeStart());
      for (const who of order(rep, ["ours", "baseline"])) {
        coldStarts[who].push(await coldStart(who));
      }
      curlFigures.push(await curlDownload());
      for (const browser of order(rep, running)) {
        await runPeer(browser, true);
      }
    }

    const { cases, source } = urlCases();
    const binaryCases = join(scratch, "url-cases.bin");
    const jsonCases = join(scratch, "url-cases.json");
    writeFileSync(binaryCases, encodeCases(cases));
    writeFileSync(jsonCases, JSON.stringify(cases));
    const urlSamples = { ours: [], baseline: [] };
    const samples = options.quick ? "2" : "5";
    for (let rep = 0; rep < options.reps; rep++) {
      const out = join(scratch, "url.json");
      await runChild(programs.url, [binaryCases, out, samples]);
      urlSamples.ours.push(median(JSON.parse(readFileSync(out, "utf8")).ns_per_input));
      await runChild(process.execPath, [join(here, "url_can_parse.mjs"), jsonCases, out, samples]);
      urlSamples.baseline.push(median(JSON.parse(readFileSync(out, "utf8")).ns_per_input));
    }

    const peerRows = PEER_ROWS.map((row) => ({
      ...row,
      cells: peers.map((browser) =>
        browser.installed ? gather(peerFigures[browser.key][row.key]) : absent("not installed"),
      ),
    }));
    const chromiumTyped = peerRows[0].cells[peers.findIndex((browser) => browser.key === "chromium")];
    const cell = (list, pick) => gather(list.map((run) => figureOf(run, pick)));
    const startPick = (run) => run.start_ms;
    const rows = scenarioRows(p).map((row) => ({
      ...row,
      ours: cell(runs.ours, row.pick),
      baseline: cell(runs.baseline, row.pick),
    }));
    const firstPage = rows.find((row) => row.key === "first_page");
    firstPage.aim =
      chromiumTyped?.median !== undefined
        ? { op: "<", value: chromiumTyped.median, absolute: true, text: `< Chromium's ${Math.round(chromiumTyped.median)} ms` }
        : { text: "< Chromium's" };
    rows.splice(
      1,
      0,
      {
        key: "start_chrome_document",
        label: "start, against a bare view of the chrome",
        unit: "ms",
        ours: cell(runs.ours, startPick),
        baseline: gather(chromeStarts),
      },
      {
        key: "start_cold_shader_cache",
        label: "start on an empty shader cache, against a warm one",
        unit: "ms",
        aim: { op: "≤", value: 1.5, text: "≤ 1.5" },
        ours: gather(coldStarts.ours),
        baseline: cell(runs.ours, startPick),
      },
      {
        key: "start_cold_shader_cache_baseline",
        label: "bare engine: start on an empty shader cache, against a warm one",
        unit: "ms",
        ours: gather(coldStarts.baseline),
        baseline: cell(runs.baseline, startPick),
      },
    );
    rows.push(
      { key: "url_parse", label: "URL parsing per input", unit: "ns", aim: { op: "≤", value: 1, text: "≤ 1.0" }, ours: gather(urlSamples.ours), baseline: gather(urlSamples.baseline) },
      {
        key: "download",
        label: `download of ${p.downloadBytes / 1e6} MB over loopback, against curl`,
        unit: "MB/s",
        aim: { op: "≥", value: 0.8, text: "≥ 0.8" },
        ours: cell(runs.ours, (run) => stepFigure(run.download, megabytesPerSecond)),
        baseline: gather(curlFigures),
      },
      {
        key: "download_engine",
        label: `download of ${p.downloadBytes / 1e6} MB over loopback, against the bare engine's`,
        unit: "MB/s",
        ours: cell(runs.ours, (run) => stepFigure(run.download, megabytesPerSecond)),
        baseline: cell(runs.baseline, (run) => stepFigure(run.download, megabytesPerSecond)),
      },
      ...featureRows(p).map((row) => ({ ...row, ours: cell(runs.ours, row.pick), baseline: absent() })),
    );
    rows.forEach(finishRow);

    console.log(
      `\n${options.reps} repetition(s) each; medians with the range over repetitions; ratio = ours / baseline.` +
        `\nURL inputs: ${cases.length} from ${source}.\n`,
    );
    console.log(mainTable(rows));
    const names = peers.map((browser) => browser.name);
    if (peers.length > 0) {
      console.log(
        "\nWhole browsers, started from outside in the same run: the page given on the command line or typed" +
          "\ninto the window, painted on the screen; memory of every process; processor time while idle.\n",
      );
      console.log(peerTable(peerRows, names));
      const attempts = running
        .filter((browser) => peerFigures[browser.key].attempts.length > 0)
        .map((browser) => `${browser.name} ${median(peerFigures[browser.key].attempts)}`);
      if (attempts.length > 0) {
        console.log(
          `\nTyping attempts until the address reached the page (median): ${attempts.join(", ")}.` +
            "\nKeys typed before a window takes them are lost; the driver types from the moment the" +
            "\nwindow shows, so a figure is up to one attempt (about 0.25 s) late for a browser that" +
            "\ndrops early keys.",
        );
      }
    }

    mkdirSync(dirname(options.out), { recursive: true });
    writeFileSync(options.out, JSON.stringify(resultsJson(rows, peerRows, names), null, 2) + "\n");
    console.log(`\nFigures written to ${options.out}`);
  } finally {
    server.close();
    probe.close();
    session.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`bench: ${error.message}`);
  process.exit(1);
});
