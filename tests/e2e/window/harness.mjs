// One program per session: a WebKitWebDriver of its own (its environment is the program's: a
// fresh data folder), the program started through record-status.sh, and X11 tools for what
// WebDriver cannot see.
import { execFile, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { remote } from "webdriverio";

const here = dirname(fileURLToPath(import.meta.url));
const run = promisify(execFile);
export const binary = process.env.OMBRISK_BINARY ?? join(here, "../../../build/ombrisk");

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function until(what, fn, ms = 10000, step = 50) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(step);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
    s.on("error", reject);
  });
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`timed out: ${what}`)), ms);
    }),
  ]);
}

/**
 * Starts the program under a driver; `args` follow --automation, `env` adds to its environment.
 * `preferences` is stored first, as a returning user has them (say with a mode chosen, which
 * keeps the main page from opening the first-run chooser); none is a first run.
 */
export async function launch(options = {}) {
  // A loaded machine now and then loses the driver's first connection: one more try.
  try {
    return await launchOnce(options);
  } catch (e) {
    if (!String(e?.message).includes("timed out")) throw e;
    return launchOnce(options);
  }
}

async function launchOnce({ args = [], env = {}, preferences = null } = {}) {
  const dataDir = env.APPDATA ?? mkdtempSync(join(tmpdir(), "ombrisk-e2e-"));
  if (preferences) {
    mkdirSync(join(dataDir, "app.ombrisk.desktop"), { recursive: true });
    writeFileSync(join(dataDir, "app.ombrisk.desktop", "preferences.json"), JSON.stringify(preferences));
  }
  const statusFile = join(dataDir, "exit-status");
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    detached: true, // its own process group, so the program goes with it
    stdio: ["ignore", "ignore", "inherit"],
    env: {
      ...process.env,
      APPDATA: dataDir,
      OMBRISK_BINARY: binary,
      OMBRISK_STATUS_FILE: statusFile,
      DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent",
      NO_AT_BRIDGE: "1",
      ...env,
    },
  });
  const stopDriver = () => {
    try {
      process.kill(-driver.pid, "SIGKILL");
    } catch {
      // already gone
    }
  };
  try {
    await until("the driver", () =>
      fetch(`http://127.0.0.1:${port}/status`).then((r) => r.ok, () => false),
    );
    const browser = await withTimeout(
      remote({
        hostname: "127.0.0.1",
        port,
        logLevel: "error",
        connectionRetryCount: 0,
        capabilities: {
          "webkitgtk:browserOptions": {
            binary: join(here, "record-status.sh"),
            args: ["--automation", ...args],
          },
          "wdio:enforceWebDriverClassic": true,
        },
      }),
      30000,
      "the WebDriver session",
    );
    await browser.waitUntil(
      () => browser.execute(() => document.readyState === "complete"),
      { timeout: 10000, timeoutMsg: "the main page did not load" },
    );
    return new Session(browser, stopDriver, dataDir, statusFile);
  } catch (e) {
    stopDriver();
    throw e;
  }
}

class Session {
  constructor(browser, stopDriver, dataDir, statusFile) {
    this.browser = browser;
    this.stopDriver = stopDriver;
    this.dataDir = dataDir;
    this.statusFile = statusFile;
  }

  /** A command through the pages' transport, as the facade sends it; {ok: true, value} or {ok: false, message}. */
  invoke(command, args = {}) {
    return this.post(`/ipc/${command}`, args);
  }

  /** A shell operation (window/show, emit, …) from the main page. */
  shellOp(op, args = {}) {
    return this.post(`/shell/${op}`, args);
  }

