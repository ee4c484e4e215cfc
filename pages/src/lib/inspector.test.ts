import { describe, expect, it } from "vitest";
import { AMOUNT_STOPS, levelsFor, methodInfo, toleranceFor } from "./catalogue";
import {
  builtinSettings, colorCap, currentStopIndex, dragChange, effectiveSettings, exactEntry, keyChange, loadSettings,
  nudgeChange, outputSize, resizeFromEntry, sliderPosition, stepChange, tickTitle, type DocInfo,
} from "./inspector";

const doc = (over: Partial<DocInfo> = {}): DocInfo => ({
  id: 1, path: "/p/photo.png", name: "photo.png", width: 100, height: 50, originalSize: 1000, hasAlpha: true,
  format: "PNG", dpi: null, trim: [0, 0, 100, 50], ...over,
});

describe("amount stops", () => {
  it("maps every stop to the levels and tolerance of the table", () => {
    expect(AMOUNT_STOPS.map(levelsFor)).toEqual([17, 19, 23, 30, 38, 45, 60, 75, 105, 135, 195, 255]);
    expect(AMOUNT_STOPS.map(toleranceFor)).toEqual([14, 12, 10, 8, 7, 6, 5, 4, 3, 2, 1, 0]);
  });

  it("sets every amount key from a stop, whatever the method, and caps colours", () => {
    expect(stepChange(11, null)).toEqual({ original: false, set: { colors: 256, levels: 255, tolerance: 0 } });
    expect(stepChange(9, 100).set.colors).toBe(100);
    expect(stepChange(12, null)).toEqual({ original: true, set: {} });
  });

  it("places the slider between stops and at Original", () => {
    const pq = methodInfo("pngquant");
    expect(sliderPosition(pq, 256, false)).toBe(11);
    expect(sliderPosition(pq, 20, false)).toBeCloseTo(3.5);
    expect(sliderPosition(pq, 2, true)).toBe(12);
    // Tolerance falls as the stops rise.
    expect(sliderPosition(methodInfo("lossy"), 0, false)).toBe(11);
  });

  it("drags past 11.5 to Original and interpolates below", () => {
    const s = builtinSettings();
    expect(dragChange(11.6, false, s, false, null)).toEqual({ original: true, set: {} });
    expect(dragChange(11.6, false, s, true, null)).toBeNull();
    expect(dragChange(3.5, false, { ...s, colors: 2 }, false, null)).toEqual({ original: false, set: { colors: 20 } });
    expect(dragChange(3.4, true, s, false, null)?.set.colors).toBe(16);
    // Posterize at the top stop sends 255 levels.
    expect(dragChange(11, false, { ...s, method: "posterize", levels: 17 }, false, null)?.set).toEqual({ levels: 255 });
  });

  it("steps with keys: Left from Original goes to stop 11, lossy 'up' lowers the tolerance", () => {
    const s = builtinSettings();
    expect(keyChange("down", false, s, true, null)?.set.colors).toBe(256);
    expect(keyChange("up", false, s, true, null)).toBeNull();
    expect(keyChange("up", false, { ...s, method: "lossy", tolerance: 5 }, false, null)?.set).toEqual({ tolerance: 4 });
    expect(keyChange("up", true, { ...s, colors: 20 }, false, null)?.set).toEqual({ colors: 24 });
    expect(keyChange("end", false, s, false, null)?.original).toBe(true);
  });

  it("caps pngquant at the source's colour count", () => {
    const pq = methodInfo("pngquant");
    expect(colorCap("pngquant", 100)).toBe(100);
    expect(colorCap("pngquant", 1)).toBe(2);
    expect(colorCap("pngquant", 300)).toBeNull();
    expect(colorCap("posterize", 100)).toBeNull();
    expect(tickTitle(pq, 9, 100)).toBe("The source has only 100 colors");
    expect(tickTitle(pq, 8, 100)).toBe("96 colors");
    expect(exactEntry("250", pq, 100)).toBe(100);
    expect(exactEntry("abc", pq, 100)).toBeNull();
    expect(exactEntry("±3", methodInfo("lossy"), null)).toBe(3);
    expect(tickTitle(methodInfo("lossy"), 11, null)).toBe("Lossless");
  });

  it("nudges from the nearest stop", () => {
    const s = builtinSettings();
    expect(currentStopIndex({ ...s, colors: 20 }, false, null)).toBe(3);
    expect(nudgeChange(1, { ...s, colors: 20 }, false, null).set.colors).toBe(24);
    expect(nudgeChange(1, s, false, null).original).toBe(true);
    expect(nudgeChange(-1, s, true, null).set.colors).toBe(256);
  });
});

describe("settings sent to the core", () => {
  it("sends best as better for previews only and never caps colours", () => {
    const s = { ...builtinSettings(), compression: "best", colors: 256 };
    const preview = effectiveSettings(s, false, doc(), false);
    const save = effectiveSettings(s, false, doc(), true);
    expect(preview.compression).toBe("better");
    expect(save.compression).toBe("best");
    expect(preview.colors).toBe(256);
    expect(Object.keys(save).sort()).toEqual([
      "colors", "compression", "dither", "ditherLevel", "format", "keepDpi", "levels", "lossy", "method", "minQuality",
      "posterizeBits", "quality", "resize", "speed", "tolerance", "trim",
    ]);
  });

  it("sends original at the Original stop and the resize only when it changes the size", () => {
    const s = builtinSettings();
    expect(effectiveSettings(s, true, doc(), false).method).toBe("original");
    expect(effectiveSettings(s, false, doc(), false).resize).toBeNull();
    expect(effectiveSettings({ ...s, resizePct: 50 }, false, doc(), false).resize).toEqual([50, 25]);
    expect(effectiveSettings({ ...s, trim: true }, false, doc({ trim: [10, 5, 80, 40] }), false).resize).toBeNull();
  });

  it("keeps the resize within 1 pixel and 16384 pixels", () => {
    expect(resizeFromEntry("width", "0.5", 100, 50)).toBe(2);
    expect(resizeFromEntry("width", "40000", 100, 50)).toBe(16384);
    expect(outputSize(doc(), { ...builtinSettings(), resizePct: 16384 })).toEqual([16384, 8192]);
    expect(resizeFromEntry("scale", "abc", 100, 50)).toBeNull();
    expect(resizeFromEntry("height", "25 px", 100, 50)).toBe(50);
  });

  it("overlays stored settings on the defaults and recomputes unusable amounts", () => {
    const s = loadSettings({ colors: 16, levels: "x", extra: 1 });
    expect(s.levels).toBe(30);
    expect(loadSettings({ colors: 16, tolerance: null }).tolerance).toBe(8);
    expect(s.extra).toBe(1);
    expect(loadSettings("junk").colors).toBe(256);
  });
});
