// The shell's modules import one another in one direction only: a cycle works only by the luck of
// the load order. The graph is the bundler's own, so it sees every import the bundle sees.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readFile, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const sourceRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const SOURCE_DIR = "shell/src";

// Modules at the bottom: they hold state or reach one outside thing, and import no module of the
// shell, so that nothing they do can call back up.
const BOTTOM = ["elements.js", "host.js", "state.js", "storage.js"];

// {module: [modules it imports]}, named relative to shell/src, for the modules of shell/src.
async function importGraph() {
  const out = await mkdtemp(path.join(tmpdir(), "tavrolin-modules-"));
  let inputs;
  try {
    await promisify(execFile)(
      process.env.ESBUILD ?? "esbuild",
      [
        `${SOURCE_DIR}/main.js`,
        "--bundle",
        "--format=esm",
        "--loader:.png=dataurl",
        `--metafile=${path.join(out, "meta.json")}`,
        `--outfile=${path.join(out, "main.js")}`,
        "--log-level=warning",
      ],
      { cwd: sourceRoot },
    );
    inputs = JSON.parse(await readFile(path.join(out, "meta.json"), "utf8")).inputs;
  } finally {
    await rm(out, { recursive: true, force: true });
  }
  const inSource = (file) => path.dirname(file) === SOURCE_DIR;
  const graph = {};
  for (const [file, { imports }] of Object.entries(inputs)) {
    if (inSource(file)) {
      graph[path.basename(file)] = imports
        .map((each) => each.path)
        .filter(inSource)
        .map((each) => path.basename(each));
    }
  }
  return graph;
}

// The first cycle found, as a path that ends where it began, or null.
function findCycle(graph) {
  const done = new Set();
  const trail = [];
  function visit(node) {
    const open = trail.indexOf(node);
    if (open >= 0) return [...trail.slice(open), node];
    if (done.has(node)) return null;
    trail.push(node);
    for (const next of graph[node] ?? []) {
      const cycle = visit(next);
      if (cycle) return cycle;
    }
    trail.pop();
    done.add(node);
    return null;
  }
  for (const node of Object.keys(graph).sort()) {
    const cycle = visit(node);
    if (cycle) return cycle;
  }
  return null;
}

test("the cycle finder finds a cycle and passes a tree", () => {
  assert.deepEqual(findCycle({ "a.js": ["b.js"], "b.js": ["c.js"], "c.js": ["a.js"] }), ["a.js", "b.js", "c.js", "a.js"]);
  assert.deepEqual(findCycle({ "a.js": ["a.js"] }), ["a.js", "a.js"]);
  assert.equal(findCycle({ "a.js": ["b.js", "c.js"], "b.js": ["c.js"], "c.js": [] }), null);
});

test("the shell's modules import one another without a cycle", async () => {
  const graph = await importGraph();
  assert.ok(Object.keys(graph).length > BOTTOM.length, "the bundle reached the shell's modules");
  const cycle = findCycle(graph);
  assert.equal(cycle, null, `import cycle: ${cycle?.join(" -> ")}`);
});

test("the bottom modules import nothing of the shell", async () => {
  const graph = await importGraph();
  for (const module of BOTTOM) {
    assert.deepEqual(graph[module], [], module);
  }
});

test("every module and table of the shell is part of the bundle", async () => {
  const graph = await importGraph();
  const sources = (await readdir(path.join(sourceRoot, SOURCE_DIR))).filter((name) => /\.(js|json)$/.test(name));
  assert.deepEqual(Object.keys(graph).sort(), sources.sort());
});
