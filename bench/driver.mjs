// Runs the browser and the baseline alternately through the same scenario, times the URL parser
// against Node's, and prints one table of medians, ranges and ratios. See README.md here.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
// The web platform tests' URL data lives beside the repository, never in it.
const URL_TEST_DATA = join(here, "..", "..", "shared", "testdata", "wpt-url", "urltestdata.json");
const RUN_LIMIT_MS = 240_000;

const USAGE = "usage: bench/run [--quick] [--reps N] [--out FILE] BUILD_DIR";

function readArguments(argv) {
  const options = { quick: false, reps: 5, out: null, build: null };
  for (let i = 0; i < argv.length; i++) {
    const argument = argv[i];
    if (argument === "--quick") {
      options.quick = true;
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

// A page small enough that loading it costs the engine and nothing else. Its script marks the
// document ready, as the shell's start-up does.
const PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Bench page</title></head>
<body><h1>Bench page</h1><p>A small page served on the loopback interface.</p>
<script>document.documentElement.dataset.ready = "true";</script></body></html>
`;

const SHELL_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".jpg": "image/jpeg",
};

// Serves the small page at /page, and the built chrome document at /chrome with its files under
// /assets/, for a bare view to show.
function startServer(shellDir) {
  const server = createServer((request, response) => {
    const path = request.url.split("?")[0];
    const notFound = () => response.writeHead(404, { "Content-Type": "text/plain" }).end("Not found.");
    if (request.method !== "GET") {
      notFound();
      return;
    }
    if (path === "/page") {
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
      response.end(PAGE);
      return;
    }
    const asset = /^\/assets\/([\w-]+(\.[\w]+))$/.exec(path);
    const file = path === "/chrome" ? join(shellDir, "index.html") : asset ? join(shellDir, "assets", asset[1]) : null;
    if (file === null || !existsSync(file)) {
      notFound();
      return;
    }
    response.writeHead(200, { "Content-Type": SHELL_TYPES[extname(file)] ?? "application/octet-stream" });
    response.end(readFileSync(file));
  });
  return new Promise((done, failed) => {
    server.once("error", failed);
    server.listen(0, "127.0.0.1", () => done(server));
  });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Least-squares slope of values against 1, 2, 3, ...
function slope(values) {
  const n = values.length;
  if (n < 2) {
    return NaN;
  }
  const meanX = (n + 1) / 2;
  const meanY = values.reduce((sum, y) => sum + y, 0) / n;
  let numerator = 0;
  let denominator = 0;
  values.forEach((y, i) => {
    numerator += (i + 1 - meanX) * (y - meanY);
    denominator += (i + 1 - meanX) ** 2;
  });
  return numerator / denominator;
}

function runProgram(program, args, env) {
  return new Promise((done, failed) => {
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
    child.once("error", (error) => {
      clearTimeout(timer);
      failed(error);
    });
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      if (code === 0) {
        done();
      } else {
        failed(new Error(`${program} ended with ${signal ?? `status ${code}`}\n${errors.trim()}`));
      }
    });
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

// Each program gets profile folders of its own, kept over its runs as a user's would be.
function profileEnv(root, name) {
  const home = join(root, name);
  const env = { ...process.env, HOME: home };
  for (const [key, folder] of [
    ["XDG_DATA_HOME", "data"],
    ["XDG_CACHE_HOME", "cache"],
    ["XDG_CONFIG_HOME", "config"],
  ]) {
    env[key] = join(home, folder);
    mkdirSync(env[key], { recursive: true });
  }
  return env;
}

// One run's figures, each reduced to one number.
function summarise(run) {
  return {
    start: run.start_ms,
    new_tab: median(run.new_tab_ms ?? []),
    tab_switch: median(run.switch_ms ?? []),
    round_trip: median(run.round_trip_us),
    memory_per_tab: slope(run.pss_kib) / 1024,
  };
}

const SCENARIO_METRICS = [
  { key: "start", label: "start to interactive", unit: "ms", aim: 1.15 },
  { key: "new_tab", label: "new tab to page loaded", unit: "ms", aim: 1.1 },
  { key: "tab_switch", label: "tab switch to page shown", unit: "ms", aim: 2 },
  { key: "round_trip", label: "command round trip", unit: "µs", aim: 1.5 },
  { key: "memory_per_tab", label: "memory per extra tab (PSS)", unit: "MiB", aim: 1.05 },
];
// Not an aim: the same start against a bare view showing the chrome document itself.
const CHROME_START_METRIC = {
  key: "start_chrome_document",
  label: "start, against a bare view of the chrome",
  unit: "ms",
  aim: null,
};
const URL_METRIC = { key: "url_parse", label: "URL parsing per input", unit: "ns", aim: 1 };

function urlCases() {
  if (existsSync(URL_TEST_DATA)) {
    const entries = JSON.parse(readFileSync(URL_TEST_DATA, "utf8"));
    const cases = entries
      .filter((entry) => typeof entry === "object" && entry !== null && typeof entry.input === "string")
      .map((entry) => [entry.input, typeof entry.base === "string" ? entry.base : null]);
    return { cases, source: "the web platform tests' urltestdata.json" };
  }
  console.log("The web platform tests' URL data is absent; timing the parser on a list of our own.");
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

function formatNumber(value) {
  if (!Number.isFinite(value)) {
    return "n/a";
  }
  const digits = Math.abs(value) >= 100 ? 0 : Math.abs(value) >= 10 ? 1 : 2;
  return value.toFixed(digits);
}

function describe(values) {
  return {
    median: median(values),
    min: Math.min(...values),
    max: Math.max(...values),
  };
}

function printTable(rows) {
  const header = ["metric", "ours (min–max)", "baseline (min–max)", "ratio", "aim"];
  const lines = rows.map(({ metric, ours, baseline, ratio }) => [
    `${metric.label} [${metric.unit}]`,
    `${formatNumber(ours.median)} (${formatNumber(ours.min)}–${formatNumber(ours.max)})`,
    `${formatNumber(baseline.median)} (${formatNumber(baseline.min)}–${formatNumber(baseline.max)})`,
    formatNumber(ratio),
    metric.aim === null ? "" : `≤ ${metric.aim}`,
  ]);
  const widths = header.map((title, column) => Math.max(title.length, ...lines.map((line) => line[column].length)));
  const format = (cells) => cells.map((cell, column) => cell.padEnd(widths[column])).join("  ").trimEnd();
  console.log(format(header));
  console.log(widths.map((width) => "-".repeat(width)).join("  "));
  for (const line of lines) {
    console.log(format(line));
  }
}

async function main() {
  let options;
  try {
    options = readArguments(process.argv.slice(2));
  } catch (error) {
    console.error(`bench: ${error.message}\n${USAGE}`);
    process.exit(2);
  }
  const programs = {
    ours: join(options.build, "bench", "tavrolin-bench"),
    baseline: join(options.build, "bench", "tavrolin-baseline"),
    url: join(options.build, "bench", "url-bench"),
  };
  for (const program of Object.values(programs)) {
    if (!existsSync(program)) {
      console.error(`bench: ${program} is missing; build the project first.`);
      process.exit(1);
    }
  }

  const scratch = mkdtempSync(join(tmpdir(), "tavrolin-bench-"));
  const shellDir = join(options.build, "shell-document");
  if (!existsSync(join(shellDir, "index.html"))) {
    console.error(`bench: ${shellDir} is missing; build the project first.`);
    process.exit(1);
  }
  const server = await startServer(shellDir);
  try {
    const page = `http://127.0.0.1:${server.address().port}/page`;
    const scenarioArgs = options.quick
      ? ["--tabs", "3", "--switches", "4", "--batches", "2", "--calls", "10"]
      : ["--tabs", "10", "--switches", "20", "--batches", "10", "--calls", "200"];
    const envs = {
      ours: profileEnv(scratch, "ours"),
      baseline: profileEnv(scratch, "baseline"),
      chrome: profileEnv(scratch, "chrome"),
    };
    const runs = { ours: [], baseline: [], chrome: [] };
    // The baseline's views take the size of the browser's page view, so that both draw alike.
    let viewSize = [];
    const scenario = async (who, keep) => {
      const out = join(scratch, `${who}.json`);
      const sizeArgs =
        who === "baseline" && viewSize.length === 2
          ? ["--view-width", String(viewSize[0]), "--view-height", String(viewSize[1])]
          : [];
      await runProgram(programs[who], ["--page", page, "--out", out, ...scenarioArgs, ...sizeArgs], envs[who]);
      const figures = JSON.parse(readFileSync(out, "utf8"));
      if (who === "ours") {
        viewSize = figures.view_size ?? [];
      }
      if (keep) {
        runs[who].push(summarise(figures));
      }
    };
    // How long the engine alone takes to show the chrome document, without the host: the part
    // of the start that is the document's weight rather than the program's.
    const chromeStart = async (keep) => {
      const out = join(scratch, "chrome.json");
      const args = ["--page", `http://127.0.0.1:${server.address().port}/chrome`, "--out", out];
      await runProgram(programs.baseline, [...args, "--tabs", "1", "--switches", "0", "--batches", "1", "--calls", "1"], envs.chrome);
      if (keep) {
        runs.chrome.push(JSON.parse(readFileSync(out, "utf8")).start_ms);
      }
    };
    if (!options.quick) {
      // The first start of each fills its profile and the system's file caches.
      console.log("Warming up the programs...");
      await scenario("ours", false);
      await scenario("baseline", false);
      await chromeStart(false);
    }
    for (let rep = 0; rep < options.reps; rep++) {
      console.log(`Repetition ${rep + 1} of ${options.reps}...`);
      // Alternating the order spreads any drift of the machine over both.
      const order = rep % 2 === 0 ? ["ours", "baseline"] : ["baseline", "ours"];
      for (const who of order) {
        await scenario(who, true);
      }
      await chromeStart(true);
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

    const rows = SCENARIO_METRICS.map((metric) => ({
      metric,
      ours: describe(runs.ours.map((run) => run[metric.key])),
      baseline: describe(runs.baseline.map((run) => run[metric.key])),
    }));
    rows.splice(1, 0, {
      metric: CHROME_START_METRIC,
      ours: describe(runs.ours.map((run) => run.start)),
      baseline: describe(runs.chrome),
    });
    rows.push({ metric: URL_METRIC, ours: describe(urlSamples.ours), baseline: describe(urlSamples.baseline) });
    for (const row of rows) {
      row.ratio = row.ours.median / row.baseline.median;
    }

    console.log(
      `\n${options.reps} repetition(s) each; medians with the range over repetitions; ratio = ours / baseline.` +
        `\nURL inputs: ${cases.length} from ${source}.\n`,
    );
    printTable(rows);

    const results = {};
    for (const { metric, ours, baseline, ratio } of rows) {
      results[metric.key] = {
        ours: ours.median,
        baseline: baseline.median,
        ratio,
        unit: metric.unit,
        ours_range: [ours.min, ours.max],
        baseline_range: [baseline.min, baseline.max],
        aim: metric.aim,
      };
    }
    mkdirSync(dirname(options.out), { recursive: true });
    writeFileSync(options.out, JSON.stringify(results, null, 2) + "\n");
    console.log(`\nFigures written to ${options.out}`);
  } finally {
    server.close();
    rmSync(scratch, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`bench: ${error.message}`);
  process.exit(1);
});
