// The main page's document bookkeeping against a scripted core: opens, clears, drops, source fetches and saves.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type Handler = (args: Record<string, unknown>) => Promise<unknown>;
const core = vi.hoisted(() => ({
  handlers: new Map<string, Handler>(),
  calls: [] as { command: string; args: Record<string, unknown> }[],
  exists: null as null | (() => Promise<boolean>),
  messages: [] as string[],
  answer: true,
  chosen: null as string | null,
}));

vi.mock("../../lib/shell", async (original) => ({
  ...(await original<typeof import("../../lib/shell")>()),
  invoke: (command: string, args: Record<string, unknown> = {}) => {
    core.calls.push({ command, args });
    const h = core.handlers.get(command);
    // Renders never answer here: the tests look at what happens around them.
    return h ? h(args) : command === "render" ? new Promise(() => {}) : Promise.resolve(null);
  },
  getCurrentWindow: () => ({ setTitle: () => Promise.resolve() }),
  fileExists: () => core.exists!(),
  message: (text: string) => {
    core.messages.push(text);
    return Promise.resolve(core.answer);
  },
  saveDialog: () => Promise.resolve(core.chosen),
}));

const { App } = await import("./state.svelte");

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const doc = (id: number, name = `d${id}.png`) => ({
  id, path: `/pics/${name}`, name, width: 200, height: 100, originalSize: 5000, hasAlpha: true, format: "png",
  dpi: null, trim: [10, 10, 100, 50] as [number, number, number, number],
});

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const commands = () => core.calls.map((c) => c.command);

