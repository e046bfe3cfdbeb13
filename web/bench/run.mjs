// The figures of the web site's README section: both default runs' time
// per run as WebAssembly, under node and in chromium (the page's own WASI
// host), beside the native figures of bench/run, and the whole run as the
// page makes it (a new instance, the run, its output) under each.  Then
// numopt's default runs as the page makes them, its output run and its
// trace run (with the grid, for fit) in the worker, beside the native numopt
// processes given the same two argument lists.
//   node web/bench/run.mjs build/web      (after the web preset's build;
//   native figures where build/bench and build/bench-soft exist)
import { readFileSync, existsSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";
import { runCommand } from "../wasi.js";
import { serve } from "../serve.mjs";

const build = resolve(process.argv[2] || "build/web");
const site = join(build, "site");
const benchWasm = join(build, "web", "web_bench");
const runs = 2000, repetitions = 10;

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

// Under node with the site's host, which collects the output as text.
function underNode() {
  const r = runCommand(new WebAssembly.Module(readFileSync(benchWasm)), ["web_bench", String(runs), String(repetitions)]);
  return parse(new TextDecoder().decode(r.stdout));
}

function wholeRuns(runOnce, n = 500) {
  let best = Infinity;
  for (let rep = 0; rep < 5; rep++) {
    const t0 = performance.now();
    for (let i = 0; i < n; i++) runOnce();
    best = Math.min(best, ((performance.now() - t0) * 1e6) / n);
  }
  return Math.round(best);
}

const node = underNode();
const fitab = new WebAssembly.Module(readFileSync(join(site, "fitab.wasm")));
const chordroot = new WebAssembly.Module(readFileSync(join(site, "chordroot.wasm")));
node.fitab_whole = wholeRuns(() => runCommand(fitab, ["fitab"]));
node.chordroot_whole = wholeRuns(() => runCommand(chordroot, ["chordroot"]));
const numopt = new WebAssembly.Module(readFileSync(join(site, "numopt.wasm")));
const encoder = new TextEncoder();
for (const [cmd, r] of Object.entries(pageRuns)) {
  const stdin = encoder.encode(r.stdin);
  const argv = ["numopt", ...r.args];
  node[`numopt_${cmd}_output`] = wholeRuns(() => runCommand(numopt, argv, stdin), 200);
  node[`numopt_${cmd}_page`] = wholeRuns(() => { runCommand(numopt, argv, stdin); runCommand(numopt, [...argv, ...r.trace], stdin); }, 100);
}

// In chromium: the same command and the same host, in a page of the site.
let browserFigures = null;
try {
  const { chromium } = await import("playwright-core");
  const server = await serve(build);
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.getuid() === 0) args.push("--no-sandbox");
  const browser = await chromium.launch({ executablePath: execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim(), args });
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/site/index.html`);
  await page.waitForSelector("body[data-ready]");
  browserFigures = await page.evaluate(async ({ runs, repetitions, pageRuns }) => {
    const { runCommand } = await import("./wasi.js");
    const load = async (p) => WebAssembly.compile(await (await fetch(p)).arrayBuffer());
    const bench = await load("../web/web_bench");
    const text = new TextDecoder().decode(runCommand(bench, ["web_bench", String(runs), String(repetitions)]).stdout);
    const out = {};
    for (const m of text.matchAll(/^(\w+) (\d+) ns$/gm)) out[m[1]] = Number(m[2]);
    // The least time of one call in ns, of 5 batches of n.
    const time = async (once, n) => {
      let best = Infinity;
      for (let rep = 0; rep < 5; rep++) {
        const t0 = performance.now();
        for (let i = 0; i < n; i++) await once();
        best = Math.min(best, ((performance.now() - t0) * 1e6) / n);
      }
      return Math.round(best);
    };
    const fitab = await load("fitab.wasm"), chordroot = await load("chordroot.wasm");
    out.fitab_whole = await time(() => runCommand(fitab, ["fitab"]), 500);
    out.chordroot_whole = await time(() => runCommand(chordroot, ["chordroot"]), 500);
    // As the page runs it: in its worker, the module and the answer posted.
    const worker = new Worker("worker.js", { type: "module" });
    const once = (module, name) => new Promise((resolve) => {
      worker.onmessage = (e) => resolve(e.data);
      worker.postMessage({ id: 0, module, args: [name], stdin: new Uint8Array(0) });
    });
    out.fitab_worker = await time(() => once(fitab, "fitab"), 200);
    out.chordroot_worker = await time(() => once(chordroot, "chordroot"), 200);
    // numopt's default runs as the page makes them: the output run, then the
    // trace run, each posted to the worker and its answer awaited.
    const numopt = await load("numopt.wasm");
    const call = (args, stdin) => new Promise((resolve) => {
      worker.onmessage = (e) => resolve(e.data);
      worker.postMessage({ id: 0, module: numopt, args, stdin });
    });
    const encoder = new TextEncoder();
    for (const [cmd, r] of Object.entries(pageRuns)) {
      const argv = ["numopt", ...r.args];
      out[`numopt_${cmd}_output`] = await time(() => call(argv, encoder.encode(r.stdin)), 100);
      out[`numopt_${cmd}_page`] = await time(async () => {
        await call(argv, encoder.encode(r.stdin));
        await call([...argv, ...r.trace], encoder.encode(r.stdin));
      }, 50);
    }
    worker.terminate();
    return out;
  }, { runs, repetitions, pageRuns });
  await browser.close();
  server.close();
} catch (e) {
  console.error(`chromium: not measured (${e.message.split("\n")[0]})`);
}

const native = {};
for (const p of ["bench", "bench-soft"]) {
  const exe = join(build, "..", p, "bench", "bench_functions");
  if (!existsSync(exe)) continue;
  const out = execFileSync(exe, ["--benchmark_filter=fitab_search|chordroot_run", `--benchmark_repetitions=${repetitions}`,
                                 "--benchmark_report_aggregates_only=true"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  native[p] = {};
  for (const m of out.matchAll(/^BM_(\w+)_min\s+(\d+) ns/gm)) native[p][m[1]] = Number(m[2]);
}

const row = (name, f) => [name, f.fitab_search ?? "", f.chordroot_run ?? "", f.fitab_whole ?? "", f.chordroot_whole ?? ""];
const rows = [["", "fitab search", "chordroot run", "fitab whole", "chordroot whole"]];
if (native.bench) rows.push(row("native, x87", native.bench));
if (native["bench-soft"]) rows.push(row("native, software real", native["bench-soft"]));
rows.push(row("wasm, node", node));
if (browserFigures) rows.push(row("wasm, chromium", browserFigures));
console.log("least ns per run (whole: a new instance, the run and its output)");
for (const r of rows) console.log(r.map((c, i) => String(c).padStart(i ? 16 : 22)).join(""));
if (browserFigures)
  console.log(`chromium, a whole run as the page makes it, in its worker: fitab ${browserFigures.fitab_worker} ns, chordroot ${browserFigures.chordroot_worker} ns`);
const base = native.bench || native["bench-soft"];
if (base) {
  for (const [name, f] of [["node", node], ["chromium", browserFigures]]) {
    if (!f) continue;
    console.log(`${name}: fitab ${(f.fitab_search / base.fitab_search).toFixed(2)}x, chordroot ${(f.chordroot_run / base.chordroot_run).toFixed(2)}x the native x87 run` +
      (native["bench-soft"] ? `; ${(f.fitab_search / native["bench-soft"].fitab_search).toFixed(2)}x, ${(f.chordroot_run / native["bench-soft"].chordroot_run).toFixed(2)}x the native software real` : ""));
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
    console.log(`${cmd}: native processes ${out.whole} and ${nativePage} (less the empty program's start: ${out.whole - out.empty} and ${nativeWork});` +
      ` wasm, node ${node[`numopt_${cmd}_output`]} and ${node[`numopt_${cmd}_page`]}` +
      (browserFigures ? `; wasm, chromium worker ${browserFigures[`numopt_${cmd}_output`]} and ${browserFigures[`numopt_${cmd}_page`]}` : ""));
    if (browserFigures)
      console.log(`  chromium page / native processes: ${(browserFigures[`numopt_${cmd}_page`] / nativePage).toFixed(2)}x; ` +
        `/ native less start-up: ${(browserFigures[`numopt_${cmd}_page`] / nativeWork).toFixed(2)}x`);
  }
} else {
  console.log("\nno build/bench numopt and spawn_time: the native numopt not measured");
}
