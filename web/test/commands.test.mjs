// The WebAssembly commands under node: the same bytes and exit status as
// the native programs, under node's WASI host and under the site's own.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { hosts, golden, commands, runNode, runSite } from "./hosts.mjs";

const builtIn = [
  { name: "fitab", args: [], golden: "fitab.out" },
  { name: "chordroot", args: [], golden: "chordroot.out" },
];

for (const [host, run] of Object.entries(hosts)) {
  for (const c of builtIn) {
    test(`${c.name} under ${host} prints the reference run, status 0`, () => {
      const r = run(c.name, c.args);
      assert.equal(r.stderr.toString(), "");
      assert.equal(r.status, 0);
      assert.ok(r.stdout.equals(readFileSync(join(golden, c.golden))), `stdout differs:\n${r.stdout}`);
    });
  }
}

// What numopt needs of a host: its arguments as given, its whole input
// (a data file on standard input), its output and its status.
for (const [host, run] of Object.entries(hosts)) {
  test(`${host} passes arguments, input, output and status through whole`, () => {
    const args = ["7", "", "two words", "--start=2.1,-0.4", "x\u00e9\u4e2d\u{1f600}"];
    let input = "";
    for (let i = 0; input.length < 3_000_000; i++) input += `${i * 0.001} ${(i % 97) / 7}\n`;
    const r = run("echo", args, input);
    assert.equal(r.status, 7);
    assert.equal(r.stderr.toString(), "to standard error\n");
    assert.ok(r.stdout.equals(Buffer.from(["echo", ...args].join("\n") + "\n" + input)), "standard output differs");
    const empty = run("echo", ["0"]);
    assert.equal(empty.status, 0);
    assert.equal(empty.stdout.toString(), "echo\n0\n");
  });
}

// One read into several buffers fills them in turn, as far as the input
// goes, and the next read goes on where it ended.
for (const [host, run] of Object.entries(hosts)) {
  test(`${host} fills every buffer of a read of several`, () => {
    const r = run("readv", [], "abcdefghijklmnopqrstuvwxyz");
    assert.equal(r.status, 0);
    assert.equal(r.stdout.toString(), "16 abc||defgh|i|jklmnop\n10 qrs||tuvwx|y|z\n0 ||||\n");
  });
}

// pow_ext in software on WebAssembly: the same bits as the native builds,
// whose tests check each result against MPFR and their digest against
// the golden file.
for (const [host, run] of Object.entries(hosts)) {
  test(`pow_ext under ${host} gives the native builds' bits`, () => {
    const r = run("pow_bits", []);
    assert.equal(r.status, 0);
    assert.equal(r.stdout.toString(), readFileSync(join(golden, "pow_bits.txt"), "utf8"));
  });
}

test("the site lists the commands it holds", () => {
  const listed = commands();
  for (const c of ["fitab", "chordroot", "numopt"]) assert.ok(listed.includes(c), `the site holds no ${c}.wasm`);
});

// The software real's faults end the command at once through proc_exit(3),
// after its two lines on standard error, keeping the line written before.
const faultKinds = { domain: "Domain", divide: "Divide by 0", overflow: "Overflow" };
for (const [host, run] of Object.entries(hosts)) {
  test(`a fault under ${host} ends the command with status 3 and its two lines`, () => {
    for (const [arg, kind] of Object.entries(faultKinds)) {
      const r = run("faults", [arg]);
      assert.equal(r.status, 3, arg);
      assert.equal(r.stderr.toString(), `Floating point error: ${kind}.\nAbnormal program termination\n`, arg);
      assert.equal(r.stdout.toString(), " before = 1.000000e+00\n", arg);
    }
    const fine = run("faults", ["none"]);
    assert.equal(fine.status, 0);
    assert.equal(fine.stdout.toString(), " before = 1.000000e+00\n after = 0.000000e+00\n");
  });
}

// numopt itself: the WebAssembly command against the native program on
// random parameter sets and data, and on bad input, every byte of both
// outputs and the exit status equal.
import { spawnSync } from "node:child_process";

const native = process.env.NUMOPT_NATIVE;

