// The figures of docs/web.md: both default runs' time per run as
// WebAssembly, under node and in chromium (the page's own WASI host, in the
// site's page), beside the native figures of bench/run, and the whole run
// as the page makes it (a new instance, the run, its output) under each.
// The sides take turns round by round (ROUNDS, 15; the order flipped every
// other round), so that a machine whose speed drifts slows them alike; each
// figure is the median of the rounds with their least and greatest, and
// each ratio is taken within a round.  Then numopt's default runs as the
// page makes them, its output run and its trace run (with the grid, for
// fit) in the worker, beside the native numopt processes given the same
// two argument lists.
//   node web/bench/run.mjs build/web      (after the web preset's build;
//   native figures where build/bench and build/bench-soft exist)
// With BASE=another/build/web, that build's web_bench takes its turn in
// every round as well, under node and in the same page ("before"), so
// that two versions are compared round by round.
import { readFileSync, existsSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";
import { runCommand } from "../wasi.js";
import { serve } from "../serve.mjs";

const build = resolve(process.argv[2] || "build/web");
const site = join(build, "site");
const benchWasm = join(build, "web", "web_bench");
const rounds = Number(process.env.ROUNDS || 15);
const runs = 2000, repetitions = 3;  // in each round: the least of 3 batches of 2000

// The page's two runs of each default problem: the output, then the trace.
const DATA = "0.2 0.4\n0.4 1\n0.7 1\n0.9 0.8\n";
const pageRuns = {
  fit: { args: ["fit", "--start=2.1,-0.4", "--step=0.1", "--tolerance=0.001", "--data=-"], stdin: DATA,
         trace: ["--trace", "--format=json", "--grid=41"] },
  chord: { args: ["chord", "--interval=0,6", "--tolerance=0.001", "--cubic=0.03125,-0.4125,1.36125"], stdin: "",
           trace: ["--trace", "--format=json"] },
};

function parse(text) {
  const out = {};
  for (const m of text.matchAll(/^(\w+) (\d+) ns$/gm)) out[m[1]] = Number(m[2]);
  return out;
}

function wholeRuns(runOnce, n) {
  let best = Infinity;
  for (let rep = 0; rep < 3; rep++) {
    const t0 = performance.now();
    for (let i = 0; i < n; i++) runOnce();
    best = Math.min(best, ((performance.now() - t0) * 1e6) / n);
  }
  return Math.round(best);
}

// Under node with the site's host, which collects the output as text.
const benchModule = new WebAssembly.Module(readFileSync(benchWasm));
const baseWasm = process.env.BASE ? join(resolve(process.env.BASE), "web", "web_bench") : null;
const baseModule = baseWasm ? new WebAssembly.Module(readFileSync(baseWasm)) : null;
function baseRound(module) {
  return parse(new TextDecoder().decode(runCommand(module, ["web_bench", String(runs), String(repetitions)]).stdout));
}
const fitab = new WebAssembly.Module(readFileSync(join(site, "fitab.wasm")));
const chordroot = new WebAssembly.Module(readFileSync(join(site, "chordroot.wasm")));
const numopt = new WebAssembly.Module(readFileSync(join(site, "numopt.wasm")));
const encoder = new TextEncoder();
function nodeRound(withPage) {
  const r = runCommand(benchModule, ["web_bench", String(runs), String(repetitions)]);
  const out = parse(new TextDecoder().decode(r.stdout));
  out.fitab_whole = wholeRuns(() => runCommand(fitab, ["fitab"]), 200);
  out.chordroot_whole = wholeRuns(() => runCommand(chordroot, ["chordroot"]), 200);
  if (withPage) {
    for (const [cmd, p] of Object.entries(pageRuns)) {
      const stdin = encoder.encode(p.stdin);
      const argv = ["numopt", ...p.args];
      out[`numopt_${cmd}_output`] = wholeRuns(() => runCommand(numopt, argv, stdin), 50);
      out[`numopt_${cmd}_page`] = wholeRuns(() => { runCommand(numopt, argv, stdin); runCommand(numopt, [...argv, ...p.trace], stdin); }, 20);
    }
  }
  return out;
}

// In chromium: the same command and the same host, in the site's page.
// One browser for all the rounds; each round is one call into the page.
let browser = null, page = null, server = null;
try {
  const { chromium } = await import("playwright-core");
  server = await serve(build);
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.getuid() === 0) args.push("--no-sandbox");
  browser = await chromium.launch({ executablePath: execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim(), args });
  page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/site/index.html`);
  await page.waitForSelector("body[data-ready]");
  await page.evaluate(async ({ pageRuns, baseBytes }) => {
    const { runCommand } = await import("./wasi.js");
    const load = async (p) => WebAssembly.compile(await (await fetch(p)).arrayBuffer());
    const bench = await load("../web/web_bench");
    const base = baseBytes ? await WebAssembly.compile(Uint8Array.from(atob(baseBytes), (c) => c.charCodeAt(0))) : null;
    window.baseRound = (runs, repetitions) => {
      const text = new TextDecoder().decode(runCommand(base, ["web_bench", String(runs), String(repetitions)]).stdout);
      const out = {};
      for (const m of text.matchAll(/^(\w+) (\d+) ns$/gm)) out[m[1]] = Number(m[2]);
      return out;
    };
    const fitab = await load("fitab.wasm"), chordroot = await load("chordroot.wasm"), numopt = await load("numopt.wasm");
    const worker = new Worker("worker.js", { type: "module" });
    // The least time of one call in ns, of 3 batches of n.
    const time = async (once, n) => {
      let best = Infinity;
      for (let rep = 0; rep < 3; rep++) {
        const t0 = performance.now();
        for (let i = 0; i < n; i++) await once();
        best = Math.min(best, ((performance.now() - t0) * 1e6) / n);
      }
      return Math.round(best);
    };
    // The worker answers with the output and the progress as they come,
    // then the end: the run is over at its "done" (or "error").
    const post = (module, args, stdin, trace) => new Promise((resolve, reject) => {
      worker.onmessage = (e) => {
        if (e.data.kind === "done") resolve(e.data);
        else if (e.data.kind === "error") reject(new Error(e.data.error));
      };
      worker.postMessage({ id: 0, module, args, stdin, trace });
    });
    const encoder = new TextEncoder();
    window.benchRound = async (runs, repetitions, withPage) => {
      const text = new TextDecoder().decode(runCommand(bench, ["web_bench", String(runs), String(repetitions)]).stdout);
      const out = {};
      for (const m of text.matchAll(/^(\w+) (\d+) ns$/gm)) out[m[1]] = Number(m[2]);
      out.fitab_whole = await time(() => runCommand(fitab, ["fitab"]), 200);
      out.chordroot_whole = await time(() => runCommand(chordroot, ["chordroot"]), 200);
      // As the page runs it: in its worker, the module and the answer posted.
      out.fitab_worker = await time(() => post(fitab, ["fitab"], new Uint8Array(0)), 100);
      out.chordroot_worker = await time(() => post(chordroot, ["chordroot"], new Uint8Array(0)), 100);
      if (withPage) {
        // numopt's default runs as the page makes them: the output run, then
        // the trace run, each posted to the worker and its answer awaited.
        for (const [cmd, r] of Object.entries(pageRuns)) {
          const argv = ["numopt", ...r.args];
          out[`numopt_${cmd}_output`] = await time(() => post(numopt, argv, encoder.encode(r.stdin)), 40);
          out[`numopt_${cmd}_page`] = await time(async () => {
            await post(numopt, argv, encoder.encode(r.stdin));
            // The trace read as records, as many events kept as the page keeps.
            await post(numopt, [...argv, ...r.trace], encoder.encode(r.stdin), 20000);
          }, 20);
        }
      }
      return out;
    };
  }, { pageRuns, baseBytes: baseWasm ? readFileSync(baseWasm).toString("base64") : null });
} catch (e) {
  console.error(`chromium: not measured (${e.message.split("\n")[0]})`);
  page = null;
}

// The native builds' figures from bench_functions, the least of its
// repetitions, as bench/run gives them.
const nativeExe = {};
for (const p of ["bench", "bench-soft"]) {
  const exe = join(build, "..", p, "bench", "bench_functions");
  if (existsSync(exe)) nativeExe[p] = exe;
}
function nativeRound(p) {
  const out = execFileSync(nativeExe[p], ["--benchmark_filter=fitab_search|chordroot_run", `--benchmark_repetitions=${repetitions}`,
                                          "--benchmark_report_aggregates_only=true"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  const f = {};
  for (const m of out.matchAll(/^BM_(\w+)_min\s+(\d+) ns/gm)) f[m[1]] = Number(m[2]);
  return f;
}

// The rounds: every side once a round, the order flipped every other
// round; the page's numopt runs in every third round (they take longest).
const sides = ["node", ...(page ? ["chromium"] : []), ...Object.keys(nativeExe),
               ...(baseModule ? ["node_before", ...(page ? ["chromium_before"] : [])] : [])];
const figures = Object.fromEntries(sides.map((s) => [s, []]));
for (let r = 0; r < rounds; r++) {
  const withPage = r % 3 === 0;
  const order = r % 2 ? [...sides].reverse() : sides;
  for (const side of order) {
    if (side === "node") figures.node.push(nodeRound(withPage));
    else if (side === "node_before") figures.node_before.push(baseRound(baseModule));
    else if (side === "chromium_before") figures.chromium_before.push(await page.evaluate(({ runs, repetitions }) =>
      window.baseRound(runs, repetitions), { runs, repetitions }));
    else if (side === "chromium") figures.chromium.push(await page.evaluate(({ runs, repetitions, withPage }) =>
      window.benchRound(runs, repetitions, withPage), { runs, repetitions, withPage }));
    else figures[side].push(nativeRound(side));
  }
}
if (browser) await browser.close();
if (server) server.close();

// Median, least and greatest of the rounds' values (those a round has).
function spread(values) {
  const v = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!v.length) return null;
  const mid = v.length >> 1;
  return { median: v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2, min: v[0], max: v[v.length - 1], n: v.length };
}
const stat = (side, key) => spread(figures[side].map((f) => f[key]));
const show = (s, digits = 0) => (s ? `${s.median.toFixed(digits)} (${s.min.toFixed(digits)}-${s.max.toFixed(digits)})` : "");
// A ratio within each round, side a over side b.
const ratio = (a, b, key, keyB = key) => spread(figures[a].map((f, i) => f[key] / figures[b][i][keyB]));

const names = { bench: "native, x87", "bench-soft": "native, software real", node: "wasm, node", chromium: "wasm, chromium",
                node_before: "wasm, node, BASE", chromium_before: "wasm, chromium, BASE" };
const keys = ["fitab_search", "chordroot_run", "fitab_whole", "chordroot_whole"];
console.log(`ns per run over ${rounds} alternated rounds: median (least-greatest); whole: a new instance, the run and its output`);
console.log(["", "fitab search", "chordroot run", "fitab whole", "chordroot whole"].map((c, i) => c.padStart(i ? 24 : 22)).join(""));
for (const side of sides.filter((s) => s in nativeExe).concat(sides.filter((s) => !(s in nativeExe))))
  console.log([names[side], ...keys.map((k) => show(stat(side, k)))].map((c, i) => c.padStart(i ? 24 : 22)).join(""));
if (page)
  console.log(`chromium, a whole run as the page makes it, in its worker: fitab ${show(stat("chromium", "fitab_worker"))} ns, ` +
              `chordroot ${show(stat("chromium", "chordroot_worker"))} ns`);
for (const wasm of ["node", "chromium"].filter((s) => sides.includes(`${s}_before`)))
  console.log(`${wasm}: this build / BASE, round by round: fitab ${show(ratio(wasm, `${wasm}_before`, "fitab_search"), 3)}, ` +
              `chordroot ${show(ratio(wasm, `${wasm}_before`, "chordroot_run"), 3)}`);
for (const wasm of ["node", "chromium", "node_before", "chromium_before"].filter((s) => sides.includes(s))) {
  for (const nat of Object.keys(nativeExe)) {
    console.log(`${wasm} / ${names[nat]}, round by round: fitab ${show(ratio(wasm, nat, "fitab_search"), 2)}x, ` +
                `chordroot ${show(ratio(wasm, nat, "chordroot_run"), 2)}x`);
  }
}

// The native numopt (build/bench) given the page's argument lists, the data
// its built-in points: whole processes, the median of bench/spawn_time,
// beside an empty program linked with the same libraries.
const nativeNumopt = join(build, "..", "bench", "numopt", "numopt");
const spawnTime = join(build, "..", "bench", "bench", "spawn_time");
if (existsSync(nativeNumopt) && existsSync(spawnTime)) {
  const needed = [...execFileSync("readelf", ["-d", nativeNumopt], { encoding: "utf8" }).matchAll(/\(NEEDED\).*\[(.*)\]/g)].map((m) => `-l:${m[1]}`);
  const empty = join(build, "..", "bench", "bench", "empty_numopt");
  execFileSync("cc", ["-O2", join(build, "..", "..", "bench", "empty.c"), "-o", empty, "-Wl,--no-as-needed", ...needed]);
  const spawn = (args) => {
    const out = execFileSync(spawnTime, ["1000", nativeNumopt, empty, ...args], { encoding: "utf8" });
    const m = /median (\d+) us, baseline median (\d+) us/.exec(out);
    return { whole: Number(m[1]) * 1000, empty: Number(m[2]) * 1000 };
  };
  console.log("\nnumopt's default runs as the page makes them (ns): the output run alone, and both runs (output, then trace)");
  for (const [cmd, r] of Object.entries(pageRuns)) {
    const args = r.args.filter((a) => a !== "--data=-");  // the built-in points, the same as DATA
    const out = spawn(args);
    const tr = spawn([...args, ...r.trace]);
    const nativePage = out.whole + tr.whole;
    const nativeWork = out.whole - out.empty + tr.whole - tr.empty;
    const nodePage = stat("node", `numopt_${cmd}_page`), chromePage = page ? stat("chromium", `numopt_${cmd}_page`) : null;
    console.log(`${cmd}: native processes ${out.whole} and ${nativePage} (less the empty program's start: ${out.whole - out.empty} and ${nativeWork});` +
      ` wasm, node ${show(stat("node", `numopt_${cmd}_output`))} and ${show(nodePage)}` +
      (chromePage ? `; wasm, chromium worker ${show(stat("chromium", `numopt_${cmd}_output`))} and ${show(chromePage)}` : ""));
    if (chromePage)
      console.log(`  chromium page (median) / native processes: ${(chromePage.median / nativePage).toFixed(2)}x; ` +
        `/ native less start-up: ${(chromePage.median / nativeWork).toFixed(2)}x`);
  }
} else {
  console.log("\nno build/bench numopt and spawn_time: the native numopt not measured");
}
