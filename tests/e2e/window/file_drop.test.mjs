// Files dragged from another program onto a window reach its page with their real paths.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { launch, sleep, startDragSource, until, windowOf } from "./harness.mjs";

test("a file drop delivers drag-drop events with the paths, quotes and accents intact", async () => {
  const dir = mkdtempSync("/tmp/ombrisk-drop-");
  const files = [join(dir, "a photo.png"), join(dir, 'été "q".heic')];
  for (const f of files) writeFileSync(f, "x");
  const s = await launch({ preferences: { mode: "lite" } });
  const source = await startDragSource(files);
  try {
    await s.invoke("show_main_window");
    await windowOf("main", { visible: true });
    await s.recordEvents();
    const xdo = (...args) => execFileSync("xdotool", args);
    xdo("mousemove", "1230", "50");
    xdo("mousedown", "1");
    for (let i = 1; i <= 12; i++) {
      xdo("mousemove", String(1230 - i * 50), String(50 + i * 20));
      await sleep(60);
    }
    xdo("mouseup", "1");
    await until("the drop", async () => (await s.events()).some(([, p]) => p.includes('"drop"')));
    const events = (await s.events()).filter(([n]) => n === "drag-drop").map(([, p]) => JSON.parse(p));
    assert.equal(events[0].type, "enter");
    assert.ok(events.some((e) => e.type === "over"));
    const drop = events.find((e) => e.type === "drop");
    assert.deepEqual(drop.paths, files);
    assert.equal(await s.browser.getUrl(), "ombrisk://app/index.html");
  } finally {
    source.kill();
    await s.close();
  }
});
