// The page: the form and the URL hold a run's options with numopt's names;
// a run is the WebAssembly command with the argv that numopt would get on
// the console.  Its own parser checks the values, its own messages are
// shown, its output is shown as it printed it.  The pictures come from a
// second run with the trace as JSON Lines.
import * as draw from "./draw.js";
import { readTrace, fitRole, pointOf, isChord, chordOf } from "./trace.js";

const DEFAULT_DATA = "0.2 0.4\n0.4 1\n0.7 1\n0.9 0.8\n";
const GRID = 41;

// The option of each field, by command; the element ids.
const FIELDS = {
  fit: { start: "start", step: "step", tolerance: "fit-tolerance", data: "data" },
  chord: { interval: "interval", tolerance: "chord-tolerance", cubic: "cubic" },
};
// The programs with the built-in problem, for a site built without numopt.
const BUILT_IN = { fit: "fitab", chord: "chordroot" };

const $ = (id) => document.getElementById(id);
const decoder = new TextDecoder();
const modules = {};
let hasNumopt = false;
let replay = null;  // the run shown in the pictures

function defaultOf(cmd, option) {
  if (option === "data") return DEFAULT_DATA;
  return $(FIELDS[cmd][option]).dataset.default;
}

function currentCommand() {
  return document.querySelector('input[name="cmd"]:checked').value;
}

function valuesOf(cmd) {
  const v = {};
  for (const [option, id] of Object.entries(FIELDS[cmd])) v[option] = $(id).value;
  return v;
}

function showCommand(cmd) {
  document.querySelector(`input[name="cmd"][value="${cmd}"]`).checked = true;
  $("fit-fields").hidden = cmd !== "fit";
  $("chord-fields").hidden = cmd !== "chord";
}

// The form from a query: every option not given has its default.
function fill(params) {
  const cmd = params.get("cmd") === "chord" ? "chord" : "fit";
  for (const c of Object.keys(FIELDS))
    for (const [option, id] of Object.entries(FIELDS[c]))
      $(id).value = c === cmd && params.has(option) ? params.get(option) : defaultOf(c, option);
  showCommand(cmd);
  return cmd;
}

// Commas stay as they are, as the option values have them: ?cmd=fit&start=2.1,-0.4
function queryOf(cmd, values) {
  const parts = [`cmd=${cmd}`];
  for (const [option, value] of Object.entries(values))
    if (option !== "data" || value !== DEFAULT_DATA)
      parts.push(`${option}=${encodeURIComponent(value).replace(/%2C/g, ",")}`);
  return parts.join("&");
}

function argvOf(cmd, v) {
  if (cmd === "fit")
    return { args: ["numopt", "fit", `--start=${v.start}`, `--step=${v.step}`, `--tolerance=${v.tolerance}`, "--data=-"],
             stdin: new TextEncoder().encode(v.data) };
  return { args: ["numopt", "chord", `--interval=${v.interval}`, `--tolerance=${v.tolerance}`, `--cubic=${v.cubic}`],
           stdin: new Uint8Array(0) };
}

function shellQuote(a) {
  return /^[\w.,=+:\/-]+$/.test(a) ? a : `'${a.replace(/'/g, "'\\''")}'`;
}

function clearMessages() {
  for (const c of Object.keys(FIELDS))
    for (const id of Object.values(FIELDS[c])) {
      $(id).removeAttribute("aria-invalid");
      $(`${id}-message`).textContent = "";
    }
  $("notice").textContent = "";
}

// A refusal names its option: "numopt fit: --step: 'abc' is not a number".
function placeMessage(cmd, stderr) {
  const first = stderr.split("\n")[0];
  const m = /^numopt \w+: --([a-z-]+)\b/.exec(first);
  const id = m && FIELDS[cmd][m[1]];
  if (id) {
    $(id).setAttribute("aria-invalid", "true");
    $(`${id}-message`).textContent = first;
  } else {
    $("notice").textContent = first;
  }
}

const STATUS_TEXT = { 0: "finished", 1: "a line could not be written", 2: "bad input: nothing computed", 3: "a floating-point fault ended the run" };

// The commands run in a worker; a new run while one is going ends it with
// its worker.
let worker = null;
let pending = null;

function exec(name, args, stdin = new Uint8Array(0)) {
  if (pending) {
    worker.terminate();
    worker = null;
    pending.reject(new Error("superseded"));
    pending = null;
  }
  if (!worker) {
    worker = new Worker("worker.js", { type: "module" });
    worker.onmessage = (e) => {
      const p = pending;
      pending = null;
      if (e.data.error) p.reject(new Error(e.data.error));
      else p.resolve(e.data.result);
    };
  }
  return new Promise((resolve, reject) => {
    pending = { resolve, reject };
    worker.postMessage({ id: 0, module: modules[name], args, stdin });
  });
}

