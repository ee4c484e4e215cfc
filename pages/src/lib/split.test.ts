import { describe, expect, it } from "vitest";
import {
  clipPolygon, labelPlace, lineExtent, moveCursor, movePoint, nextMultiple, normaliseAngle, snapAngle, splitPercent, tagCorner, zoneAt,
} from "./split";

const area = (pts: { x: number; y: number }[] | null): number => {
  if (!pts) return 0;
  let a = 0;
  for (let i = 0; i < pts.length; i++) {
    const p = pts[i];
    const q = pts[(i + 1) % pts.length];
    a += p.x * q.y - q.x * p.y;
  }
  return Math.abs(a) / 2;
};

describe("split divider", () => {
  it("clips the source to its side of the line", () => {
    // 0°: the source on the left half.
    expect(area(clipPolygon(200, 100, 0, 0.5, 0.5))).toBeCloseTo(10000);
    // 45° through the centre of a square: the top-left triangle.
    const tri = clipPolygon(100, 100, 45, 0.5, 0.5)!;
    expect(area(tri)).toBeCloseTo(5000);
    expect(tri.some((p) => p.x === 0 && p.y === 0)).toBe(true);
    expect(tri.some((p) => p.x === 100 && p.y === 100)).toBe(false);
    // 0° with the point on the left edge: nothing of the source.
    expect(area(clipPolygon(200, 100, 0, 0, 0.5))).toBe(0);
    // 90°: the source above the line.
    expect(area(clipPolygon(200, 100, 90, 0.5, 0.25))).toBeCloseTo(5000);
  });

  it("finds the line's extent inside the stage and its zones", () => {
    const { lo, hi } = lineExtent(200, 100, 0, 0.5, 0.5);
    expect(lo).toBeCloseTo(-50);
    expect(hi).toBeCloseTo(50);
    const diag = lineExtent(100, 100, 45, 0.5, 0.5);
    expect(diag.hi).toBeCloseTo(Math.SQRT2 * 50);
    expect(zoneAt(10, -300, 300)).toBe("move");
    expect(zoneAt(250, -300, 300)).toBe("rotate");
    expect(zoneAt(-250, -300, 300)).toBe("rotate");
    expect(zoneAt(100, -300, 300)).toBe("move");
  });

  it("rotates to the next multiple and snaps dragged angles", () => {
    expect(nextMultiple(10, 90)).toBe(90);
    expect(nextMultiple(10, 45)).toBe(45);
    expect(nextMultiple(90, 90)).toBe(180);
    expect(nextMultiple(270, 90)).toBe(0);
    // An angle a hair below a multiple counts as on it.
    expect(nextMultiple(89.9999999, 90)).toBe(180);
    expect(snapAngle(43, false)).toBe(45);
    expect(snapAngle(40, false)).toBe(40);
    expect(snapAngle(40, true)).toBe(45);
    expect(normaliseAngle(-10.04)).toBe(350);
    expect(normaliseAngle(359.97)).toBe(0);
  });

  it("moves the point along the normal, within the stage", () => {
    expect(movePoint({ x: 0.5, y: 0.5 }, 50, 0, 200, 100)).toEqual({ x: 0.75, y: 0.5 });
    const p = movePoint({ x: 0.5, y: 0.5 }, 500, 90, 200, 100);
    expect(p.x).toBeCloseTo(0.5);
    expect(p.y).toBe(1);
    expect(splitPercent(200, 100, 0, 0.25, 0.5)).toBeCloseTo(25);
  });

  it("puts the tags in the corners on each side, ties to top and left", () => {
    expect(tagCorner({ x: 1, y: 0 })).toEqual({ right: true, bottom: false });
    expect(tagCorner({ x: -1, y: 0 })).toEqual({ right: false, bottom: false });
    expect(tagCorner({ x: 0, y: 1 })).toEqual({ right: false, bottom: true });
    expect(tagCorner({ x: Math.SQRT1_2, y: Math.SQRT1_2 })).toEqual({ right: true, bottom: true });
  });

  it("points the move cursor along the normal", () => {
    expect([0, 45, 90, 135, 180, 350].map(moveCursor)).toEqual(
      ["ew-resize", "nwse-resize", "ns-resize", "nesw-resize", "ew-resize", "ew-resize"]);
  });

  it("keeps the floating label inside the window", () => {
    expect(labelPlace(100, 100, 1000, 800)).toEqual({ x: 116, y: 116 });
    expect(labelPlace(980, 790, 1000, 800)).toEqual({ x: 908, y: 750 });
  });
});
