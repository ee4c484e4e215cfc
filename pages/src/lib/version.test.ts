import { describe, expect, it } from "vitest";
import { compareVersions } from "./version";

describe("compareVersions", () => {
  it.each([
    ["1.0.10", "1.0.9", 1],
    ["1.0", "1.0.0", 0],
    ["v1.2.0", "1.2", 0],
    [" 1.2.0 ", "1.10.0", -1],
    ["1.2.0-3", "1.2.0", 1],
    ["1.x.5", "1.0.5", 0],
    ["vv1", "0", 0],
    ["2", "10", -1],
    ["", "0.0", 0],
  ])("%j vs %j → %i", (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
    expect(Math.sign(compareVersions(b, a))).toBe(-sign || 0);
  });
});
