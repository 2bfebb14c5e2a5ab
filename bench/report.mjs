// Figures over repetitions, the rows they make and the tables they are printed in. A repetition
// gives each metric a number, or says why it has none: the step failed, or the program lacks the
// feature. A row shows a figure only when every repetition gave one.

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Least-squares slope of values against 1, 2, 3, ...
export function slope(values) {
  const n = values.length;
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

export const failed = (why) => ({ failed: why });
export const unavailable = (why) => ({ unavailable: why });
// A subject the row has nothing for (a bare engine has no Quick Tabs; a peer is not installed).
export const absent = (why = "") => ({ absent: why });

function isFigure(value) {
  return typeof value === "number" && Number.isFinite(value);
}

// One subject's figures over the repetitions: { median, min, max, values } when each repetition
// gave a number; else why not, the first reason given, and in how many repetitions.
export function gather(figures) {
  if (figures.length === 0) {
    return absent("no repetition ran");
  }
  const found = figures.find((figure) => !isFigure(figure) && figure?.absent !== undefined);
  if (found) {
    return found;
  }
  const missing = figures.find((figure) => figure?.unavailable !== undefined);
  if (missing) {
    return missing;
  }
  const failures = figures.filter((figure) => !isFigure(figure));
  if (failures.length > 0) {
    const why = failures[0]?.failed ?? "no figure";
    const count = figures.length > 1 ? ` (in ${failures.length} of ${figures.length} repetitions)` : "";
    return failed(`${why}${count}`);
  }
  return { median: median(figures), min: Math.min(...figures), max: Math.max(...figures), values: figures };
}

// One figure of a scenario run: the number `pick` finds, the reason a step gave instead, or why
// the run has none.
export function figureOf(run, pick) {
  const value = pick(run);
  if (typeof value === "number" && Number.isFinite(value)) return value;
  if (value && typeof value === "object") return value;
  if (run.crashed) return failed(run.crashed);
  if (run.failed) return failed(`${run.failed.step}: ${run.failed.why}`);
  return failed("no figure was recorded");
}

// A step's own outcome ({ unavailable } or { failed }) or a number from its figures.
export function stepFigure(step, pick) {
  if (step?.unavailable) return unavailable(step.unavailable);
  if (step?.failed) return failed(step.failed);
  return step ? pick(step) : undefined;
}

export function formatNumber(value) {
  if (!Number.isFinite(value)) {
    return "n/a";
  }
  const digits = Math.abs(value) >= 100 ? 0 : Math.abs(value) >= 10 ? 1 : 2;
  return value.toFixed(digits);
}

export function cellText(cell, withRange = true) {
  if (cell.median !== undefined) {
    const range = withRange ? ` (${formatNumber(cell.min)}–${formatNumber(cell.max)})` : "";
    return `${formatNumber(cell.median)}${range}`;
  }
  if (cell.failed !== undefined) return `failed: ${cell.failed}`;
  if (cell.unavailable !== undefined) return `not available: ${cell.unavailable}`;
  return cell.absent || "—";
}

// The ratio and whether the aim is met. An aim is { op, value } on the ratio, or on ours itself
// when it is `absolute`; `text` is how it is printed.
export function finishRow(row) {
  const { ours, baseline, aim } = row;
  row.ratio = ours.median !== undefined && baseline.median !== undefined ? ours.median / baseline.median : null;
  const measured = aim?.absolute ? (ours.median ?? null) : row.ratio;
  row.met =
    aim?.value === undefined || measured === null
      ? null
      : aim.op === "≤"
        ? measured <= aim.value
        : aim.op === "≥"
          ? measured >= aim.value
          : measured < aim.value;
  return row;
}

// Cells too long for a column (the reasons of failures) run on past it rather than widen it.
const WIDE_CELL = 34;

export function formatTable(header, lines) {
  const widths = header.map((title, column) =>
    Math.max(
      title.length,
      ...lines.map((line) => (column > 0 && line[column].length > WIDE_CELL ? 0 : line[column].length)),
    ),
  );
  const format = (cells) => cells.map((cell, column) => cell.padEnd(widths[column])).join("  ").trimEnd();
  return [format(header), widths.map((width) => "-".repeat(width)).join("  "), ...lines.map(format)].join("\n");
}

export function mainTable(rows) {
  const header = ["metric", "ours (min–max)", "baseline (min–max)", "ratio", "aim"];
  const lines = rows.map((row) => [
    `${row.label} [${row.unit}]`,
    cellText(row.ours),
    cellText(row.baseline),
    row.ratio === null ? "" : formatNumber(row.ratio),
    row.aim?.text ?? "",
  ]);
  return formatTable(header, lines);
}

export function peerTable(rows, names) {
  const header = ["metric", ...names];
  const lines = rows.map((row) => [`${row.label} [${row.unit}]`, ...row.cells.map((cell) => cellText(cell))]);
  return formatTable(header, lines);
}

function cellJson(cell) {
  if (cell.median !== undefined) {
    return { value: cell.median, range: [cell.min, cell.max] };
  }
  return { value: null, status: cellText(cell) };
}

// {"metric": {"ours", "baseline", "ratio", "unit", "ours_range", "baseline_range", "aim", "met"}}
// with a status text in place of the range where there is no figure.
export function resultsJson(rows, peerRows, names) {
  const results = {};
  for (const row of rows) {
    const ours = cellJson(row.ours);
    const baseline = cellJson(row.baseline);
    results[row.key] = {
      ours: ours.value,
      baseline: baseline.value,
      ratio: row.ratio,
      unit: row.unit,
      ...(ours.range ? { ours_range: ours.range } : { ours_status: ours.status }),
      ...(baseline.range ? { baseline_range: baseline.range } : { baseline_status: baseline.status }),
      aim: row.aim?.text ?? null,
      met: row.met,
    };
  }
  const peers = {};
  for (const row of peerRows) {
    peers[row.key] = { unit: row.unit };
    row.cells.forEach((cell, i) => {
      const { value, range, status } = cellJson(cell);
      peers[row.key][names[i]] = range ? { value, range } : { value, status };
    });
  }
  return { ...results, peers };
}
