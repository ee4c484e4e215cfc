import { describe, expect, it } from "vitest";
import { fileTokenValues, fitFileName, formatDate, renderFilename, unknownTokens, usedTokens, TOKENS } from "./filename";
import { builtinSettings } from "./inspector";

const when = new Date(2024, 2, 5, 14, 7, 9, 42); // Tuesday 5 March 2024, 14:07:09.042 local
const photo = { name: "photo.png", width: 640, height: 480, dpi: null as [number, number] | null };
const values = (over: Partial<ReturnType<typeof builtinSettings>> = {}, more: Partial<Parameters<typeof fileTokenValues>[0]> = {}) =>
  fileTokenValues({ doc: photo, settings: { ...builtinSettings(), ...over }, isOriginal: false, canTrim: false, output: [640, 480], ...more });

describe("renderFilename", () => {
  it.each([
    ["{name}-{quality}", {}, "photo"],
    ["{name}-{quality}", { format: "webp", lossy: true, quality: 80 }, "photo-80"],
    ["a-{quality}-b", {}, "a-b"],
    ["{name}-{colours}", {}, "photo-{colours}"],
    ["{ NAME }", {}, "photo"],
    ["{Name}_{trim}", { trim: true }, "photo"],
    ["{speed}", { method: "posterize" }, "image"],
    ["{name}.{method}.{amount}", { method: "blurize", levels: 30 }, "photo.blurizer.30"],
    ["{name}-{tolerance}", { method: "lossy", tolerance: 0 }, "photo-0"],
    ["{name} {dither}", { ditherLevel: 0.75 }, "photo dither75"],
  ])("%s with %o gives %s", (template, over, expected) => {
    expect(renderFilename(template, values(over), when)).toBe(expected);
  });

  it.each([
    ["{scale}", { resizePct: 100 / 3 }, {}, "33.3"],
    ["{dpi}", {}, { doc: { ...photo, dpi: [299.7, 299.7] as [number, number] } }, "300"],
    ["{name}-{dpi}", { format: "webp" }, { doc: { ...photo, dpi: [300, 300] as [number, number] } }, "photo"],
    ["{posterize}", { posterizeBits: 3 }, {}, "rgb555"],
    ["{mode}.{format}", { format: "webp", lossy: false }, {}, "lossless.webp"],
    ["{method}-{amount}", {}, { isOriginal: true }, "original"],
    ["{size}", {}, { output: [10, 5] as [number, number] }, "10x5"],
    ["{name}{srcext}", {}, { doc: { ...photo, name: "Photo.JPEG" } }, "Photojpeg"],
  ])("%s gives %s in its setting", (template, over, more, expected) => {
    expect(renderFilename(template, values(over, more), when)).toBe(expected);
  });

  it("formats times and keeps only safe characters", () => {
    expect(renderFilename("{ts:H:i}", {}, when)).toBe("14-07");
    expect(renderFilename("{ts:Y-\\WW}", {}, when)).toBe("2024-W10");
    expect(renderFilename("{ts}", {}, when)).toBe(String(Math.floor(when.getTime() / 1000)));
    expect(renderFilename("{TS:y}", {}, when)).toBe("24");
    expect(renderFilename("{date}_{time}", {}, when)).toBe("2024-03-05_1407");
    expect(renderFilename("a/b*c?", {}, when)).toBe("a-b-c");
  });

  it("cuts long names and strips separators at the ends", () => {
    expect(renderFilename("x".repeat(250), {}, when)).toHaveLength(200);
    expect(renderFilename(". -photo", {}, when)).toBe("photo");
    expect(renderFilename("", {}, when)).toBe("image");
  });

  it("fits a name within 255 bytes with its extension and the temporary sibling's affixes", () => {
    const name = "é".repeat(200); // 400 bytes
    const fitted = fitFileName(name, "png");
    const bytes = (s: string) => new TextEncoder().encode(s).length;
    expect(bytes(`.${fitted}.png.ombrisk-tmp`)).toBeLessThanOrEqual(255);
    expect(bytes(`.${fitted}é.png.ombrisk-tmp`)).toBeGreaterThan(255);
    expect(fitted).toMatch(/^é+$/);
    // A four-byte character is never split.
    expect(fitFileName("😀".repeat(100), "webp")).toMatch(/^(😀)+$/u);
    expect(fitFileName("short", "png")).toBe("short");
  });

  it("lists unknown and used tokens", () => {
    expect(unknownTokens("{name}-{colours}-{ x }")).toEqual(["{colours}", "{ x }"]);
    expect(usedTokens("{name}{timestamp:Y}{ts}{Name}")).toEqual(["name", "ts:Y-m-d"]);
    // Suggestions keep the table's order: Output before Method.
    expect(TOKENS.filter((t) => t.id.startsWith("d")).map((t) => t.id)).toEqual(["dpi", "dither", "date", "datetime"]);
  });
});

describe("formatDate", () => {
  it("writes the date letters", () => {
    expect(formatDate("d j D l N w S z", when)).toBe("05 5 Tue Tuesday 2 2 th 64");
    expect(formatDate("F M m n t L Y y", when)).toBe("March Mar 03 3 31 1 2024 24");
    expect(formatDate("a A g G h H i s v u", when)).toBe("pm PM 2 14 02 14 07 09 042 042000");
    expect(formatDate("jS", new Date(2024, 0, 1))).toBe("1st");
    expect(formatDate("jS", new Date(2024, 0, 12))).toBe("12th");
    expect(formatDate("jS", new Date(2024, 0, 23))).toBe("23rd");
    expect(formatDate("O", when)).toMatch(/^[+-]\d{4}$/);
    expect(formatDate("P", when)).toMatch(/^[+-]\d\d:\d\d$/);
  });

  it.each([
    [new Date(2021, 0, 1), "2020-W53"], // Friday: still the last week of 2020
    [new Date(2024, 11, 30), "2025-W01"], // Monday: the first week of 2025
    [new Date(2026, 11, 31), "2026-W53"],
    [new Date(2023, 0, 1), "2022-W52"], // Sunday
    [new Date(2023, 0, 2), "2023-W01"],
  ])("gives the ISO week of %s as %s", (d, expected) => {
    expect(formatDate("o-\\WW", d)).toBe(expected);
  });
});
