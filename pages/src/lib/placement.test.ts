import { describe, expect, it } from "vitest";
import { centreOver } from "./placement";
import type { WindowFrame } from "./shell";

const frame = (over: Partial<WindowFrame>): WindowFrame => ({
  x: 0, y: 0, width: 1180, height: 780, innerWidth: 1180, innerHeight: 780, scale: 1,
  visible: true, minimized: false, maximized: false, fullscreen: false, focused: true, ...over,
});

describe("centreOver", () => {
  it.each([
    ["a scaled main window", frame({ scale: 1.5, x: 300, y: 150, width: 1800, height: 1200 }), { x: 520, y: 180 }],
    ["halves rounded away from zero", frame({ width: 1181, height: 781 }), { x: 311, y: 71 }],
    ["left of the screen's origin", frame({ x: -1300, y: -700, width: 1181, height: 781 }), { x: -990, y: -630 }],
  ])("%s", (_, main, at) => {
    expect(centreOver(main, 560, 640)).toEqual(at);
  });

  it.each([
    ["no main window", null],
    ["a hidden main window", frame({ visible: false })],
    ["a minimized main window", frame({ minimized: true })],
  ])("gives nothing for %s", (_, main) => {
    expect(centreOver(main, 560, 640)).toBeNull();
  });
});
