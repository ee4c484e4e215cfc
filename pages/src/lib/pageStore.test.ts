import { describe, expect, it } from "vitest";
import { readPageRecord, writePageRecord } from "./pageStore";

describe("the page's stored record", () => {
  it("reads junk and missing keys as defaults", () => {
    for (const raw of [null, "not json", "[1,2]", "{}"]) {
      const r = readPageRecord(raw);
      expect(r.background).toBe("checker-light");
      expect(r.customColor).toBe("#ff00ff");
      expect(r.infoOpen).toBe(true);
      expect(r.inspectorOpen).toBe(true);
      expect(r.sectionsOpen).toEqual({ background: false, filename: false, advanced: false });
      expect([r.split, r.splitAngle, r.splitX, r.splitY]).toEqual([false, 0, 0.5, 0.5]);
    }
  });

  it.each([
    [{ splitVertical: true, splitPos: 0.3 }, [90, 0.5, 0.3]],
    [{ splitVertical: false, splitPos: 0.3 }, [0, 0.3, 0.5]],
    [{ splitVertical: true }, [90, 0.5, 0.5]],
    [{ splitVertical: true, splitPos: 0.3, splitAngle: 45, splitX: 0.1, splitY: 0.2 }, [45, 0.1, 0.2]],
  ])("migrates the legacy split keys %o", (stored, [angle, x, y]) => {
    const r = readPageRecord(JSON.stringify(stored));
    expect([r.splitAngle, r.splitX, r.splitY]).toEqual([angle, x, y]);
    const written = JSON.parse(writePageRecord(r));
    expect(written).not.toHaveProperty("splitVertical");
    expect(written).not.toHaveProperty("splitPos");
  });
});
