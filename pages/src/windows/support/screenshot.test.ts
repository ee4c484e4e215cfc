import { describe, expect, it } from "vitest";
import { type Bitmap, type Raster, type ShotType, mediaTypeOf, prepareScreenshot, toBase64 } from "./screenshot";

interface Call {
  width: number;
  height: number;
  type: ShotType;
  quality?: number;
}

// A picture of the given size whose encoded size is decided by the test per call.
function fakeRaster(width: number, height: number, sizeOf: (c: Call) => number | null) {
  const calls: Call[] = [];
  let closed = 0;
  const bitmap: Bitmap = {
    width,
    height,
    async encode(w, h, type, quality) {
      const call = { width: w, height: h, type, quality };
      calls.push(call);
      const size = sizeOf(call);
      return size === null ? null : new Blob([new Uint8Array(size)], { type });
    },
    close: () => void closed++,
  };
  const raster: Raster = { decode: async () => bitmap };
  return { raster, calls, closed: () => closed };
}

const photo = (name = "photo.png", type = "image/png") => Object.assign(new Blob(["x"], { type }), { name });

describe("prepareScreenshot", () => {
  it("scales a 4000 × 3000 photo to 2000 × 1500 and keeps a PNG that fits", async () => {
    const f = fakeRaster(4000, 3000, () => 900_000);
    const shot = await prepareScreenshot(photo(), f.raster);
    expect(shot).toMatchObject({ name: "photo.png", type: "image/png", width: 2000, height: 1500 });
    expect(f.calls).toHaveLength(1);
    expect(f.closed()).toBe(1);
  });

  it("falls back to JPEG at 0.85 when the PNG is too big or cannot be made", async () => {
    for (const png of [1_200_001, null]) {
      const f = fakeRaster(4000, 3000, (c) => (c.type === "image/png" ? png : 1_200_000));
      const shot = await prepareScreenshot(photo(""), f.raster);
      expect(shot).toMatchObject({ name: "screenshot.jpg", type: "image/jpeg", width: 2000, height: 1500 });
      expect(f.calls.map((c) => [c.type, c.quality])).toEqual([
        ["image/png", undefined],
        ["image/jpeg", 0.85],
      ]);
    }
  });

  it("shrinks by 0.75 up to four more times, then gives up", async () => {
    const f = fakeRaster(4000, 3000, () => 5_000_000);
    await expect(prepareScreenshot(photo("big.png"), f.raster)).rejects.toThrow(
      "big.png is too large to send, even made smaller.",
    );
    const sizes = f.calls.filter((c) => c.type === "image/png").map((c) => [c.width, c.height]);
    expect(sizes).toEqual([
      [2000, 1500],
      [1500, 1125],
      [1125, 844],
      [844, 633],
      [633, 475],
    ]);
    expect(f.closed()).toBe(1);
  });

  it("succeeds at a later attempt, and keeps small pictures at their size (at least 1 pixel)", async () => {
    const f = fakeRaster(3000, 10, (c) => (c.width <= 1500 ? 1000 : 2_000_000));
    expect(await prepareScreenshot(photo(), f.raster)).toMatchObject({ width: 1500, height: 5 });

    const tiny = fakeRaster(1, 1, () => 100);
    expect(await prepareScreenshot(photo("dot.png"), tiny.raster)).toMatchObject({ width: 1, height: 1 });
    const thin = fakeRaster(8000, 1, () => 100);
    expect(await prepareScreenshot(photo(), thin.raster)).toMatchObject({ width: 2000, height: 1 });
  });

  it("refuses what is not a readable image, naming the file", async () => {
    const f = fakeRaster(10, 10, () => 10);
    await expect(prepareScreenshot(photo("notes.txt", "text/plain"), f.raster)).rejects.toThrow(
      "notes.txt isn't an image.",
    );
    const broken: Raster = { decode: () => Promise.reject(new Error("bad")) };
    await expect(prepareScreenshot(photo("", "image/png"), broken)).rejects.toThrow(
      "That file couldn't be read as an image. Try a PNG or JPEG.",
    );
  });
});

describe("toBase64", () => {
  it("encodes with padding, also past the chunk size", () => {
    expect(toBase64(new Uint8Array([0xff, 0x00]))).toBe("/wA=");
    const big = new Uint8Array(100_000).map((_, i) => i & 0xff);
    const back = Uint8Array.from(atob(toBase64(big)), (c) => c.charCodeAt(0));
    expect(back).toEqual(big);
  });
});

describe("mediaTypeOf", () => {
  it.each([
    ["/home/a/Shot.PNG", "image/png"],
    ["x.jpeg", "image/jpeg"],
    ["x.webp", "image/webp"],
    ["notes.txt", ""],
    ["no-extension", ""],
  ])("%s → %s", (name, type) => expect(mediaTypeOf(name)).toBe(type));
});
