// The main window: how it appears, what it keeps, and how the program ends with it.
import assert from "node:assert/strict";
import { copyFileSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { test } from "node:test";
import {
  countMaps, geometry, launch, pixel, sleep, title, until, windowOf, windowsOf, wmClose,
} from "./harness.mjs";

// The colour the shell gives the window shows wherever the page paints nothing: before the page's
// first frame, and on a page that draws no background (the pages then set their own colour).
async function shellBackground(s, id) {
  await s.browser.url("ombrisk://app/no-such-page.html");
  await s.shellOp("set_theme", { theme: null });
  return pixel(id, 1170, 770);
}

const here = dirname(fileURLToPath(import.meta.url));

test("the main window maps once, titled Ombrisk, 1180×780, on the light background", async () => {
  let s;
  try {
    const maps = await countMaps("Ombrisk", 6, async () => {
      s = await launch();
      // As the main page does once it is ready; the 3-second fallback must not show it again.
      assert.deepEqual(await s.invoke("show_main_window"), { ok: true, value: null });
      await s.invoke("show_main_window");
      await windowOf("main", { visible: true });
    });
    assert.equal(maps, 1);
    const id = await windowOf("main");
    assert.equal(await title(id), "Ombrisk");
    const g = await geometry(id);
    assert.deepEqual([g.width, g.height, g.mapped], [1180, 780, true]);
    assert.equal(await shellBackground(s, id), "#ececec");
  } finally {
    await s?.close();
  }
});

test("with a dark GTK theme the main window's background is #18181b", async () => {
  const s = await launch({ env: { GTK_THEME: "Adwaita:dark" } });
  try {
    await s.invoke("show_main_window");
    const id = await windowOf("main", { visible: true });
    assert.equal(await shellBackground(s, id), "#18181b");
  } finally {
    await s.close();
  }
});

test("a file on the command line is pending once: -x a.png b.png leaves a.png", async () => {
  const dir = (await import("node:fs")).mkdtempSync("/tmp/ombrisk-args-");
  const a = join(dir, "a.png");
  const b = join(dir, "b.png");
  copyFileSync(join(here, "../../data/window/photo.png"), a);
  writeFileSync(b, "not really a png");
  const s = await launch({ args: ["-x", a, b], preferences: { mode: "lite" } });
  try {
    // The main page takes the pending path at start and opens it.
    const id = await windowOf("main");
    await until("a.png open", async () => (await title(id)) === "a.png — Ombrisk");
    assert.deepEqual(await s.invoke("take_pending_open"), { ok: true, value: null });
  } finally {
    await s.close();
  }
});

test("closing the main window closes the others and ends the program with status 0", async () => {
  const s = await launch();
  try {
    await s.invoke("show_main_window");
    const main = await windowOf("main", { visible: true });
    assert.equal((await s.invoke("open_license")).ok, true);
    assert.equal((await s.invoke("show_about")).ok, true);
    await windowOf("license");
    await windowOf("about");
    await wmClose(main);
    await until("the exit status", () => s.exitStatus() !== null);
    assert.equal(s.exitStatus(), "0");
    assert.deepEqual(await windowsOf("license"), []);
    assert.deepEqual(await windowsOf("about"), []);
  } finally {
    await s.close();
  }
});

test("with an update ready a close of the main window is held and its page asked to install", async () => {
  const s = await launch();
  try {
    await s.invoke("show_main_window");
    const main = await windowOf("main", { visible: true });
    await s.recordEvents();
    assert.deepEqual(await s.invoke("set_update_ready", { ready: true }), { ok: true, value: null });
    await wmClose(main);
    await until("the install request", async () => (await s.events()).length > 0);
    await sleep(300);
    assert.deepEqual(await s.events(), [["install-update-on-quit", "null"]]);
    assert.equal((await geometry(main)).mapped, true);
    assert.equal(s.exitStatus(), null);
    // The page installs, then quits: quit_app passes even with the flag still set.
    await s.invoke("quit_app").catch(() => {});
    await until("the exit status", () => s.exitStatus() !== null);
    assert.equal(s.exitStatus(), "0");
  } finally {
    await s.close();
  }
});

test("once the main page's process is gone, a close of the main window closes even with an update ready", async () => {
  const s = await launch();
  try {
    await s.invoke("show_main_window");
    const main = await windowOf("main", { visible: true });
    await s.invoke("set_update_ready", { ready: true });
    const pid = Number((await (await import("./harness.mjs")).xprop(main, "_NET_WM_PID")).match(/= (\d+)/)[1]);
    // Kill only the main page's web process, once no other web process is starting: killing one
    // that WebKit is still launching makes WebKit itself abort the program.
    let seen = "";
    const pages = await until("the web processes to settle", async () => {
      const now = webProcessesOf(pid);
      const key = now.map((p) => p.pid).join(",");
      const stable = key !== "" && key === seen;
      seen = key;
      if (!stable) await sleep(400);
      return stable ? now : null;
    });
    process.kill(pages[0].pid, "SIGKILL");
    await sleep(500);
    await wmClose(main);
    await until("the exit status", () => s.exitStatus() !== null);
    assert.equal(s.exitStatus(), "0");
  } finally {
    await s.close();
  }
});

// The program's web processes, oldest first (the main page's is the first one started).
function webProcessesOf(pid) {
  const out = [];
  for (const child of childrenOf(pid)) {
    try {
      if (!readFileSync(`/proc/${child}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      const stat = readFileSync(`/proc/${child}/stat`, "utf8");
      out.push({ pid: child, start: Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]) });
    } catch {
      // gone meanwhile
    }
  }
  return out.sort((a, b) => a.start - b.start || a.pid - b.pid);
}

function childrenOf(pid) {
  const out = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}
