// Runs the browser's scenario from two build directories alternately, with the scenario options
// given, and prints the medians of each figure side by side: the measure of one change.
//
//   node bench/compare.mjs [--reps N] [--cold-shader-cache] BEFORE_BUILD AFTER_BUILD -- SCENARIO_OPTIONS...
//
// e.g. `-- --tabs 1 --memory-tabs 1 --idle-ms 10000` for the idle processor time alone;
// --cold-shader-cache starts every run on an empty graphics shader cache of its own.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { allEnded, emptyProfileData, profileEnv, startSession } from "./desktop.mjs";
import { median, slope } from "./report.mjs";
import { BenchServer } from "./server.mjs";

function runOnce(program, args, env) {
  return new Promise((done) => {
    const child = spawn(program, ["--since", String(process.hrtime.bigint()), ...args], {
      env,
      stdio: ["ignore", "ignore", "inherit"],
    });
    child.once("exit", done);
    child.once("error", done);
  });
}

// The figures of one run worth comparing: numbers, and the medians of lists of numbers.
function flatten(figures, prefix = "", out = {}) {
  for (const [key, value] of Object.entries(figures)) {
    const name = prefix + key;
    if (typeof value === "number") {
      out[name] = value;
    } else if (Array.isArray(value) && value.length > 0 && value.every((each) => typeof each === "number")) {
      if (name.startsWith("pss_kib")) {
        // The first tab's memory, and what each further tab adds.
        out[name] = value[0];
        if (value.length >= 2) {
          out[`${name}_per_tab`] = slope(value);
        }
      } else {
        out[name] = median(value);
      }
    } else if (value !== null && typeof value === "object" && !Array.isArray(value)) {
      flatten(value, `${name}.`, out);
    }
  }
  return out;
}

async function main() {
  const argv = process.argv.slice(2);
  let reps = 5;
  let coldShaderCache = false;
  for (;;) {
    if (argv[0] === "--reps") {
      reps = Number(argv[1]);
      argv.splice(0, 2);
    } else if (argv[0] === "--cold-shader-cache") {
      coldShaderCache = true;
      argv.splice(0, 1);
    } else {
      break;
    }
  }
  const split = argv.indexOf("--");
  if (split !== 2 || !Number.isInteger(reps) || reps < 1) {
    console.error("usage: node bench/compare.mjs [--reps N] [--cold-shader-cache] BEFORE_BUILD AFTER_BUILD -- SCENARIO_OPTIONS...");
    process.exit(2);
  }
  const builds = argv.slice(0, 2).map((build) => resolve(build));
  const scenario = argv.slice(3);
  const scratch = mkdtempSync(join(tmpdir(), "tavrolin-compare-"));
  const session = await startSession(process.env);
  const server = await new BenchServer(join(builds[0], "shell-document")).start();
  const figures = [[], []];
  try {
    const envs = builds.map((_, index) => profileEnv(scratch, `build-${index}`, { ...process.env, ...session.env }));
    for (let rep = 0; rep < reps; rep++) {
      for (const index of rep % 2 === 0 ? [0, 1] : [1, 0]) {
        const out = join(scratch, `run-${index}.json`);
        rmSync(out, { force: true });
        emptyProfileData(envs[index]);
        // Mesa keeps its compiled shaders there; a fresh folder holds none.
        const env = coldShaderCache ? { ...envs[index], MESA_SHADER_CACHE_DIR: mkdtempSync(join(scratch, "shader-cache-")) } : envs[index];
        await runOnce(join(builds[index], "bench", "tavrolin-bench"), ["--page", server.page, "--out", out, ...scenario], env);
        let run = {};
        try {
          run = JSON.parse(readFileSync(out, "utf8"));
        } catch {
          run = { failed: "no figures written" };
        }
        await allEnded(run.processes ?? []);
        if (run.failed) {
          console.log(`${builds[index]}: failed: ${JSON.stringify(run.failed)}`);
        }
        figures[index].push(flatten(run));
      }
    }
  } finally {
    server.close();
    session.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
  const keys = [...new Set(figures.flat().flatMap((run) => Object.keys(run)))].filter((key) => !["since_ns", "processes", "view_size"].includes(key));
  console.log(`${reps} alternating repetitions; medians.\nfigure\tbefore\tafter\tafter/before`);
  for (const key of keys) {
    const [before, after] = figures.map((runs) => {
      const values = runs.map((run) => run[key]).filter((value) => typeof value === "number");
      return values.length > 0 ? median(values) : NaN;
    });
    console.log(`${key}\t${before.toPrecision(4)}\t${after.toPrecision(4)}\t${(after / before).toFixed(2)}`);
  }
}

main().catch((error) => {
  console.error(`compare: ${error.message}`);
  process.exit(1);
});