function runNative(args, stdin) {
  if (!native) throw new Error("NUMOPT_NATIVE names no native numopt to compare with (scripts/web-test builds one)");
  const r = spawnSync(native, args, { input: stdin, maxBuffer: 1 << 28 });
  // EPIPE: it ended (refusing its arguments) before reading all its input.
  if (r.error && r.error.code !== "EPIPE") throw r.error;
  return { stdout: r.stdout, stderr: r.stderr, status: r.status };
}

// A small seeded generator: the same cases on every run.
function generator(seed) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const uniform = (lo, hi) => lo + (hi - lo) * next();
  const decimal = (lo, hi) => uniform(lo, hi).toFixed(1 + Math.floor(next() * 6));
  const pick = (xs) => xs[Math.floor(next() * xs.length)];
  return { next, uniform, decimal, pick };
}

function fitCase(g) {
  const n = 1 + Math.floor(g.next() * 8);
  const sep = g.pick([" ", ",", "\t", " , "]);
  let data = g.next() < 0.3 ? "# x y\n" : "";
  for (let i = 0; i < n; i++) data += `${g.decimal(0.05, 1.5)}${sep}${g.decimal(-1, 2)}\n`;
  const args = ["fit", `--start=${g.decimal(0.5, 4)},${g.decimal(-0.9, 0.9)}`, `--step=${g.decimal(0.005, 0.4)}`,
                `--tolerance=${g.pick(["0.01", "0.001", "0.0001", "1e-5", "0.003"])}`, "--data=-"];
  const extra = g.pick([[], [], ["--trace"], ["--trace", "--format=json"], ["--trace", "--format=csv"], ["--format=json", "--grid=7"]]);
  return { args: [...args, ...extra], stdin: data };
}

function chordCase(g) {
  const l0 = g.decimal(-1, 1);
  const args = ["chord", `--interval=${l0},${g.decimal(Number(l0) + 0.5, 8)}`,
                `--tolerance=${g.pick(["0.01", "0.001", "0.0001", "0.00001"])}`,
                `--cubic=${g.decimal(-0.2, 0.2)},${g.decimal(-1, 1)},${g.decimal(-2, 2)}`];
  const extra = g.pick([[], [], ["--trace"], ["--trace", "--format=json"], ["--trace", "--format=csv"]]);
  return { args: [...args, ...extra], stdin: "" };
}

function sameAsNative(c, label) {
  const w = runSite("numopt", c.args, c.stdin);
  const n = runNative(c.args, c.stdin);
  const what = `${label}: numopt ${c.args.join(" ")}${c.stdin ? ` <<< ${JSON.stringify(c.stdin)}` : ""}`;
  assert.equal(w.status, n.status, what);
  assert.equal(w.stderr.toString(), n.stderr.toString(), what);
  assert.ok(w.stdout.equals(n.stdout), `${what}: standard output differs`);
}

test("numopt.wasm: the default runs equal the reference output, in each format", () => {
  const runs = [
    [["fit"], "fitab.out"], [["chord"], "chordroot.out"],
    [["fit", "--format=json"], "numopt_fit.jsonl"], [["fit", "--trace", "--format=json"], "numopt_fit_trace.jsonl"],
    [["fit", "--trace", "--format=csv"], "numopt_fit_trace.csv"], [["fit", "--format=csv", "--grid=5"], "numopt_fit_grid5.csv"],
    [["chord", "--format=csv"], "numopt_chord.csv"], [["chord", "--trace", "--format=csv"], "numopt_chord_trace.csv"],
    [["chord", "--trace", "--format=json"], "numopt_chord_trace.jsonl"],
  ];
  for (const [args, out] of runs) {
    for (const [host, run] of Object.entries(hosts)) {
      const r = run("numopt", args);
      const what = `numopt ${args.join(" ")} under ${host}`;
      assert.equal(r.status, 0, what);
      assert.equal(r.stderr.toString(), "", what);
      assert.ok(r.stdout.equals(readFileSync(join(golden, out))), `${what}: not ${out}`);
    }
  }
});