  post(url, args) {
    return this.browser.executeAsync(
      (url, body, done) => {
        fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body })
          .then(async (r) => {
            const text = await r.text();
            done(r.ok ? { ok: true, value: text === "" ? null : JSON.parse(text) } : { ok: false, message: JSON.parse(text) });
          })
          .catch((e) => done({ ok: false, message: String(e) }));
      },
      url,
      JSON.stringify(args),
    );
  }

  /** Starts recording the events the main page receives. */
  recordEvents() {
    return this.browser.execute(() => {
      const deliver = window.__ombriskEvent;
      window.__seen = [];
      window.__ombriskEvent = (name, payload) => {
        window.__seen.push([name, payload]);
        if (deliver) deliver(name, payload);
      };
    });
  }

  events() {
    return this.browser.execute(() => window.__seen ?? []);
  }

  exitStatus() {
    return existsSync(this.statusFile) ? readFileSync(this.statusFile, "utf8").trim() : null;
  }

  async close() {
    try {
      await withTimeout(this.browser.deleteSession(), 5000, "deleteSession");
    } catch {
      // the program may have ended already
    }
    this.stopDriver();
  }
}

// ---- X11 ------------------------------------------------------------------------------------

async function sh(cmd, args) {
  try {
    const { stdout } = await run(cmd, args);
    return stdout;
  } catch (e) {
    return e.stdout ?? "";
  }
}

/** X window ids of the windows of this label (the shell sets it as the window role). */
export async function windowsOf(label, { visible = false } = {}) {
  const args = ["search"];
  if (visible) args.push("--onlyvisible");
  args.push("--classname", "^ombrisk$");
  const ids = (await sh("xdotool", args)).split("\n").filter(Boolean).map(Number);
  const out = [];
  for (const id of ids) {
    if ((await xprop(id, "WM_WINDOW_ROLE")).includes(`= "${label}"`)) out.push(id);
  }
  return out;
}

export async function windowOf(label, opts) {
  return until(`the window "${label}"`, async () => (await windowsOf(label, opts))[0]);
}

export async function title(id) {
  return (await xprop(id, "WM_NAME")).match(/= "(.*)"/)?.[1];
}

/** Inner geometry of an X window, in root coordinates. */
export async function geometry(id) {
  const out = await sh("xwininfo", ["-id", String(id)]);
  const n = (label) => Number(out.match(new RegExp(`${label}:\\s+(-?\\d+)`))?.[1]);
  return {
    x: n("Absolute upper-left X"),
    y: n("Absolute upper-left Y"),
    width: n("Width"),
    height: n("Height"),
    mapped: /Map State: IsViewable/.test(out),
  };
}

export async function xprop(id, name) {
  return sh("xprop", ["-id", String(id), name]);
}

/** The colour of one pixel of a window, as "#rrggbb". */
export async function pixel(id, x, y) {
  const out = await sh("import", ["-window", String(id), "-crop", `1x1+${x}+${y}`, "-depth", "8", "txt:-"]);
  return out.match(/#([0-9A-F]{6})/i)?.[0].toLowerCase();
}

export function wmClose(id) {
  return sh("/usr/bin/python3", [join(here, "x11.py"), "close", String(id)]);
}

/** Counts the maps of windows with this title while `during` runs (and `seconds` in all). */
export async function countMaps(title, seconds, during) {
  const p = spawn("/usr/bin/python3", [join(here, "x11.py"), "maps", title, String(seconds)]);
  let out = "";
  p.stdout.on("data", (d) => (out += d));
  await until("the map counter", () => out.includes("ready"));
  await during();
  await new Promise((r) => p.on("exit", r));
  return Number(out.trim().split("\n").pop());
}

export async function screenDimensions() {
  const out = await sh("xdpyinfo", []);
  const m = out.match(/dimensions:\s+(\d+)x(\d+)/);
  return { width: Number(m[1]), height: Number(m[2]) };
}

/** Starts drag_source.py offering these files from a small window at the screen's top right;
 * resolves once it is ready to be dragged from. Kill it when done. */
export async function startDragSource(files) {
  const source = spawn("/usr/bin/python3", [join(here, "drag_source.py"), "1190", "10", ...files]);
  let out = "";
  source.stdout.on("data", (d) => (out += d));
  try {
    await until("the drag source", () => out.includes("ready"));
  } catch (e) {
    source.kill();
    throw e;
  }
  return source;
}
