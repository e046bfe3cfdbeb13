// The page: the form and the URL hold a run's options with numopt's names;
// a run is numopt.wasm with the argv that numopt would get on the console.
// Its own parser checks the values, its own messages are shown, its output
// is shown as it printed it.  The pictures and the table come from a second
// run with the trace as JSON Lines: every number shown is numopt's, as it
// wrote it; the page only draws.
import * as draw from "./draw.js";
import { fitRole, isChord } from "./trace.js";
import { sentenceOf, render } from "./explain.js";
// The option of each field, by command, with the element ids; and the
// defaults: both made from numopt's table of options.
import { FIELDS, DEFAULTS } from "./options.js";

// The grid of W costs its n x n evaluations over every data point: with
// many points it is coarser, n x n x points staying within this.
const GRID = 41;
const GRID_WORK = GRID * GRID * 10000;
// The points of the model's curve (and of Pr_V and V).
const CURVE = 200;
// The longest address the page writes: servers take 8 KB for the request
// line and often less for a header, so longer data stay out of it.
const LINK_LIMIT = 6000;
// The output shown as it comes, up to this many characters.
const LIVE_OUTPUT = 65536;
// A run at its limit of a million evaluations has some hundred thousand
// events: the replay keeps the first of them and the summary.
const MAX_EVENTS = 20000;
// The table holds the rows around the current event.
const TABLE_WINDOW = 200;

const $ = (id) => document.getElementById(id);
const modules = {};
let replay = null;  // the run shown in the pictures

function defaultOf(cmd, option) {
  return DEFAULTS[cmd][option];
}

function currentCommand() {
  return document.querySelector('input[name="cmd"]:checked').value;
}

// The fields' values with the blanks around them left out (the data as
// typed: numopt reads its lines itself).
// A check as the user types leaves the fields as they are.
function valuesOf(cmd, leave = false) {
  const v = {};
  for (const [option, id] of Object.entries(FIELDS[cmd])) {
    const value = option === "data" ? $(id).value : $(id).value.replace(/^[ \t]+|[ \t]+$/g, "");
    if (!leave) $(id).value = value;
    v[option] = value;
  }
  return v;
}

function showCommand(cmd) {
  document.querySelector(`input[name="cmd"][value="${cmd}"]`).checked = true;
  $("fit-fields").hidden = cmd !== "fit";
  $("chord-fields").hidden = cmd !== "chord";
}

// The form from a query: every option not given has its default.  A
// query that names no command of numopt's, a parameter the command does
// not have, or one twice, is refused: { cmd, refusal } with its message.
function fill(params, twice) {
  const given = params.has("cmd") ? params.get("cmd") : "fit";
  const cmd = given in FIELDS ? given : "fit";
  for (const c of Object.keys(FIELDS))
    for (const [option, id] of Object.entries(FIELDS[c]))
      $(id).value = c === cmd && params.has(option) ? params.get(option) : defaultOf(c, option);
  showCommand(cmd);
  let refusal = null;
  const names = ["cmd", ...Object.keys(FIELDS[cmd])];
  if (cmd !== given)
    refusal = `the address: unknown command ${quoted(given)} (cmd is fit or chord)`;
  else if ([...params.keys()].some((k) => !names.includes(k)))
    refusal = `the address: unknown parameter ${quoted([...params.keys()].find((k) => !names.includes(k)))} ` +
      `(the parameters of ${cmd} are ${names.join(", ")})`;
  else if (twice.length)
    refusal = `the address: ${quoted(twice[0])} is given twice`;
  return { cmd, refusal };
}

// A value as numopt's messages show one: quoted, its first 60 bytes, a
// byte that is not printable ASCII (and a quote or backslash) as \xNN.
function quoted(text) {
  const b = new TextEncoder().encode(text);
  let q = "'";
  for (let i = 0; i < b.length && i < 60; i++)
    q += b[i] >= 0x20 && b[i] < 0x7f && b[i] !== 0x5c && b[i] !== 0x27
      ? String.fromCharCode(b[i]) : `\\x${b[i].toString(16).padStart(2, "0")}`;
  return q + (b.length > 60 ? "..." : "") + "'";
}