test("numopt.wasm against the native numopt: 300 random fits and 300 random chord runs", () => {
  const g = generator(19);
  for (let i = 0; i < 300; i++) sameAsNative(fitCase(g), `fit case ${i}`);
  for (let i = 0; i < 300; i++) sameAsNative(chordCase(g), `chord case ${i}`);
});

test("numopt.wasm against the native numopt: bad input gets the same message and status", () => {
  const bad = [
    ["fit", "--step=abc"], ["fit", "--step="], ["fit", "--step=0.1x"], ["fit", "--step=nan"], ["fit", "--step=inf"],
    ["fit", "--step=1e39"], ["fit", "--step=-0.1"], ["fit", "--step=0"], ["fit", "--tolerance=0"],
    ["fit", "--start=1"], ["fit", "--start=1,2,3"], ["fit", "--start=1,,2"], ["fit", "--frobnicate"],
    ["fit", "--step=0.1", "--step=0.2"], ["fit", "stray"], ["fit", "--step"],
    ["chord", "--interval=6,0"], ["chord", "--interval=1,1"], ["chord", "--cubic=1,2"], ["chord", "--cubic=1e400,0,0"],
    ["chord", "--tolerance=-1"], ["frobnicate"],
  ].map((args) => ({ args, stdin: "" }));
  const badData = ["", "0.2\n", "0.2 0.4 0.6\n", "0.2 abc\n", "0.2 0.4\n0.4 1\nx y z\n", "\0\0\0\n", "0.2 0.4\n\xff\xfe 1\n"]
    .map((stdin) => ({ args: ["fit", "--data=-"], stdin }));
  for (const c of [...bad, ...badData]) {
    const n = runNative(c.args, c.stdin);
    assert.notEqual(n.status, 0, `native numopt ${c.args.join(" ")} was expected to refuse`);
    sameAsNative(c, "bad input");
  }
});

// The page's reading of a trace as the worker gets it, in pieces of any
// size: the same records as from the whole text, a line split anywhere;
// with a limit, the first events and the summary, the rest only counted.
import { traceReader, readTrace } from "../trace.js";

test("the trace read in pieces equals the trace read whole, and a limit keeps the first events and the summary", () => {
  const out = runSite("numopt", ["fit", "--trace", "--format=json", "--grid=5"]).stdout;
  const lines = out.toString().split("\n").filter((l) => l.startsWith("{"));
  const kinds = lines.map((l) => /^\{"event":"(\w+)"/.exec(l)[1]);
  const whole = readTrace(out.toString());
  assert.equal(whole.data.length, 4);
  assert.equal(whole.grid.length, 25);
  assert.equal(whole.events.length, kinds.filter((k) => k !== "data" && k !== "grid").length);
  assert.equal(whole.summary, whole.events.at(-1));
  assert.equal(whole.dropped, 0);
  for (const size of [1, 3, 64, 1000, out.length]) {
    const r = traceReader();
    for (let at = 0; at < out.length; at += size) r.write(new Uint8Array(out.subarray(at, at + size)));
    assert.deepEqual(r.end(), whole, `pieces of ${size} bytes`);
  }
  // Without its last newline, and with a line that is not a record.
  const r = traceReader();
  r.write(new TextEncoder().encode(`not a record\n${out.toString().trimEnd()}`));
  assert.deepEqual(r.end(), whole);
  for (const limit of [0, 1, 10]) {
    const kept = readTrace(out.toString(), limit);
    assert.deepEqual(kept.events.map((e) => e.text), [...whole.events.slice(0, limit), whole.summary].map((e) => e.text), `limit ${limit}`);
    assert.equal(kept.dropped, whole.events.length - 1 - limit, `limit ${limit}`);
    assert.deepEqual([kept.data, kept.grid, kept.start], [whole.data, whole.grid, limit ? whole.start : null], `limit ${limit}`);
  }
});

// The sine, the cosine and the tangent in WebAssembly: the digest of their
// bits over the fixed sample is the one the native tests check against MPFR.
test("the trigonometric functions give the native bits over the fixed sample", () => {
  const r = runNode("trig_sample", []);
  assert.equal(r.status, 0);
  assert.equal(r.stdout.toString(), readFileSync(join(golden, "trig_sample.out"), "utf8"));
});
