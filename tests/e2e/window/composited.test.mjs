// Under a window manager with a compositor, as on a usual desktop: a window built hidden is
// mapped invisibly, so its page runs animation frames before it asks to be shown.
import assert from "node:assert/strict";
import { test } from "node:test";
import { geometry, launch, pixel, until, windowOf } from "./harness.mjs";

const composited = process.env.OMBRISK_E2E_COMPOSITED === "1";

test("a hidden window runs animation frames unseen, and appears when its page asks", { skip: !composited }, async () => {
  const desktop = await pixel("root", 1260, 790); // the empty desktop behind every window
  const s = await launch();
  try {
    const id = await windowOf("main");
    const g = await geometry(id);
    const [x, y] = [g.x + g.width - 20, g.y + g.height - 20];
    // Read the screen first: if the window was still veiled after that, the screen was too.
    const seen = await pixel("root", x, y);
    const shown = (await s.shellOp("window/frame")).value.visible;
    const frames = await s.browser.executeAsync((done) => {
      let n = 0;
      const tick = () => {
        n += 1;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      setTimeout(() => done([n, document.hidden]), 500);
    });
    assert.ok(frames[0] >= 5, `frames: ${frames[0]}`);
    assert.equal(frames[1], false);
    if (!shown) {
      // Still veiled (its page has not asked yet): mapped, yet nothing of it on screen.
      assert.equal(g.mapped, true);
      assert.equal(seen, desktop);
    }
    await s.invoke("show_main_window");
    await until("the window on screen", async () => (await pixel("root", x, y)) !== desktop);
  } finally {
    await s.close();
  }
});

test("About, built hidden, appears as soon as its page is laid out", { skip: !composited }, async (t) => {
  const s = await launch();
  try {
    const built = await s.browser.executeAsync((done) => fetch("/about.html").then((r) => done(r.ok), () => done(false)));
    if (!built) return t.skip("about.html is not built in");
    const start = Date.now();
    await s.invoke("show_about");
    await until("About on screen", async () => (await s.shellOp("window/frame", { label: "about" })).value?.visible, 2500);
    assert.ok(Date.now() - start < 2500);
  } finally {
    await s.close();
  }
});
