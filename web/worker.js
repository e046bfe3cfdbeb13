// Runs the commands away from the page's own thread, so that a long run
// leaves the page usable: one message a run; the answers are the output as
// it comes and the progress (a few times a second), then the end.  A run
// with `trace` set (a number of events to keep) is read as numopt's
// records: its standard output is never held whole, and the end carries
// the records kept.
import { runCommand } from "./wasi.js";
import { traceReader } from "./trace.js";

const EVERY_MS = 100;

self.onmessage = (e) => {
  const { id, module, args, stdin, trace } = e.data;
  const reader = trace === undefined ? null : traceReader(trace);
  const decoder = new TextDecoder();
  const pending = { 1: [], 2: [] };
  let lines = 0;
  let count = null;
  let due = performance.now() + EVERY_MS;

  const flush = () => {
    for (const fd of [1, 2]) {
      if (!pending[fd].length) continue;
      const n = pending[fd].reduce((k, c) => k + c.length, 0);
      const bytes = new Uint8Array(n);
      let at = 0;
      for (const c of pending[fd]) { bytes.set(c, at); at += c.length; }
      pending[fd] = [];
      self.postMessage({ id, kind: "output", fd, bytes }, [bytes.buffer]);
    }
    self.postMessage({ id, kind: "progress", lines, count });
  };

  const write = (fd, bytes) => {
    if (reader && fd === 1) reader.write(bytes);
    else {
      pending[fd].push(bytes.slice());
      if (fd === 1) for (let at = bytes.indexOf(10); at >= 0; at = bytes.indexOf(10, at + 1)) lines++;
    }
    const now = performance.now();
    if (now < due) return;
    due = now + EVERY_MS;
    // The last count in what was just written: the chords, or the
    // evaluations of W; looked at only when the progress is due.
    if (reader && fd === 1) {
      const text = decoder.decode(bytes);
      for (const name of ["chords", "evaluations"]) {
        const m = [...text.matchAll(new RegExp(`"${name}":(\\d+)`, "g"))].pop();
        if (m) { count = { name, n: Number(m[1]) }; break; }
      }
    }
    flush();
  };

  try {
    const r = runCommand(module, args, stdin, { write });
    flush();
    self.postMessage({ id, kind: "done", status: r.status, trace: reader ? reader.end() : null });
  } catch (err) {
    flush();
    self.postMessage({ id, kind: "error", error: String(err && err.message ? `${err.name}: ${err.message}` : err) });
  }
};
