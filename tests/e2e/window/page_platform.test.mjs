// What the shell gives a page: its bridge, its own origin only, the opener's rules, scripted
// dialogs under --automation, and events between windows.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { launch, pixel, sleep, until, windowOf, windowsOf, wmClose } from "./harness.mjs";

test("the bridge answers JSON, refuses what is not a call, and keeps pages on their origin", async () => {
  // A mode chosen: no first-run chooser, so the main page is the only web view.
  const s = await launch({ preferences: { mode: "lite" } });
  try {
    assert.deepEqual(await s.invoke("nope"), { ok: false, message: "command nope not found" });
    const raw = await s.browser.executeAsync((done) => {
      const status = (init) => fetch("/ipc/app_info", init).then((r) => r.status);
      Promise.all([status({ method: "POST", body: "[1]" }), status({ method: "POST", body: "{" }), status()]).then(done);
    });
    assert.deepEqual(raw, [400, 400, 405]);
    assert.equal((await s.invoke("app_info")).value.version, "1.0.2");

    // Navigation away and new windows are refused.
    await s.browser.execute(() => {
      window.open("ombrisk://app/index.html");
      location.href = "https://example.com/";
    });
    await sleep(500);
    assert.equal(await s.browser.getUrl(), "ombrisk://app/index.html");
    assert.equal((await s.browser.getWindowHandles()).length, 1);
  } finally {
    await s.close();
  }
});

test("the opener takes http(s) and mailto addresses only", async () => {
  const s = await launch();
  try {
    for (const url of ["file:///etc/passwd", "javascript:alert(1)", "ombrisk://app/index.html", "not a url"]) {
      const r = await s.shellOp("open_url", { url });
      assert.equal(r.ok, false, url);
      assert.match(r.message, /http, https and mailto/);
    }
  } finally {
    await s.close();
  }
});

test("under --automation native dialogs take their answers from the answer file", async () => {
  const dir = (await import("node:fs")).mkdtempSync("/tmp/ombrisk-answers-");
  const answers = join(dir, "answers.json");
  writeFileSync(answers, JSON.stringify({ open: [["/tmp/a.png", "/tmp/b.png"]], save: ["/tmp/out.png"], message: [true] }));
  const s = await launch({ env: { OMBRISK_DIALOG_ANSWERS: answers } });
  try {
    assert.deepEqual(await s.shellOp("dialog/open", { multiple: true }), { ok: true, value: ["/tmp/a.png", "/tmp/b.png"] });
    assert.deepEqual(await s.shellOp("dialog/save", {}), { ok: true, value: "/tmp/out.png" });
    assert.deepEqual(await s.shellOp("dialog/message", { message: "Sure?" }), { ok: true, value: true });
    // An empty queue answers as a cancel.
    assert.deepEqual(await s.shellOp("dialog/open", {}), { ok: true, value: null });
    assert.deepEqual(await s.shellOp("dialog/message", { message: "Again?" }), { ok: true, value: false });
  } finally {
    await s.close();
  }
});

test("events reach the window they are sent to, payloads as data", async () => {
  const s = await launch();
  try {
    await s.invoke("open_license");
    await windowOf("license");
    await s.recordEvents();
    const payload = { text: "</script><script>alert(1)</script>\u2028'\"\\ é 😀" };
    assert.deepEqual(await s.shellOp("emit", { target: "license", event: "only-there", payload }), { ok: true, value: null });
    assert.deepEqual(await s.shellOp("emit", { event: "everywhere", payload }), { ok: true, value: null });
    await sleep(300);
    assert.deepEqual(await s.events(), [["everywhere", JSON.stringify(payload)]]);
  } finally {
    await s.close();
  }
});

test("set_theme switches every window's scheme and background; null follows the system again", async () => {
  // A mode chosen: no first-run chooser, whose page would set the theme as it starts.
  const s = await launch({ preferences: { mode: "lite" } });
  try {
    await s.invoke("show_main_window");
    const id = await windowOf("main", { visible: true });
    // A page that paints no background, so the window's own colour shows.
    await s.browser.url("ombrisk://app/no-such-page.html");
    const prefersDark = () => s.browser.execute(() => matchMedia("(prefers-color-scheme: dark)").matches);
    assert.equal(await prefersDark(), false);
    assert.deepEqual(await s.shellOp("set_theme", { theme: "dark" }), { ok: true, value: null });
    await until("dark scheme", prefersDark);
    await until("dark background", async () => (await pixel(id, 1170, 770)) === "#18181b");
    assert.deepEqual(await s.shellOp("set_theme", { theme: null }), { ok: true, value: null });
    await until("light scheme", async () => !(await prefersDark()));
    await until("light background", async () => (await pixel(id, 1170, 770)) === "#ececec");
    assert.equal((await s.shellOp("set_theme", { theme: "blue" })).ok, false);
  } finally {
    await s.close();
  }
});

test("a page sets its window's background and closability, and reads the platform", async () => {
  const s = await launch({ preferences: { mode: "lite" } });
  try {
    await s.invoke("show_main_window");
    const id = await windowOf("main", { visible: true });
    assert.deepEqual(await s.shellOp("window/set_background_color", { red: 255, green: 0, blue: 0 }), { ok: true, value: null });
    await until("red", async () => (await pixel(id, 1170, 770)) === "#ff0000");
    assert.equal((await s.shellOp("window/set_background_color", { red: 300, green: 0, blue: 0 })).ok, false);
    assert.deepEqual(await s.shellOp("os/platform"), { ok: true, value: "linux" });

    await s.invoke("open_license");
    const license = await windowOf("license", { visible: true });
    assert.deepEqual(await s.shellOp("window/set_closable", { label: "license", value: false }), { ok: true, value: null });
    await wmClose(license);
    await sleep(300);
    assert.deepEqual(await windowsOf("license"), [license]);
    await s.shellOp("window/set_closable", { label: "license", value: true });
    await wmClose(license);
    await until("closed", async () => (await windowsOf("license")).length === 0);
  } finally {
    await s.close();
  }
});