// The options that the address and the command line hold only where they
// differ from their defaults: the default run's stay as they always were.
const OPTIONAL = ["data", "model", "params", "function", "value"];
const given = (cmd, v, option) => v[option] !== defaultOf(cmd, option);

// Commas stay as they are, as the option values have them: ?cmd=fit&start=2.1,-0.4
function queryOf(cmd, values) {
  const parts = [`cmd=${cmd}`];
  for (const [option, value] of Object.entries(values))
    if (!OPTIONAL.includes(option) || given(cmd, values, option))
      parts.push(`${option}=${encodeURIComponent(value).replace(/%2C/g, ",")}`);
  return parts.join("&");
}

// The model and the function are passed only when given; the cubic only
// without a function, which takes its place.
function argvOf(cmd, v) {
  const opt = (option) => given(cmd, v, option) ? [`--${option}=${v[option]}`] : [];
  if (cmd === "fit")
    return { args: ["numopt", "fit", ...opt("model"), ...opt("params"), `--start=${v.start}`, `--step=${v.step}`,
                    `--tolerance=${v.tolerance}`, "--data=-"],
             stdin: new TextEncoder().encode(v.data) };
  return { args: ["numopt", "chord", `--interval=${v.interval}`, `--tolerance=${v.tolerance}`,
                  ...(given(cmd, v, "function") ? [...opt("function"), ...opt("value")] : [...opt("value"), `--cubic=${v.cubic}`])],
           stdin: new Uint8Array(0) };
}

function shellQuote(a) {
  if (/^[\w.,=+:\/-]+$/.test(a)) return a;
  // A control character is shown as the shell would take it.
  if (/[\x00-\x1f\x7f]/.test(a))
    return `$'${a.replace(/[\x00-\x1f\x7f'\\]/g, (c) => `\\x${c.charCodeAt(0).toString(16).padStart(2, "0")}`)}'`;
  return `'${a.replace(/'/g, "'\\''")}'`;
}

function clearMessages() {
  for (const c of Object.keys(FIELDS))
    for (const id of Object.values(FIELDS[c])) {
      $(id).removeAttribute("aria-invalid");
      $(`${id}-message`).textContent = "";
    }
  $("notice").textContent = "";
  $("data-hint").textContent = "";
}

// The fields checked as they are typed: numopt itself reads them, limited
// to one evaluation or chord, and its refusal (status 2) is shown at the
// field it names; a good value clears the messages.
const CHECK_DELAY_MS = 250;
let checkTimer = 0;
let checkGeneration = 0;

function clearFieldMessages(cmd) {
  for (const id of Object.values(FIELDS[cmd])) {
    $(id).removeAttribute("aria-invalid");
    $(`${id}-message`).textContent = "";
  }
  $("data-hint").textContent = "";
}

async function check() {
  const gen = ++checkGeneration;
  const cmd = currentCommand();
  const call = argvOf(cmd, valuesOf(cmd, true));
  const limit = cmd === "fit" ? "--max-evaluations=1" : "--max-chords=1";
  const { sent, restore } = withoutNul([...call.args, limit]);
  const errors = new TextDecoder();
  let stderr = "";
  try {
    const r = await checks.exec("numopt", sent, call.stdin, {
      onOutput: (fd, bytes) => { if (fd === 2) stderr += errors.decode(bytes, { stream: true }); },
    });
    if (gen !== checkGeneration || cmd !== currentCommand()) return;
    clearFieldMessages(cmd);
    if (r.status === 2) placeMessage(cmd, restore(stderr + errors.decode()));
    $("form").dataset.checked = r.status === 2 ? "refused" : "good";
  } catch {
    // superseded by a newer check
  }
}

