// The benchmark's tables: what a repetition that failed, or a program that lacks a feature, turns
// into. A failure must read as a failure, never as a figure.
import assert from "node:assert/strict";
import { test } from "node:test";

import {
  absent,
  cellText,
  failed,
  figureOf,
  finishRow,
  gather,
  mainTable,
  median,
  resultsJson,
  slope,
  stepFigure,
  unavailable,
} from "../../bench/report.mjs";

test("medians and slopes", () => {
  for (const [values, expected] of [
    [[3], 3],
    [[5, 1, 3], 3],
    [[4, 1, 3, 2], 2.5],
  ]) {
    assert.equal(median(values), expected);
  }
  assert.equal(slope([10, 20, 30, 40]), 10);
  assert.equal(slope([7, 7, 7]), 0);
});

test("a figure of a scenario run, or why it has none", () => {
  const pick = (run) => run.start_ms;
  const cases = [
    ["a number", { start_ms: 812 }, 812],
    ["a failed step", { failed: { step: "opening tab 3", why: "timed out" } }, failed("opening tab 3: timed out")],
    ["a run that wrote nothing", { crashed: "ended with SIGSEGV" }, failed("ended with SIGSEGV")],
    ["a run that simply lacks it", {}, failed("no figure was recorded")],
    ["not a number", { start_ms: NaN }, failed("no figure was recorded")],
  ];
  for (const [what, run, expected] of cases) {
    assert.deepEqual(figureOf(run, pick), expected, what);
  }
  const ms = (step) => step.ms;
  assert.deepEqual(stepFigure({ unavailable: "no such feature" }, ms), unavailable("no such feature"));
  assert.deepEqual(stepFigure({ failed: "3 of 20 cards" }, ms), failed("3 of 20 cards"));
  assert.equal(stepFigure({ ms: 120 }, ms), 120);
  assert.equal(stepFigure(undefined, ms), undefined);
});

test("repetitions gather into a figure only when each gave one", () => {
  assert.deepEqual(gather([3, 1, 2]), { median: 2, min: 1, max: 3, values: [3, 1, 2] });
  assert.deepEqual(gather([3, failed("timed out"), 2]), failed("timed out (in 1 of 3 repetitions)"));
  assert.deepEqual(gather([failed("timed out")]), failed("timed out"));
  assert.deepEqual(gather([unavailable("no downloads"), unavailable("no downloads")]), unavailable("no downloads"));
  assert.deepEqual(gather([absent("not installed")]), absent("not installed"));
  assert.ok(gather([]).absent !== undefined);
});

test("the table says failed or not available where there is no figure", () => {
  const rows = [
    { key: "start", label: "start", unit: "ms", aim: { op: "≤", value: 1.1, text: "≤ 1.1" }, ours: gather([120, 110]), baseline: gather([100, 100]) },
    { key: "new_tab", label: "new tab", unit: "ms", aim: { op: "≤", value: 0.5, text: "≤ 0.5" }, ours: gather([failed("opening tab 2: timed out")]), baseline: gather([200]) },
    { key: "download", label: "download", unit: "MB/s", aim: { op: "≥", value: 0.8, text: "≥ 0.8" }, ours: gather([unavailable("no downloads")]), baseline: gather([900]) },
    { key: "idle", label: "idle", unit: "ms", aim: { op: "≤", value: 50, absolute: true, text: "≤ 50 ms" }, ours: gather([40]), baseline: gather([20]) },
  ].map(finishRow);

  assert.equal(rows[0].ratio, 1.15);
  assert.equal(rows[0].met, false);
  assert.equal(rows[1].ratio, null);
  assert.equal(rows[1].met, null);
  assert.equal(rows[3].met, true, "an absolute aim is on ours, not on the ratio");

  const lines = mainTable(rows).split("\n");
  const line = (label) => lines.find((text) => text.startsWith(label));
  assert.match(line("new tab"), /failed: opening tab 2: timed out/);
  assert.doesNotMatch(line("new tab"), /\b0\.\d\d\b/);
  assert.match(line("download"), /not available: no downloads/);
  assert.match(line("start"), /115 \(110–120\)/);

  const json = resultsJson(rows, [], []);
  assert.equal(json.new_tab.ours, null);
  assert.equal(json.new_tab.ours_status, "failed: opening tab 2: timed out");
  assert.equal(json.new_tab.ratio, null);
  assert.deepEqual(json.start.ours_range, [110, 120]);
  assert.equal(json.download.ours_status, "not available: no downloads");
  assert.equal(cellText(absent()), "—");
});
