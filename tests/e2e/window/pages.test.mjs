// The small windows' own pages in the real program: skipped while a page is not built in.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { launch, until, windowsOf } from "./harness.mjs";

async function hasPage(s, page) {
  return s.browser.executeAsync((url, done) => {
    fetch(url).then((r) => done(r.ok), () => done(false));
  }, `/${page}`);
}

/** Switches the session to the window showing this page. */
async function switchTo(s, page) {
  return until(`the ${page} page`, async () => {
    for (const handle of await s.browser.getWindowHandles()) {
      await s.browser.switchToWindow(handle);
      if ((await s.browser.getUrl()).endsWith(`/${page}`)) return handle;
    }
    return null;
  });
}

test("the setup choice saves the mode, keeps the other preferences and closes the window", async (t) => {
  const s = await launch({ preferences: null });
  try {
    if (!(await hasPage(s, "setup.html"))) return t.skip("setup.html is not built in");
    assert.deepEqual(await s.invoke("show_setup"), { ok: true, value: null });
    // Saved by another window while the chooser is open: the chooser reloads before it saves.
    await s.invoke("save_preferences", { preferences: { theme: "dark", mcpEnabled: false } });
    await switchTo(s, "setup.html");
    await until("the setup window shown", async () => (await windowsOf("setup", { visible: true })).length === 1);
    await s.browser.keys(["ArrowRight"]);
    await s.browser.keys(["Enter"]);
    await until("the setup window gone", async () => (await windowsOf("setup")).length === 0);
    const prefs = JSON.parse(readFileSync(join(s.dataDir, "app.ombrisk.desktop", "preferences.json"), "utf8"));
    assert.equal(prefs.mode, "pro");
    assert.equal(prefs.theme, "dark");
    assert.equal(prefs.mcpEnabled, false);
  } finally {
    await s.close();
  }
});

test("Version History shows the built-in change log", async (t) => {
  const s = await launch();
  try {
    if (!(await hasPage(s, "changelog.html"))) return t.skip("changelog.html is not built in");
    assert.deepEqual(await s.invoke("open_changelog"), { ok: true, value: null });
    await switchTo(s, "changelog.html");
    const text = await until("the change log", async () => {
      const t = await s.browser.execute(() => document.body.innerText);
      return /Version \d+\.\d+\.\d+/.test(t) ? t : null;
    });
    assert.match(text, /Version History/);
  } finally {
    await s.close();
  }
});
