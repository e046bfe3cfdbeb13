// The page in a real browser: Debian's chromium, headless, driven by
// playwright-core (no browser of its own), the site served on 127.0.0.1.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { serve } from "../serve.mjs";
import { fitRole, isChord, kindOf } from "../trace.js";
import { site, golden, commands, runNode } from "./hosts.mjs";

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

const hasNumopt = commands().includes("numopt");
const needsNumopt = hasNumopt ? false : "needs numopt.wasm in the site (the trace and numopt's own messages)";
const goldenOf = (name) => readFileSync(join(golden, name), "utf8");
const shots = process.env.NUMOPT_SCREENSHOTS;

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

async function open(query = "", viewport = { width: 1280, height: 900 }) {
  const page = await browser.newPage({ viewport });
  page.on("console", (m) => { if (m.type() === "error") problems.push(`${m.text()} (${m.location().url})`); });
  page.on("pageerror", (e) => problems.push(e.message));
  await page.goto(base + query);
  await page.waitForSelector("body[data-ready]");
  return page;
}

async function finished(page) {
  await page.waitForSelector("#output[data-status]");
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

test("the slider and the arrow keys step through every event, the table following", async () => {
  const page = await open();
  await finished(page);
  const rows = await page.locator("#trace tbody tr").count();
  assert.ok(rows > 0);
  assert.equal(Number(await page.getAttribute("#slider", "max")) + 1, rows);
  await page.focus("#slider");
  await page.keyboard.press("Home");
  for (let i = 0; i < rows; i++) {
    assert.equal(await page.inputValue("#slider"), String(i));
    const current = await page.locator("#trace tbody tr.current td:first-child").textContent();
    assert.equal(current, String(i + 1));
    await page.keyboard.press("ArrowRight");
  }
  assert.equal(await page.inputValue("#slider"), String(rows - 1));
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
  for (const [width, cmd] of [[360, "fit"], [1280, "fit"], [360, "chord"], [1280, "chord"]]) {
    const page = await open(`?cmd=${cmd}`, { width, height: 800 });
    await finished(page);
    const wide = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(wide <= width, `${cmd}: the page is ${wide} px wide at ${width}`);
    if (shots) {
      mkdirSync(shots, { recursive: true });
      await page.screenshot({ path: join(shots, `web-${cmd}-${width}.png`), fullPage: width > 360 });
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

test("a bad value shows numopt's message beside its field and runs nothing", { skip: needsNumopt }, async () => {
  const page = await open("?cmd=fit&step=abc");
  const r = await finished(page);
  assert.equal(r.status, "2");
  assert.equal(r.text, "");
  assert.equal(await page.locator("#step-message").textContent(), "numopt fit: --step: 'abc' is not a number");
  assert.equal(await page.getAttribute("#step", "aria-invalid"), "true");
  await page.close();
});

test("a URL with parameters gives what numopt prints for them", { skip: needsNumopt }, async () => {
  const cases = [
    { query: "?cmd=fit&start=2.0,-0.3&step=0.05&tolerance=0.0001", args: ["fit", "--start=2.0,-0.3", "--step=0.05", "--tolerance=0.0001", "--data=-"], stdin: "0.2 0.4\n0.4 1\n0.7 1\n0.9 0.8\n" },
    { query: "?cmd=chord&interval=0,5&tolerance=0.01", args: ["chord", "--interval=0,5", "--tolerance=0.01", "--cubic=0.03125,-0.4125,1.36125"], stdin: "" },
  ];
  for (const c of cases) {
    const expected = runNode("numopt", c.args, c.stdin);
    const page = await open(c.query);
    const r = await finished(page);
    assert.equal(r.text, expected.stdout.toString(), c.query);
    assert.equal(r.status, String(expected.status), c.query);
    await page.close();
  }
});

test("the pictures hold as many path points and chords as the trace", { skip: needsNumopt }, async () => {
  const fit = runNode("numopt", ["fit", "--trace", "--format=json"]).stdout.toString().trim().split("\n").map((l) => JSON.parse(l));
  const kind = kindOf;
  const accepted = fit.filter((o) => fitRole(kind(o)) === "accepted").length;
  const chords = runNode("numopt", ["chord", "--trace", "--format=json"]).stdout.toString().trim().split("\n")
    .map((l) => JSON.parse(l)).filter((o) => isChord(kind(o))).length;
  assert.equal(accepted, 14, "the default fit's accepted steps in the trace");
  const page = await open();
  await finished(page);
  assert.equal(await page.getAttribute("#picture-main", "data-path-points"), String(accepted));
  await page.close();
  const chordPage = await open("?cmd=chord");
  await finished(chordPage);
  assert.equal(await chordPage.getAttribute("#picture-main", "data-chords"), String(chords));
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

test("no errors in the console of any page", () => {
  assert.deepEqual(problems, []);
});
