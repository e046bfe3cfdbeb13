// Runs the commands away from the page's own thread, so that a long run
// leaves the page usable: one message a run, one answer.
import { runCommand } from "./wasi.js";

self.onmessage = (e) => {
  const { id, module, args, stdin } = e.data;
  try {
    const r = runCommand(module, args, stdin);
    self.postMessage({ id, result: r }, [r.stdout.buffer, r.stderr.buffer]);
  } catch (err) {
    self.postMessage({ id, error: String(err && err.message ? `${err.name}: ${err.message}` : err) });
  }
};
