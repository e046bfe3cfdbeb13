// A run's records as numopt writes them with --format=json: JSON Lines, one
// flat object per event, its kind in "event".  fit: start, data, probe,
// directions, trial, step, halving, end, grid, summary; chord: start,
// sign_test, chord, end, summary.  Each value is kept twice: as the text
// numopt wrote (the shortest decimal, or 21 digits for W, Pr_V and V), which
// is what the page shows, and as a JavaScript number, for drawing only.

// The members of one record, in order, as written: [name, text, quoted].
// The records are flat and their strings hold no quote or backslash.
export function membersOf(line) {
  const members = [];
  for (const m of line.matchAll(/"([^"]+)":("[^"]*"|[^,}]+)/g)) {
    const quoted = m[2].startsWith('"');
    members.push([m[1], quoted ? m[2].slice(1, -1) : m[2], quoted]);
  }
  return members;
}

// One record: its kind, its members as text, and as numbers.
export function recordOf(line) {
  const text = {};
  const value = {};
  for (const [k, v, quoted] of membersOf(line)) {
    text[k] = v;
    value[k] = quoted ? v : v === "true" ? true : v === "false" ? false : Number(v);
  }
  return { kind: text.event ?? "", text, value };
}

// The records of a run: the events in order (the start's data points and the
// grid's points apart from them), with at most `limit` events kept, the
// summary always last among them.
export function readTrace(output, limit = Infinity) {
  const events = [];
  const data = [];
  const grid = [];
  let start = null;
  let summary = null;
  let dropped = 0;
  for (const line of output.split("\n")) {
    if (!line.startsWith("{")) continue;
    const r = recordOf(line);
    if (r.kind === "data") data.push([r.value.x, r.value.y]);
    else if (r.kind === "grid") grid.push([r.value.a, r.value.b, r.value.W]);
    else {
      if (r.kind === "start") start = r;
      if (r.kind === "summary") summary = r;
      if (events.length < limit || r.kind === "summary") events.push(r);
      else dropped++;
    }
  }
  return { events, data, grid, start, summary, dropped };
}

// What a fit event is in the pictures: a probe of one parameter, a trial
// point, an accepted step (a point of the path), or none of them.
export function fitRole(kind) {
  return { probe: "probe", trial: "trial", step: "accepted" }[kind] ?? "other";
}

// A chord event: its number, the fixed end L10, the moving end L11, Pr_V at
// both, and its zero L12, the new moving end.
export function isChord(kind) {
  return kind === "chord";
}
