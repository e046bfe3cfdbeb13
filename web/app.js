// The page: the form and the URL hold a run's options with numopt's names;
// a run is numopt.wasm with the argv that numopt would get on the console.
// Its own parser checks the values, its own messages are shown, its output
// is shown as it printed it.  The pictures and the table come from a second
// run with the trace as JSON Lines: every number shown is numopt's, as it
// wrote it; the page only draws.
import * as draw from "./draw.js";
import { readTrace, fitRole, isChord } from "./trace.js";
// The option of each field, by command, with the element ids; and the
// defaults: both made from numopt's table of options.
import { FIELDS, DEFAULTS } from "./options.js";

const GRID = 41;
// A run at its limit of a million evaluations has some hundred thousand
// events: the replay keeps the first of them and the summary.
const MAX_EVENTS = 20000;
// The table holds the rows around the current event.
const TABLE_WINDOW = 200;

const $ = (id) => document.getElementById(id);
const decoder = new TextDecoder();
const modules = {};
let replay = null;  // the run shown in the pictures

function defaultOf(cmd, option) {
  return DEFAULTS[cmd][option];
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
    if (option !== "data" || value !== DEFAULTS.fit.data)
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

// A refusal names its option, "numopt fit: --step: 'abc' is not a number",
// or the data's line on standard input, "numopt fit: -:3: 3 fields, not 2".
function placeMessage(cmd, stderr) {
  const first = stderr.split("\n")[0];
  const m = /^numopt \w+: (?:--([a-z-]+)\b|(-):)/.exec(first);
  const id = m && FIELDS[cmd][m[1] ?? "data"];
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
    // A worker that fails to load or throws ends the run with its error.
    worker.onerror = (e) => {
      e.preventDefault();
      const p = pending;
      pending = null;
      worker.terminate();
      worker = null;
      if (p) p.reject(new Error(e.message || "the worker failed"));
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
  $("pictures").classList.add("stale");
  $("pictures").removeAttribute("data-drawn");
  $("status").textContent = "running…";
  $("form").setAttribute("aria-busy", "true");
  const call = argvOf(cmd, values);
  $("command-line").textContent = call.args.map(shellQuote).join(" ") + (cmd === "fit" ? " < data" : "");
  try {
    const result = await exec("numopt", call.args, call.stdin);
    if (gen !== generation) return;
    const stdout = decoder.decode(result.stdout);
    const stderr = decoder.decode(result.stderr);
    output.textContent = stdout;
    $("errors").textContent = stderr;
    output.dataset.status = String(result.status);
    $("status").textContent = `exit status ${result.status}: ${STATUS_TEXT[result.status] || "stopped by one of numopt's rules (see numopt --help)"}`;
    if (result.status === 2) {
      placeMessage(cmd, stderr);
      showPictures(cmd, null);
      return;
    }
    $("pictures-note").textContent = "numopt is writing the trace for the pictures…";
    const extra = ["--trace", "--format=json", ...(cmd === "fit" ? [`--grid=${GRID}`] : [])];
    const t = await exec("numopt", [...call.args, ...extra], call.stdin);
    if (gen !== generation) return;
    showPictures(cmd, readTrace(decoder.decode(t.stdout), MAX_EVENTS));
  } catch (e) {
    if (gen !== generation) return;
    if (!output.dataset.status) {
      output.textContent = "";
      $("status").textContent = "";
    }
    // The output run's answer stays if only the trace's run failed.
    $("pictures-note").textContent = "";
    $("notice").textContent = `The command stopped without an exit status: ${e.message}`;
  } finally {
    if (gen === generation) {
      output.classList.remove("stale");
      $("pictures").classList.remove("stale");
      $("form").removeAttribute("aria-busy");
    }
  }
}

// ---- Pictures and the replay.

// Drawn, the section carries data-drawn.
function showPictures(cmd, trace) {
  drawPictures(cmd, trace);
  $("pictures").dataset.drawn = "true";
}

function drawPictures(cmd, trace) {
  const events = trace && trace.start ? trace.events : [];
  replay = { cmd, trace, events, from: 0, to: 0 };
  const slider = $("slider");
  slider.max = String(Math.max(0, events.length - 1));
  slider.value = slider.max;
  slider.disabled = events.length === 0;
  $("pictures-note").textContent = trace && trace.dropped
    ? `The replay holds the first ${events.length - 1} events and the summary; ${trace.dropped} more are left out.`
    : "";
  const table = $("trace");
  table.tHead.textContent = "";
  table.tBodies[0].textContent = "";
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
  const hr = table.tHead.insertRow();
  for (const h of ["#", "event", "values"]) {
    const th = document.createElement("th");
    th.scope = "col";
    th.textContent = h;
    hr.appendChild(th);
  }
  showEvent(Number(slider.value));
}

// The rows from `from` to `to` (not included), numbered from 1.
function fillTable(from, to) {
  const body = $("trace").tBodies[0];
  body.textContent = "";
  for (let i = from; i < to; i++) {
    const e = replay.events[i];
    const r = body.insertRow();
    r.insertCell().textContent = String(i + 1);
    r.insertCell().textContent = e.kind;
    // Broken between the values, not within one.
    const cell = r.insertCell();
    Object.entries(e.text).filter(([k]) => k !== "event").forEach(([k, v], n) => {
      if (n) cell.append(" ");
      const span = document.createElement("span");
      span.textContent = `${k}=${v}`;
      cell.append(span);
    });
  }
  replay.from = from;
  replay.to = to;
}

function showEvent(i) {
  if (!replay || !replay.events.length) return;
  const { cmd, events } = replay;
  $("slider-value").textContent = `${i + 1} of ${events.length}: ${events[i].kind}`;
  if (i < replay.from || i >= replay.to)
    fillTable(Math.max(0, i - TABLE_WINDOW), Math.min(events.length, i + TABLE_WINDOW));
  const rows = $("trace").tBodies[0].rows;
  for (const r of rows) r.classList.remove("current");
  const row = rows[i - replay.from];
  if (row) {
    row.classList.add("current");
    const box = row.closest(".trace-box");
    box.scrollTop = Math.max(0, row.offsetTop - box.clientHeight / 2);
  }
  if (cmd === "fit") drawFit(i);
  else drawChord(i);
}

function drawFit(i) {
  const { trace, events } = replay;
  const main = $("picture-main");
  const second = $("picture-second");
  const start = trace.start;
  const path = [[start.value.a, start.value.b]];
  const probes = [];
  const trials = [];
  let current = start;
  for (let k = 0; k <= i; k++) {
    const e = events[k];
    const role = fitRole(e.kind);
    if (role === "probe") probes.push([e.value.a, e.value.b]);
    else if (role === "trial") trials.push([e.value.a, e.value.b]);
    else if (role === "accepted") { path.push([e.value.a, e.value.b]); current = e; }
  }
  // A fault's summary holds no point: the last one stays.
  if ((events[i].kind === "end" || events[i].kind === "summary") && "a" in events[i].value) current = events[i];
  const steps = path.length - 1;

  if (trace.grid.length) {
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
    draw.dots(f, probes, "probe", 2);
    draw.dots(f, trials, "trial", 3.5);
    draw.dots(f, trials, "trial-hole", 2.3);
    draw.line(f, path, "path");
    draw.dots(f, path.slice(1), "step", 3);
    draw.mark(f, current.value.a, current.value.b, "current", 5);
    draw.legend(f, [["W contours", "contour-sample", "line"], ["probe", "probe", "mark"], ["trial point", "trial", "ring"], ["accepted step", "step", "mark"]]);
  } else {
    draw.blank(main, "The search ended before its grid of W.");
  }
  main.setAttribute("aria-label", `contour lines of W over a and b, with ${steps} accepted steps and ${probes.length} probes`);
  main.dataset.pathPoints = String(steps);
  main.dataset.probes = String(probes.length);
  $("caption-main").textContent = "W over (a, b) and the search's path";

  const pts = trace.data;
  const xs = pts.map((p) => p[0]);
  const ys = pts.map((p) => p[1]);
  const f2 = draw.frame(second, Math.min(0, ...xs), Math.max(1, ...xs), Math.min(0, ...ys) - 0.1, Math.max(1, ...ys) + 0.2, "x", "y");
  const model = (a, b) => (x) => Math.sin(a * x * x) / (1 + b * x);
  draw.curve(f2, model(start.value.a, start.value.b), "model-start");
  draw.curve(f2, model(current.value.a, current.value.b), "model");
  draw.dots(f2, pts, "data", 3.5);
  draw.legend(f2, [["data", "data", "mark"], ["model at start", "model-start", "line"], ["model now", "model", "line"]]);
  $("caption-second").textContent = `the data and the model at a = ${current.text.a}, b = ${current.text.b}` +
    (current.text.W ? `, W = ${current.text.W}` : "");
}

function drawChord(i) {
  const { trace, events } = replay;
  const main = $("picture-main");
  const second = $("picture-second");
  const s = trace.start.value;
  // For the eye: the curves in doubles from the coefficients as numopt read them.
  const prv = (x) => (s.P2 * x + s.P1) * x + s.C1;
  const v = (x) => ((s.C3 * x + s.C2) * x + s.C1) * x;
  const chords = [];
  for (let k = 0; k <= i; k++) if (isChord(events[k].kind)) chords.push(events[k]);
  const lo = s.L10;
  const hi = s.L11;
  const samples = Array.from({ length: 101 }, (_, k) => prv(lo + ((hi - lo) * k) / 100));
  for (const c of chords) samples.push(c.value.Pr_V_L10, c.value.Pr_V_L11);
  const finite = samples.filter(Number.isFinite);
  const f = draw.frame(main, lo, hi, Math.min(0, ...finite), Math.max(0, ...finite), "L", "Pr_V");
  draw.line(f, [[lo, 0], [hi, 0]], "zero");
  draw.curve(f, prv, "model");
  for (const c of chords)
    draw.line(f, [[c.value.L10, c.value.Pr_V_L10], [c.value.L11, c.value.Pr_V_L11]], "chord");
  draw.dots(f, chords.map((c) => [c.value.L12, 0]), "step", 3);
  const last = chords[chords.length - 1];
  if (last) draw.mark(f, last.value.L12, 0, "current", 5);
  draw.legend(f, [["Pr_V", "model", "line"], ["chord", "chord", "line"], ["chord point", "step", "mark"]]);
  main.setAttribute("aria-label", `Pr_V with ${chords.length} chords`);
  main.dataset.chords = String(chords.length);
  $("caption-main").textContent = last
    ? `Pr_V, the chords from the fixed end and their points; chord ${last.text.chords}: L12 = ${last.text.L12}`
    : "Pr_V, the chords from the fixed end and their points";

  const vs = Array.from({ length: 101 }, (_, k) => v(lo + ((hi - lo) * k) / 100)).filter(Number.isFinite);
  const f2 = draw.frame(second, lo, hi, Math.min(0, ...vs), Math.max(0, ...vs) * 1.1, "L", "V");
  draw.curve(f2, v, "model");
  draw.dots(f2, chords.map((c) => [c.value.L12, v(c.value.L12)]), "step", 3);
  draw.legend(f2, [["V", "model", "line"], ["chord point", "step", "mark"]]);
  const end = events.slice(0, i + 1).find((e) => e.kind === "end");
  $("caption-second").textContent = end ? `V and the chord points on it; V = ${end.text.V} at L = ${end.text.L12}` : "V and the chord points on it";
}

// ---- Start: the commands, the URL, the events.

async function compile(name) {
  const response = await fetch(`${name}.wasm`);
  if (!response.ok) throw new Error(`${name}.wasm: ${response.status}`);
  return WebAssembly.compile(await response.arrayBuffer());
}

// A plus in the query is a plus, as in an exponent (0x1.8p+1, 1e+3), not a
// blank as in a form's encoding: the page's own links write %20 for one.
function queryParams(search) {
  const params = new Map();
  for (const part of search.replace(/^\?/, "").split("&")) {
    if (!part) continue;
    const at = part.indexOf("=");
    const decode = (t) => { try { return decodeURIComponent(t); } catch { return t; } };
    const name = decode(at < 0 ? part : part.slice(0, at));
    if (!params.has(name)) params.set(name, at < 0 ? "" : decode(part.slice(at + 1)));
  }
  return params;
}

function runFromLocation() {
  const params = queryParams(location.search);
  const cmd = fill(params);
  run(cmd, valuesOf(cmd));
}

async function main() {
  const site = await (await fetch("commands.json")).json();
  modules.numopt = await compile("numopt");
  $("version").textContent = `numopt ${site.version} as WebAssembly`;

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
  // The pictures fit their new width.
  let resizing = 0;
  window.addEventListener("resize", () => {
    cancelAnimationFrame(resizing);
    resizing = requestAnimationFrame(() => showEvent(Number($("slider").value)));
  });
  runFromLocation();
  document.body.dataset.ready = "true";
}

main().catch((e) => {
  $("notice").textContent = `The page could not start: ${e.message}`;
  throw e;
});
