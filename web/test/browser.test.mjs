// The page in a real browser: Debian's chromium, headless, driven by
// playwright-core (no browser of its own), the site served on 127.0.0.1.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { serve } from "../serve.mjs";
import { readTrace, membersOf, fitRole, isChord } from "../trace.js";
import { short } from "../explain.js";
// numopt's own runs, to compare the page with, under the site's WASI host
// (web_commands holds it equal to node:wasi's, byte for byte): with node
// 20's node:wasi for them, dozens of instances into this file, the test
// process crashed (SIGSEGV or SIGABRT) in a later test.
import { site, golden, commands, runSite } from "./hosts.mjs";

let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch {
  throw new Error("playwright-core is missing: run `npm ci` in web/ (scripts/web-test does)");
}

function onPath(names) {
  for (const n of names) {
    try {
      return execFileSync("sh", ["-c", `command -v ${n}`], { encoding: "utf8" }).trim();
    } catch { /* next */ }
  }
  throw new Error(`no ${names.join(" or ")} on PATH: scripts/deps web installs Debian's chromium`);
}

if (!commands().includes("numopt")) throw new Error("the site holds no numopt.wasm: the page runs nothing without it");
const goldenOf = (name) => readFileSync(join(golden, name), "utf8");
const shots = process.env.NUMOPT_SCREENSHOTS;
// A three-parameter fit: an exponential decay, on ten points.
const threeParams = "?cmd=fit&params=a,b,c&model=a*exp(-b*x)%2Bc&start=2,0.5,0&data=0%202.793%0A0.5%202.048%0A1%201.548%0A1.5%201.158%0A2%200.918%0A2.5%200.729%0A3%200.588%0A3.5%200.516%0A4%200.434%0A4.5%200.404%0A";

let server, browser, base;
const problems = [];  // console errors and page errors of every page

