// Each event of a run in words, for the replay: a sentence of text and
// numbers, the numbers as numopt wrote them.  A number is shown short (a
// single as written, it has at most 9 digits; W, Pr_V and V, written with
// 21, to 5), and carries its exact text and, for an 80-bit value, its hex
// record, shown on demand.  Nothing is computed here: the comparisons in
// the words are numopt's own (whether a probe or trial was accepted shows
// in the next event, the sign test carries its answer).

// A value as shown: the minus as a minus sign.
const minus = (t) => t.replace(/^-/, "\u2212");

// The short form of a value's text: up to 9 digits as written, otherwise
// to 5 significant digits.
export function short(text) {
  // An extended value is written with 21 digits, zeros included.
  const all = text.replace(/e.*$/i, "").replace(/[^0-9]/g, "");
  if (all.length < 21 && all.replace(/^0+/, "").length <= 9) return text;
  const x = Number(text);
  if (x === 0) return "0";
  const a = Math.abs(x);
  // Without the zeros that end the fraction: 121, not 121.00.
  const bare = (t) => t.replace(/\.?0+(?=e|$)/, "");
  if (a < 1e-4 || a >= 1e6) return bare(x.toExponential(4));
  return bare(x.toPrecision(5));
}

// A number of a record: { name, text, hex, from }, hex only for 80-bit
// values, from the kind of the record it is of.
function n(e, key) {
  return { name: key, text: e.text[key], hex: e.text[`${key}_hex`], from: e.kind };
}

const upDown = { 1: "up", "-1": "down", 0: "not at all" };

// A fit's parameters as its start record names them, before d and e.
function paramsOf(start) {
  const n = start ? start.names ?? [] : [];
  return n.length >= 3 && n[n.length - 2] === "d" && n[n.length - 1] === "e" ? n.slice(1, -2) : ["a", "b"];
}

// "a = 2.1, b = -0.4": the point of a record, each parameter by its name.
function point(e, names) {
  return names.flatMap((k, j) => [`${j ? ", " : ""}${k} = `, n(e, k)]);
}

// "2.1, -0.4": its values alone.
function values(e, names) {
  return names.flatMap((k, j) => [...(j ? [", "] : []), n(e, k)]);
}

function fitSentence(events, i, start) {
  const e = events[i];
  const p = e.text.parameter;
  const names = paramsOf(start);
  switch (e.kind) {
    case "start":
      return ["the search starts at ", ...point(e, names), " with the step d = ", n(e, "d"),
              "; it ends once d is below the tolerance e = ", n(e, "e")];
    case "probe": {
      const dir = e.value.direction > 0 ? "up" : "down";
      // A probe that gives a W below the current one is a direction that
      // the next trial point takes (numopt's directions record says which).
      const lower = e.value.W < e.value.W_current;
      return [`probe of ${p}, ${dir}: W(`, ...values(e, names), ") = ", n(e, "W"),
              lower ? " < W at the current point " : " \u2265 W at the current point ", n(e, "W_current"),
              lower ? `, so ${dir} is a direction for ${p}` : `, so ${dir} is not a direction for ${p}`];
    }
    case "directions":
      return [`the probes give the directions: ${names.map((k) => `${k} ${upDown[e.text[`napr_${k}`]]}`).join(", ")}; ` +
              "a trial point goes one step d = ", n(e, "d"), names.length > 2 ? " along all of them at once"
              : names.length === 2 ? " along both at once" : " along it"];
    case "trial": {
      const ok = e.value.accepted === true;
      return ["trial point (", ...values(e, names), "): W = ", n(e, "W"),
              ok ? " < W at the current point " : " \u2265 W at the current point ", n(e, "W_current"),
              ok ? ", accepted: the search moves there" : ", refused: the search stays where it is"];
    }
    case "step":
      return [`step ${e.text.steps}: the current point is now `, ...point(e, names),
              ", where W = ", n(e, "W")];
    case "halving":
      return [`no probe lowered W: the step is halved to d = `, n(e, "d"), ` (halving ${e.text.halvings})`];
    case "end":
      return [`the search ends after ${e.text.evaluations} evaluations of W at `, ...point(e, names),
              ", W = ", n(e, "W"), ", with d = ", n(e, "d"),
              start && e.value.d < start.value.e ? [" below e = ", n(start, "e")] : []].flat();
    case "summary":
      return summarySentence(e, "fit", names);
  }
  return [`${e.kind}`];
}

