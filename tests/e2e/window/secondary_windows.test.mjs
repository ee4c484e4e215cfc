// The small windows: how each is built and placed, one per label, brought forward on request.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
  geometry, launch, screenDimensions, sleep, title, until, windowOf, windowsOf, wmClose, xprop,
} from "./harness.mjs";

async function withMainShown(fn) {
  const s = await launch();
  try {
    await s.invoke("show_main_window");
    await windowOf("main", { visible: true });
    await fn(s);
  } finally {
    await s.close();
  }
}

// The window's centre, from its inner geometry (no window manager: no frame).
const centre = (g) => [g.x + g.width / 2, g.y + g.height / 2];

test("show_setup builds the undecorated, always-on-top setup window out of the taskbar", () =>
  withMainShown(async (s) => {
    assert.deepEqual(await s.invoke("show_setup"), { ok: true, value: null });
    const id = await windowOf("setup");
    assert.equal(await title(id), "Welcome to Ombrisk");
    // Its page shows it once laid out.
    await s.shellOp("window/show", { label: "setup" });
    await until("setup mapped", async () => (await geometry(id)).mapped);
    const state = await xprop(id, "_NET_WM_STATE");
    assert.match(state, /_NET_WM_STATE_ABOVE/);
    assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/);
    // Motif hints: flags functions|decorations, no close function, no decorations.
    const hints = (await xprop(id, "_MOTIF_WM_HINTS")).match(/= (.*)/)[1].split(", ").map(Number);
    assert.equal(hints[0] & 2, 2, "decorations are set");
    assert.equal(hints[2], 0, "no decorations");
    assert.equal(hints[1] & 32, 0, "no close function");
    // A close from the window manager is refused.
    await wmClose(id);
    await sleep(300);
    assert.deepEqual(await windowsOf("setup"), [id]);
    // A second request brings the same window back.
    assert.deepEqual(await s.invoke("show_setup"), { ok: true, value: null });
    assert.deepEqual(await windowsOf("setup"), [id]);
  }));

test("About opens hidden and centred on the screen", () =>
  withMainShown(async (s) => {
    assert.deepEqual(await s.invoke("show_about"), { ok: true, value: null });
    const id = await windowOf("about");
    assert.equal(await title(id), "About Ombrisk");
    await s.shellOp("window/show", { label: "about" });
    await until("about mapped", async () => (await geometry(id)).mapped);
    const g = await geometry(id);
    const screen = await screenDimensions();
    assert.deepEqual([g.width, g.height], [400, 520]);
    const [cx, cy] = centre(g);
    assert.ok(Math.abs(cx - screen.width / 2) <= 1 && Math.abs(cy - screen.height / 2) <= 1, `${cx},${cy}`);
  }));

for (const [command, label, windowTitle] of [
  ["open_license", "license", "License"],
  ["open_changelog", "changelog", "Version History"],
]) {
  test(`${command} centres "${windowTitle}" over the main window, and a second request brings it forward`, () =>
    withMainShown(async (s) => {
      // Move the main window off-centre so that the two placements differ.
      await s.shellOp("window/set_position", { x: 40, y: 10 });
      await sleep(200);
      const main = await geometry(await windowOf("main"));
      assert.deepEqual(await s.invoke(command), { ok: true, value: null });
      const id = await windowOf(label, { visible: true });
      assert.equal(await title(id), windowTitle);
      const g = await geometry(id);
      assert.deepEqual([g.width, g.height], [560, 640]);
      assert.deepEqual(centre(g), centre(main));

      await s.shellOp("window/hide", { label });
      await until("hidden", async () => !(await geometry(id)).mapped);
      assert.deepEqual(await s.invoke(command), { ok: true, value: null });
      await until("shown again", async () => (await geometry(id)).mapped);
      assert.deepEqual(await windowsOf(label), [id]);
    }));
}

test("overlapping requests for one label build one window; a loser gets the shell's error", () =>
  withMainShown(async (s) => {
    const replies = await s.browser.executeAsync((done) => {
      const call = () =>
        fetch("/ipc/open_license", { method: "POST", body: "{}" }).then(async (r) => [r.ok, await r.text()]);
      Promise.all([call(), call(), call()]).then(done);
    });
    for (const [ok, text] of replies) {
      if (!ok) assert.match(JSON.parse(text), /already exists/);
    }
    assert.ok(replies.some(([ok]) => ok));
    await sleep(200);
    assert.equal((await windowsOf("license")).length, 1);
  }));

test("a window's size and position are remembered, never its visibility", async () => {
  // A mode chosen: the first-run chooser refuses every close, the session's own at its end too.
  const s = await launch({ preferences: { mode: "lite" } });
  let dataDir;
  try {
    await s.invoke("show_main_window");
    const id = await windowOf("main", { visible: true });
    await s.shellOp("window/set_size", { width: 900, height: 600 });
    await s.shellOp("window/set_position", { x: 100, y: 50 });
    await until("resized", async () => (await geometry(id)).width === 900);
    await sleep(200);
    dataDir = s.dataDir;
  } finally {
    await s.close();
  }
  const stored = JSON.parse(readFileSync(join(dataDir, "app.ombrisk.desktop", ".window-state.json"), "utf8"));
  assert.deepEqual(Object.keys(stored.main).sort(), ["decorations", "fullscreen", "height", "maximized", "width", "x", "y"]);
  const again = await launch({ env: { APPDATA: dataDir } });
  try {
    // The main page asks to be shown once it has painted.
    const id = await windowOf("main");
    await until("shown", async () => (await geometry(id)).mapped);
    const g = await geometry(id);
    assert.deepEqual([g.x, g.y, g.width, g.height], [100, 50, 900, 600]);
  } finally {
    await again.close();
  }
});