function checkSoon() {
  clearTimeout(checkTimer);
  delete $("form").dataset.checked;
  checkTimer = setTimeout(check, CHECK_DELAY_MS);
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
  const line = /^numopt fit: -:(\d+):/.exec(first);
  if (line) $("data-hint").textContent = dataHint($("data").value.split("\n")[Number(line[1]) - 1] ?? "");
}

// Why a refused data line may have been meant otherwise: a semicolon
// between the values, or decimal commas ("0,5 1,2"), as some spreadsheets
// write them.
function dataHint(line) {
  const text = line.replace(/#.*/, "");
  if (text.includes(";"))
    return "Hint: the line holds a semicolon (;). numopt separates x and y with blanks or one comma, not a semicolon.";
  const words = text.trim().split(/[ \t]+/);
  if (/\d,\d/.test(text) && (words.length > 1 || text.split(",").length > 2))
    return "Hint: the line seems to have decimal commas (0,5 for 0.5). numopt reads a decimal point, and takes a comma for the separator between x and y.";
  return "";
}

const STATUS_TEXT = { 0: "finished", 1: "a line could not be written", 2: "bad input: nothing computed", 3: "a floating-point fault ended the run" };
// The endings by numopt's rules, as the page runs it (with the default limits).
const RULE_TEXT = {
  fit: {
    4: "stopped at the limit of 1,000,000 evaluations of W, before d fell below the tolerance",
    5: "stalled: d no longer moves any parameter in single precision, so this tolerance cannot be reached from here (a larger one can)",
  },
  chord: {
    4: "stopped at the limit of 1,000,000 chords, before |Pr_V| fell to the tolerance",
    5: "stalled: a chord point equal to one visited before, so the chords go no nearer to the tolerance",
    6: "Pr_V does not change sign over the interval: the chords have no point to find",
    7: "a chord point left the interval: the chords from this fixed end do not converge here",
  },
};
function statusText(cmd, status) {
  return STATUS_TEXT[status] || RULE_TEXT[cmd][status] || "stopped by one of numopt's rules: its message is shown above";
}

// The commands run in a worker; a new run while one is going ends it with
// its worker, and so does Stop.  The worker answers with the output as it
// comes, the progress, and the end.
// The checks of the fields as they are typed have a worker of their own,
// so that a check never ends a run.
function runner() {
let worker = null;
let pending = null;

function stopWorker(why) {
  if (worker) worker.terminate();
  worker = null;
  const p = pending;
  pending = null;
  if (p) p.reject(new Error(why));
}

function exec(name, args, stdin, hooks = {}) {
  if (pending) stopWorker("superseded");
  if (!worker) {
    worker = new Worker("worker.js", { type: "module" });
    worker.onmessage = (e) => {
      const p = pending;
      const m = e.data;
      if (!p) return;
      if (m.kind === "output") p.onOutput?.(m.fd, m.bytes);
      else if (m.kind === "progress") p.onProgress?.(m);
      else {
        pending = null;
        if (m.kind === "error") p.reject(new Error(m.error));
        else p.resolve(m);
      }
    };
    // A worker that fails to load or throws ends the run with its error.
    worker.onerror = (e) => {
      e.preventDefault();
      stopWorker(e.message || "the worker failed");
    };
  }
  return new Promise((resolve, reject) => {
    pending = { resolve, reject, ...hooks };
    worker.postMessage({ id: 0, module: modules[name], args, stdin, trace: hooks.trace });
  });
}
return { exec, stopWorker };
}

const runs = runner();
const exec = runs.exec;
const stopWorker = runs.stopWorker;
const checks = runner();

// argv cannot carry a NUL: a value holding one would reach numopt cut short
// at it.  numopt is given the value with U+0001 in its place, which its
// number reader refuses the same way, and its message is shown with the
// value as given.
function withoutNul(args) {
  const fixes = [];
  const sent = args.map((a) => {
    if (!a.includes("\0")) return a;
    const value = a.slice(a.indexOf("=") + 1);
    for (const part of [value, ...value.split(",")])
      fixes.push([quoted(part.replace(/\0/g, "\x01")), quoted(part)]);
    return a.replace(/\0/g, "\x01");
  });
  return { sent, restore: (text) => fixes.reduce((t, [from, to]) => t.split(from).join(to), text) };
}

function gridOf(data) {
  let lines = 1;
  for (let at = data.indexOf("\n"); at >= 0; at = data.indexOf("\n", at + 1)) lines++;
  return Math.max(2, Math.min(GRID, Math.floor(Math.sqrt(GRID_WORK / lines))));
}

// A long text in blocks of lines that the browser lays out only when they
// come into view: the whole text is there, but a million lines cost no
// more to show than a screenful.
const BLOCK_LINES = 1000;
function appendLong(pre, text) {
  for (let at = 0; at < text.length;) {
    let end = at;
    let n = 0;
    while (n < BLOCK_LINES && end >= 0 && end < text.length) {
      end = text.indexOf("\n", end) + 1 || text.length;
      n++;
    }
    if (at === 0 && end >= text.length) {
      pre.append(text);
      return;
    }
    const block = document.createElement("span");
    block.className = "block";
    block.style.containIntrinsicSize = `auto ${(n * 1.3).toFixed(1)}em`;
    block.textContent = text.slice(at, end);
    pre.append(block);
    at = end;
  }
}

let generation = 0;
const placeholderModel = () => $("model").placeholder;

async function run(cmd, values) {
  const gen = ++generation;
  clearMessages();
  const output = $("output");
  const errors = $("errors");
  output.removeAttribute("data-status");
  output.removeAttribute("data-stopped");
  output.classList.add("stale");
  $("pictures").classList.add("stale");
  $("pictures").removeAttribute("data-drawn");
  $("status").textContent = "running…";
  $("form").setAttribute("aria-busy", "true");
  $("stop").disabled = false;
  const call = argvOf(cmd, values);
  if (cmd === "fit") {
    document.querySelector("#fit-formula .formula-model").textContent = values.model || placeholderModel();
    document.querySelector("#fit-formula .formula-params").textContent = values.params.split(",").join(", ");
  }
  // Each argument a piece that is never broken: the line wraps between them.
  const line = $("command-line");
  line.textContent = "";
  [...call.args.map(shellQuote), ...(cmd === "fit" ? ["< data"] : [])].forEach((a, k) => {
    if (k) line.append(" ");
    const span = document.createElement("span");
    span.className = "arg";
    span.textContent = a;
    line.append(span);
  });
  const { sent, restore } = withoutNul(call.args);
  // The output as it comes, in place of the last run's from its first
  // byte; past its first lines it is held and shown at the end (or at
  // Stop), so that a run of a million lines does not lay out the page's
  // text again at every piece.
  const decoders = { 1: new TextDecoder(), 2: new TextDecoder() };
  let fresh = true;
  let lines = 0;
  let shown = 0;
  const held = [];
  const unit = cmd === "fit" ? "accepted steps" : "chords";
  const onOutput = (fd, bytes) => {
    if (fresh) {
      output.textContent = errors.textContent = "";
      fresh = false;
    }
    const text = decoders[fd].decode(bytes, { stream: true });
    if (fd === 2) errors.append(text);
    else if (held.length || shown > LIVE_OUTPUT) held.push(text);
    else {
      output.append(text);
      shown += text.length;
    }
  };
  const showHeld = () => {
    if (fresh) output.textContent = errors.textContent = "";
    appendLong(output, held.join("") + decoders[1].decode());
    held.length = 0;
  };
  let phase = "output";
  try {
    const result = await exec("numopt", sent, call.stdin, {
      onOutput,
      onProgress: (m) => {
        lines = m.lines;
        $("status").textContent = `running… ${lines.toLocaleString("en")} ${unit} so far`;
      },
    });
    if (gen !== generation) return;
    showHeld();
    errors.textContent = restore(errors.textContent + decoders[2].decode());
    output.dataset.status = String(result.status);
    $("status").textContent = `exit status ${result.status}: ${statusText(cmd, result.status)}`;
    if (result.status === 2) {
      placeMessage(cmd, errors.textContent);
      showPictures(cmd, null);
      return;
    }
    phase = "trace";
    const note = $("pictures-note");
    note.textContent = "numopt is writing the trace for the pictures…";
    // The grid needs two parameters; the curve is the model (or Pr_V and V) as numopt computes it.
    const two = cmd === "fit" && values.params.split(",").length >= 2;
    const extra = ["--trace", "--format=json", `--curve=${CURVE}`, ...(two ? [`--grid=${gridOf(values.data)}`] : [])];
    const t = await exec("numopt", [...sent, ...extra], call.stdin, {
      trace: MAX_EVENTS,
      onProgress: (m) => {
        if (m.count) note.textContent = `numopt is writing the trace for the pictures… ${m.count.n.toLocaleString("en")} ${m.count.name === "chords" ? "chords" : "evaluations of W"} so far`;
      },
    });
    if (gen !== generation) return;
    showPictures(cmd, t.trace);
  } catch (e) {
    if (gen !== generation) return;
    if (e.message === "stopped") {
      if (phase === "output") {
        showHeld();
        output.dataset.stopped = "true";
        $("status").textContent = `stopped by you after ${lines.toLocaleString("en")} ${unit}, before numopt's end: ` +
          "the output above is what it had printed, and it has no exit status";
      }
      showPictures(cmd, null, phase === "output" ? "Stopped: nothing was drawn." : "The run for the pictures was stopped: nothing was drawn.");
      return;
    }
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
      $("stop").disabled = true;
    }
  }
}

