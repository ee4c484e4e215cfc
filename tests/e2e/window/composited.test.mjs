// Under a window manager with a compositor, as on a usual desktop: a window built hidden is
// mapped invisibly, so its page runs animation frames before it asks to be shown.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { geometry, launch, pixel, until, windowOf, xprop } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));

const composited = process.env.OMBRISK_E2E_COMPOSITED === "1";

test("a hidden window runs animation frames unseen, and appears when its page asks", { skip: !composited }, async () => {
  const s = await launch({ preferences: { mode: "lite" } });
  try {
    const id = await windowOf("main");
    const frames = await s.browser.executeAsync((done) => {
      let n = 0;
      const tick = () => {
        n += 1;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      setTimeout(() => done([n, document.hidden]), 500);
    });
    assert.ok(frames[0] >= 5, `frames while hidden: ${frames[0]}`);
    assert.equal(frames[1], false);
    // The main page asks to be shown after its first frames; the core's fallback would show the
    // window only 3 s after start. On screen well before that, so the frames ran while unseen.
    const g = await geometry(id);
    const [x, y] = [g.x + g.width - 20, g.y + g.height - 20];
    await until("the window on screen", async () => (await pixel("root", x, y)) === "#ececec");
    const pageTime = await s.browser.execute(() => performance.now());
    assert.ok(pageTime < 2500, `on screen ${Math.round(pageTime)} ms after the page started`);
  } finally {
    await s.close();
  }
});

test("About, built hidden, appears as soon as its page is laid out", { skip: !composited }, async () => {
  const s = await launch({ preferences: { mode: "lite" } });
  try {
    await s.invoke("show_about");
    // No fallback shows About: only its page, after its first frames.
    await until("About on screen", async () => (await s.shellOp("window/frame", { label: "about" })).value?.visible, 2500);
  } finally {
    await s.close();
  }
});

test("under a window manager a fixed-size window takes the size its page asks for", { skip: !composited }, async () => {
  const s = await launch({ preferences: { mode: "lite" } });
  try {
    await s.invoke("show_about");
    await until("About on screen", async () => (await s.shellOp("window/frame", { label: "about" })).value?.visible, 2500);
    assert.deepEqual(await s.shellOp("window/set_size", { label: "about", width: 380, height: 300 }), { ok: true, value: null });
    await until("the new size", async () => {
      const f = (await s.shellOp("window/frame", { label: "about" })).value;
      return f.innerWidth === 380 && f.innerHeight === 300;
    }, 2500);
  } finally {
    await s.close();
  }
});

test("About fits its content exactly, and while unseen it takes no clicks and has no task-bar entry", { skip: !composited }, async () => {
  const s = await launch({ preferences: { mode: "lite" } });
  const watch = spawn("/usr/bin/python3", [join(here, "x11.py"), "veil", "about", "15"]);
  try {
    let out = "";
    watch.stdout.on("data", (d) => (out += d));
    await until("the watcher", () => out.includes("ready"));
    await s.invoke("show_main_window");
    await s.invoke("show_about");
    const seen = await until("About veiled, then shown", () => {
      const lines = out.split("\n").filter((l) => l.startsWith("{")).map((l) => JSON.parse(l));
      return lines.length === 2 ? Object.assign({}, ...lines) : null;
    }, 5000);
    assert.equal(seen.veiled.input, 0, "an empty input shape while unseen");
    assert.ok(seen.veiled.state.includes("_NET_WM_STATE_SKIP_TASKBAR"), seen.veiled.state.join());
    assert.ok(seen.veiled.state.includes("_NET_WM_STATE_SKIP_PAGER"), seen.veiled.state.join());
    assert.ok(seen.shown.input > 0, "clicks reach the shown window");
    // The window manager takes the restored taskbar entry on its own schedule.
    const about = await windowOf("about", { visible: true });
    await until("About in the task bar", async () => !(await xprop(about, "_NET_WM_STATE")).includes("SKIP_TASKBAR"), 3000);

    // Fixed-size, yet sized down to the page's content (the request can shrink as well as grow).
    const b = s.browser;
    const main = await b.getWindowHandle();
    await b.switchToWindow(await until("the About page", async () => (await b.getWindowHandles()).find((h) => h !== main)));
    const content = await b.execute(() => Math.ceil(document.querySelector("main.about").getBoundingClientRect().height));
    await b.switchToWindow(main);
    await until("About at its content's height", async () =>
      (await s.shellOp("window/frame", { label: "about" })).value.innerHeight === content, 2500);
  } finally {
    watch.kill();
    await s.close();
  }
});
