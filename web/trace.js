// The trace of a run as numopt writes it with --format=json: JSON Lines,
// one object per event, the grid's records among them.  The names of the fields are read in this one place: the
// event's kind from "event" (or "type", "kind", "record"); a point from
// "a" and "b" (or "point" as [a, b] or {a, b}); W from "W"; a chord's ends
// and new point from the first fields named fixed/moving/new (or L10, L11,
// point); a value is a number, a decimal string, or {"value": ...}.

export function num(v) {
  if (typeof v === "number") return v;
  if (typeof v === "string") return Number(v);
  if (v && typeof v === "object") return num(v.value ?? v.decimal ?? v.dec);
  return NaN;
}

export function kindOf(o) {
  return String(o.event ?? o.type ?? o.kind ?? o.record ?? "");
}

export function pick(o, re) {
  for (const [k, v] of Object.entries(o)) if (re.test(k)) return num(v);
  return NaN;
}

export function pointOf(o) {
  const p = o.point ?? o.at;
  if (Array.isArray(p)) return [num(p[0]), num(p[1])];
  if (p && typeof p === "object") return [num(p.a), num(p.b)];
  return [num(o.a), num(o.b)];
}

// What a fit event is in the pictures: a probe of one parameter, a trial
// point, an accepted step (the path), or none of them (a halving, the
// directions, the summary).
export function fitRole(kind) {
  if (/probe/i.test(kind)) return "probe";
  if (/trial/i.test(kind)) return "trial";
  if (/accept/i.test(kind) || /^step$/i.test(kind)) return "accepted";
  return "other";
}

// The events of a run in order, and the grid of W; a line that is not JSON
// is passed over.
export function readTrace(text) {
  const events = [];
  const grid = [];
  for (const lineText of text.split("\n")) {
    if (!lineText.trim()) continue;
    let o;
    try { o = JSON.parse(lineText); } catch { continue; }
    const kind = kindOf(o);
    if (/grid/i.test(kind)) {
      const [a, b] = pointOf(o);
      grid.push([a, b, num(o.W ?? o.w)]);
    } else {
      events.push({ kind, raw: o });
    }
  }
  return { events, grid };
}

// A chord event: its fixed and moving ends and the new point.
export function isChord(kind) {
  return /chord/i.test(kind);
}

export function chordOf(o) {
  return {
    fixed: pick(o, /^(fixed|l10|left)/i),
    moving: pick(o, /^(moving|l11|right)/i),
    point: pick(o, /^(new|point|l$|next)/i),
  };
}