let generation = 0;

async function run(cmd, values) {
  const gen = ++generation;
  clearMessages();
  const output = $("output");
  output.removeAttribute("data-status");
  output.classList.add("stale");
  $("status").textContent = "running…";
  $("form").setAttribute("aria-busy", "true");
  const call = argvOf(cmd, values);
  $("command-line").textContent = call.args.map(shellQuote).join(" ") + (cmd === "fit" ? " < data" : "");
  try {
    let result;
    if (hasNumopt) {
      result = await exec("numopt", call.args, call.stdin);
    } else if (Object.entries(values).every(([o, v]) => v === defaultOf(cmd, o))) {
      const name = BUILT_IN[cmd];
      result = await exec(name, [name]);
    } else {
      output.textContent = "";
      $("errors").textContent = "";
      $("status").textContent = "";
      $("notice").textContent = "This copy of the site holds the programs with the built-in problem only: " +
        "other values need numopt.wasm.";
      showPictures(cmd, values, null, "");
      return;
    }
    if (gen !== generation) return;
    const stdout = decoder.decode(result.stdout);
    const stderr = decoder.decode(result.stderr);
    output.textContent = stdout;
    $("errors").textContent = stderr;
    output.dataset.status = String(result.status);
    $("status").textContent = `exit status ${result.status}: ${STATUS_TEXT[result.status] || "stopped by one of numopt's rules (see numopt --help)"}`;
    if (result.status === 2) {
      placeMessage(cmd, stderr);
      showPictures(cmd, values, null, "");
      return;
    }
    let trace = null;
    if (hasNumopt) {
      const extra = ["--trace", "--format=json", ...(cmd === "fit" ? [`--grid=${GRID}`] : [])];
      const t = await exec("numopt", [...call.args, ...extra], call.stdin);
      if (gen !== generation) return;
      trace = readTrace(decoder.decode(t.stdout));
    }
    showPictures(cmd, values, trace, stdout);
  } catch (e) {
    if (gen !== generation) return;
    output.textContent = "";
    $("status").textContent = "";
    $("notice").textContent = `The command stopped without an exit status: ${e.message}`;
  } finally {
    if (gen === generation) {
      output.classList.remove("stale");
      $("form").removeAttribute("aria-busy");
    }
  }
}

// ---- Pictures and the replay.

function parseList(s) {
  return s.split(",").map((x) => Number(x));
}

