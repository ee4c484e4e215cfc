import { describe, expect, it } from "vitest";
import {
  CONTACT_KEY,
  TEXTS,
  fittedSize,
  formProblem,
  heightCap,
  imageLine,
  isEmail,
  placesFor,
  readContact,
  sizeLabel,
  tooLargeTogether,
  writeContact,
} from "./rules";

describe("isEmail", () => {
  it.each([
    ["ann@example.com", true],
    ["a.b+c@mail.example.co", true],
    ["ann@example", false], // no dot after the at sign
    ["ann@example.c", false], // one-letter ending
    ["ann@@example.com", false],
    ["ann example@x.com", false],
    ["<ann>@x.com", false],
    ['"ann"@x.com', false],
    ["@x.com", false],
    ["ann@.com", false],
    ["ann@x.c.om", true],
    ["ann@x.com.", false],
    [" ann@x.com", false], // the form trims before asking
  ])("%s → %s", (text, ok) => expect(isEmail(text)).toBe(ok));
});

describe("formProblem", () => {
  const good = { name: "Ann", email: "ann@example.com", message: "It crashes on open." };

  it("blames the first bad field, in form order", () => {
    expect(formProblem(good)).toBeNull();
    expect(formProblem({ name: "  ", email: "x", message: "" })).toEqual({ field: "name", text: TEXTS.name });
    expect(formProblem({ ...good, email: " ann@x " })).toEqual({ field: "email", text: TEXTS.email });
    expect(formProblem({ ...good, email: "  ann@example.com  " })).toBeNull();
  });

  it("wants ten characters after trimming", () => {
    expect(formProblem({ ...good, message: "   123456789 \n" })?.text).toBe("Please write a little more in your message.");
    expect(formProblem({ ...good, message: " 1234567890 " })).toBeNull();
    // Characters, not UTF-16 units: nine emoji are still nine.
    expect(formProblem({ ...good, message: "😀".repeat(9) })?.field).toBe("message");
  });
});

describe("tooLargeTogether", () => {
  it("adds the image only when it goes along, and defaults the limit", () => {
    expect(tooLargeTogether([1_000_000, 1_000_000], 2_500_000, 4_000_000)).toBe(true);
    expect(tooLargeTogether([1_000_000, 1_000_000], null, 4_000_000)).toBe(false);
    expect(tooLargeTogether([2_000_000], 2_000_000, 4_000_000)).toBe(false); // exactly the limit
    expect(tooLargeTogether([2_000_000], 2_000_001, undefined)).toBe(true);
  });
});

describe("sizeLabel", () => {
  it.each([
    [0, "1 KB"],
    [499, "1 KB"],
    [1_500, "2 KB"],
    [999_499, "999 KB"],
    [999_999, "1000 KB"],
    [1_000_000, "1.0 MB"],
    [3_000_000, "3.0 MB"],
    [2_460_000, "2.5 MB"],
  ])("%d → %s", (bytes, label) => expect(sizeLabel(bytes)).toBe(label));
});

describe("imageLine", () => {
  const image = { format: "PNG", width: 4032, height: 3024, bytes: 2_460_000, too_large: false };
  it("describes the image and how it is sent", () => {
    expect(imageLine(image, 3_000_000, "en-US")).toBe(
      "PNG, 4,032 × 3,024, 2.5 MB. As it is, by email only (not in the issue).",
    );
    expect(imageLine({ ...image, bytes: 3_000_001, too_large: true }, 3_000_000, "en-US")).toBe(
      "PNG, 4,032 × 3,024, 3.0 MB. Too large to send here (over 3.0 MB); email it to support@ombrisk.app instead.",
    );
  });
});

describe("window height", () => {
  it("caps at the available height less 120, never under 420", () => {
    expect(heightCap(1080)).toBe(960);
    expect(heightCap(500)).toBe(420);
    expect(heightCap(0)).toBe(900);
    expect(heightCap(undefined)).toBe(900);
  });

  it("asks for a new size only when it is off by a pixel or more", () => {
    const inner = { width: 560, height: 640 };
    expect(fittedSize(700.2, 960, inner)).toEqual({ width: 560, height: 701 });
    expect(fittedSize(1400, 960, inner)).toEqual({ width: 560, height: 960 }); // the rest scrolls
    expect(fittedSize(640, 960, { width: 560, height: 640.4 })).toBeNull();
    expect(fittedSize(640, 960, { width: 600, height: 640 })).toEqual({ width: 560, height: 640 });
    expect(fittedSize(0, 960, inner)).toBeNull();
  });
});

describe("placesFor", () => {
  it("takes what fits beside those prepared and in preparation", () => {
    expect(placesFor(5, 0, 0)).toEqual({ take: 3, refused: true });
    expect(placesFor(5, 1, 0)).toEqual({ take: 2, refused: true });
    expect(placesFor(2, 1, 1)).toEqual({ take: 1, refused: true });
    expect(placesFor(1, 1, 1)).toEqual({ take: 1, refused: false });
    expect(placesFor(1, 3, 0)).toEqual({ take: 0, refused: true });
  });
});

describe("remembered contact", () => {
  function memory(initial?: string) {
    const map = new Map<string, string>(initial === undefined ? [] : [[CONTACT_KEY, initial]]);
    return { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v), map };
  }

  it("reads what is there and treats anything else as empty", () => {
    expect(readContact(memory('{"name":"Ann","email":"a@b.cd"}'))).toEqual({ name: "Ann", email: "a@b.cd" });
    for (const bad of [undefined, "{", "null", "[1]", '{"name":5}']) {
      expect(readContact(memory(bad))).toEqual({ name: "", email: "" });
    }
    expect(readContact(undefined)).toEqual({ name: "", email: "" });
  });

  it("stores both trimmed, and a failing store is ignored", () => {
    const m = memory();
    writeContact(m, { name: " Ann ", email: " a@b.cd\n" });
    expect(JSON.parse(m.map.get(CONTACT_KEY)!)).toEqual({ name: "Ann", email: "a@b.cd" });
    const full = { getItem: () => null, setItem: () => { throw new Error("quota"); } };
    expect(() => writeContact(full, { name: "A", email: "" })).not.toThrow();
  });
});