// ---- Pictures and the replay.

// Drawn, the section carries data-drawn.
function showPictures(cmd, trace, why = "Nothing was computed.") {
  drawPictures(cmd, trace, why);
  $("pictures").dataset.drawn = "true";
}

function drawPictures(cmd, trace, why) {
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
    $("event-words").textContent = "";
    for (const id of ["picture-main", "picture-second"]) {
      draw.blank($(id), why);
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
  render($("event-words"), sentenceOf(cmd, events, i));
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

const role = (e) => fitRole(e.kind);

// A polyline through records' points, each point's text kept on the
// path (data-points: "x,y x,y ..."), as numopt wrote them.
function recordLine(f, records, xName, yName, cls) {
  const pts = records.map((r) => [r.value[xName], r.value[yName]]);
  const path = draw.line(f, pts, cls);
  path.dataset.points = records.filter((r) => yName in r.text).map((r) => `${r.text[xName]},${r.text[yName]}`).join(" ");
  return path;
}

function drawFit(i) {
  const { trace, events } = replay;
  const main = $("picture-main");
  const second = $("picture-second");
  const start = trace.start;
  const [p, q] = trace.params;
  const one = q === undefined;
  // With one parameter, the points are (p, W) at every point the search visited.
  const at = (e) => one ? [e.value[p], e.value.W] : [e.value[p], e.value[q]];
  const path = one ? [] : [at(start)];
  const probes = [];
  const trials = [];
  let current = start;
  for (let k = 0; k <= i; k++) {
    const e = events[k];
    const role = fitRole(e.kind);
    if (role === "probe") probes.push(at(e));
    else if (role === "trial") trials.push(at(e));
    else if (role === "accepted") { path.push(at(e)); current = e; }
  }
  // A fault's summary holds no point: the last one stays.
  if ((events[i].kind === "end" || events[i].kind === "summary") && p in events[i].value) current = events[i];
  const steps = path.length - (one ? 0 : 1);
  const e = events[i];

  if (trace.grid.length || one) {
    let f;
    if (one) {
      const pts = [...probes, ...trials, ...path];
      f = draw.frame(main, ...extent(pts.map((t) => t[0])), ...extent(pts.map((t) => t[1]), 0), p, "W");
    } else {
      const as = [...new Set(trace.grid.map((g) => g[0]))].sort((x, y) => x - y);
      const bs = [...new Set(trace.grid.map((g) => g[1]))].sort((x, y) => x - y);
      const z = bs.map(() => as.map(() => NaN));
      for (const [a, b, w] of trace.grid) z[bs.indexOf(b)][as.indexOf(a)] = w;
      f = draw.frame(main, as[0], as[as.length - 1], bs[0], bs[bs.length - 1], p, q);
      const [wlo, whi] = extent(trace.grid.map((g) => g[2]).filter((w) => w > 0));
      const lo = Math.log(wlo);
      const hi = Math.log(whi);
      const levels = Array.from({ length: 14 }, (_, k) => Math.exp(lo + ((hi - lo) * (k + 0.5)) / 14));
      draw.contours(f, as, bs, z, levels, "contour");
    }
    draw.dots(f, probes, "probe", 2);
    draw.dots(f, trials, "trial", 3.5);
    draw.dots(f, trials, "trial-hole", 2.3);
    if (!one) draw.line(f, path, "path");
    draw.dots(f, one ? path : path.slice(1), "step", 3);
    if (one ? Number.isFinite(current.value.W) : true) draw.mark(f, ...at(current), "current", 5);
    // The point of this event, where it has one of its own.
    if ((role(e) === "probe" || role(e) === "trial") && Number.isFinite(e.value[p]))
      draw.mark(f, ...at(e), "this-event-mark", 8);
    draw.legend(f, [...(one ? [] : [["W contours", "contour-sample", "line"]]), ["probe", "probe", "mark"], ["trial point", "trial", "ring"], ["accepted step", "step", "mark"]]);
  } else {
    draw.blank(main, "The search ended before its grid of W.");
  }
  main.setAttribute("aria-label", one
    ? `W at the points visited along ${p}, with ${steps} accepted steps and ${probes.length} probes`
    : `contour lines of W over ${p} and ${q}, with ${steps} accepted steps and ${probes.length} probes`);
  main.dataset.pathPoints = String(steps);
  main.dataset.probes = String(probes.length);
  const others = trace.params.slice(2);
  const held = others.length === 1 ? `, ${others[0]} held at its final value`
    : others.length ? `, ${others.join(", ")} held at their final values` : "";
  $("caption-main").textContent = one
    ? `W at each point the search visited along its one parameter ${p}: probes, trial points and steps`
    : trace.grid.length && Math.sqrt(trace.grid.length) < GRID
    ? `W over (${p}, ${q}) on a ${Math.sqrt(trace.grid.length)} × ${Math.sqrt(trace.grid.length)} grid (coarser for many data points)${held}, and the search's path`
    : `W over (${p}, ${q})${held}, and the search's path`;

  // The model as numopt computed it, at the start point and at the end.
  const pts = trace.data;
  const curve = trace.curve;
  const [x0, x1] = extent([...pts.map((t) => t[0]), ...curve.map((r) => r.value.x)], 0, 1);
  const [y0, y1] = extent([...pts.map((t) => t[1]), ...curve.flatMap((r) => [r.value.f0, r.value.f])], 0, 1);
  const f2 = draw.frame(second, x0, x1, y0 - 0.1, y1 + 0.2, "x", "y");
  recordLine(f2, curve, "x", "f0", "model-start");
  recordLine(f2, curve, "x", "f", "model");
  draw.dots(f2, pts, "data", 3.5);
  draw.legend(f2, [["data", "data", "mark"], ["model at start", "model-start", "line"], ["model at the end", "model", "line"]]);
  const end = trace.summary && p in trace.summary.text ? trace.summary : null;
  $("caption-second").textContent = "the data and the model at the start and at the end" +
    (end ? ` (${trace.params.map((n) => `${n} = ${end.text[n]}`).join(", ")}, W = ${end.text.W})` : "");
}

function drawChord(i) {
  const { trace, events } = replay;
  const main = $("picture-main");
  const second = $("picture-second");
  const s = trace.start.value;
  const curve = trace.curve;
  const chords = [];
  for (let k = 0; k <= i; k++) if (isChord(events[k].kind)) chords.push(events[k]);
  const lo = s.L10;
  const hi = s.L11;
  const samples = curve.map((r) => r.value.Pr_V);
  for (const c of chords) samples.push(c.value.Pr_V_L10, c.value.Pr_V_L11);
  const f = draw.frame(main, lo, hi, ...extent(samples, 0, 0), "L", "Pr_V");
  draw.line(f, [[lo, 0], [hi, 0]], "zero");
  recordLine(f, curve, "L", "Pr_V", "model");
  for (const c of chords)
    draw.line(f, [[c.value.L10, c.value.Pr_V_L10], [c.value.L11, c.value.Pr_V_L11]], "chord");
  draw.dots(f, chords.map((c) => [c.value.L12, 0]), "step", 3);
  const last = chords[chords.length - 1];
  if (last) draw.mark(f, last.value.L12, 0, "current", 5);
  // This event's chord, or the point it left the interval at.
  const e = events[i];
  if (isChord(e.kind) || e.kind === "left_interval") {
    if (Number.isFinite(e.value.Pr_V_L10))
      draw.line(f, [[e.value.L10, e.value.Pr_V_L10], [e.value.L11, e.value.Pr_V_L11]], "this-event-mark");
    draw.mark(f, e.value.L12, 0, "this-event-mark", 8);
  }
  draw.legend(f, [["Pr_V", "model", "line"], ["chord", "chord", "line"], ["chord point", "step", "mark"]]);
  main.setAttribute("aria-label", `Pr_V with ${chords.length} chords`);
  main.dataset.chords = String(chords.length);
  $("caption-main").textContent = last
    ? `Pr_V, the chords from the fixed end and their points; chord ${last.text.chords}: L12 = ${last.text.L12}`
    : "Pr_V, the chords from the fixed end and their points";

  // V where the run has one: the cubic's, or --value's.
  const withV = curve.filter((r) => "V" in r.text);
  const end = events.slice(0, i + 1).find((e) => e.kind === "end");
  const endV = end && "V" in end.text ? [[end.value.L12, end.value.V]] : [];
  if (!withV.length && !endV.length) {
    draw.blank(second, "No V: the function was given without --value.");
  } else {
    const [v0, v1] = extent([...withV.map((r) => r.value.V), ...endV.map((t) => t[1])], 0, 0);
    const f2 = draw.frame(second, lo, hi, v0, v1 + 0.1 * (v1 - v0), "L", "V");
    recordLine(f2, withV, "L", "V", "model");
    draw.dots(f2, endV, "step", 3);
    draw.legend(f2, [["V", "model", "line"], ["point found", "step", "mark"]]);
  }
  // A run that ends without a chord point has no V to show, and says why.
  const why = { no_sign_change: "Pr_V does not change sign over the interval" }[trace.summary?.text.stop] ?? "the run ended without one";
  const left = events.slice(0, i + 1).find((e) => e.kind === "left_interval");
  $("caption-second").textContent = left
    ? `V; chord ${left.text.chords} gave L12 = ${left.text.L12}, outside the interval: no point`
    : !end ? "V and the point found"
    : "V" in end.text ? `V and the point found; V = ${end.text.V} at L = ${end.text.L12}`
    : "L12" in end.text ? `no V (no --value); the point found is L = ${end.text.L12}`
    : `V; no chord point: ${why}`;
}

// The least and greatest finite values, with lo and hi among them: a loop,
// for any number of values.
function extent(values, lo = Infinity, hi = -Infinity) {
  for (const v of values)
    if (Number.isFinite(v)) {
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  return [lo, hi];
}

// ---- Start: the commands, the URL, the events.

async function compile(name) {
  const response = await fetch(`${name}.wasm`);
  if (!response.ok) throw new Error(`${name}.wasm: ${response.status}`);
  return WebAssembly.compile(await response.arrayBuffer());
}

// A plus in the query is a plus, as in an exponent (0x1.8p+1, 1e+3), not a
// blank as in a form's encoding: the page's own links write %20 for one.
// The names given more than once are listed in params.twice.
function queryParams(search) {
  const params = new Map();
  params.twice = [];
  for (const part of search.replace(/^\?/, "").split("&")) {
    if (!part) continue;
    const at = part.indexOf("=");
    const decode = (t) => { try { return decodeURIComponent(t); } catch { return t; } };
    const name = decode(at < 0 ? part : part.slice(0, at));
    if (!params.has(name)) params.set(name, at < 0 ? "" : decode(part.slice(at + 1)));
    else params.twice.push(name);
  }
  return params;
}

// The data too long for the address are kept in the history's state of
// the page's own entry: a reload or back and forward bring them; a link
// copied holds the other values only.
function runFromLocation() {
  const params = queryParams(location.search);
  const fromState = history.state && typeof history.state.data === "string" && !params.has("data") &&
    (params.get("cmd") ?? "fit") === "fit";
  if (fromState) params.set("data", history.state.data);
  const { cmd, refusal } = fill(params, params.twice);
  if (refusal) {
    generation++;
    stopWorker("superseded");
    clearMessages();
    $("link-note").textContent = "";
    $("output").textContent = $("errors").textContent = $("command-line").textContent = "";
    $("output").removeAttribute("data-status");
    $("notice").textContent = refusal;
    $("status").textContent = "the address is refused: nothing computed";
    $("output").classList.remove("stale");
    $("pictures").classList.remove("stale");
    $("form").removeAttribute("aria-busy");
    $("stop").disabled = true;
    showPictures(cmd, null);
    return;
  }
  $("link-note").textContent = fromState ? longDataNote(history.state.data) : "";
  run(cmd, valuesOf(cmd));
}

function longDataNote(data) {
  return `The data (${new TextEncoder().encode(data).length.toLocaleString("en")} bytes) are too long for a link: ` +
    "the address holds the other values, and the data stay with this tab's history (its reload, back and forward); " +
    "a link copied from the address runs with the default data.";
}

async function main() {
  const site = await (await fetch("commands.json")).json();
  modules.numopt = await compile("numopt");
  $("version").textContent = `numopt ${site.version} as WebAssembly`;

  $("form").addEventListener("submit", (ev) => {
    ev.preventDefault();
    const cmd = currentCommand();
    const values = valuesOf(cmd);
    let query = `?${queryOf(cmd, values)}`;
    const long = cmd === "fit" && query.length > LINK_LIMIT;
    if (long) query = `?${queryOf(cmd, { ...values, data: DEFAULTS.fit.data })}`;
    const state = long ? { data: values.data } : null;
    if (query !== location.search || long || history.state) history.pushState(state, "", query);
    run(cmd, values);
    $("link-note").textContent = long ? longDataNote(values.data) : "";
  });
  $("stop").addEventListener("click", () => stopWorker("stopped"));
  for (const r of document.querySelectorAll('input[name="cmd"]'))
    r.addEventListener("change", () => showCommand(currentCommand()));
  $("defaults").addEventListener("click", () => {
    const cmd = currentCommand();
    for (const [option, id] of Object.entries(FIELDS[cmd])) $(id).value = defaultOf(cmd, option);
    clearMessages();
  });
  for (const c of Object.keys(FIELDS))
    for (const id of Object.values(FIELDS[c])) $(id).addEventListener("input", checkSoon);
  // An example is a link to the page with its values: run without loading the page again.
  for (const a of document.querySelectorAll(".examples a"))
    a.addEventListener("click", (ev) => {
      if (ev.button !== 0 || ev.metaKey || ev.ctrlKey || ev.shiftKey || ev.altKey) return;
      ev.preventDefault();
      history.pushState(null, "", a.search);
      runFromLocation();
    });
  $("slider").addEventListener("input", () => showEvent(Number($("slider").value)));
  $("exact").addEventListener("change", () => $("event-words").classList.toggle("exact", $("exact").checked));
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
