import { describe, expect, it } from "vitest";
import {
  clampPan, doubleClickGoesActual, fitZoom, naturalScale, panAbout, parseCustomZoom, showsNaturalItem, zoomLabel, zoomStep,
} from "./zoom";

describe("zoom", () => {
  it("stops at one image pixel per device pixel when a step crosses it", () => {
    expect(zoomStep(0.4, 2, 2)).toBe(0.5);
    expect(zoomStep(0.5, 2, 2)).toBe(1);
    expect(zoomStep(1.5, 0.5, 1)).toBe(1);
    expect(zoomStep(0.3, 2, 1)).toBe(0.6);
  });

  it("keeps the point under the pointer in place", () => {
    const pointer = { x: 100, y: -40 };
    const pan = panAbout({ x: 10, y: 20 }, 1, 2, pointer);
    // The image point under the pointer: (pointer − pan) / zoom, the same before and after.
    expect((pointer.x - 10) / 1).toBeCloseTo((pointer.x - pan.x) / 2);
    expect((pointer.y - 20) / 1).toBeCloseTo((pointer.y - pan.y) / 2);
  });

  it("fits within the stage but never past the natural scale", () => {
    expect(naturalScale([300, 300])).toBeCloseTo(0.32);
    expect(naturalScale(null)).toBe(1);
    expect(fitZoom(1000, 800, 100, 100, naturalScale([300, 300]))).toBeCloseTo(0.32);
    expect(fitZoom(1000, 800, 4000, 3000, 1)).toBeCloseTo(0.24);
    expect(fitZoom(100, 100, 100000, 100, 1)).toBe(0.05);
  });

  it("keeps 40 pixels of the picture on the stage", () => {
    expect(clampPan({ x: 5000, y: -5000 }, 1, 200, 100, 800, 600)).toEqual({ x: 460, y: -310 });
    expect(clampPan({ x: 10, y: 10 }, 1, 0, 0, 60, 60)).toEqual({ x: 0, y: 0 });
  });

  it("labels, parses the custom entry and offers the natural item only when it differs", () => {
    expect(zoomLabel(0.125)).toBe("12.5%");
    expect(zoomLabel(0.9996)).toBe("100%");
    expect(zoomLabel(2.5)).toBe("250%");
    expect(parseCustomZoom("150,5%")).toBe(150.5);
    expect(parseCustomZoom("0")).toBeNull();
    expect(parseCustomZoom("abc")).toBeNull();
    expect(parseCustomZoom("99999")).toBe(6400);
    expect(parseCustomZoom("1")).toBe(5);
    expect(showsNaturalItem(naturalScale([96, 96]), 1)).toBe(false);
    expect(showsNaturalItem(naturalScale([96, 96]), 2)).toBe(true);
    expect(doubleClickGoesActual(true, 0.5)).toBe(true);
    expect(doubleClickGoesActual(true, 1)).toBe(false);
    expect(doubleClickGoesActual(false, 0.5)).toBe(false);
  });
});
