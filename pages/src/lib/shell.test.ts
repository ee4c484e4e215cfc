import { describe, expect, it } from "vitest";
import { currentLabel } from "./shell";

describe("currentLabel", () => {
  it("names the window after its page", () => {
    expect(currentLabel()).toBe("main");
  });
});
