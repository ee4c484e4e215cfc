// Under a window manager with a compositor, as on a usual desktop: a window built hidden is
// mapped invisibly, so its page runs animation frames before it asks to be shown.
import assert from "node:assert/strict";
import { test } from "node:test";
import { launch, pixel, until, windowOf, geometry } from "./harness.mjs";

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
