import { describe, expect, it } from "vitest";
import { formatSize, scrubPaths } from "./text";

describe("texts", () => {
  it("writes file sizes", () => {
    expect(formatSize(1023)).toBe("1023 B");
    expect(formatSize(1536)).toBe("1.5 KB");
    expect(formatSize(2.25 * 1048576)).toBe("2.25 MB");
  });

  it.each([
    ["Couldn't read /home/me/a.png: No such file", "Couldn't read [a file] No such file"],
    ["Couldn't read /home/me/My Photos/a b.png: denied", "Couldn't read [a file] denied"],
    ["Couldn't save /tmp/Holiday 2024/out.png: Permission denied", "Couldn't save [a file] Permission denied"],
    ["see ~/Pictures/x.png (old)", "see [a file] (old)"],
    ["Couldn't read C:\\Users\\me\\a.png", "Couldn't read [a file]"],
    ["ratio 3/4 and /x alone stay", "ratio 3/4 and /x alone stay"],
    ["webp: config", "webp: config"],
  ])("scrubs %s", (text, expected) => {
    expect(scrubPaths(text)).toBe(expected);
  });

  it("replaces the open document's path and name first", () => {
    expect(scrubPaths("png: photo.png is broken", "/x/photo.png", "photo.png")).toBe("png: [a file] is broken");
    expect(scrubPaths("a.b", "/x/a.b", "a.b")).toBe("[a file]");
    expect(scrubPaths("ab is short", "/x/ab", "ab")).toBe("ab is short");
  });
});
