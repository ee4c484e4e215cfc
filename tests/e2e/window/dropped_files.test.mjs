// A screenshot dragged from a file manager onto Contact Support: the shell hands the page the
// path, and the page may read the bytes of exactly the files of that drop.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { geometry, launch, sleep, startDragSource, until, windowOf } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, "../../..");

/** Drags from the source window at its corner to the middle of the window with this geometry. */
async function dragOnto(g) {
  const xdo = (...args) => execFileSync("xdotool", args);
  const [x0, y0, x1, y1] = [1230, 50, g.x + g.width / 2, g.y + g.height / 2];
  xdo("mousemove", String(x0), String(y0));
  xdo("mousedown", "1");
  for (let i = 1; i <= 12; i++) {
    xdo("mousemove", String(Math.round(x0 + ((x1 - x0) * i) / 12)), String(Math.round(y0 + ((y1 - y0) * i) / 12)));
    await sleep(60);
  }
  xdo("mouseup", "1");
}

test("a PNG dropped on Contact Support becomes a screenshot; other paths stay unreadable", async () => {
  const dir = mkdtempSync(join(tmpdir(), "ombrisk-drop-shot-"));
  const shot = join(dir, "screen shot.png");
  copyFileSync(join(repo, "tests/data/load/rgba.png"), shot);
  const s = await launch({ preferences: { mode: "lite" } });
  const source = await startDragSource([shot]);
  try {
    await s.invoke("show_main_window");
    await windowOf("main", { visible: true });
    await s.invoke("show_support", { context: { diagnostics: "drop test" } });
    const id = await windowOf("support", { visible: true });

    const b = s.browser;
    const main = await b.getWindowHandle();
    const read = (path) => s.shellOp("drop/read", { path });
    assert.equal((await read(shot)).ok, false, "nothing is readable before a drop");

    const handle = await until("the support page", async () => (await b.getWindowHandles()).find((h) => h !== main));
    await b.switchToWindow(handle);
    await b.$("form").waitForExist({ timeout: 10000 });
    await dragOnto(await geometry(id));
    await b.$(".caption").waitForExist({ timeout: 15000 });
    assert.match(await b.$(".caption").getProperty("textContent"), /^\d+ × \d+, /);
    assert.equal(await b.$("[role=alert]").getText(), "");
    if (process.env.OMBRISK_E2E_SCREENSHOTS) {
      mkdirSync(process.env.OMBRISK_E2E_SCREENSHOTS, { recursive: true });
      await b.saveScreenshot(join(process.env.OMBRISK_E2E_SCREENSHOTS, "support-dropped-shot.png"));
    }
    const bytes = await b.executeAsync((path, done) => {
      fetch("/shell/drop/read", { method: "POST", body: JSON.stringify({ path }) })
        .then(async (r) => done([r.headers.get("Content-Type"), [...new Uint8Array(await r.arrayBuffer())]]))
        .catch((e) => done(String(e)));
    }, shot);
    assert.equal(bytes[0], "application/octet-stream");
    assert.deepEqual(Buffer.from(bytes[1]), readFileSync(shot));

    // The drop was on the support window: the main page may read none of it, nor anything else.
    await b.switchToWindow(main);
    for (const path of [shot, "/etc/passwd", `${shot}/../screen shot.png`]) {
      const r = await read(path);
      assert.equal(r.ok, false, path);
      assert.equal(r.message, "Only the files dropped on this window can be read.");
    }
  } finally {
    source.kill();
    await s.close();
  }
});
