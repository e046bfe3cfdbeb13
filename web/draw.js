// Plain SVG for the pictures: axes, polylines, marks, and contour lines by
// marching squares over a grid of values.  Only drawing is done here: every
// number shown comes from a command's output, and the curves evaluated
// here in doubles (the model, Pr_V, V) are for the eye alone.

const NS = "http://www.w3.org/2000/svg";
// The pictures are 400 units wide where they are shown wider than that,
// and as many units as pixels on a narrow screen, so that their text stays
// as large as the page's there; 4:3 in any case.
function sizeOf(svg) {
  const w = Math.round(Math.min(400, Math.max(280, svg.clientWidth || 400)));
  return [w, (w * 3) / 4];
}
const M = { left: 46, right: 10, top: 10, bottom: 30 };

export function el(name, attrs = {}, parent = null) {
  const e = document.createElementNS(NS, name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  if (parent) parent.appendChild(e);
  return e;
}

export function clear(svg) {
  while (svg.firstChild) svg.removeChild(svg.firstChild);
  svg.style.aspectRatio = "";
}

// An empty picture that says why it is empty.
export function blank(svg, text) {
  clear(svg);
  const [W, H] = sizeOf(svg);
  svg.setAttribute("viewBox", `0 0 ${W} ${H}`);
  el("text", { x: W / 2, y: H / 2, "text-anchor": "middle", class: "blank" }, svg).textContent = text;
}

function ticks(lo, hi, n = 5) {
  const span = hi - lo || 1;
  const raw = span / n;
  const mag = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((k) => k * mag).find((s) => span / s <= n) || 10 * mag;
  const out = [];
  for (let t = Math.ceil(lo / step) * step; t <= hi + step * 1e-9; t += step) out.push(Math.abs(t) < step * 1e-9 ? 0 : t);
  return out;
}

function label(t) {
  return Number(t.toPrecision(6)).toString();
}

// A frame with its scales: x in [x0, x1], y in [y0, y1].
export function frame(svg, x0, x1, y0, y1, xName, yName) {
  clear(svg);
  const [W, H] = sizeOf(svg);
  svg.setAttribute("viewBox", `0 0 ${W} ${H}`);
  if (!(x1 > x0)) { x0 -= 1; x1 += 1; }
  if (!(y1 > y0)) { y0 -= 1; y1 += 1; }
  const sx = (x) => M.left + ((x - x0) / (x1 - x0)) * (W - M.left - M.right);
  const sy = (y) => H - M.bottom - ((y - y0) / (y1 - y0)) * (H - M.top - M.bottom);
  const axes = el("g", { class: "axes" }, svg);
  el("rect", { x: M.left, y: M.top, width: W - M.left - M.right, height: H - M.top - M.bottom, class: "plot-area" }, axes);
  for (const t of ticks(x0, x1)) {
    el("line", { x1: sx(t), x2: sx(t), y1: H - M.bottom, y2: H - M.bottom + 4 }, axes);
    el("text", { x: sx(t), y: H - M.bottom + 15, "text-anchor": "middle" }, axes).textContent = label(t);
  }
  for (const t of ticks(y0, y1)) {
    el("line", { x1: M.left - 4, x2: M.left, y1: sy(t), y2: sy(t) }, axes);
    el("text", { x: M.left - 6, y: sy(t) + 4, "text-anchor": "end" }, axes).textContent = label(t);
  }
  el("text", { x: W - M.right, y: H - 4, "text-anchor": "end", class: "axis-name" }, axes).textContent = xName;
  el("text", { x: 4, y: M.top + 10, class: "axis-name" }, axes).textContent = yName;
  const clipId = `${svg.id}-clip`;
  const clip = el("clipPath", { id: clipId }, el("defs", {}, svg));
  el("rect", { x: M.left, y: M.top, width: W - M.left - M.right, height: H - M.top - M.bottom }, clip);
  const plot = el("g", { "clip-path": `url(#${clipId})` }, svg);
  // Where the lines and the marks are, in the picture's units: the legend
  // keeps off them.
  return { sx, sy, plot, svg, x0, x1, y0, y1, w: W, h: H, drawn: [], marks: [] };
}

// A polyline through the points [x, y]; a non-finite value breaks it.
export function line(f, pts, cls) {
  let d = "";
  let pen = false;
  let px = 0, py = 0;
  for (const [x, y] of pts) {
    if (!Number.isFinite(x) || !Number.isFinite(y)) { pen = false; continue; }
    const qx = f.sx(x), qy = f.sy(y);
    d += `${pen ? "L" : "M"}${qx.toFixed(2)},${qy.toFixed(2)}`;
    // Every few units along a segment, so that a long one is seen too.
    const n = pen ? Math.min(200, Math.ceil(Math.hypot(qx - px, qy - py) / 4)) : 1;
    for (let k = 1; k <= n; k++) f.drawn.push([px + ((qx - px) * k) / n, py + ((qy - py) * k) / n]);
    if (!pen) f.drawn.push([qx, qy]);
    px = qx;
    py = qy;
    pen = true;
  }
  return el("path", { d, class: cls }, f.plot);
}

export function mark(f, x, y, cls, r = 3) {
  f.marks.push([f.sx(x), f.sy(y), r]);
  return el("circle", { cx: f.sx(x), cy: f.sy(y), r, class: cls }, f.plot);
}

// Many marks as one path of round dots: a long run has thousands.
export function dots(f, pts, cls, r = 3) {
  let d = "";
  for (const [x, y] of pts)
    if (Number.isFinite(x) && Number.isFinite(y)) {
      d += `M${f.sx(x).toFixed(2)},${f.sy(y).toFixed(2)}h0`;
      f.marks.push([f.sx(x), f.sy(y), r]);
    }
  return el("path", { d, class: `dots ${cls}`, "stroke-width": 2 * r }, f.plot);
}

// How many of the points [x, y] (or [x, y, r]: a disc) meet each box, by
// a table of sums over the picture's units: for any number of points.
function counter(pts, W, H, grow) {
  const w = Math.ceil(W) + 1, h = Math.ceil(H) + 1;
  const S = new Float64Array((w + 1) * (h + 1));
  for (const [x, y] of pts) {
    const i = Math.floor(x), j = Math.floor(y);
    if (i >= 0 && i < w && j >= 0 && j < h) S[(j + 1) * (w + 1) + i + 1]++;
  }
  for (let j = 1; j <= h; j++)
    for (let i = 1; i <= w; i++) S[j * (w + 1) + i] += S[(j - 1) * (w + 1) + i] + S[j * (w + 1) + i - 1] - S[(j - 1) * (w + 1) + i - 1];
  const at = (i, j) => S[Math.max(0, Math.min(h, j)) * (w + 1) + Math.max(0, Math.min(w, i))];
  // Points in [x0, x1] x [y0, y1], the box grown by `grow` on each side.
  return (x0, y0, x1, y1) => {
    const i0 = Math.floor(x0 - grow), j0 = Math.floor(y0 - grow), i1 = Math.floor(x1 + grow) + 1, j1 = Math.floor(y1 + grow) + 1;
    return at(i1, j1) - at(i0, j1) - at(i1, j0) + at(i0, j0);
  };
}

// A legend inside the picture, the samples beside their names, where it
// covers none of the marks and the fewest of the lines' points, nearest the
// top right; if every place in the plot covers a mark, below the plot,
// the picture grown to hold it.
export function legend(f, entries) {
  const g = el("g", { class: "legend" }, f.svg);
  const width = 132;
  const height = 15 * entries.length + 6;
  const marks = counter(f.marks, f.w, f.h, 2 + f.marks.reduce((r, m) => Math.max(r, m[2]), 0));
  const lines = counter(f.drawn, f.w, f.h, 2);
  let best = null;
  const xLeft = M.left + 4, xRight = f.w - M.right - width - 4, yTop = M.top + 4, yBottom = f.h - M.bottom - height - 4;
  for (let y = yTop; y <= yBottom; y += 4)
    for (let x = xRight; x >= xLeft; x -= 4) {
      const cost = [marks(x, y, x + width, y + height), lines(x, y, x + width, y + height), (xRight - x) + (y - yTop)];
      if (!best || cost[0] < best.cost[0] || (cost[0] === best.cost[0] && (cost[1] < best.cost[1] || (cost[1] === best.cost[1] && cost[2] < best.cost[2]))))
        best = { x, y, cost };
    }
  if (!best || best.cost[0] > 0) {
    best = { x: f.w - M.right - width, y: f.h + 2 };
    f.svg.setAttribute("viewBox", `0 0 ${f.w} ${f.h + height + 6}`);
    f.svg.style.aspectRatio = `${f.w} / ${f.h + height + 6}`;
  }
  const { x, y: top } = best;
  el("rect", { x, y: top, width, height, class: "legend-box" }, g);
  entries.forEach(([name, cls, kind], i) => {
    const y = top + 14 + 15 * i;
    if (kind === "mark" || kind === "ring")
      el("path", { d: `M${x + 16},${y - 4}h0`, class: `dots ${cls}`, "stroke-width": kind === "ring" ? 7 : 6 }, g);
    if (kind === "ring") el("path", { d: `M${x + 16},${y - 4}h0`, class: "dots trial-hole", "stroke-width": 4.6 }, g);
    else if (kind !== "mark") el("line", { x1: x + 6, x2: x + 26, y1: y - 4, y2: y - 4, class: cls }, g);
    el("text", { x: x + 32, y }, g).textContent = name;
  });
  return g;
}

// Contour lines of the values z[j][i] at (xs[i], ys[j]) for each level, by
// marching squares; the saddle cells are split by the cell's mean.
export function contours(f, xs, ys, z, levels, cls) {
  const g = el("g", { class: cls }, f.plot);
  const lerp = (a, b, za, zb, level) => a + ((level - za) / (zb - za)) * (b - a);
  for (const level of levels) {
    let d = "";
    for (let j = 0; j + 1 < ys.length; j++) {
      for (let i = 0; i + 1 < xs.length; i++) {
        const z00 = z[j][i], z10 = z[j][i + 1], z11 = z[j + 1][i + 1], z01 = z[j + 1][i];
        if (![z00, z10, z11, z01].every(Number.isFinite)) continue;
        const c = (z00 > level ? 1 : 0) | (z10 > level ? 2 : 0) | (z11 > level ? 4 : 0) | (z01 > level ? 8 : 0);
        if (c === 0 || c === 15) continue;
        const x0 = xs[i], x1 = xs[i + 1], y0 = ys[j], y1 = ys[j + 1];
        const bottom = [lerp(x0, x1, z00, z10, level), y0];
        const right = [x1, lerp(y0, y1, z10, z11, level)];
        const top = [lerp(x0, x1, z01, z11, level), y1];
        const left = [x0, lerp(y0, y1, z00, z01, level)];
        const segs = [];
        switch (c) {
          case 1: case 14: segs.push([left, bottom]); break;
          case 2: case 13: segs.push([bottom, right]); break;
          case 3: case 12: segs.push([left, right]); break;
          case 4: case 11: segs.push([right, top]); break;
          case 6: case 9: segs.push([bottom, top]); break;
          case 7: case 8: segs.push([left, top]); break;
          case 5: case 10: {
            const high = (z00 + z10 + z11 + z01) / 4 > level;
            if ((c === 5) === high) segs.push([left, top], [bottom, right]);
            else segs.push([left, bottom], [right, top]);
            break;
          }
        }
        for (const [p, q] of segs)
          d += `M${f.sx(p[0]).toFixed(2)},${f.sy(p[1]).toFixed(2)}L${f.sx(q[0]).toFixed(2)},${f.sy(q[1]).toFixed(2)}`;
      }
    }
    if (d) el("path", { d }, g);
  }
  return g;
}
