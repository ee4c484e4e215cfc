import { describe, expect, it } from "vitest";
import { PreviewCache, cacheBudget, decodeFrame, previewCacheKey, sizeLabel, type RenderStats } from "./previewCache";
import { RenderLoop } from "./renderLoop";
import { builtinSettings, effectiveSettings } from "./inspector";

const stats: RenderStats = { bytes: 3, colors: 2, quality: 99, millis: 5, width: 1, height: 1 };

function frame(json: object, image: number[]): ArrayBuffer {
  const text = new TextEncoder().encode(JSON.stringify(json));
  const buf = new Uint8Array(4 + text.length + image.length);
  new DataView(buf.buffer).setUint32(0, text.length, true);
  buf.set(text, 4);
  buf.set(image, 4 + text.length);
  return buf.buffer;
}

describe("cache keys", () => {
  it("files a setting under the documented key", () => {
    const s = effectiveSettings(builtinSettings(), false, null, false);
    expect(previewCacheKey(1, s)).toBe("full|1|png|pngquant|256|true|1.00|4|0|0|fast|dpi");
    expect(previewCacheKey(2, { ...s, format: "webp", lossy: true })).toBe("full|2|webp|lossy|80|fast");
    expect(previewCacheKey(1, { ...s, method: "lossy", trim: true, resize: [10, 5] }))
      .toBe("trim@10x5|1|png|lossy|T0|false|0|0|0|0|fast|dpi");
    expect(previewCacheKey(1, { ...s, method: "original", keepDpi: false })).toBe("full|1|png|original|fast|nodpi");
    expect(sizeLabel({ trim: false, resize: null })).toBe("full");
  });

  it("decodes the render frame", () => {
    const { stats: st, image } = decodeFrame(frame(stats, [1, 2, 3]));
    expect(st).toEqual(stats);
    expect([...image]).toEqual([1, 2, 3]);
    expect(() => decodeFrame(new ArrayBuffer(2))).toThrow();
  });
});

describe("preview cache", () => {
  const entry = (url: string, cost: number) => ({ url, stats, img: null, cost });

  it("keeps at most ten entries and releases what it drops", () => {
    const released: string[] = [];
    const c = new PreviewCache((u) => released.push(u));
    for (let i = 0; i < 12; i++) c.put(`k${i}`, entry(`u${i}`, 1), null);
    expect(c.size).toBe(10);
    expect(released).toEqual(["u0", "u1"]);
  });

  it("evicts by cost within the budget but keeps a single oversized entry", () => {
    const released: string[] = [];
    const c = new PreviewCache((u) => released.push(u));
    c.budget = cacheBudget(8 * 1024 ** 3);
    expect(c.budget).toBeCloseTo(429496729.6);
    expect(cacheBudget(0)).toBe(c.budget);
    c.put("a", entry("ua", 10000 * 10000 * 4 + 10), null);
    c.put("b", entry("ub", 10000 * 10000 * 4 + 10), null);
    expect(released).toEqual(["ua"]);
    c.put("c", entry("uc", 11000 * 11000 * 4), null);
    expect(c.size).toBe(1);
    expect(c.has("c")).toBe(true);
  });

  it("never releases the URL on show when evicting", () => {
    const released: string[] = [];
    const c = new PreviewCache((u) => released.push(u));
    for (let i = 0; i < 10; i++) c.put(`k${i}`, entry(`u${i}`, 1), null);
    c.put("k10", entry("u10", 1), "u0");
    expect(c.has("k0")).toBe(false);
    expect(released).toEqual([]);
  });
});

describe("render loop", () => {
  function setup() {
    const pending: { settings: Record<string, unknown>; resolve: (b: ArrayBuffer) => void; reject: (e: unknown) => void }[] = [];
    const decodes: { resolve: () => void }[] = [];
    const shown: string[] = [];
    const failures: string[] = [];
    let doc: number | null = 1;
    let shownUrl: string | null = null;
    let n = 0;
    let holdDecode = false;
    const cache = new PreviewCache<null>(() => {});
    const loop = new RenderLoop<null>(cache, {
      render: (_id, settings) => new Promise((resolve, reject) => pending.push({ settings, resolve, reject })),
      decode: () => new Promise((resolve) => {
        const url = `blob:${++n}`;
        if (holdDecode) decodes.push({ resolve: () => resolve({ url, img: null }) });
        else resolve({ url, img: null });
      }),
      currentDoc: () => doc,
      shownUrl: () => shownUrl,
      show: (e) => { shownUrl = e.url; shown.push(e.url); },
      setBusy: () => {},
      failed: (t) => failures.push(t),
    });
    const base = effectiveSettings(builtinSettings(), false, null, false);
    const req = (colors: number) => loop.request({ docId: 1, settings: { ...base, colors }, output: [1, 1] });
    return {
      loop, cache, pending, decodes, shown, failures, req,
      setDoc: (d: number | null) => (doc = d),
      holdDecodes: () => (holdDecode = true),
    };
  }

  it("answers a repeat from the cache, and a hit makes earlier replies stale", async () => {
    const t = setup();
    const first = t.req(256);
    t.pending[0].resolve(frame(stats, [1]));
    await first;
    expect(t.shown).toEqual(["blob:1"]);
    const mid = t.req(128); // in flight
    await t.req(256); // back to a value seen a moment ago: no render command
    expect(t.pending).toHaveLength(2);
    expect(t.shown).toEqual(["blob:1", "blob:1"]);
    t.pending[1].resolve(frame(stats, [2]));
    await mid;
    expect(t.shown).toEqual(["blob:1", "blob:1"]);
    // A stale reply is not cached either.
    expect(t.cache.size).toBe(1);
  });

  it("caches but does not show a reply that goes stale while decoding", async () => {
    const t = setup();
    t.holdDecodes();
    const first = t.req(64);
    t.pending[0].resolve(frame(stats, [1]));
    await Promise.resolve();
    await Promise.resolve();
    const second = t.req(32);
    t.decodes[0].resolve();
    await first;
    expect(t.shown).toEqual([]);
    expect(t.cache.size).toBe(1);
    t.pending[1].resolve(frame(stats, [2]));
    await Promise.resolve();
    await Promise.resolve();
    t.decodes[1].resolve();
    await second;
    expect(t.shown).toEqual(["blob:2"]);
  });

  it("ignores superseded and stale errors, reports the latest one", async () => {
    const t = setup();
    const a = t.req(2);
    t.pending[0].reject("superseded");
    await a;
    const b = t.req(4);
    const c = t.req(8);
    t.pending[1].reject("png: broken");
    await b;
    expect(t.failures).toEqual([]);
    t.pending[2].reject("png: broken");
    await c;
    expect(t.failures).toEqual(["png: broken"]);
  });

  it("drops a reply for a document that was replaced", async () => {
    const t = setup();
    const a = t.req(2);
    t.setDoc(2);
    t.pending[0].resolve(frame(stats, [1]));
    await a;
    expect(t.shown).toEqual([]);
    expect(t.cache.size).toBe(0);
  });
});
