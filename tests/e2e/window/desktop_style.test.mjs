// GNOME's "dark style" (its interface settings, which GTK 3 does not read) drives the windows'
// scheme while the theme follows the system, and a change there reaches the open windows.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { launch, pixel, until, windowOf } from "./harness.mjs";

test("the desktop's dark style darkens the windows, and its change follows", async () => {
  const config = mkdtempSync(join(tmpdir(), "ombrisk-desktop-"));
  const folder = join(config, "glib-2.0", "settings");
  mkdirSync(folder, { recursive: true });
  const style = (scheme) =>
    writeFileSync(join(folder, "keyfile"), `[org/gnome/desktop/interface]\ncolor-scheme='${scheme}'\n`);
  style("prefer-dark");
  const s = await launch({ preferences: { mode: "lite" }, env: { GSETTINGS_BACKEND: "keyfile", XDG_CONFIG_HOME: config } });
  try {
    await s.invoke("show_main_window");
    const id = await windowOf("main", { visible: true });
    await s.browser.url("ombrisk://app/no-such-page.html");
    const prefersDark = () => s.browser.execute(() => matchMedia("(prefers-color-scheme: dark)").matches);
    await until("dark scheme", prefersDark);
    await until("dark background", async () => (await pixel(id, 1170, 770)) === "#18181b");
    style("default");
    await until("light scheme", async () => !(await prefersDark()));
    await until("light background", async () => (await pixel(id, 1170, 770)) === "#ececec");
  } finally {
    await s.close();
  }
});