before(async () => {
  server = await serve(site);
  base = `http://127.0.0.1:${server.address().port}/`;
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await chromium.launch({ executablePath: onPath(["chromium", "chromium-browser"]), args });
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function open(query = "", viewport = { width: 1280, height: 900 }, init = null, colorScheme = "light") {
  const page = await browser.newPage({ viewport, colorScheme });
  if (init) await page.addInitScript(init);
  page.on("console", (m) => { if (m.type() === "error") problems.push(`${m.text()} (${m.location().url})`); });
  page.on("pageerror", (e) => problems.push(e.message));
  await page.goto(base + query);
  await page.waitForSelector("body[data-ready]");
  return page;
}

// The run's output with its status, and the pictures of its trace.
async function finished(page, timeout = 30000) {
  await page.waitForSelector("#output[data-status]", { timeout });
  await page.waitForSelector("#pictures[data-drawn]", { state: "attached", timeout });
  return { text: await page.locator("#output").textContent(), status: await page.locator("#output").getAttribute("data-status") };
}

test("the page runs the default fit on load: the reference output, status 0", async () => {
  const page = await open();
  const r = await finished(page);
  assert.equal(r.text, goldenOf("fitab.out"));
  assert.equal(r.status, "0");
  assert.equal(await page.locator("#errors").textContent(), "");
  await page.close();
});

test("the default chord run from the form and from its URL: the reference output, status 0", async () => {
  const page = await open();
  await finished(page);
  await page.check('input[name="cmd"][value="chord"]');
  await page.click("#run");
  await page.waitForURL(/cmd=chord/);
  let r = await finished(page);
  assert.equal(r.text, goldenOf("chordroot.out"));
  assert.equal(r.status, "0");
  const url = page.url();
  assert.equal(url, `${base}?cmd=chord&interval=0,6&tolerance=0.001&cubic=0.03125,-0.4125,1.36125`);
  await page.close();

  const again = await open(url.slice(base.length));
  r = await finished(again);
  assert.equal(r.text, goldenOf("chordroot.out"));
  assert.equal(r.status, "0");
  await again.close();
});

test("back and forward bring back each run with its form", async () => {
  const page = await open();
  await finished(page);
  await page.check('input[name="cmd"][value="chord"]');
  await page.click("#run");
  await page.waitForURL(/cmd=chord/);
  await page.goBack();
  await page.waitForFunction(() => document.querySelector('input[value="fit"]').checked);
  assert.equal((await finished(page)).text, goldenOf("fitab.out"));
  await page.goForward();
  await page.waitForFunction(() => document.querySelector('input[value="chord"]').checked);
  assert.equal((await finished(page)).text, goldenOf("chordroot.out"));
  assert.equal(await page.isVisible("#interval"), true);
  assert.equal(await page.isVisible("#step"), false);
  await page.close();
});

test("keyboard only: the command chosen with the arrow keys, Run reached by Tab and pressed with Enter", async () => {
  const page = await open();
  await finished(page);
  const focused = () => page.evaluate(() => document.activeElement && (document.activeElement.id || document.activeElement.value));
  let tabs = 0;
  while ((await focused()) !== "fit" && tabs < 10) { await page.keyboard.press("Tab"); tabs++; }
  assert.equal(await focused(), "fit", "the command's radio buttons are reached by Tab");
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.isChecked('input[value="chord"]'), true);
  tabs = 0;
  while ((await focused()) !== "run" && tabs < 20) { await page.keyboard.press("Tab"); tabs++; }
  assert.equal(await focused(), "run", "Run is reached by Tab");
  await page.keyboard.press("Enter");
  await page.waitForURL(/cmd=chord/);
  assert.equal((await finished(page)).text, goldenOf("chordroot.out"));
  await page.close();
});

// numopt's own records of a run, as the page replays them: every event
// but the data points and the grid, each with its members as written.
function recordsOf(args, stdin = "") {
  return runSite("numopt", [...args, "--trace", "--format=json"], stdin).stdout.toString().split("\n")
    .filter((l) => l.startsWith("{")).map(membersOf).filter((m) => !["data", "grid"].includes(m[0][1]));
}

test("the slider and the arrow keys step through every event, the table following with numopt's values", async () => {
  for (const [query, args] of [["", ["fit"]], ["?cmd=chord", ["chord"]]]) {
    const records = recordsOf(args);
    const page = await open(query);
    await finished(page);
    const rows = await page.locator("#trace tbody tr").count();
    assert.equal(rows, records.length, `${query}: a row for each event of the trace`);
    assert.equal(Number(await page.getAttribute("#slider", "max")) + 1, rows);
    const cells = await page.locator("#trace tbody tr").evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    cells.forEach(([n, kind, values], i) => {
      assert.deepEqual([n, kind], [String(i + 1), records[i][0][1]]);
      assert.equal(values, records[i].slice(1).map(([k, v]) => `${k}=${v}`).join(" "), `row ${i + 1}`);
    });
    await page.focus("#slider");
    await page.keyboard.press("Home");
    for (let i = 0; i < rows; i++) {
      assert.equal(await page.inputValue("#slider"), String(i));
      assert.equal(await page.locator("#trace tbody tr.current td:first-child").textContent(), String(i + 1));
      assert.equal(await page.locator("#slider-value").textContent(), `${i + 1} of ${rows}: ${records[i][0][1]}`);
      await page.keyboard.press("ArrowRight");
    }
    assert.equal(await page.inputValue("#slider"), String(rows - 1));
    await page.close();
  }
});

// The replay's words for every event, as the page shows them: the text,
// and each number's name, shown form, exact text and hex.
function wordsOfEveryEvent(page) {
  return page.evaluate(() => {
    const s = document.getElementById("slider");
    const out = [];
    for (let i = 0; i <= Number(s.max); i++) {
      s.value = String(i);
      s.dispatchEvent(new Event("input"));
      const w = document.getElementById("event-words");
      out.push({ text: w.textContent, nums: [...w.querySelectorAll(".num")].map((n) => ({
        name: n.dataset.name, from: n.dataset.from, exact: n.dataset.exact, hex: n.dataset.hex ?? null,
        shown: n.querySelector(".short").textContent })) });
    }
    return out;
  });
}

// Whether the words of a record hold its numbers: each number one of the
// record's own (or the start's, for the tolerance and the interval), its
// exact text and hex as numopt wrote them, shown as their short form.
function checkWords(where, words, rec, startRec) {
  const get = (r, k) => r.find(([name]) => name === k)?.[1];
  assert.doesNotMatch(words.text, /undefined|NaN|\[object/, where);
  assert.ok(words.nums.length > 0 || ["end", "summary"].includes(rec[0][1]), `${where}: a sentence with numbers: ${words.text}`);
  for (const m of words.nums) {
    const of = m.from === "start" ? startRec : rec;
    assert.ok(m.from === "start" || m.from === rec[0][1], `${where}: ${m.name} of ${m.from}`);
    const value = get(of, m.name);
    assert.notEqual(value, undefined, `${where}: ${m.name} is not numopt's`);
    assert.equal(m.exact, value, `${where}: ${m.name}`);
    assert.equal(m.hex, get(of, `${m.name}_hex`) ?? null, `${where}: ${m.name}_hex`);
    assert.equal(m.shown.replace("\u2212", "-"), short(value), `${where}: ${m.name} shown`);
    assert.ok(words.text.includes(m.shown), where);
  }
}

test("every event of both methods in words, with numopt's numbers, each ending included", async () => {
  const fitData = "0.2 0.4\n0.4 1\n0.7 1\n0.9 0.8\n";
  const cases = [
    { query: "", args: ["fit", "--data=-"], stdin: fitData, says: /^done: the step fell below the tolerance/ },
    { query: "?cmd=fit&tolerance=1e-30", args: ["fit", "--tolerance=1e-30", "--data=-"], stdin: fitData, says: /^stalled: the step no longer moves/ },
    { query: "?cmd=fit&start=2.1,-2&data=0.5%201%0A", args: ["fit", "--start=2.1,-2", "--data=-"], stdin: "0.5 1\n", says: /^a floating-point fault \(divide\) ended the run/ },
    // Three parameters, each named in the words; and one.
    { query: "?cmd=fit&model=p*x%5E2%2Bq*x%2Br&params=p,q,r&start=0,0,0&tolerance=0.02",
      args: ["fit", "--model=p*x^2+q*x+r", "--params=p,q,r", "--start=0,0,0", "--tolerance=0.02", "--data=-"], stdin: fitData, says: /^done: / },
    { query: "?cmd=fit&model=k*x&params=k&start=0&tolerance=0.01",
      args: ["fit", "--model=k*x", "--params=k", "--start=0", "--tolerance=0.01", "--data=-"], stdin: fitData, says: /^done: / },
    { query: "?cmd=chord", args: ["chord"], says: /^done: \|Pr_V\| is within the tolerance/ },
    { query: "?cmd=chord&tolerance=1e-30", args: ["chord", "--tolerance=1e-30"], says: /^stalled: a chord point equal to one visited before/ },
    { query: "?cmd=chord&cubic=1,1,1", args: ["chord", "--cubic=1,1,1"], says: /^stopped: Pr_V does not change sign/ },
    { query: "?cmd=chord&interval=0,4&tolerance=1e-4&cubic=-1.107,0.51,1.791",
      args: ["chord", "--interval=0,4", "--tolerance=1e-4", "--cubic=-1.107,0.51,1.791"], says: /^stopped: a chord point left the interval/ },
  ];
  const kinds = new Set();
  for (const c of cases) {
    const records = recordsOf(c.args, c.stdin);
    const page = await open(c.query);
    await finished(page);
    const words = await wordsOfEveryEvent(page);
    assert.equal(words.length, records.length, c.query);
    records.forEach((rec, i) => {
      const kind = rec[0][1];
      kinds.add(`${c.args[0]} ${kind}`);
      checkWords(`${c.query} event ${i + 1} (${kind})`, words[i], rec, records[0]);
      const num = (k) => Number(rec.find(([name]) => name === k)[1]);
      // The comparison said is the one of the numbers shown.
      if (kind === "probe" || kind === "trial")
        assert.equal(words[i].text.includes(" < W at the current point"), num("W") < num("W_current"), `${c.query} event ${i + 1}`);
      // Each parameter's direction by its name.
      if (kind === "directions")
        for (const [k, v] of rec.filter(([name]) => name.startsWith("napr_")))
          assert.ok(words[i].text.includes(`${k.slice(5)} ${{ 1: "up", "-1": "down", 0: "not at all" }[v]}`), `${c.query} event ${i + 1}: ${k}`);
      if (kind === "sign_test")
        assert.equal(words[i].text.includes("the sign changes"), rec.find(([k]) => k === "changes_sign")[1] === "true", c.query);
    });
    assert.match(words.at(-1).text, c.says, c.query);
    assert.ok(words.at(-1).text.endsWith(`numopt: ${records.at(-1).find(([k]) => k === "message")[1]}`), c.query);
    await page.close();
  }
  for (const k of ["start", "probe", "directions", "trial", "step", "halving", "end", "summary"]) assert.ok(kinds.has(`fit ${k}`), `fit ${k}`);
  for (const k of ["start", "sign_test", "chord", "end", "left_interval", "summary"]) assert.ok(kinds.has(`chord ${k}`), `chord ${k}`);
});

test("the exact values: the trace's 21 digits and hex on the toggle and on focus, the short ones otherwise", async () => {
  const records = recordsOf(["fit"]);
  const probe = records.findIndex((r) => r[0][1] === "probe");
  const get = (k) => records[probe].find(([name]) => name === k)[1];
  const page = await open();
  await finished(page);
  await page.fill("#slider", String(probe));
  await page.dispatchEvent("#slider", "input");
  const words = () => page.locator("#event-words").innerText();
  let seen = await words();
  assert.ok(seen.includes(short(get("W"))) && short(get("W")).length < 8, seen);
  assert.ok(!seen.includes(get("W")) && !seen.includes(get("W_hex")), seen);
  await page.check("#exact");
  seen = await words();
  for (const k of ["W", "W_current"]) assert.ok(seen.includes(`${get(k)} (${get(`${k}_hex`)})`), `${k}: ${seen}`);
  assert.ok(seen.includes(get("a")), seen);
  await page.uncheck("#exact");
  // By keyboard: a number reached with Tab shows its exact value.
  await page.focus("#event-words .num[data-name='W']");
  assert.equal(await page.locator("#event-words .num[data-name='W']").innerText(), `${get("W")} (${get("W_hex")})`);
  assert.equal(await page.locator("#event-words .num[data-name='W_current']").innerText(), short(get("W_current")));
  // The words follow the slider for a screen reader, and the picture marks this event's point.
  assert.equal(await page.getAttribute("#event-words", "aria-live"), "polite");
  assert.equal(await page.locator("#picture-main .this-event-mark").count(), 1);
  await page.close();
});

test("the layout: the error box only with an error, the output as tall as its text, options never split at 360 px", async () => {
  const page = await open();
  await finished(page);
  assert.equal(await page.isVisible("#errors"), false, "no error box on a good run");
  const fitHeight = await page.locator("#output").evaluate((e) => e.offsetHeight);
  await page.goto(`${base}?cmd=chord`);
  await finished(page);
  const chordHeight = await page.locator("#output").evaluate((e) => e.offsetHeight);
  const lines = (t) => t.split("\n").length - 1;
  const perLine = (fitHeight - chordHeight) / (lines(goldenOf("fitab.out")) - lines(goldenOf("chordroot.out")));
  assert.ok(perLine > 10 && perLine < 30, `fit ${fitHeight} px, chord ${chordHeight} px: the box grows with its lines`);
  await page.goto(`${base}?cmd=fit&start=2.1,-2&data=0.5%201%0A`);
  await finished(page);
  assert.equal(await page.isVisible("#errors"), true, "the error box on a fault");
  assert.match(await page.locator("#errors").textContent(), /^numopt fit: W at a = /);
  await page.close();
  // Each argument on one line of its own at 360 px, however long.
  for (const query of ["", "?cmd=chord", "?cmd=chord&interval=0.00000001,5.99999999&cubic=0.0312500001,-0.41250000001,1.361250000001"]) {
    const narrow = await open(query, { width: 360, height: 800 });
    await finished(narrow);
    const split = await narrow.evaluate(() => {
      const el = document.getElementById("command-line");
      const text = el.textContent;
      const nodes = [];
      const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let n = walk.nextNode(); n; n = walk.nextNode()) nodes.push(n);
      const at = (k) => {
        for (const n of nodes) { if (k <= n.length) return [n, k]; k -= n.length; }
        return [nodes.at(-1), nodes.at(-1).length];
      };
      const bad = [];
      for (const m of text.matchAll(/< data|[^ ]+/g)) {
        const r = document.createRange();
        r.setStart(...at(m.index));
        r.setEnd(...at(m.index + m[0].length));
        const tops = new Set([...r.getClientRects()].filter((q) => q.width > 0).map((q) => Math.round(q.top)));
        if (tops.size !== 1) bad.push(m[0]);
      }
      return { bad };
    });
    assert.deepEqual(split.bad, [], `${query}: an option split across lines`);
    assert.ok(await narrow.evaluate(() => document.documentElement.scrollWidth) <= 360, query);
    await narrow.close();
  }
});

test("each method's explanation: collapsed at first, opened by keyboard, with W's formula and the chord's condition", async () => {
  const page = await open();
  await finished(page);
  for (const [cmd, says] of [["fit", ["W(a, b) = Σ", "80-bit", "--tolerance=E"]],
                             ["chord", ["Pr_V(L) = 3·C3·L² + 2·C2·L + C1", "--fixed=right", "the sign of C3", "80-bit"]]]) {
    await page.check(`input[name="cmd"][value="${cmd}"]`);
    assert.equal(await page.isVisible(`#explain-${cmd} p`), false, `${cmd}: collapsed`);
    await page.focus(`#explain-${cmd} summary`);
    await page.keyboard.press("Enter");
    const text = await page.locator(`#explain-${cmd}`).innerText();
    for (const t of says) assert.ok(text.includes(t), `${cmd}: ${t}`);
  }
  await page.close();
});

test("the chord picture draws one chord for each chord point the run prints", async () => {
  const printed = goldenOf("chordroot.out").split("\n").filter((l) => /^\s*L11 = /.test(l)).length;
  assert.equal(printed, 9);
  const page = await open("?cmd=chord");
  await finished(page);
  assert.equal(await page.getAttribute("#picture-main", "data-chords"), String(printed));
  assert.equal(await page.locator("#picture-main g[clip-path] .chord").count(), printed);
  await page.close();
});

test("readable at 360 px (nothing wider than the screen) and at 1280 px; screenshots", async () => {
  // fit3: the exponential decay, a three-parameter run.
  for (const [width, cmd, scheme] of [[360, "fit", "light"], [1280, "fit", "light"], [360, "chord", "light"], [1280, "chord", "light"],
                                      [360, "fit", "dark"], [1280, "chord", "dark"],
                                      [1280, "fit3", "light"], [360, "fit3", "light"], [1280, "fit3", "dark"], [360, "fit3", "dark"]]) {
    const page = await open(cmd === "fit3" ? threeParams : `?cmd=${cmd}`, { width, height: 800 }, null, scheme);
    await finished(page);
    const wide = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(wide <= width, `${cmd}: the page is ${wide} px wide at ${width}`);
    if (shots) {
      mkdirSync(shots, { recursive: true });
      // A replay in the middle, its explanation open.
      await page.click(`#explain-${cmd === "fit3" ? "fit" : cmd} summary`);
      await page.fill("#slider", String(cmd === "fit" ? 1 : cmd === "fit3" ? 40 : 3));
      await page.dispatchEvent("#slider", "input");
      await page.screenshot({ path: join(shots, `web-${cmd}-${width}${scheme === "dark" ? "-dark" : ""}.png`), fullPage: true });
    }
    await page.close();
  }
  for (const scheme of ["light", "dark"]) {
    const page = await browser.newPage({ colorScheme: scheme });
    await page.goto(base);
    await page.waitForSelector("body[data-ready]");
    const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    const [r] = bg.match(/\d+/g).map(Number);
    assert.ok(scheme === "dark" ? r < 64 : r > 192, `${scheme}: background ${bg}`);
    await page.close();
  }
});

test("a bad value shows numopt's message beside its field and runs nothing", async () => {
  const cases = [
    { query: "?cmd=fit&step=abc", field: "step", args: ["fit", "--step=abc"] },
    { query: "?cmd=fit&start=1", field: "start", args: ["fit", "--start=1"] },
    { query: "?cmd=fit&tolerance=0", field: "fit-tolerance", args: ["fit", "--tolerance=0"] },
    { query: "?cmd=fit&data=0.2%200.4%0A0.4%201%203%0A", field: "data", args: ["fit", "--data=-"], stdin: "0.2 0.4\n0.4 1 3\n" },
    { query: "?cmd=chord&interval=6,0", field: "interval", args: ["chord", "--interval=6,0"] },
    { query: "?cmd=chord&cubic=1,2", field: "cubic", args: ["chord", "--cubic=1,2"] },
    // Control characters: numopt's own refusal; a NUL, which no argument
    // can carry, in the same words with the value as given.
    { query: "?cmd=fit&tolerance=0.001%1B", field: "fit-tolerance", args: ["fit", "--tolerance=0.001\x1b"] },
    { query: "?cmd=chord&interval=0,6%01", field: "interval", args: ["chord", "--interval=0,6\x01"] },
    { query: "?cmd=fit&step=0.05%00abc", field: "step", message: "numopt fit: --step: '0.05\\x00abc' has characters after the number" },
    { query: "?cmd=fit&start=2.1%00,-0.4", field: "start", message: "numopt fit: --start: '2.1\\x00,-0.4': '2.1\\x00' has characters after the number" },
    { query: "?cmd=chord&cubic=%001,2,3", field: "cubic", message: "numopt chord: --cubic: '\\x001,2,3': '\\x001' is not a number" },
    { query: "?cmd=fit&data=0.2%200.4%0A0.4%001%0A", field: "data", args: ["fit", "--data=-"], stdin: "0.2 0.4\n0.4\x001\n" },
  ];
  for (const c of cases) {
    let message = c.message;
    if (!message) {
      const expected = runSite("numopt", c.args, c.stdin);
      assert.equal(expected.status, 2, c.query);
      message = expected.stderr.toString().trimEnd();
    }
    const page = await open(c.query);
    const r = await finished(page);
    assert.equal(r.status, "2", c.query);
    assert.equal(r.text, "", c.query);
    assert.equal(await page.locator(`#${c.field}-message`).textContent(), message, c.query);
    assert.equal(await page.getAttribute(`#${c.field}`, "aria-invalid"), "true", c.query);
    assert.equal(await page.locator("#trace tbody tr").count(), 0, `${c.query}: no trace`);
    assert.equal(await page.getAttribute("#picture-main", "data-path-points"), null, c.query);
    await page.close();
  }
});

test("a URL with parameters gives what numopt prints for them", async () => {
  const cases = [
    { query: "?cmd=fit&start=2.0,-0.3&step=0.05&tolerance=0.0001", args: ["fit", "--start=2.0,-0.3", "--step=0.05", "--tolerance=0.0001", "--data=-"], stdin: "0.2 0.4\n0.4 1\n0.7 1\n0.9 0.8\n" },
    { query: "?cmd=fit&start=0x1.1p+1,-0.4&data=x%20y%0A0.1%2C0.05%0A0.3%2C0.5%0A0.6%2C1.1%0A1.2%2C0.3%0A",
      args: ["fit", "--start=0x1.1p+1,-0.4", "--step=0.1", "--tolerance=0.001", "--data=-"], stdin: "x y\n0.1,0.05\n0.3,0.5\n0.6,1.1\n1.2,0.3\n" },
    { query: "?cmd=chord&interval=0,5&tolerance=0.01", args: ["chord", "--interval=0,5", "--tolerance=0.01", "--cubic=0.03125,-0.4125,1.36125"], stdin: "" },
    { query: "?cmd=chord&cubic=1,1,1", args: ["chord", "--interval=0,6", "--tolerance=0.001", "--cubic=1,1,1"], stdin: "" },
    { query: "?cmd=fit&start=2.1,-2&data=0.5%201%0A", args: ["fit", "--start=2.1,-2", "--step=0.1", "--tolerance=0.001", "--data=-"], stdin: "0.5 1\n" },
    { query: "?cmd=fit&tolerance=1e-30", args: ["fit", "--start=2.1,-0.4", "--step=0.1", "--tolerance=1e-30", "--data=-"], stdin: "0.2 0.4\n0.4 1\n0.7 1\n0.9 0.8\n" },
    { query: "?cmd=chord&interval=0,4&tolerance=1e-4&cubic=-1.107,0.51,1.791", args: ["chord", "--interval=0,4", "--tolerance=1e-4", "--cubic=-1.107,0.51,1.791"], stdin: "" },
  ];
  // What the page says of each ending, in a browser's terms: no option to
  // look up, no value left undefined.
  const said = {
    "?cmd=chord&cubic=1,1,1": { status: /Pr_V does not change sign over the interval: the chords have no point to find/,
                                caption: "V; no chord point: Pr_V does not change sign over the interval" },
    "?cmd=fit&tolerance=1e-30": { status: /stalled: d no longer moves any parameter in single precision/ },
    "?cmd=chord&interval=0,4&tolerance=1e-4&cubic=-1.107,0.51,1.791": { status: /a chord point left the interval/,
      caption: "V; chord 2 gave L12 = -3.3475976, outside the interval: no point" },
    "?cmd=fit&start=2.1,-2&data=0.5%201%0A": { status: /a floating-point fault ended the run/ },
  };
  for (const c of cases) {
    const expected = runSite("numopt", c.args, c.stdin);
    const page = await open(c.query);
    const r = await finished(page);
    assert.equal(r.text, expected.stdout.toString(), c.query);
    assert.equal(r.status, String(expected.status), c.query);
    assert.equal(await page.locator("#errors").textContent(), expected.stderr.toString(), c.query);
    // The replay ends in numopt's summary, a fault's included.
    const summary = membersOf(runSite("numopt", [...c.args, "--trace", "--format=json"], c.stdin).stdout.toString().trim().split("\n").pop());
    assert.equal(await page.locator("#trace tbody tr:last-child td:last-child").textContent(),
                 summary.slice(1).map(([k, v]) => `${k}=${v}`).join(" "), c.query);
    const status = await page.locator("#status").textContent();
    assert.match(status, new RegExp(`^exit status ${expected.status}: `), c.query);
    assert.doesNotMatch(status, /--help|--[a-z]/, c.query);
    if (said[c.query]) assert.match(status, said[c.query].status, c.query);
    const captions = await page.locator("figcaption").allTextContents();
    for (const t of captions) assert.doesNotMatch(t, /undefined|NaN/, `${c.query}: ${t}`);
    if (said[c.query]?.caption) assert.equal(captions[1], said[c.query].caption, c.query);
    await page.close();
  }
});

test("the pictures hold as many path points and chords as the trace", async () => {
  const fit = readTrace(runSite("numopt", ["fit", "--trace", "--format=json"]).stdout.toString()).events;
  const count = (role) => fit.filter((e) => fitRole(e.kind) === role).length;
  const accepted = count("accepted");
  const chords = readTrace(runSite("numopt", ["chord", "--trace", "--format=json"]).stdout.toString()).events
    .filter((e) => isChord(e.kind)).length;
  assert.equal(accepted, 14, "the default fit's accepted steps in the trace");
  assert.equal(chords, 9, "the default chord run's chords in the trace");
  // The marks drawn: one dot a point, and the path through the start and every step.
  const dotsOf = (page, cls) => page.locator(`#picture-main g[clip-path] path.dots.${cls}`).getAttribute("d").then((d) => (d.match(/h0/g) || []).length);
  const page = await open();
  await finished(page);
  assert.equal(await page.getAttribute("#picture-main", "data-path-points"), String(accepted));
  assert.equal(await dotsOf(page, "step"), accepted);
  assert.equal(await dotsOf(page, "probe"), count("probe"));
  assert.equal(await dotsOf(page, "trial"), count("trial"));
  const path = await page.locator("#picture-main path.path").getAttribute("d");
  assert.equal((path.match(/[ML]/g) || []).length, accepted + 1);
  await page.close();
  const chordPage = await open("?cmd=chord");
  await finished(chordPage);
  assert.equal(await chordPage.getAttribute("#picture-main", "data-chords"), String(chords));
  assert.equal(await chordPage.locator("#picture-main g[clip-path] .chord").count(), chords);
  assert.equal(await dotsOf(chordPage, "step"), chords);
  await chordPage.close();
});

test("the page's policy lets nothing in: a fetch from elsewhere and an inline script are refused", async () => {
  const page = await browser.newPage();  // its refusals are expected: not among the problems
  await page.goto(base);
  await page.waitForSelector("body[data-ready]");
  const refused = await page.evaluate(async () => {
    const violations = [];
    document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
    let fetched = true;
    try { await fetch("http://127.0.0.2:9/"); } catch { fetched = false; }
    const s = document.createElement("script");
    s.textContent = "window.inlineRan = true";
    document.head.appendChild(s);
    await new Promise((r) => setTimeout(r, 50));
    return { fetched, inlineRan: Boolean(window.inlineRan), violations };
  });
  assert.equal(refused.fetched, false);
  assert.equal(refused.inlineRan, false);
  assert.ok(refused.violations.includes("connect-src"), refused.violations.join(" "));
  assert.ok(refused.violations.includes("script-src-elem"), refused.violations.join(" "));
  await page.close();
});

test("the server's policy covers the worker and refuses framing by a page of another origin", async () => {
  // The same site on another port: another origin, to fetch from and frame from.
  const other = await serve(site);
  const elsewhere = `http://127.0.0.1:${other.address().port}/commands.json`;
  try {
    const page = await browser.newPage();  // its refusals are expected: not among the problems
    const started = page.waitForEvent("worker");
    await page.goto(base);
    const worker = await started;
    await page.waitForSelector("#output[data-status]");
    const fetched = (url) => worker.evaluate(async (u) => {
      try { await fetch(u, { mode: "no-cors" }); return true; } catch { return false; }
    }, url);
    assert.equal(await fetched("commands.json"), true, "the worker fetches from the site");
    assert.equal(await fetched(elsewhere), false, "the worker fetches from elsewhere");
    await page.close();

    const framer = await browser.newPage();
    const refusals = [];
    framer.on("console", (m) => refusals.push(m.text()));
    await framer.setContent(`<iframe src="${base}"></iframe>`);
    const refused = () => refusals.some((t) => /frame-ancestors 'none'/.test(t));
    for (let i = 0; i < 50 && !refused(); i++) await framer.waitForTimeout(100);
    const frame = framer.frames().find((f) => f !== framer.mainFrame());
    assert.notEqual(frame.url(), base, "the page is shown in a frame of another origin");
    assert.ok(refused(), refusals.join("\n"));
    await framer.close();
  } finally {
    other.close();
  }
});

// Points on the model near a = 3.1, b = -0.23, x in [0.2, 0.9].
function points(n) {
  let text = "";
  for (let i = 0; i < n; i++) {
    const x = 0.2 + (0.7 * i) / n;
    text += `${x.toFixed(6)} ${(Math.sin(3.1 * x * x) / (1 - 0.23 * x)).toFixed(4)}\n`;
  }
  return text;
}

const dotCount = (page, svg, cls) => page.locator(`#${svg} g[clip-path] path.dots.${cls}`).getAttribute("d")
  .then((d) => (d.match(/h0/g) || []).length);

test("200,000 pasted points: the run, and every point drawn", async () => {
  const data = points(200000);
  const args = ["fit", "--start=3.1,-0.23", "--step=0.1", "--tolerance=0.1", "--data=-"];
  const expected = runSite("numopt", args, data);
  assert.equal(expected.status, 0);
  const page = await open();
  await finished(page);
  await page.fill("#start", "3.1,-0.23");
  await page.fill("#step", "0.1");
  await page.fill("#fit-tolerance", "0.1");
  await page.$eval("#data", (t, v) => { t.value = v; }, data);
  await page.click("#run");
  // Drawn, or a notice of what went wrong.
  await page.waitForFunction(() => document.querySelector("#pictures[data-drawn]") || document.getElementById("notice").textContent,
                             null, { timeout: 120000 });
  assert.equal(await page.locator("#notice").textContent(), "");
  const r = await finished(page);
  assert.equal(r.text, expected.stdout.toString());
  assert.equal(r.status, "0");
  assert.equal(await dotCount(page, "picture-second", "data"), 200000);
  assert.ok(Number(await page.getAttribute("#picture-main", "data-path-points")) >= 0);
  assert.match(await page.locator("#caption-main").textContent(), /on a \d+ × \d+ grid/);
  await page.close();
});

// A search that walks away for ever: W falls to 0 as b grows.
const endless = "1 0\n1.189207 0\n";

test("a run at the limit of a million evaluations: the trace read without parsing what is left out", async () => {
  const args = ["fit", "--start=2.1,-0.4", "--step=0.1", "--tolerance=0.001", "--data=-"];
  const text = runSite("numopt", args, endless);
  assert.equal(text.status, 4);
  const out = runSite("numopt", [...args, "--trace", "--format=json", "--grid=41"], endless).stdout.toString();
  const events = out.split("\n").filter((l) => l.startsWith("{") && !/^\{"event":"(data|grid)"/.test(l));
  assert.ok(events.length > 600000, `${events.length} events`);
  const kept = 20000;
  // The page's main thread: its longest task, and its heap once the run is shown.
  const page = await open(`?cmd=fit&data=${encodeURIComponent(endless)}`, undefined, () => {
    window.longestTask = 0;
    new PerformanceObserver((l) => {
      for (const e of l.getEntries()) window.longestTask = Math.max(window.longestTask, e.duration);
    }).observe({ type: "longtask" });
  });
  const r = await finished(page, 120000);
  assert.equal(r.status, "4");
  assert.equal(r.text, text.stdout.toString());
  assert.match(await page.locator("#status").textContent(), /^exit status 4: stopped at the limit of 1,000,000 evaluations of W/);
  assert.equal(Number(await page.getAttribute("#slider", "max")) + 1, kept + 1, "the events kept and the summary");
  assert.equal(await page.locator("#pictures-note").textContent(),
               `The replay holds the first ${kept} events and the summary; ${events.length - 1 - kept} more are left out.`);
  const rows = await page.locator("#trace tbody tr").evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  const row = (i) => membersOf(events[i]).slice(1).map(([k, v]) => `${k}=${v}`).join(" ");
  assert.deepEqual(rows.at(-1), [String(kept + 1), "summary", row(events.length - 1)]);
  // The summary in words, its numbers numopt's; the output box scrolls within its limit.
  const words = await page.locator("#event-words").textContent();
  assert.match(words, /^stopped at the limit on evaluations of W; /);
  assert.ok(words.includes(`W = ${short(membersOf(events.at(-1)).find(([k]) => k === "W")[1])}`), words);
  const box = await page.locator("#output").evaluate((e) => [e.clientHeight, e.scrollHeight, innerHeight]);
  assert.ok(box[0] <= 0.7 * box[2] + 1 && box[1] > 10 * box[0], `the output box ${box[0]} of ${box[1]} px`);
  assert.deepEqual(rows.at(-2), [String(kept), membersOf(events[kept - 1])[0][1], row(kept - 1)]);
  const longest = await page.evaluate(() => window.longestTask);
  assert.ok(longest < 1000, `the main thread was held ${longest.toFixed(0)} ms at once`);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  assert.ok(usedSize < 100e6, `the page's heap holds ${(usedSize / 1e6).toFixed(0)} MB`);
  console.log(`# million evaluations: longest task ${longest.toFixed(0)} ms, heap ${(usedSize / 1e6).toFixed(1)} MB`);
  await page.close();
});

test("Stop ends a long run, in its output or its trace, and keeps what was printed; the page runs again after it", async () => {
  // The endless search on 12 points: a million evaluations, a line for each step.
  const data = endless.repeat(6);
  const full = runSite("numopt", ["fit", "--start=2.1,-0.4", "--step=0.1", "--tolerance=0.001", "--data=-"], data).stdout.toString();
  const page = await open(`?cmd=fit&data=${encodeURIComponent(data)}`);
  await page.waitForFunction(() => /^running… [\d,]+ accepted steps so far$/.test(document.getElementById("status").textContent));
  assert.equal(await page.isEnabled("#stop"), true);
  await page.click("#stop");
  await page.waitForSelector("#output[data-stopped]", { state: "attached" });
  const kept = await page.locator("#output").textContent();
  const status = await page.locator("#status").textContent();
  const n = Number(/^stopped by you after ([\d,]+) accepted steps/.exec(status)[1].replace(/,/g, ""));
  assert.ok(kept.length > 0 && full.startsWith(kept) && kept.length < full.length, `${kept.length} of ${full.length} bytes`);
  assert.ok(n > 0 && n <= kept.split("\n").length, status);
  assert.equal(await page.getAttribute("#output", "data-status"), null);
  assert.equal(await page.isEnabled("#stop"), false);
  // Nothing more comes: the worker has ended.
  await page.waitForTimeout(1000);
  assert.equal(await page.locator("#output").textContent(), kept);
  assert.equal(await page.getAttribute("#output", "data-status"), null);
  // Stopped while the trace is written: the output whole with its status,
  // no pictures.
  await page.click("#run");
  await page.waitForFunction(() => /[\d,]+ evaluations of W so far$/.test(document.getElementById("pictures-note").textContent), null, { timeout: 60000 });
  await page.click("#stop");
  await page.waitForFunction(() => document.getElementById("picture-main").textContent === "The run for the pictures was stopped: nothing was drawn.");
  assert.equal(await page.getAttribute("#output", "data-status"), "4");
  assert.equal(await page.locator("#output").textContent(), full);
  assert.equal(await page.locator("#trace tbody tr").count(), 0);
  await page.click("#defaults");
  await page.click("#run");
  assert.equal((await finished(page)).text, goldenOf("fitab.out"));
  await page.close();
});

test("data too long for a link stay out of the address, and a reload runs them", async () => {
  const data = points(600);  // 9,600 bytes
  const expected = runSite("numopt", ["fit", "--start=2.1,-0.4", "--step=0.1", "--tolerance=0.001", "--data=-"], data);
  const page = await open();
  await finished(page);
  await page.fill("#data", data);
  await page.click("#run");
  let r = await finished(page);
  assert.equal(r.text, expected.stdout.toString());
  assert.equal(page.url(), `${base}?cmd=fit&start=2.1,-0.4&step=0.1&tolerance=0.001`);
  assert.match(await page.locator("#link-note").textContent(), /^The data \([\d,]+ bytes\) are too long for a link/);
  await page.reload();
  await page.waitForSelector("body[data-ready]");
  r = await finished(page);
  assert.equal(r.text, expected.stdout.toString());
  assert.equal(await page.inputValue("#data"), data);
  // A short data set goes into the address again.
  await page.fill("#data", "0.2 0.4\n0.5 1\n");
  await page.click("#run");
  await finished(page);
  assert.match(page.url(), /&data=0.2%200.4%0A0.5%201%0A$/);
  assert.equal(await page.locator("#link-note").textContent(), "");
  await page.close();
});

test("an address with an unknown command, an unknown or a repeated parameter is refused, naming it", async () => {
  const cases = [
    ["?cmd=chrod", "the address: unknown command 'chrod' (cmd is fit or chord)"],
    ["?cmd=fit&stpe=0.1", "the address: unknown parameter 'stpe' (the parameters of fit are cmd, params, model, start, step, tolerance, data)"],
    ["?cmd=fit&interval=0,6", "the address: unknown parameter 'interval' (the parameters of fit are cmd, params, model, start, step, tolerance, data)"],
    ["?cmd=chord&data=1%202", "the address: unknown parameter 'data' (the parameters of chord are cmd, interval, tolerance, cubic, function, value)"],
    ["?step=0.1&step=0.2", "the address: 'step' is given twice"],
  ];
  for (const [query, message] of cases) {
    const page = await open(query);
    await page.waitForSelector("#pictures[data-drawn]", { state: "attached" });
    assert.equal(await page.locator("#notice").textContent(), message, query);
    assert.equal(await page.locator("#status").textContent(), "the address is refused: nothing computed", query);
    assert.equal(await page.locator("#output").textContent(), "", query);
    assert.equal(await page.getAttribute("#output", "data-status"), null, query);
    assert.equal(await page.locator("#trace tbody tr").count(), 0, query);
    await page.close();
  }
});

test("fields are trimmed of the blanks around them, from the address and from the form", async () => {
  const args = ["fit", "--start=2.0,-0.3", "--step=0.05", "--tolerance=0.001", "--data=-"];
  const expected = runSite("numopt", args, "0.2 0.4\n0.4 1\n0.7 1\n0.9 0.8\n");
  const page = await open("?cmd=fit&start=%202.0,-0.3%09&step=0.05%20%20");
  let r = await finished(page);
  assert.equal(r.status, "0");
  assert.equal(r.text, expected.stdout.toString());
  assert.equal(await page.inputValue("#start"), "2.0,-0.3");
  assert.equal(await page.inputValue("#step"), "0.05");
  await page.check('input[name="cmd"][value="chord"]');
  await page.fill("#interval", "  0,5 ");
  await page.click("#run");
  await page.waitForURL(/cmd=chord/);
  r = await finished(page);
  assert.equal(r.text, runSite("numopt", ["chord", "--interval=0,5", "--tolerance=0.001", "--cubic=0.03125,-0.4125,1.36125"]).stdout.toString());
  assert.match(page.url(), /interval=0,5&/);
  await page.close();
});

test("refused data with semicolons or decimal commas get a hint that names them", async () => {
  const cases = [
    ["0.2;0.4\n0.4;1\n", /semicolon/],
    ["0,2 0,4\n0,4 1\n", /decimal commas/],
    ["0,2;0,4\n", /semicolon/],
    ["0.2 0.4 3\n", null],
  ];
  for (const [data, hint] of cases) {
    const page = await open(`?cmd=fit&data=${encodeURIComponent(data)}`);
    const r = await finished(page);
    assert.equal(r.status, "2", data);
    assert.equal(await page.locator("#data-message").textContent(), runSite("numopt", ["fit", "--data=-"], data).stderr.toString().trimEnd());
    const shown = await page.locator("#data-hint").textContent();
    if (hint) assert.match(shown, hint, data);
    else assert.equal(shown, "", data);
    await page.close();
  }
});

test("the legends cover none of the marks drawn, at 360 px and at 1280 px", async () => {
  for (const [width, query] of [[360, ""], [1280, ""], [360, "?cmd=chord"], [1280, "?cmd=chord"],
                                [360, `?cmd=fit&data=${encodeURIComponent(points(60))}`]]) {
    const page = await open(query, { width, height: 800 });
    await finished(page);
    const covered = await page.evaluate(() => [...document.querySelectorAll("figure svg")].flatMap((svg) => {
      const box = svg.querySelector(".legend-box");
      if (!box) return [];
      const [x, y, w, h] = ["x", "y", "width", "height"].map((k) => Number(box.getAttribute(k)));
      return [...svg.querySelectorAll("g[clip-path] path.dots, g[clip-path] circle")].flatMap((p) => {
        const r = p.tagName === "circle" ? Number(p.getAttribute("r")) : Number(p.getAttribute("stroke-width")) / 2;
        const pts = p.tagName === "circle" ? [[Number(p.getAttribute("cx")), Number(p.getAttribute("cy"))]]
          : [...(p.getAttribute("d") || "").matchAll(/M([-\d.]+),([-\d.]+)h0/g)].map((m) => [Number(m[1]), Number(m[2])]);
        return pts.filter(([px, py]) => px + r > x && px - r < x + w && py + r > y && py - r < y + h)
          .map(([px, py]) => `${svg.id} ${p.getAttribute("class")} at ${px},${py}`);
      });
    }));
    assert.deepEqual(covered, [], `${width} px ${query.slice(0, 20)}`);
    await page.close();
  }
});

// The console's own numopt, native, for the runs that must equal it.
function native(args, stdin = "") {
  const bin = process.env.NUMOPT_NATIVE;
  if (!bin) throw new Error("NUMOPT_NATIVE names no native numopt to compare with (scripts/web-test builds one)");
  const r = spawnSync(bin, args, { input: stdin, maxBuffer: 1 << 26 });
  return { stdout: r.stdout.toString(), stderr: r.stderr.toString(), status: r.status };
}

// The query's values as the page passes them to numopt.
function argsOfQuery(query) {
  const q = new URLSearchParams(query.replace(/\+/g, "%2B"));
  const cmd = q.get("cmd");
  if (cmd === "fit")
    return { args: ["fit", ...["model", "params"].filter((k) => q.has(k)).map((k) => `--${k}=${q.get(k)}`),
                    `--start=${q.get("start") ?? "2.1,-0.4"}`, `--step=${q.get("step") ?? "0.1"}`,
                    `--tolerance=${q.get("tolerance") ?? "0.001"}`, "--data=-"],
             stdin: q.get("data") ?? "0.2 0.4\n0.4 1\n0.7 1\n0.9 0.8\n" };
  return { args: ["chord", `--interval=${q.get("interval") ?? "0,6"}`, `--tolerance=${q.get("tolerance") ?? "0.001"}`,
                  ...(q.has("function") ? [`--function=${q.get("function")}`, ...(q.has("value") ? [`--value=${q.get("value")}`] : [])]
                                        : [`--cubic=${q.get("cubic") ?? "0.03125,-0.4125,1.36125"}`])],
           stdin: "" };
}

test("the model, parameters, function and value fields are checked as typed, with numopt's message, cleared when fixed", async () => {
  const cases = [
    { cmd: "fit", field: "model", bad: "sin(a*x^2)/(1+b*x", good: "sin(a*x^2)/(1+b*x)" },
    { cmd: "fit", field: "model", bad: "a*x+q", good: "a*x+b" },
    { cmd: "fit", field: "params", bad: "a,b,c", good: "a,b" },
    { cmd: "chord", field: "function", bad: "L*tan(L", good: "L*tan(L)-1" },
    { cmd: "chord", field: "value", bad: "L^", good: "L^2", also: { function: "L-1" } },
  ];
  for (const c of cases) {
    const page = await open(`?cmd=${c.cmd}`);
    await finished(page);
    for (const [id, v] of Object.entries(c.also ?? {})) {
      await page.fill(`#${id}`, v);
      await page.waitForSelector("#form[data-checked]", { state: "attached" });
    }
    await page.fill(`#${c.field}`, c.bad);
    await page.waitForSelector("#form[data-checked]", { state: "attached" });
    assert.equal(await page.getAttribute("#form", "data-checked"), "refused", `${c.field} ${c.bad}`);
    // What the console says of the same values, run in full.
    const values = await page.evaluate((cmd) => Object.fromEntries(
      [...document.querySelectorAll(`#${cmd}-fields [data-option]`)].map((e) => [e.dataset.option, e.value])), c.cmd);
    const query = `?cmd=${c.cmd}&` + Object.entries(values).filter(([, v]) => v !== "").map(([k, v]) => `${k}=${encodeURIComponent(v)}`).join("&");
    const { args, stdin } = argsOfQuery(query);
    const console_ = native(args, stdin);
    assert.equal(console_.status, 2, `${c.field} ${c.bad}`);
    const message = console_.stderr.split("\n")[0];
    assert.match(message, new RegExp(`^numopt ${c.cmd}: --${c.field}: .* at \\d+: |^numopt ${c.cmd}: --${c.field}: `));
    assert.equal(await page.locator(`#${c.field}-message`).textContent(), message, `${c.field} ${c.bad}`);
    assert.equal(await page.getAttribute(`#${c.field}`, "aria-invalid"), "true");
    // The run shown is not touched by a check.
    assert.equal(await page.getAttribute("#output", "data-status"), "0");
    await page.fill(`#${c.field}`, c.good);
    await page.waitForSelector("#form[data-checked]", { state: "attached" });
    assert.equal(await page.getAttribute("#form", "data-checked"), "good", `${c.field} ${c.good}`);
    assert.equal(await page.locator(`#${c.field}-message`).textContent(), "", `${c.field} ${c.good}`);
    assert.equal(await page.getAttribute(`#${c.field}`, "aria-invalid"), null);
    await page.close();
  }
});

test("a check as typed does not end the run that is going", async () => {
  const page = await open();
  await finished(page);
  // A run of some seconds, made long by its size and its tolerance, while
  // the check that follows is refused before it reads a line: the run is
  // still going when the check answers however loaded the machine is.  (At
  // three hundred thousand points and the default tolerance, a quicker
  // software real left a loaded machine too small a margin.)
  const n = 500000;
  const data = Array.from({ length: n }, (_, k) => `${k / n} ${(k % 7) / 7}`).join("\n") + "\n";
  // Set at once: typed, so many lines take the browser too long.
  await page.evaluate((d) => {
    const area = document.getElementById("data");
    area.value = d;
    area.dispatchEvent(new Event("input"));
  }, data);
  await page.waitForSelector("#form[data-checked]", { state: "attached", timeout: 60000 });
  await page.fill("#fit-tolerance", "1e-9");
  await page.waitForSelector("#form[data-checked]", { state: "attached", timeout: 60000 });
  assert.equal(await page.getAttribute("#form", "data-checked"), "good");
  await page.click("#run");
  await page.fill("#model", "sin(a*x^2)/(1+b*x");
  await page.waitForSelector("#form[data-checked]", { state: "attached" });
  assert.match(await page.locator("#model-message").textContent(), /^numopt fit: --model: .* at 17: '\)' expected$/);
  assert.equal(await page.getAttribute("#output", "data-status"), null, "the run is still going when the check answers");
  const r = await finished(page, 240000);
  const expected = native(["fit", "--start=2.1,-0.4", "--step=0.1", "--tolerance=1e-9", "--data=-"], data);
  assert.equal(r.status, String(expected.status));
  assert.equal(r.text, expected.stdout);
  await page.close();
});


test("a three-parameter fit and a function's chord run from the URL give the console's output byte for byte", async () => {
  for (const query of [threeParams, "?cmd=chord&interval=0.5,1.2&function=L*tan(L)-1&value=L*tan(L)",
                       "?cmd=chord&interval=0.5,1.2&function=L*tan(L)-1"]) {
    const { args, stdin } = argsOfQuery(query);
    const expected = native(args, stdin);
    assert.equal(expected.status, 0, query);
    const page = await open(query);
    const r = await finished(page);
    assert.equal(r.text, expected.stdout, query);
    assert.equal(r.status, "0", query);
    assert.equal(await page.locator("#errors").textContent(), "", query);
    // The command line is the console's, the cubic left out beside a function.
    const line = await page.locator("#command-line .arg").allTextContents();
    assert.deepEqual(line.map((a) => a.replace(/^'(.*)'$/, "$1")).filter((a) => a.startsWith("--")), args.filter((a) => a.startsWith("--")), query);
    if (query.startsWith("?cmd=fit"))
      assert.equal(await page.locator("#fit-formula .formula-model").textContent(), "a*exp(-b*x)+c");
    await page.close();
  }
});

test("the default runs pass none of the new options: their command lines are as before", async () => {
  for (const [query, expected] of [["", "numopt fit --start=2.1,-0.4 --step=0.1 --tolerance=0.001 --data=- < data"],
                                   ["?cmd=chord", "numopt chord --interval=0,6 --tolerance=0.001 --cubic=0.03125,-0.4125,1.36125"]]) {
    const page = await open(query);
    await finished(page);
    assert.equal(await page.locator("#command-line").textContent(), expected);
    await page.close();
  }
});

test("every worked example runs to its end with status 0, each fit to a small W", async () => {
  const page = await open();
  await finished(page);
  const links = await page.locator(".examples a").evaluateAll((as) => as.map((a) => a.id));
  assert.ok(links.length >= 6, links.join(" "));
  for (const id of links) {
    const href = await page.getAttribute(`#${id}`, "href");
    assert.ok(href.length < 2000, `${id}: ${href.length} characters`);
    await page.click(`#${id}`);
    const r = await finished(page);
    assert.equal(r.status, "0", id);
    assert.equal(await page.evaluate(() => location.search), href, id);
    const { args, stdin } = argsOfQuery(href);
    assert.equal(r.text, native(args, stdin).stdout, id);
    // The built-in fit is fitab's, whose four points the model fits loosely.
    if (href.startsWith("?cmd=fit&")) {
      const W = Number(/ W = (\S+)\n$/.exec(r.text)[1]);
      assert.ok(W < 0.01, `${id}: W = ${W}`);
    }
  }
  await page.close();
});

test("the pictures draw the model, Pr_V and V from numopt's curve records", async () => {
  const cases = [
    { query: threeParams, paths: { "#picture-second path.model-start": ["x", "f0"], "#picture-second path.model": ["x", "f"] },
      main: "#picture-main path.path" },
    { query: "", paths: { "#picture-second path.model-start": ["x", "f0"], "#picture-second path.model": ["x", "f"] } },
    { query: "?cmd=chord", paths: { "#picture-main path.model": ["L", "Pr_V"], "#picture-second path.model": ["L", "V"] } },
    { query: "?cmd=chord&interval=0.5,1.2&function=L*tan(L)-1", paths: { "#picture-main path.model": ["L", "Pr_V"] }, noV: true },
  ];
  for (const c of cases) {
    const { args, stdin } = argsOfQuery(c.query || "?cmd=fit");
    const records = native([...args, "--trace", "--format=json", "--curve=200"], stdin).stdout.split("\n")
      .filter((l) => l.startsWith('{"event":"curve"')).map((l) => Object.fromEntries(membersOf(l).map(([k, v]) => [k, v])));
    assert.equal(records.length, 200, c.query);
    const page = await open(c.query);
    await finished(page);
    for (const [sel, [x, y]] of Object.entries(c.paths)) {
      const want = records.filter((r) => y in r).map((r) => `${r[x]},${r[y]}`).join(" ");
      assert.equal(await page.getAttribute(sel, "data-points"), want, `${c.query} ${sel}`);
      // Drawn through each of them: one move or line a point.
      const d = await page.getAttribute(sel, "d");
      assert.equal((d.match(/[ML]/g) || []).length, records.filter((r) => y in r && Number.isFinite(Number(r[y]))).length, `${c.query} ${sel}`);
    }
    if (c.noV) assert.match(await page.locator("#picture-second").textContent(), /No V/);
    if (c.main) {
      // Over the first two parameters, the third held: so says the caption.
      assert.match(await page.locator("#caption-main").textContent(), /^W over \(a, b\).*, c held at its final value, and the search's path$/);
    }
    await page.close();
  }
});

test("no errors in the console of any page", () => {
  assert.deepEqual(problems, []);
});