function dataPoints(text) {
  const pts = [];
  for (const l of text.split("\n")) {
    const f = l.replace(/#.*/, "").trim().split(/[\s,]+/).map(Number);
    if (f.length === 2 && f.every(Number.isFinite)) pts.push(f);
  }
  return pts;
}

// The report lines as events where there is no trace: "name = value".
function reportEvents(stdout) {
  return stdout.split("\n").filter((l) => l.trim()).map((l) => {
    const m = /^\s*(\S+)\s*=\s*(\S+)/.exec(l);
    return { kind: m ? m[1] : "line", raw: m ? { [m[1]]: Number(m[2]) } : { line: l } };
  });
}

function showPictures(cmd, values, trace, stdout) {
  const events = trace ? trace.events : reportEvents(stdout);
  replay = { cmd, values, trace, events };
  const slider = $("slider");
  slider.max = String(Math.max(0, events.length - 1));
  slider.value = slider.max;
  slider.disabled = events.length === 0;
  $("pictures-note").textContent = trace ? "" : events.length
    ? "Without numopt's trace the pictures show the report lines only."
    : "";
  fillTable(events);
  if (!events.length) {
    $("slider-value").textContent = "";
    for (const id of ["picture-main", "picture-second"]) {
      draw.blank($(id), "Nothing was computed.");
      $(id).removeAttribute("data-path-points");
      $(id).removeAttribute("data-chords");
    }
    $("caption-main").textContent = $("caption-second").textContent = "";
    return;
  }
  showEvent(Number(slider.value));
}

function fillTable(events) {
  const table = $("trace");
  const head = table.tHead;
  const body = table.tBodies[0];
  head.textContent = "";
  body.textContent = "";
  const hr = head.insertRow();
  for (const h of ["#", "event", "values"]) {
    const th = document.createElement("th");
    th.scope = "col";
    th.textContent = h;
    hr.appendChild(th);
  }
  events.forEach((e, i) => {
    const r = body.insertRow();
    r.insertCell().textContent = String(i + 1);
    r.insertCell().textContent = e.kind;
    r.insertCell().textContent = Object.entries(e.raw)
      .filter(([k]) => !/^(event|type|kind|record)$/.test(k))
      .map(([k, v]) => `${k}=${typeof v === "object" ? JSON.stringify(v) : v}`).join(" ");
  });
}

function showEvent(i) {
  if (!replay) return;
  const { cmd, events } = replay;
  $("slider-value").textContent = events.length ? `${i + 1} of ${events.length}: ${events[i].kind}` : "";
  const rows = $("trace").tBodies[0].rows;
  for (const r of rows) r.classList.remove("current");
  if (rows[i]) {
    rows[i].classList.add("current");
    const box = rows[i].closest(".trace-box");
    const top = rows[i].offsetTop - box.clientHeight / 2;
    box.scrollTop = Math.max(0, top);
  }
  if (cmd === "fit") drawFit(i);
  else drawChord(i);
}

function drawFit(i) {
  const { values, trace, events } = replay;
  const main = $("picture-main");
  const second = $("picture-second");
  const start = parseList(values.start);
  const seen = events.slice(0, i + 1);
  const accepted = [];
  const probes = [];
  const trials = [];
  for (const e of seen) {
    const [a, b] = pointOf(e.raw);
    if (!Number.isFinite(a) || !Number.isFinite(b)) continue;
    const role = fitRole(e.kind);
    if (role === "probe") probes.push([a, b]);
    else if (role === "trial") trials.push([a, b]);
    else if (role === "accepted") accepted.push([a, b]);
  }
  let current = accepted.length ? accepted[accepted.length - 1] : start;
  // Without a trace: the final a and b as printed.
  if (!trace) {
    const a = seen.find((e) => e.kind === "a");
    const b = seen.find((e) => e.kind === "b");
    if (a && b) current = [a.raw.a, b.raw.b];
  }

  if (trace && trace.grid.length) {
    const as = [...new Set(trace.grid.map((g) => g[0]))].sort((x, y) => x - y);
    const bs = [...new Set(trace.grid.map((g) => g[1]))].sort((x, y) => x - y);
    const z = bs.map(() => as.map(() => NaN));
    for (const [a, b, w] of trace.grid) z[bs.indexOf(b)][as.indexOf(a)] = w;
    const f = draw.frame(main, as[0], as[as.length - 1], bs[0], bs[bs.length - 1], "a", "b");
    const ws = trace.grid.map((g) => g[2]).filter((w) => Number.isFinite(w) && w > 0);
    const lo = Math.log(Math.min(...ws));
    const hi = Math.log(Math.max(...ws));
    const levels = Array.from({ length: 14 }, (_, k) => Math.exp(lo + ((hi - lo) * (k + 0.5)) / 14));
    draw.contours(f, as, bs, z, levels, "contour");
    for (const p of probes) draw.mark(f, p[0], p[1], "probe", 2);
    for (const p of trials) draw.mark(f, p[0], p[1], "trial", 3.5);
    draw.line(f, [start, ...accepted], "path");
    for (const p of accepted) draw.mark(f, p[0], p[1], "step", 3);
    draw.mark(f, current[0], current[1], "current", 5);
    draw.legend(f, [["W contours", "contour-sample", "line"], ["probe", "probe", "mark"], ["trial point", "trial", "mark"], ["accepted step", "step", "mark"]]);
    main.setAttribute("aria-label", `contour lines of W over a and b, with ${accepted.length} accepted steps and ${probes.length} probes`);
    main.dataset.pathPoints = String(accepted.length);
    main.dataset.probes = String(probes.length);
    $("caption-main").textContent = "W over (a, b) and the search's path";
  } else {
    draw.blank(main, "The path over W's contours needs numopt's trace.");
    main.removeAttribute("data-path-points");
    $("caption-main").textContent = "W over (a, b) and the search's path";
  }

  const pts = dataPoints(values.data);
  const xs = pts.map((p) => p[0]);
  const ys = pts.map((p) => p[1]);
  const x0 = Math.min(0, ...xs);
  const x1 = Math.max(1, ...xs);
  const f2 = draw.frame(second, x0, x1, Math.min(0, ...ys) - 0.1, Math.max(1, ...ys) + 0.2, "x", "y");
  const model = ([a, b]) => (x) => Math.sin(a * x * x) / (1 + b * x);
  draw.curve(f2, model(start), "model-start");
  draw.curve(f2, model(current), "model");
  for (const [x, y] of pts) draw.mark(f2, x, y, "data", 3.5);
  draw.legend(f2, [["data", "data", "mark"], ["model at start", "model-start", "line"], ["model now", "model", "line"]], "left");
  $("caption-second").textContent = `the data and the model at a = ${current[0]}, b = ${current[1]}`;
}

function drawChord(i) {
  const { values, trace, events } = replay;
  const main = $("picture-main");
  const second = $("picture-second");
  const [l0, l1] = parseList(values.interval);
  const [c3, c2, c1] = parseList(values.cubic);
  const prv = (x) => 3 * c3 * x * x + 2 * c2 * x + c1;
  const v = (x) => ((c3 * x + c2) * x + c1) * x;
  const seen = events.slice(0, i + 1);
  const chords = [];
  if (trace) {
    for (const e of seen) if (isChord(e.kind)) chords.push(chordOf(e.raw));
  } else {
    let moving = l1;
    for (const e of seen) {
      if (e.kind !== "L11") continue;
      chords.push({ fixed: l0, moving, point: e.raw.L11 });
      moving = e.raw.L11;
    }
  }
  const lo = Math.min(l0, l1);
  const hi = Math.max(l0, l1);
  const samples = Array.from({ length: 101 }, (_, k) => prv(lo + ((hi - lo) * k) / 100));
  const f = draw.frame(main, lo, hi, Math.min(0, ...samples), Math.max(0, ...samples), "L", "Pr_V");
  draw.line(f, [[lo, 0], [hi, 0]], "zero");
  draw.curve(f, prv, "model");
  for (const c of chords) {
    draw.line(f, [[c.fixed, prv(c.fixed)], [c.moving, prv(c.moving)]], "chord");
    if (Number.isFinite(c.point)) draw.mark(f, c.point, 0, "step", 3);
  }
  const last = chords[chords.length - 1];
  if (last && Number.isFinite(last.point)) draw.mark(f, last.point, 0, "current", 5);
  draw.legend(f, [["Pr_V", "model", "line"], ["chord", "chord", "line"], ["chord point", "step", "mark"]]);
  main.setAttribute("aria-label", `Pr_V with ${chords.length} chords`);
  main.dataset.chords = String(chords.length);
  $("caption-main").textContent = "Pr_V, the chords from the fixed end and their points";

  const vs = Array.from({ length: 101 }, (_, k) => v(lo + ((hi - lo) * k) / 100));
  const f2 = draw.frame(second, lo, hi, Math.min(0, ...vs), Math.max(...vs) * 1.1, "L", "V");
  draw.curve(f2, v, "model");
  for (const c of chords) if (Number.isFinite(c.point)) draw.mark(f2, c.point, v(c.point), "step", 3);
  draw.legend(f2, [["V", "model", "line"], ["chord point", "step", "mark"]]);
  $("caption-second").textContent = "V and the chord points on it";
}

// ---- Start: the commands, the URL, the events.

async function compile(name) {
  const response = await fetch(`${name}.wasm`);
  if (!response.ok) throw new Error(`${name}.wasm: ${response.status}`);
  return WebAssembly.compile(await response.arrayBuffer());
}

function runFromLocation() {
  const params = new URLSearchParams(location.search);
  const cmd = fill(params);
  run(cmd, valuesOf(cmd));
}

async function main() {
  const site = await (await fetch("commands.json")).json();
  hasNumopt = site.commands.includes("numopt");
  const names = hasNumopt ? ["numopt"] : ["fitab", "chordroot"];
  await Promise.all(names.map(async (n) => { modules[n] = await compile(n); }));
  $("version").textContent = `numopt ${site.version}, ${hasNumopt ? "numopt" : "fitab and chordroot"} as WebAssembly`;

  $("form").addEventListener("submit", (ev) => {
    ev.preventDefault();
    const cmd = currentCommand();
    const values = valuesOf(cmd);
    const query = `?${queryOf(cmd, values)}`;
    if (query !== location.search) history.pushState(null, "", query);
    run(cmd, values);
  });
  for (const r of document.querySelectorAll('input[name="cmd"]'))
    r.addEventListener("change", () => showCommand(currentCommand()));
  $("defaults").addEventListener("click", () => {
    const cmd = currentCommand();
    for (const [option, id] of Object.entries(FIELDS[cmd])) $(id).value = defaultOf(cmd, option);
    clearMessages();
  });
  $("slider").addEventListener("input", () => showEvent(Number($("slider").value)));
  // The arrow keys step the replay from the table too.
  document.querySelector(".trace-box").addEventListener("keydown", (ev) => {
    const s = $("slider");
    const step = { ArrowLeft: -1, ArrowUp: -1, ArrowRight: 1, ArrowDown: 1 }[ev.key];
    if (!step || s.disabled) return;
    ev.preventDefault();
    s.value = String(Math.min(Number(s.max), Math.max(0, Number(s.value) + step)));
    showEvent(Number(s.value));
  });
  window.addEventListener("popstate", runFromLocation);
  runFromLocation();
  document.body.dataset.ready = "true";
}

main().catch((e) => {
  $("notice").textContent = `The page could not start: ${e.message}`;
  throw e;
});
