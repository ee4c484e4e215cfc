import { describe, expect, it } from "vitest";
import { normalisePreferences } from "./prefs";
import {
  SHORTCUTS, acceleratorOf, displayAccelerator, hintOf, keyName, shortcutOf, usableAccelerator,
} from "./shortcuts";

const key = (code: string, mods: Partial<Record<"ctrlKey" | "altKey" | "shiftKey" | "metaKey", boolean>> = {}) => ({
  code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods,
});

describe("shortcut table", () => {
  it("has 17 unique ids, each default usable or the hold key", () => {
    expect(SHORTCUTS).toHaveLength(17);
    expect(new Set(SHORTCUTS.map((r) => r.id)).size).toBe(17);
    for (const row of SHORTCUTS) expect(usableAccelerator(row.accel) || row.hold === true).toBe(true);
  });

  it("looks up the user's accelerator, an empty one included", () => {
    const prefs = normalisePreferences({ shortcuts: { open: "", save: "CmdOrCtrl+Alt+S" } });
    expect(shortcutOf(prefs, "open")).toBe("");
    expect(shortcutOf(prefs, "save")).toBe("CmdOrCtrl+Alt+S");
    expect(shortcutOf(prefs, "zoomIn")).toBe("CmdOrCtrl+=");
    expect(shortcutOf(prefs, "nothing")).toBe("");
  });

  it("fills the compare key into the hint", () => {
    const row = SHORTCUTS.find((r) => r.id === "viewOriginal")!;
    expect(hintOf(row, normalisePreferences({}), "linux")).toMatch(/^Hold Space to see the other view/);
  });
});

describe("key names", () => {
  it.each([
    ["KeyA", "A"], ["KeyZ", "Z"], ["Digit0", "0"], ["F5", "F5"], ["F12", "F12"],
    ["Equal", "="], ["Minus", "-"], ["BracketLeft", "["], ["Backslash", "\\"], ["Backquote", "`"],
    ["Quote", "'"], ["ArrowUp", "Up"], ["ArrowRight", "Right"], ["PageDown", "PageDown"], ["Space", "Space"],
    ["Escape", ""], ["ShiftLeft", ""], ["Numpad1", ""], ["F123", ""], ["Keya", ""], ["toString", ""],
  ])("%s → %j", (code, name) => {
    expect(keyName(code)).toBe(name);
  });
});

describe("recording and showing accelerators", () => {
  it.each([
    ["Ctrl+Shift+S", key("KeyS", { ctrlKey: true, shiftKey: true }), "CmdOrCtrl+Shift+S", "Ctrl+Shift+S", true],
    ["Shift+S", key("KeyS", { shiftKey: true }), "Shift+S", "Shift+S", false],
    ["F5", key("F5"), "F5", "F5", true],
    ["Alt+Meta+Left", key("ArrowLeft", { altKey: true, metaKey: true }), "Alt+Super+Left", "Alt+Super+Left", true],
    ["an unnamed key", key("Escape", { ctrlKey: true }), "", "", false],
  ])("%s on Linux", (_, event, accel, display, usable) => {
    expect(acceleratorOf(event, "linux")).toBe(accel);
    expect(displayAccelerator(accel, "linux")).toBe(display);
    expect(usableAccelerator(accel)).toBe(usable);
  });

  it("writes Super as Win on Windows and uses symbols on macOS", () => {
    expect(displayAccelerator("CmdOrCtrl+Ctrl+Alt+Super+K", "windows")).toBe("Ctrl+Alt+Win+K");
    expect(acceleratorOf(key("KeyK", { metaKey: true, ctrlKey: true }), "macos")).toBe("CmdOrCtrl+Ctrl+K");
    expect(displayAccelerator("CmdOrCtrl+Shift+Backspace", "macos")).toBe("⇧⌘⌫");
    expect(displayAccelerator("CmdOrCtrl+Ctrl+Alt+PageUp", "macos")).toBe("⌃⌥⌘⇞");
  });

  it("takes the minus and equals keys as keys, not separators", () => {
    expect(displayAccelerator("CmdOrCtrl+-", "linux")).toBe("Ctrl+-");
    expect(displayAccelerator("CmdOrCtrl+=", "linux")).toBe("Ctrl+=");
    expect(usableAccelerator("Shift+")).toBe(false);
    expect(usableAccelerator("")).toBe(false);
  });
});
