// A run's records as numopt writes them with --format=json: JSON Lines, one
// flat object per event, its kind in "event".  fit: start, data, probe,
// directions, trial, step, halving, end, grid, curve, summary; chord: start,
// sign_test, chord, end, curve, summary.  A fit's parameters are named as
// --params names them: the start record holds them in order, before d and e.  Each value is kept twice: as the text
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

// One record: its kind, its members as text, and as numbers, and their
// names in order.
export function recordOf(line) {
  const text = {};
  const value = {};
  const names = [];
  for (const [k, v, quoted] of membersOf(line)) {
    names.push(k);
    text[k] = v;
    value[k] = quoted ? v : v === "true" ? true : v === "false" ? false : Number(v);
  }
  return { kind: text.event ?? "", text, value, names };
}

// The records of a run as they come, in pieces of any size: every data
// point, every grid and curve point and the summary are kept, and of the other
// events the first `limit`; past that, a line is only looked at for its
// kind and counted, never decoded or parsed, so that a run at its limit
// (some hundred MB of records) costs the page no more than the part kept.
// write(bytes) takes bytes valid only during the call; end() gives what
// readTrace gives.
const encoder = new TextEncoder();
const kept = ["data", "grid", "curve", "summary"].map((k) => encoder.encode(`{"event":"${k}"`));

function startsWith(bytes, at, end, prefix) {
  if (end - at < prefix.length) return false;
  for (let i = 0; i < prefix.length; i++) if (bytes[at + i] !== prefix[i]) return false;
  return true;
}

export function traceReader(limit = Infinity) {
  const decoder = new TextDecoder();
  const lines = [];
  let events = 0;
  let dropped = 0;
  let rest = null;  // an unfinished line's bytes

  function line(bytes, at, end) {
    if (bytes[at] !== 0x7b) return;  // not a record
    if (kept.some((p) => startsWith(bytes, at, end, p))) lines.push(decoder.decode(bytes.subarray(at, end)));
    else if (events < limit) {
      events++;
      lines.push(decoder.decode(bytes.subarray(at, end)));
    } else dropped++;
  }

  return {
    write(bytes) {
      let at = 0;
      for (;;) {
        const nl = bytes.indexOf(10, at);
        if (nl < 0) break;
        if (rest) {
          const whole = new Uint8Array(rest.length + nl - at);
          whole.set(rest);
          whole.set(bytes.subarray(at, nl), rest.length);
          rest = null;
          line(whole, 0, whole.length);
        } else line(bytes, at, nl);
        at = nl + 1;
      }
      if (at < bytes.length) {
        const tail = bytes.subarray(at);
        if (rest) {
          const whole = new Uint8Array(rest.length + tail.length);
          whole.set(rest);
          whole.set(tail, rest.length);
          rest = whole;
        } else rest = tail.slice();
      }
    },
    end() {
      if (rest) line(rest, 0, rest.length);
      rest = null;
      return parsed(lines, dropped);
    },
  };
}

function parsed(lines, dropped) {
  const events = [];
  const data = [];
  const grid = [];
  const curve = [];
  let start = null;
  let summary = null;
  for (const l of lines) {
    const r = recordOf(l);
    if (r.kind === "data") data.push([r.value.x, r.value.y]);
    else if (r.kind === "grid") grid.push(r);
    else if (r.kind === "curve") curve.push(r);
    else {
      if (r.kind === "start") start = r;
      if (r.kind === "summary") summary = r;
      events.push(r);
    }
  }
  // The grid over the first two parameters, which each grid record holds
  // first, then the others and W: [p, q, W].
  const params = start ? paramsOf(start) : [];
  const pq = grid.map((r) => [r.value[r.names[1]], r.value[r.names[2]], r.value.W]);
  return { events, data, grid: pq, curve, start, summary, dropped, params };
}

// A fit's parameters, from its start record: the names between the event
// and d, e.  A chord's start has none of them.
export function paramsOf(start) {
  const n = start.names;
  return n.length >= 3 && n[n.length - 2] === "d" && n[n.length - 1] === "e" ? n.slice(1, -2) : [];
}

// The records of a run's whole output: the events in order (the start's
// data points and the grid's points apart from them), with at most `limit`
// events kept, the summary always last among them.
export function readTrace(output, limit = Infinity) {
  const r = traceReader(limit);
  r.write(encoder.encode(output));
  return r.end();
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
