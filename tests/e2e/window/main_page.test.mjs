// The main window end to end: the real program, its core and real files, driven through WebKitWebDriver.
import { test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { launch, sleep, until } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const data = resolve(here, "../../data");
const shots = process.env.OMBRISK_E2E_SCREENSHOTS || join(tmpdir(), "ombrisk-e2e-screenshots");

/** Waits for a top-level window with exactly this title. */
async function windowTitled(title) {
  const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`;
  return until(`a window titled "${title}"`, async () => {
    try {
      const { stdout } = await promisify(execFile)("xdotool", ["search", "--name", pattern]);
      return stdout.trim() !== "";
    } catch {
      return false;
    }
  });
}

/** A folder holding a copy of the test photo, so saves land beside it. */
function photoFolder() {
  const dir = mkdtempSync(join(tmpdir(), "ombrisk-photo-"));
  copyFileSync(join(data, "window/photo.png"), join(dir, "photo.png"));
  return dir;
}

/** A stored mode skips the first-run chooser; Pro shows every inspector section. */
const PRO = { mode: "pro" };

const text = (s, sel) => s.browser.execute((q) => document.querySelector(q)?.textContent?.trim() ?? null, sel);
const status = (s) => text(s, "[data-status]");
const busy = (s) => s.browser.execute(() => !!document.querySelector(".spinner"));

async function settled(s, pattern = /Image size: /) {
  await until("a rendered result", async () => !(await busy(s)) && pattern.test((await status(s)) ?? ""), 20000);
}

/** Records the settings of every render command the page sends. */
function recordRenders(s) {
  return s.browser.execute(() => {
    const f = window.fetch;
    window.__renders = [];
    window.fetch = (url, init) => {
      if (String(url).endsWith("/ipc/render")) window.__renders.push(JSON.parse(init.body).settings);
      return f(url, init);
    };
  });
}
const renders = (s) => s.browser.execute(() => window.__renders);

async function setExact(s, value) {
  const field = await s.browser.$("[data-exact]");
  await field.click();
  await s.browser.keys(["Control", "a"]);
  await s.browser.keys([...value, "Enter"]);
}

function deliver(s, name, payload) {
  return s.browser.execute((n, p) => window.__ombriskEvent(n, JSON.stringify(p)), name, payload);
}

/** Waits for a view to be the chosen one and for two frames painted after that. */
async function viewShown(s, mode) {
  await until(`the ${mode} view`, () =>
    s.browser.execute((m) => document.querySelector(`[data-view="${m}"]`)?.getAttribute("aria-checked") === "true", mode));
  await s.browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
}

async function screenshot(s, name) {
  mkdirSync(shots, { recursive: true });
  await s.browser.saveScreenshot(join(shots, `${name}.png`));
}

test("a fresh data folder asks for the mode, and the window is usable once it is chosen", async () => {
  const s = await launch();
  try {
    await until("the setup window", async () => (await s.shellOp("window/frame", { label: "setup" })).value, 10000);
    await s.invoke("save_preferences", { preferences: PRO });
    await until("the Pro inspector", () => s.browser.execute(() => !!document.querySelector("[data-format-button]")));
    assert.equal(await s.browser.execute(() => document.documentElement.classList.contains("platform-linux")), true);
  } finally {
    await s.close();
  }
});

test("an image named on the command line opens, renders, compares and saves", async () => {
  const dir = photoFolder();
  const answers = join(dir, "answers.json");
  // The second save answers a name without extension: the page completes it to the file saved first,
  // which the dialog never showed, so the page asks before replacing it (and is told no).
  writeFileSync(answers, JSON.stringify({
    save: [join(dir, "photo-optimized.png"), join(dir, "photo-optimized"), join(dir, "photo-small")], message: [false],
  }));
  const s = await launch({ args: [join(dir, "photo.png")], env: { OMBRISK_DIALOG_ANSWERS: answers }, preferences: PRO });
  try {
    await windowTitled("photo.png — Ombrisk");
    await settled(s);
    assert.match(await status(s), /^Image size: [\d,.\s]+ bytes \(saved \d+% of 65[,.\s]?557 bytes\)/);
    await viewShown(s, "optimized");
    await screenshot(s, "view-optimized");

    // A slider move renders again; the reply of a superseded request never shows.
    await recordRenders(s);
    await setExact(s, "64");
    await setExact(s, "16");
    await settled(s, /· \d+ colors/);
    await sleep(800);
    const colors = Number((await status(s)).match(/· (\d+) colors/)[1]);
    assert.ok(colors <= 16, `the result on show has ${colors} colors`);
    assert.deepEqual((await renders(s)).map((r) => r.colors).slice(-2), [64, 16]);

    // Posterize at the top stop sends 255 levels.
    await (await s.browser.$("[data-method]")).selectByAttribute("value", "posterize");
    await (await s.browser.$("[data-amount]")).click();
    await s.browser.keys(["End", "ArrowLeft"]);
    await settled(s, /levels per channel/);
    const last = (await renders(s)).at(-1);
    assert.equal(last.method, "posterize");
    assert.equal(last.levels, 255);
    await (await s.browser.$("[data-method]")).selectByAttribute("value", "pngquant");
    await setExact(s, "16");
    await settled(s, /· \d+ colors/);

    // Split at 45° (Shift+R on the divider), then a click on a rotate button goes on to 90°.
    const angle = () => s.browser.execute(() => document.querySelector(".line")?.style.transform.match(/rotate\((.*)deg\)/)?.[1]);
    await (await s.browser.$('[data-view="split"]')).click();
    await (await s.browser.$(".line")).click();
    await s.browser.keys(["\uE008", "r"]);
    await until("the divider at 45°", async () => (await angle()) === "45");
    await viewShown(s, "split");
    await screenshot(s, "view-split");
    await (await s.browser.$(".rot")).click();
    await until("the divider at 90°", async () => (await angle()) === "90");
    await (await s.browser.$(".rot")).doubleClick();
    await until("the divider upright", async () => (await angle()) === "0");
    assert.equal(await text(s, '[data-tag="source"]'), "Original");
    await (await s.browser.$('[data-view="original"]')).click();
    await viewShown(s, "original");
    assert.equal(await s.browser.execute(() => !!document.querySelector(".divider")), false);
    assert.equal(await text(s, '[data-tag="single"]'), "Original");
    await screenshot(s, "view-original");
    await (await s.browser.$('[data-view="optimized"]')).click();

    // Save: the proposed name comes from the template; the file lands beside the source.
    assert.equal(await text(s, "details summary .name"), "photo-optimized.png");
    await (await s.browser.$('[data-action="save"]')).click();
    const out = join(dir, "photo-optimized.png");
    await until("the saved file", () => existsSync(out) && statSync(out).size > 0, 20000);
    assert.deepEqual([...readFileSync(out).subarray(1, 4)], [0x50, 0x4e, 0x47]);
    const saved = readFileSync(out);
    await until("the saved toast", async () => /^Saved photo-optimized\.png \(/.test((await text(s, ".toast")) ?? ""));
    await setExact(s, "4");
    await settled(s, /· \d+ colors/);
    await (await s.browser.$('[data-action="save"]')).click();
    await sleep(1000);
    assert.deepEqual(readFileSync(out), saved);

    // A completed name that names no file saves without a question. Shells without the existence check
    // ask instead (the safe side), so this part runs only where the check answers.
    const probe = await s.shellOp("fs/exists", { path: out });
    if (probe.ok) {
      assert.equal(probe.value, true);
      await (await s.browser.$('[data-action="save"]')).click();
      const small = join(dir, "photo-small.png");
      await until("the save without a question", () => existsSync(small) && statSync(small).size > 0, 20000);
    }
  } finally {
    await s.close();
  }
});

test("drops: only images are taken, and a failed open keeps the document", async () => {
  const dir = photoFolder();
  const s = await launch({ preferences: PRO });
  try {
    await deliver(s, "drag-drop", { type: "drop", paths: [join(dir, "notes.pdf"), join(dir, "photo.png")], x: 10, y: 10 });
    await windowTitled("photo.png — Ombrisk");
    await settled(s);
    // A failed first file keeps its error on show: nothing was opened, so no "more not opened" toast follows.
    await deliver(s, "drag-drop", { type: "drop", paths: [join(dir, "missing.png"), join(dir, "photo.png")], x: 10, y: 10 });
    await until("the error", async () => /^Couldn't read /.test((await status(s)) ?? ""));
    await sleep(700);
    assert.match((await text(s, ".toast")) ?? "", /^Couldn't read /);
    assert.equal(await text(s, ".toolbar .name"), "photo.png");
    await windowTitled("photo.png — Ombrisk");
    assert.ok(await s.browser.execute(() => !!document.querySelector("[data-stage] img.picture")));
    await deliver(s, "drag-drop", { type: "drop", paths: [join(dir, "notes.pdf")], x: 10, y: 10 });
    await until("the refusal", async () => (await text(s, ".toast")) === "That file isn’t an image Ombrisk can open.");
  } finally {
    await s.close();
  }
});

test("a result no smaller than the source asks before saving", async () => {
  const dir = mkdtempSync(join(tmpdir(), "ombrisk-tiny-"));
  copyFileSync(join(data, "load/rgb.png"), join(dir, "tiny.png"));
  const answers = join(dir, "answers.json");
  const out = join(dir, "tiny-optimized.png");
  writeFileSync(answers, JSON.stringify({ message: [false, true], save: [out] }));
  const s = await launch({ args: [join(dir, "tiny.png")], env: { OMBRISK_DIALOG_ANSWERS: answers }, preferences: PRO });
  try {
    await settled(s);
    assert.match(await text(s, "[data-optimized]"), /larger|no smaller/);
    await (await s.browser.$('[data-action="save"]')).click(); // declined
    await sleep(500);
    assert.equal(existsSync(out), false);
    await (await s.browser.$('[data-action="save"]')).click(); // saved anyway
    await until("the saved file", () => existsSync(out), 20000);
    await until("the warning toast", async () => /larger than the original\)$/.test((await text(s, ".toast")) ?? ""));
  } finally {
    await s.close();
  }
});

test("the zoom menu counts device pixels at a pixel ratio of 2", async () => {
  const dir = photoFolder();
  const s = await launch({ args: [join(dir, "photo.png")], env: { GDK_SCALE: "2" }, preferences: PRO });
  try {
    await settled(s);
    assert.equal(await s.browser.execute(() => window.devicePixelRatio), 2);
    // The menu opens on the next frame, and a busy machine may still be fitting the first picture:
    // choose again until the choice holds (Fit gives this small image the same width, so the label
    // is what tells).
    await until(
      "the zoom label",
      async () => {
        if (!(await s.browser.$('[data-zoom="100"]').isExisting())) {
          await (await s.browser.$('[data-action="zoom-menu"]')).click();
        }
        const item = await s.browser.$('[data-zoom="100"]');
        await item.waitForClickable({ timeout: 5000 });
        await item.click();
        await sleep(300);
        return (await text(s, '[data-action="zoom-menu"]')) === "100%";
      },
      20000,
    );
    const width = await s.browser.execute(() => document.querySelector("img.picture").getBoundingClientRect().width);
    assert.equal(Math.round(width), 128); // 256 image pixels on 256 device pixels: 128 CSS pixels
  } finally {
    await s.close();
  }
});