function chordSentence(events, i, start) {
  const e = events[i];
  switch (e.kind) {
    case "start":
      return ["V(L) = C3\u00b7L\u00b3 + C2\u00b7L\u00b2 + C1\u00b7L with C3 = ", n(e, "C3"), ", C2 = ", n(e, "C2"), ", C1 = ", n(e, "C1"),
              "; its derivative Pr_V(L) = P2\u00b7L\u00b2 + P1\u00b7L + C1 with P2 = ", n(e, "P2"), ", P1 = ", n(e, "P1"),
              " is sought to zero on [", n(e, "L10"), ", ", n(e, "L11"), "], to |Pr_V| \u2264 e = ", n(e, "e")];
    case "sign_test":
      return ["sign test: Pr_V(", n(e, "L10"), ") = ", n(e, "Pr_V_L10"), " and Pr_V(", n(e, "L11"), ") = ", n(e, "Pr_V_L11"),
              ", their quotient ", n(e, "quotient"),
              e.value.changes_sign ? " < 0: the sign changes, so Pr_V has a zero between them"
                                   : " > 0: no sign change, so there is no zero for the chords to find"];
    case "chord":
      return [`chord ${e.text.chords} from the fixed end (`, n(e, "L10"), ", ", n(e, "Pr_V_L10"), ") to the moving end (",
              n(e, "L11"), ", ", n(e, "Pr_V_L11"), ") crosses zero at L12 = ", n(e, "L12"), ": the new moving end"];
    case "end":
      if (!("L12" in e.text)) return ["the run ends with no chord: Pr_V does not change sign over the interval"];
      return ["the run ends at L = ", n(e, "L12"), " with Pr_V = ", n(e, "Pr_V_L11"),
              ...(start && Math.abs(e.value.Pr_V_L11) <= start.value.e ? [", |Pr_V| \u2264 e = ", n(start, "e")] : []),
              ...("V" in e.text ? [", where V = ", n(e, "V")] : [])];
    case "left_interval":
      return [`chord ${e.text.chords} from L10 = `, n(e, "L10"), " through L11 = ", n(e, "L11"), " gave L12 = ", n(e, "L12"),
              ", outside the interval [", n(start, "L10"), ", ", n(start, "L11"),
              "]: the chords from this fixed end do not converge here, and the run stops"];
    case "summary":
      return summarySentence(e, "chord");
  }
  return [`${e.kind}`];
}

// How a run ended, by numopt's stop: the point and its value where there is one.
function summarySentence(e, cmd, names = []) {
  const counts = cmd === "fit"
    ? `${e.text.steps} steps, ${e.text.halvings} halvings, ${e.text.evaluations} evaluations of W`
    : `${e.text.chords} chords, ${e.text.evaluations} evaluations of Pr_V`;
  const at = cmd === "fit"
    ? (names[0] in e.text ? [" at ", ...point(e, names), ", W = ", n(e, "W")] : [])
    : ("L12" in e.text ? [" at L = ", n(e, "L12"), ...("V" in e.text ? [", V = ", n(e, "V")] : [])] : []);
  const why = {
    tolerance: cmd === "fit" ? "done: the step fell below the tolerance" : "done: |Pr_V| is within the tolerance",
    stall: cmd === "fit" ? "stalled: the step no longer moves any parameter in single precision"
                         : "stalled: a chord point equal to one visited before",
    limit: cmd === "fit" ? "stopped at the limit on evaluations of W" : "stopped at the limit on chords",
    left_interval: "stopped: a chord point left the interval",
    no_sign_change: "stopped: Pr_V does not change sign over the interval",
    fault: `a floating-point fault (${e.text.fault ?? "?"}) ended the run`,
    interrupted: "interrupted before its end",
  }[e.text.stop] ?? `stopped (${e.text.stop})`;
  return [`${why}; ${counts}`, ...at, `. numopt: ${e.text.message}`];
}

// The sentence of event i: strings and numbers.
export function sentenceOf(cmd, events, i) {
  const start = events.find((e) => e.kind === "start") ?? null;
  return cmd === "fit" ? fitSentence(events, i, start) : chordSentence(events, i, start);
}

// The numbers of a sentence, in order.
export function numbersOf(parts) {
  return parts.filter((p) => typeof p !== "string");
}

// Into an element: each number a focusable span with its short form, and
// its exact text and hex record in a second span shown on demand.
export function render(el, parts) {
  el.textContent = "";
  for (const p of parts) {
    if (typeof p === "string") { el.append(p); continue; }
    const s = document.createElement("span");
    s.className = "num";
    s.tabIndex = 0;
    s.dataset.name = p.name;
    s.dataset.from = p.from;
    s.dataset.exact = p.text;
    if (p.hex) s.dataset.hex = p.hex;
    const exact = p.hex ? `${p.text} = ${p.hex}` : p.text;
    s.title = `${p.name} = ${exact}`;
    const a = document.createElement("span");
    a.className = "short";
    a.textContent = minus(short(p.text));
    const b = document.createElement("span");
    b.className = "exact";
    b.textContent = p.hex ? `${minus(p.text)} (${p.hex})` : minus(p.text);
    s.append(a, b);
    el.append(s);
  }
}
