// A page closing its own window, and a remembered place that no monitor shows any more.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { geometry, launch, screenDimensions, sleep, until, windowOf, windowsOf } from "./harness.mjs";

test("a page's window.close() is held with an update ready, as the window manager's close is", async () => {
  const s = await launch({ preferences: { mode: "lite" } });
  try {
    await s.invoke("show_main_window");
    const main = await windowOf("main", { visible: true });
    await s.recordEvents();
    assert.deepEqual(await s.invoke("set_update_ready", { ready: true }), { ok: true, value: null });
    await s.browser.execute(() => window.close());
    await until("the install request", async () => (await s.events()).length > 0);
    await sleep(300);
    assert.deepEqual(await s.events(), [["install-update-on-quit", "null"]]);
    assert.equal((await geometry(main)).mapped, true);
    assert.equal(s.exitStatus(), null);
  } finally {
    await s.close();
  }
});

test("the first-run chooser refuses its page's window.close() as it refuses the window manager's", async () => {
  const s = await launch();
  try {
    const id = await windowOf("setup");
    const b = s.browser;
    const main = await b.getWindowHandle();
    await b.switchToWindow(await until("the setup page", async () => (await b.getWindowHandles()).find((h) => h !== main)));
    await b.execute(() => window.close());
    await sleep(500);
    await b.switchToWindow(main);
    assert.deepEqual(await windowsOf("setup"), [id]);
    await s.shellOp("window/destroy", { label: "setup" });
  } finally {
    await s.close();
  }
});

test("a remembered position off every monitor gives way to the usual placement; the size stays", async () => {
  const dataDir = mkdtempSync(join(tmpdir(), "ombrisk-e2e-"));
  const folder = join(dataDir, "app.ombrisk.desktop");
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "preferences.json"), JSON.stringify({ mode: "lite" }));
  const state = { x: 5000, y: 3000, width: 900, height: 600, maximized: false, fullscreen: false, decorations: true };
  writeFileSync(join(folder, ".window-state.json"), JSON.stringify({ main: state }));
  const s = await launch({ env: { APPDATA: dataDir } });
  try {
    const id = await windowOf("main");
    await until("shown", async () => (await geometry(id)).mapped);
    const g = await geometry(id);
    const screen = await screenDimensions();
    assert.deepEqual([g.width, g.height], [900, 600]);
    assert.ok(g.x >= 0 && g.y >= 0 && g.x + g.width <= screen.width && g.y + g.height <= screen.height, JSON.stringify(g));
  } finally {
    await s.close();
  }
});
