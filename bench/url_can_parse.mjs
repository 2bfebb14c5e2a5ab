// The URL parser's baseline: Node's URL.canParse over the same inputs as url-bench, timed the
// same way (whole passes for at least 200 ms per sample, after a warm-up that lets the JIT settle).
// usage: node url_can_parse.mjs CASES.json OUT.json [SAMPLES]
import { readFileSync, writeFileSync } from "node:fs";

const [casesPath, outPath, samplesText = "15"] = process.argv.slice(2);
const samples = Number(samplesText);
if (!casesPath || !outPath || !Number.isInteger(samples) || samples < 1) {
  console.error("usage: node url_can_parse.mjs CASES.json OUT.json [SAMPLES]");
  process.exit(2);
}
const cases = JSON.parse(readFileSync(casesPath, "utf8"));
const SAMPLE_NS = 200_000_000n;
const WARM_UP_NS = 500_000_000n;

function pass() {
  let valid = 0;
  for (const [input, base] of cases) {
    valid += (base === null ? URL.canParse(input) : URL.canParse(input, base)) ? 1 : 0;
  }
  return valid;
}

function timedPasses(atLeast) {
  let inputs = 0;
  let sink = 0;
  const start = process.hrtime.bigint();
  let spent = 0n;
  do {
    sink += pass();
    inputs += cases.length;
    spent = process.hrtime.bigint() - start;
  } while (spent < atLeast);
  return { nsPerInput: Number(spent) / inputs, sink };
}

const valid = pass();
let sink = timedPasses(WARM_UP_NS).sink;
const figures = [];
for (let sample = 0; sample < samples; sample++) {
  const timed = timedPasses(SAMPLE_NS);
  sink += timed.sink;
  figures.push(timed.nsPerInput);
}
writeFileSync(outPath, JSON.stringify({ ns_per_input: figures, inputs: cases.length, valid, sink }) + "\n");