let urls = 0;
beforeEach(() => {
  core.handlers.clear();
  core.calls = [];
  core.messages = [];
  core.answer = true;
  core.exists = null;
  urls = 0;
  vi.stubGlobal("requestAnimationFrame", (cb: () => void) => setTimeout(cb, 0));
  vi.spyOn(URL, "createObjectURL").mockImplementation(() => `blob:${++urls}`);
  vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
  let next = 1;
  core.handlers.set("open_image", () => Promise.resolve(doc(next++)));
  core.handlers.set("original_image", () => Promise.resolve(new ArrayBuffer(8)));
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("dropping several files", () => {
  it.each([
    { opens: true, toast: "Opened the first image. Ombrisk works on one image at a time (1 more not opened).", error: false },
    { opens: false, toast: "Not a supported image format.", error: true },
  ])("keeps the open's own outcome on show (opens: $opens)", async ({ opens, toast, error }) => {
    if (!opens) core.handlers.set("open_image", () => Promise.reject("Not a supported image format."));
    const app = new App();
    await app["dragDrop"]({ type: "drop", paths: ["/pics/a.png", "/pics/b.png"], x: 10, y: 10 });
    await sleep(450);
    expect(app.toast).toBe(toast);
    expect(app.toastError).toBe(error);
  });
});

describe("clearing while an image opens", () => {
  it("closes the late image in the core instead of showing it", async () => {
    const app = new App();
    await app.openPath("/pics/a.png");
    expect(app.doc?.id).toBe(1);
    const late = deferred<unknown>();
    core.handlers.set("open_image", () => late.promise);
    const opening = app.openPath("/pics/b.png");
    await sleep(0);
    app.clearImage();
    late.resolve(doc(2));
    expect(await opening).toBe(false);
    expect(app.doc).toBeNull();
    expect(commands().slice(-3)).toEqual(["open_image", "close_image", "close_image"]);
  });

  it("lets an open asked for after the clear go ahead", async () => {
    const app = new App();
    const late = deferred<unknown>();
    core.handlers.set("open_image", () => late.promise);
    const first = app.openPath("/pics/a.png");
    await sleep(0);
    app.clearImage();
    core.handlers.set("open_image", () => Promise.resolve(doc(7)));
    const second = app.openPath("/pics/b.png");
    late.resolve(doc(6));
    expect([await first, await second]).toEqual([false, true]);
    expect(app.doc?.id).toBe(7);
  });
});

describe("the source picture", () => {
  it("keeps the newer size when the opening's fetch answers last", async () => {
    const replies: ReturnType<typeof deferred<ArrayBuffer>>[] = [];
    core.handlers.set("original_image", () => {
      const d = deferred<ArrayBuffer>();
      replies.push(d);
      return d.promise;
    });
    const app = new App();
    const opening = app.openPath("/pics/a.png");
    await sleep(0);
    app.change({ trim: true });
    expect(replies.length).toBe(2);
    replies[1].resolve(new ArrayBuffer(4));
    await sleep(0);
    const trimmedUrl = app.originalUrl;
    replies[0].resolve(new ArrayBuffer(8));
    await opening;
    expect(trimmedUrl).not.toBeNull();
    expect(app.originalUrl).toBe(trimmedUrl);
    expect(app.originalOut).toEqual([100, 50]);
  });

  it("is drawn at the size it was made for until its replacement arrives", async () => {
    const app = new App();
    await app.openPath("/pics/a.png");
    expect(app.pictureSize(app.originalUrl)).toEqual([200, 100]);
    core.handlers.set("original_image", () => new Promise(() => {}));
    app.change({ trim: true });
    expect(app.output).toEqual([100, 50]);
    expect(app.pictureSize(app.originalUrl)).toEqual([200, 100]);
    app.resultUrl = "blob:result";
    app.stats = { bytes: 1, colors: null, quality: null, millis: 1, width: 200, height: 100 };
    expect(app.pictureSize("blob:result")).toEqual([200, 100]);
  });
});

describe("a result withheld for low quality", () => {
  it("releases the URL it drops when the cache no longer holds it", async () => {
    const app = new App();
    await app.openPath("/pics/a.png");
    app.resultUrl = "blob:evicted";
    app["renderFailed"]("quality-too-low");
    expect(app.resultUrl).toBeNull();
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:evicted");
    expect(app.statusWarning).toBe(true);
  });
});

describe("saving", () => {
  it.each([
    { chosen: "/out/x", exists: () => Promise.resolve(true), asked: /already exists/, saved: true },
    { chosen: "/out/x", exists: () => Promise.resolve(false), asked: null, saved: true },
    { chosen: "/out/x", exists: () => Promise.reject("command fs/exists not found"), asked: /extension was added/, saved: true },
    { chosen: "/out/x.png", exists: () => Promise.reject("never asked"), asked: null, saved: true },
  ])("asks before an added extension replaces a file ($chosen)", async ({ chosen, exists, asked, saved }) => {
    core.exists = exists;
    core.chosen = chosen;
    core.handlers.set("save_image", () => Promise.resolve({ path: "/out/x.png", bytes: 10 }));
    const app = new App();
    await app.openPath("/pics/a.png");
    await app.save();
    if (asked) expect(core.messages).toEqual([expect.stringMatching(asked)]);
    else expect(core.messages).toEqual([]);
    expect(commands().includes("save_image")).toBe(saved);
    expect(core.calls.find((c) => c.command === "save_image")?.args.path).toBe("/out/x.png");
  });

  it("does not replace an existing file when the question is declined", async () => {
    core.exists = () => Promise.resolve(true);
    core.chosen = "/out/x";
    core.answer = false;
    const app = new App();
    await app.openPath("/pics/a.png");
    await app.save();
    expect(commands()).not.toContain("save_image");
  });

  it.each([
    { reply: () => Promise.resolve({ path: "/out/x.png", bytes: 10 }) },
    { reply: () => Promise.reject("Disk full.") },
  ])("puts the status line back when there is no result to describe", async ({ reply }) => {
    core.chosen = "/out/x.png";
    core.handlers.set("save_image", reply);
    const app = new App();
    await app.openPath("/pics/a.png");
    app.status = "Withheld: below the minimum quality";
    app.statusWarning = true;
    await app.save();
    expect(app.status).toBe("Withheld: below the minimum quality");
    expect(app.statusWarning).toBe(true);
  });
});
